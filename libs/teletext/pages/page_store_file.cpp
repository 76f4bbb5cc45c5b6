// The page store file ".vtx" and the data folder it lives in.

#include <cstring>
#include <mutex>

#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/pages/page_store.h"
#include "libs/teletext/pages/ttx_archive.h"

namespace {

// Both tags are compared as four bytes, the closing zero included.
constexpr char kFileTag[4] = {'R', 'Y', 'X', 0};
constexpr char kPageTag[4] = {'T', 'T', 'X', 0};
// Four reserved bytes, the two-byte cni, then the name from offset 6, which leaves the name at
// most 34 bytes.
constexpr std::size_t kStationBlockBytes = 40;
constexpr std::size_t kFileNameBytes = 255;

// The data folder shared by every page store of the process.
std::mutex g_folderMutex;
// Guarded by g_folderMutex, as is the count below. Empty means not looked up yet.
std::string g_dataFolder;
int g_pageStores = 0;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The 68-byte file form of a record read back: every field from its
// offset, the two references none.
tTextpage ReadRecordFileForm(const BYTE* bytes) {
  tTextpage page{};
  page.magazine = ReadLongAt(bytes + 0);
  page.page = ReadLongAt(bytes + 4);
  page.subcode = ReadLongAt(bytes + 8);
  page.maxSubpage = ReadLongAt(bytes + 12);
  page.nationalOption = ReadLongAt(bytes + 16);
  // Six links of four bytes fill offsets 20 to 43, so the next field starts at 44.
  for (int i = 0; i < 6; ++i) page.flofLinks[i] = ReadLongAt(bytes + 20 + 4 * i);
  page.linkDesignation = ReadLongAt(bytes + 44);
  page.linkControl = ReadLongAt(bytes + 48);
  page.keyMap = ReadWordAt(bytes + 52);
  page.controlBits = ReadWordAt(bytes + 54);
  page.rowMask = static_cast<DWORD>(ReadLongAt(bytes + 56));
  return page;
}

}  // namespace

// ---- the data folder -------------------------------------------------------------------------------

void CTtxPageDB::RetainDataFolder() {
  std::lock_guard lock(g_folderMutex);
  ++g_pageStores;
}

void CTtxPageDB::ReleaseDataFolder() {
  std::lock_guard lock(g_folderMutex);
  // The last store to go forgets the folder, one set through SetDataFolder included; the next
  // DataFolder call looks it up afresh.
  if (--g_pageStores == 0) g_dataFolder.clear();
}

// Looks the folder up on first use and returns a copy, so the caller needs no lock to use it.
std::string CTtxPageDB::DataFolder() {
  std::lock_guard lock(g_folderMutex);
  if (g_dataFolder.empty()) GetTeletextFolder(g_dataFolder);
  return g_dataFolder;
}

// Null goes back to the looked-up folder. Another path gets a closing separator if it lacks one,
// because MakeFilePath appends "db/" directly.
void CTtxPageDB::SetDataFolder(const char* path) {
  std::lock_guard lock(g_folderMutex);
  if (!path) {
    GetTeletextFolder(g_dataFolder);
    return;
  }
  g_dataFolder = path;
  if (!g_dataFolder.empty() && !IsSeparator(g_dataFolder.back())) g_dataFolder += '/';
}

