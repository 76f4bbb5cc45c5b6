/*
 * Holds the header sector, the chapter, chain and time tables and the two sector domains as one
 * object, which the table writers can question through CIfoFile while it is being rebuilt. The
 * order of calls matters: Parse comes first, then the drops, then MarkDroppedVobus, which copies
 * the cells' drop flags into the VOBU map, and last a build, which plans new VOBU addresses from
 * those marks.
 */
#pragma once
// A video title set information file (VTS_nn_0.IFO) loaded into a model
// that a copy changes (titles, chapters and streams dropped, menus
// removed, addresses moved to the written VOBs) and then rebuilt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dvdformat/ifo/ifo_file.h"
#include "dvdformat/ifo/info_tables.h"
#include "dvdformat/ifo/pgcit.h"
#include "dvdformat/ifo/sector_domain.h"
#include "dvdformat/ifo/title_tables.h"

class CVtsIfo : public CIfoFile {
 public:
  CVtsIfo();
  ~CVtsIfo() override;

  // False (model unchanged) for a missing image, another identifier, or a
  // table that does not lie inside the image.
  bool Parse(const std::uint8_t* image, std::size_t size, bool clearCommands);
  // vtsi_ is allocated only after Parse has accepted every table and is not released again, so a
  // non-null pointer means a complete model.
  bool HasModel() const { return vtsi_ != nullptr; }
  // Lays the rebuilt file out into `out` (524,288 bytes); 0 without a model
  // or when the file would not fit.
  std::size_t Build(std::uint8_t* out);
  // Returns the number of bytes copied, 0 at or past the end. The file is rebuilt for each call,
  // so the model must not change between reads whose pieces belong together.
  std::size_t ReadBuilt(std::size_t offset, std::size_t length, std::uint8_t* out);
  // With rebuilt false the count comes from the header field; with true it costs a full build and
  // is 0 if that fails.
  std::uint32_t GetSectorCount(bool rebuilt);
  // False, with nothing changed, if the menu cell table, the menu VOBU map or the menu start is
  // absent.
  bool RemoveMenus();

  int GetTitleCount() const { return HasModel() ? ptt_.GetTitleCount() : 0; }
  int GetChapterCount(int title) const { return HasModel() ? ptt_.GetChapterCount(title) : 0; }
  int GetChapterTotal() const { return HasModel() ? ptt_.GetChapterTotal() : 0; }
  int FindTitleOfCell(std::uint16_t vobId, std::uint8_t cellId) const;
  void GetAttributes(std::uint8_t* out768) const;
  std::uint32_t GetMenuVobStart() const { return Field32(0x0C0); }
  bool SetMenuVobStart(std::uint32_t sector);
  std::uint32_t GetTitleVobStart() const { return Field32(0x0C4); }
  bool SetTitleVobStart(std::uint32_t sector);
  std::uint32_t GetMenuVobSectorCount() const;
  std::uint32_t GetTitleVobSectorCount() const;
  // Do not keep the pointer across a Parse, which can replace the chains it was taken from.
  const CPgc* GetChapterPgc(int title, int chapter, int angle) const;
  bool IsAudioStreamPresent(int title, int stream) const;
  bool IsSubpictureStreamPresent(int title, int stream) const;
  std::uint64_t GetChapterDuration(int title, int chapter);
  std::uint64_t GetTitleDuration(int title);
  std::uint32_t GetChapterSectorCount(int title, int chapter);
  std::uint32_t GetTitleSectorCount(int title);
  std::uint32_t GetChapterFirstSector(int title, int chapter) const;
  bool SetChapterDropped(int title, int chapter, bool dropped);
  bool SetTitleDropped(int title, bool dropped);
  bool SetAudioStreamDropped(int title, int stream, bool dropped);
  bool SetSubpictureStreamDropped(int title, int stream, bool dropped);
  bool HasKeptChapter() const;
  bool IsTitleKept(int title) const { return HasModel() && ptt_.HasKeptChapter(title); }
  bool IsChapterKept(int title, int chapter) const { return HasModel() && !ptt_.IsDropped(title, chapter); }

  // Re-addressing.
  bool MapSourceRange(std::uint32_t* first, std::uint32_t* last, std::uint16_t* vobId, std::uint8_t* cellId) const;
  void RemapCells(bool menusUnchanged);
  // Call it after the last drop and before written VOBU starts are recorded: marking empties the
  // title's new VOBU list, and recorded starts would be lost.
  void MarkDroppedVobus();
  bool PatchNavPack(bool menu, std::uint8_t* pack) const { return Domain(menu).PatchNavPack(pack); }

  // CIfoFile.
  bool IsCellDropped(bool menu, std::uint16_t vobId, std::uint8_t cellId) override;
  std::uint32_t MapCellFirstSector(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t sector) override;
  std::uint32_t MapCellLastVobuStart(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t sector) override;
  std::uint32_t MapCellLastSector(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t sector) override;
  std::uint32_t MapCellFirstIlvuEnd(bool menu, std::uint16_t vobId, std::uint8_t cellId, std::uint32_t sector) override;
  void AddSectorMapping(bool menu, std::uint32_t vobuIndex, std::uint32_t writtenSector) override;
  std::uint32_t MapVobuSector(bool menu, std::uint32_t sector) override;
  bool ClearsCommands() override { return clearCommands_; }
  int GetDroppedStreamCount(bool menu, int title) override;
  bool GetDroppedStreamId(bool menu, int title, int ordinal, std::uint8_t* streamId, std::uint8_t* substreamId,
                          std::uint8_t* letterboxId, std::uint8_t* panScanId) override;

  // The tables, for the engine's layout and for checks.
  const CSectorDomain& Domain(bool menu) const { return menu ? menuDomain_ : titleDomain_; }
  CSectorDomain& Domain(bool menu) { return menu ? menuDomain_ : titleDomain_; }
  const CPgcit& TitlePgcs() const { return pgcit_; }
  const CTmapti& TimeMaps() const { return tmapti_; }

 private:
  std::uint32_t Field32(std::size_t offset) const;
  CPgc* ChapterOnePgc(int title);
  bool BuildBytes(IfoBytes& out);

  // The header sector as parsed, plus later changes by RemoveMenus and the VOB start setters. Its
  // table pointers are not updated by a build, which patches its own copy.
  std::unique_ptr<std::array<std::uint8_t, 2048>> vtsi_;
  CPttSrpt ptt_;
  CPgcit pgcit_;
  CPgciUt menuPgcs_;
  CTmapti tmapti_;
  CSectorDomain menuDomain_;
  CSectorDomain titleDomain_;
  // Set by Parse and passed on to the table writers through ClearsCommands.
  bool clearCommands_ = false;
  std::size_t imageSize_ = 0;  // what a rebuild about needs
};
