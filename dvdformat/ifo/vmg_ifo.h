/*
 * Declares a model that is both the data being rebuilt and the object its writers consult. A Parse
 * comes first, then changes to menus, starts or title set attributes, then one of the build calls.
 * Through CIfoFile it translates old menu sectors to new ones, and through CPgcSource it describes
 * the chains of a generated menu. Both sides draw on menuDomain_, which holds the cells and VOBUs
 * of whichever menu is in use.
 */
#pragma once
// The video manager information file (VIDEO_TS.IFO) loaded into a model
// that a copy changes (menus removed or replaced by a generated title-list
// menu, title set starts moved, the first-play chain pointed at a title)
// and then rebuilt. As a CPgcSource it answers the chains of the generated
// menu.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "dvdformat/ifo/ifo_file.h"
#include "dvdformat/ifo/info_tables.h"
#include "dvdformat/ifo/pgc_source.h"
#include "dvdformat/ifo/pgcit.h"
#include "dvdformat/ifo/sector_domain.h"
#include "dvdformat/ifo/title_tables.h"

class CVmgIfo : public CPgcSource, public CIfoFile {
 public:
  CVmgIfo();
  ~CVmgIfo() override;

  bool Parse(const std::uint8_t* image, std::size_t size);
  bool HasModel() const { return mat_ != nullptr; }
  // firstPlayTitle 0 keeps the disc's first-play chain.
  std::size_t Build(std::uint8_t* out, int firstPlayTitle);
  // Copies at most length bytes of the rebuilt file from offset and returns the number copied, 0
  // when the offset lies at or past the end.
  std::size_t ReadBuilt(std::size_t offset, std::size_t length, std::uint8_t* out, int firstPlayTitle);
  std::uint32_t GetSectorCount(bool rebuilt, int firstPlayTitle);
  // Returns false when there was no menu to take out. It empties the cell and VOBU lists, so cells
  // for a new menu are added after it.
  bool RemoveMenus();
  // Replaces the TV system read from the disc with the one given.
  void EnableGeneratedMenu(int tvSystem);
  bool ClearTitleSetMenuAttributes(int set);

  // Comes from the management table and not from the number of attribute records.
  int GetTitleSetCount() const { return mat_ ? IfoGet16(mat_->data() + 0x03E) : 0; }
  // The byte at 0x020 is the low half: 0x00 followed by 0x11 gives 0x1100.
  int GetVersion() const { return mat_ ? (*mat_)[0x020] | ((*mat_)[0x021] << 8) : 0; }
  int GetVolumeCount() const { return mat_ ? IfoGet16(mat_->data() + 0x026) : 0; }
  int GetVolumeNumber() const { return mat_ ? IfoGet16(mat_->data() + 0x028) : 0; }
  int GetTitleCount() const { return mat_ ? titles_.GetTitleCount() : 0; }
  int GetTitleSetOfTitle(int title) const;
  int GetTitleInSet(int title) const;
  int GetAngleCount(int title) const;
  int GetChapterCount(int title) const;
  std::uint8_t GetTitleType(int title) const;
  int FindTitle(int set, int titleInSet) const;
  std::uint32_t GetTitleSetStart(int set) const;
  // Needs no loaded file, as there are no title entries to change without one.
  void SetTitleSetStart(int set, std::uint32_t sector) { titles_.SetTitleSetStart(set, sector); }
  std::uint32_t GetMenuVobStart() const { return mat_ ? IfoGet32(mat_->data() + 0x0C0) : 0; }
  // Does nothing before a file is loaded. A start of 0 stands for no menu VOB, which RemoveMenus
  // relies on.
  void SetMenuVobStart(std::uint32_t sector) { if (mat_) IfoPut32(mat_->data() + 0x0C0, sector); }
  std::uint32_t GetMenuVobSectorCount() const;
  bool AddMenuCell(std::uint16_t vobId, std::uint8_t cellId, std::uint32_t first, std::uint32_t last) {
    return menuDomain_.cells.AddEntry(vobId, cellId, first, last, 0);
  }
  // A generated menu needs at least one of these besides its cells, or BuildBytes does not
  // generate its chains.
  void AddMenuVobu(std::uint32_t sector) { menuDomain_.vobus.AddNewEntry(sector); }
  // Sectors of menus that are copied as they are stay valid, so nothing is remapped then.
  void RemapMenuCells(bool menusUnchanged) { if (!menusUnchanged) menuDomain_.RemapCells(false); }
  bool PatchMenuNavPack(std::uint8_t* pack) const { return menuDomain_.PatchNavPack(pack); }
  const CSectorDomain& MenuDomain() const { return menuDomain_; }
  CSectorDomain& MenuDomain() { return menuDomain_; }