std::string CTtxPageDB::SafeFileName(const std::string& name) {
  // These two names consist of harmless characters but would name a directory.
  if (name == "." || name == "..") return "_";
  std::string safe;
  for (char c : name) {
    const auto code = static_cast<unsigned char>(c);
    safe += (code < 0x20 || code == 0x7F || IsSeparator(c)) ? '_' : c;
  }
  if (safe.size() > kFileNameBytes) {
    // safe[cut] is the first byte dropped. If a two-byte character lies at 254 and 255, the cut
    // moves from 255 to 254 and the whole character goes.
    std::size_t cut = kFileNameBytes;
    // Not inside a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  return safe;
}

// Without a usable station name the result is S_FALSE and `path` is left untouched. On success the
// "db/" folder has been requested as well, so the caller can open the file next.
HRESULT CTtxPageDB::MakeFilePath(std::string& path) {
  std::lock_guard lock(m_mutex);
  if (!HasStationName()) return S_FALSE;
  // strnlen keeps the read inside the array if the name fills it without a closing zero.
  const std::string name = SafeFileName(std::string(m_station.name, strnlen(m_station.name, sizeof m_station.name)));
  if (name.empty()) return S_FALSE;
  std::string folder = DataFolder();
  if (folder.empty()) folder = "./";
  folder += "db/";
  MakeDirectoryPath(folder.c_str());
  path = folder + name + ".vtx";
  return S_OK;
}

// ---- saving ----------------------------------------------------------------------------------------

HRESULT CTtxPageDB::Save(CTtxArchive& archive) {
  std::lock_guard lock(m_mutex);
  if (!LockChainsWaiting()) return E_FAIL;
  const HRESULT saved = SaveLocked(archive);
  UnlockChains();
  return saved;
}

// Callers must hold the chain lock, because the stored page is looked into.
bool CTtxPageDB::HasPagesToSave() {
  for (int magazine = 1; magazine <= 8; ++magazine) {
    for (int page = 0; page <= 0x99; ++page) {
      const tTextpage* stored = GetSubpageCount(magazine, page) != 0 ? GetPage(magazine, page, 0) : nullptr;
      if (stored && stored->data) return true;
    }
  }
  return false;
}

// Writes the file tag, the 40-byte station block, the TOP block and then the pages. Each page is a
// 4-byte tag, a 68-byte record and 1,000 cells, 1,072 bytes in all. LoadPages depends on these
// sizes, as the records carry no length.
HRESULT CTtxPageDB::SaveLocked(CTtxArchive& archive) {
  if (!archive.IsStoring() || !HasPagesToSave()) return E_FAIL;
  BYTE station[kStationBlockBytes] = {};
  PutLongAt(station, static_cast<std::int32_t>(m_station.reserved));
  PutWordAt(station + 4, m_station.cni);
  std::memcpy(station + 6, m_station.name, sizeof m_station.name);
  if (!archive.Write(kFileTag, sizeof kFileTag) || !archive.Write(station, sizeof station)) return E_FAIL;
  if (CTtxTopNav::Serialize(archive) != S_OK) return E_FAIL;
  BYTE header[kTextpageFileBytes];
  for (int magazine = 1; magazine <= 8; ++magazine) {
    for (int page = 0; page <= 0x99; ++page) {
      // Page numbers are hexadecimal with decimal digits: after 0x19 comes 0x20, and 0x1A to 0x1F
      // are passed over.
      if ((page & 0x0F) > 9) continue;
      const tTextpage* stored = GetPage(magazine, page, 0);
      if (!stored || !stored->data) continue;
      WriteTextpageFileForm(*stored, header);
      if (!archive.Write(kPageTag, sizeof kPageTag) || !archive.Write(header, sizeof header) ||
          !archive.Write(stored->data, kTextpageDataBytes)) {
        return E_FAIL;
      }
    }
  }
  return archive.Failed() ? E_FAIL : S_OK;
}

HRESULT CTtxPageDB::SaveFile(const char* path) {
  std::lock_guard lock(m_mutex);
  if (!path) return E_FAIL;
  if (!LockChainsWaiting()) return E_FAIL;
  const HRESULT saved = SaveFileLocked(path);
  UnlockChains();
  return saved;
}

HRESULT CTtxPageDB::SaveFileLocked(const std::string& path) {
  // Nothing to write: the file (and any older one) stays as it is.
  if (!HasPagesToSave()) return E_FAIL;
  CTtxArchive archive;
  if (!archive.Open(path, CTtxArchive::EMode::kStore)) {
    TtxTrace("SaveFile: cannot create %s", path.c_str());
    return E_FAIL;
  }
  // Closing can fail too, so the save counts as done only once Close has succeeded.
  if (SaveLocked(archive) != S_OK || !archive.Close()) {
    TtxTrace("SaveFile: cannot write %s", path.c_str());
    return E_FAIL;
  }
  return S_OK;
}

// ---- loading ---------------------------------------------------------------------------------------

HRESULT CTtxPageDB::Load(CTtxArchive& archive) {
  std::lock_guard lock(m_mutex);
  if (!archive.IsLoading()) return E_FAIL;
  char tag[4];
  const std::size_t got = archive.Read(tag, sizeof tag);
  if (archive.Failed()) return E_FAIL;
  if (got != sizeof tag || std::memcmp(tag, kFileTag, sizeof tag) != 0) return S_OK;
  // The result of LoadPages is not passed on: pages read before a bad block are kept, and the
  // archive's own state decides the answer.
  LoadPages(archive);
  // The page asked for may only now be in the store. Numbers below 0x100 are not complete page
  // numbers and start no navigation.
  if (m_nRequestedPage >= 0x100) Navigate(m_nRequestedPage, kNavGoTo);
  return archive.Failed() ? E_FAIL : S_OK;
}

HRESULT CTtxPageDB::LoadPages(CTtxArchive& archive) {
  BYTE station[kStationBlockBytes];
  if (!archive.ReadExact(station, sizeof station)) return S_FALSE;
  m_station.reserved = static_cast<DWORD>(ReadLongAt(station));
  m_station.cni = ReadWordAt(station + 4);
  std::memcpy(m_station.name, station + 6, sizeof m_station.name);
  // The name comes from the file and may fill the array, so its end is forced.
  m_station.name[sizeof m_station.name - 1] = 0;

  // One buffer serves all pages in turn, so page.data holds a page's cells only until the next
  // read.
  std::unique_ptr<BYTE[]> cells(new BYTE[kTextpageDataBytes]);
  BYTE header[kTextpageFileBytes];
  for (;;) {
    char tag[4];
    // The end of the data at this point is the regular end of a file, hence S_OK; inside a block
    // it gives S_FALSE.
    if (!archive.ReadExact(tag, sizeof tag)) return S_OK;
    if (std::memcmp(tag, kTopFileTag, sizeof tag) == 0) {
      // A damaged TOP block ends loading; what came before stays.
      if (CTtxTopNav::Serialize(archive) != S_OK) return S_FALSE;
      continue;
    }
    // With no lengths in the file there is no way to skip an unknown block, so loading stops here.
    if (std::memcmp(tag, kPageTag, sizeof tag) != 0) {
      TtxTrace("Textpage Header is invalid (%08x)!", static_cast<unsigned>(ReadLongAt(reinterpret_cast<BYTE*>(tag))));
      return S_FALSE;
    }
    if (!archive.ReadExact(header, sizeof header) || !archive.ReadExact(cells.get(), kTextpageDataBytes)) {
      return S_FALSE;
    }
    tTextpage page = ReadRecordFileForm(header);
    page.data = cells.get();
    // A page already received stays as it is.
    if (!LockChainsWaiting()) return S_FALSE;
    // Only the presence of the page is kept from the lookup, so the chains can be released before
    // DB_PageStore is called.
    const bool present = GetPage(page.magazine, page.page, 0) != nullptr;
    UnlockChains();
    if (!present) DB_PageStore(&page);
  }
}

// Load takes m_mutex again on the same thread, as Save does below Serialize, so the mutex has to
// be a recursive one.
HRESULT CTtxPageDB::LoadFile(const char* path) {
  std::lock_guard lock(m_mutex);
  if (!path) return E_FAIL;
  CTtxArchive archive;
  if (!archive.Open(path, CTtxArchive::EMode::kLoad)) return E_FAIL;
  const HRESULT loaded = Load(archive);
  archive.Close();
  return loaded;
}

HRESULT CTtxPageDB::Serialize(CTtxArchive& archive) {
  std::lock_guard lock(m_mutex);
  if (archive.IsStoring()) return Save(archive);
  if (!archive.IsLoading()) return E_FAIL;
  const HRESULT loaded = Load(archive);
  // Navigation follows whatever the load gave; without a complete requested page the current one
  // is shown again.
  Navigate(m_nRequestedPage >= 0x100 ? m_nRequestedPage : m_nCurrentPage, kNavGoTo);
  return loaded;
}
