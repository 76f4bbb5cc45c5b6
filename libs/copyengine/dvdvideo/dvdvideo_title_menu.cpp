// The DVD-Video engine's generated title-list menu: built into the source
// folder (a folder of loose title sets with title information) when a copy
// starts, added to the VMG model, and deleted when the copy ends.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dvdformat/packs/dvd_packs.h"
#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"
#include "libs/copyengine/dvdvideo/title_list_menu.h"
#include "libs/copyengine/dvdvideo/warning_clip.h"
#include "dvdformat/ifo/ifo_bytes.h"


// Answers E_COPY_BAD_INDEX before composing anything when option bit 0x08 is set, no VMG model is
// loaded or the source gives no title information. The finished VOB is read back from disk,
// because the cell and VOBU sectors that the VMG model needs are taken from its navigation packs.
HRESULT CDVDVideoCopyEngine::BuildTitleListMenu() {
  std::vector<std::uint8_t> info(kTitleInfoSize, 0);
  if ((m_options & 0x08) || !vmg_ || !titleSetFolder_ || !titleSetFolder_->GetTitleInfo(info.data())) {
    return E_COPY_BAD_INDEX;
  }
  CMenuComposer composer;
  if (FAILED(composer.Init(static_cast<int>(MenuTVSystem()), WarningClipFolder()))) return E_FAIL;
  const int titles = vmg_->GetTitleCount();
  for (int t = 1; t <= titles; ++t) {
    ULONGLONG milliseconds = 0;
    GetTitleDuration(static_cast<ULONG>(t), &milliseconds);
    std::string name;
    // Only titles 1 to 99 have a name looked up; later ones get an empty name. Title 3's name
    // starts at 2 * kTitleRecordSize + 7, and strnlen bounds it because a name filling its field
    // has no terminator.
    if (t <= 99) {
      const char* text = reinterpret_cast<const char*>(titleInfo_.data() + std::size_t(t - 1) * kTitleRecordSize + 7);
      name.assign(text, strnlen(text, kTitleRecordSize - 7));
    }
    if (FAILED(composer.AddTitleLine(TitleListLine(t, name, milliseconds)))) return E_FAIL;
  }
  const std::string path = sourcePath_ + sourceVideoTsPath_ + "VIDEO_TS.VOB";
  std::error_code error;
  std::filesystem::remove(path, error);
  const HRESULT written = composer.WriteMenuVob(path);
  std::ifstream in(path, std::ios::binary);
  if (FAILED(written) || !in) {
    // No half-written menu stays in the source folder.
    in.close();
    std::filesystem::remove(path, error);
    return FAILED(written) ? written : E_FAIL;
  }
  std::uint8_t pack[kDvdSector];
  while (in.read(reinterpret_cast<char*>(pack), kDvdSector)) {
    if (!IsFullNavPack(pack)) continue;
    const std::uint16_t vob = static_cast<std::uint16_t>(pack[kDsiVobId] << 8 | pack[kDsiVobId + 1]);
    const std::uint8_t cell = pack[kDsiCellId];
    const std::uint32_t sector = IfoGet32(pack + kDsiNavPackLbn);
    // The VOBU end is stored relative to its navigation pack: a pack at sector 120 with end 14
    // covers sectors 120 to 134.
    vmg_->AddMenuCell(vob, cell, sector, sector + IfoGet32(pack + kDsiVobuEnd));
    vmg_->AddMenuVobu(sector);
  }
  vmg_->EnableGeneratedMenu(static_cast<int>(MenuTVSystem()));
  // Set only once the menu is complete, since EndCopyThread deletes VIDEO_TS.VOB on the strength
  // of this flag.
  generatedMenu_ = true;
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::DeleteTitleListMenu() {
  std::vector<std::uint8_t> info(kTitleInfoSize, 0);
  if (!vmg_ || !titleSetFolder_ || !titleSetFolder_->GetTitleInfo(info.data())) return E_COPY_BAD_INDEX;
  std::error_code error;
  std::filesystem::remove(sourcePath_ + sourceVideoTsPath_ + "VIDEO_TS.VOB", error);
  vmg_->RemoveMenus();
  generatedMenu_ = false;
  return S_OK;
}

void CDVDVideoCopyEngine::EndCopyThread(CopyNotifyCode outcome) {
  // The menu is removed before the outcome is posted, so whoever receives the notice finds it
  // already handled. A failed deletion does not change the outcome.
  if (generatedMenu_) DeleteTitleListMenu();
  Post(outcome);
}