  // CIfoFile (one domain: the menu).
  bool IsCellDropped(bool, std::uint16_t, std::uint8_t) override { return false; }
  // The ignored first argument selects a domain in this interface; here there is only the menu.
  std::uint32_t MapCellFirstSector(bool, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) override {
    return menuDomain_.MapCellFirstSector(vobId, cellId, s);
  }
  std::uint32_t MapCellLastVobuStart(bool, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) override {
    return menuDomain_.MapCellFirstSector(vobId, cellId, s);
  }
  std::uint32_t MapCellLastSector(bool, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) override {
    return menuDomain_.MapCellLastSector(vobId, cellId, s);
  }
  std::uint32_t MapCellFirstIlvuEnd(bool, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t s) override {
    return menuDomain_.MapCellFirstIlvuEnd(vobId, cellId, s);
  }
  void AddSectorMapping(bool, std::uint32_t index, std::uint32_t written) override {
    menuDomain_.AddSectorMapping(index, written);
  }
  std::uint32_t MapVobuSector(bool, std::uint32_t s) override { return menuDomain_.MapLastSector(s); }
  bool ClearsCommands() override { return false; }
  int GetDroppedStreamCount(bool, int) override { return 0; }
  bool GetDroppedStreamId(bool, int, int, std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint8_t*) override {
    return false;
  }

  // CPgcSource: the generated menu.
  int GetTvSystem() override { return tvSystem_; }
  // Counts the menu chains 1 and 2; the first-play chain, number 0, is built separately.
  int GetPgcCount() override { return 2; }
  int GetMenuType(int pgc) override { return pgc == 1 ? 2 : 0; }
  std::uint32_t GetPlaybackTime(int b) override { return b == 1 ? 0xFFFFFFFFu : 0; }
  int GetProgramCount(int b) override { return b == 1 ? menuDomain_.cells.GetVobIdCount() : 0; }
  int GetCellCount(int b) override { return b == 1 ? menuDomain_.cells.GetCount() : 0; }
  std::uint32_t GetUserOperations(int b) override { return b == 1 ? 0xE7FF0900u : 0xE7FFFF01u; }
  // Writes nothing, so the control bytes stay as the caller prepared them.
  void FillAudioControl(int, std::uint8_t*) override {}
  void FillSubpictureControl(int b, std::uint8_t* control) override { if (b == 1) control[0] = 0x80; }
  void FillColourTable(int b, std::uint8_t* colours) override;
  // Program n starts at cell n. This fits GetProgramCount, which counts VOB ids, as long as each
  // VOB id has a single cell.
  int GetProgramEntryCell(int b, int program) override { return b == 1 ? program : 0; }
  int FillPreCommands(int b, std::uint8_t* out) override;
  int FillPostCommands(int b, std::uint8_t* out) override;
  int FillCellCommands(int, std::uint8_t*) override { return 0; }
  bool IsSeamless(int, int) override { return false; }
  bool HasStcDiscontinuity(int b, int) override { return b == 1; }
  // Chains other than the menu have no cells of their own and answer with fixed sectors: 0 for the
  // first, 1 for the last VOBU and 2 for the last.
  std::uint32_t GetCellFirstSector(int b, int cell) override {
    return b == 1 ? menuDomain_.cells.GetSourceFirst(static_cast<std::size_t>(cell)) : 0;
  }
  std::uint32_t GetCellLastVobuStart(int b, int cell) override;
  std::uint32_t GetCellLastSector(int b, int cell) override {
    return b == 1 ? menuDomain_.cells.GetSourceLast(static_cast<std::size_t>(cell)) : 2;
  }
  std::uint32_t GetCellPlaybackTime(int, int) override { return 0xFFFFFFFFu; }
  int GetCellId(int b, int cell) override {
    return b == 1 ? menuDomain_.cells.GetCellId(static_cast<std::size_t>(cell)) : 255;
  }
  int GetCellVobId(int b, int cell) override {
    return b == 1 ? menuDomain_.cells.GetVobId(static_cast<std::size_t>(cell)) : 1;
  }
  bool TimesIn90kHz() override { return false; }

 private:
  // Returns false without a loaded file, when the first-play chain overruns the first sector or
  // when the result exceeds kIfoBuildSize.
  bool BuildBytes(IfoBytes& out, int firstPlayTitle);

  // Set by Parse from the disc's menu attributes, then by EnableGeneratedMenu.
  int tvSystem_ = 0;
  // Null until a Parse succeeds, which makes it the sign that a file is loaded.
  std::unique_ptr<std::array<std::uint8_t, 1024>> mat_;
  std::optional<CPgc> firstPlay_;
  CTtSrpt titles_;
  CPgciUt menuPgcs_;
  CPtlMait parental_;
  CVtsAtrt attributes_;
  CTxtdtMgi text_;
  CSectorDomain menuDomain_;
  // While set, BuildBytes writes the added cells and the generated first-play chain in place of
  // the disc's.
  bool generatedMenu_ = false;
};
