#pragma once
// CVrManager: the DVD-VR manager file VR_MANGR.IFO (folder DVD_RTAV) as a tree
// of tables. It reads the file (Parse), copies another manager, answers
// questions about programs, cells, entry points, movie VOBs and still-picture
// groups, edits a copy down to a selection of chapters and writes the file
// back (Serialize) in whole sectors.
//
// Numbering: programs p count from 1 in the main program chain, p = 0 is the
// whole chain and p above the program count P names playlist p - P. Cells c
// count from 1 within their program (or playlist); entry points e from 1
// within their cell, e = 0 being the whole cell.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "libs/copyengine/dvdvr/vr_tables.h"

struct VrCellInfo {
  std::int64_t startTime = 0;  // start time of a movie cell, first picture of a still cell
  std::int64_t endTime = 0;    // end time of a movie cell, last picture of a still cell
  std::int64_t vobStartSector = 0;
  std::int64_t vobEndSector = 0;
  int vobNumber = 0;  // the cell's VOB or still group, from 1
  int isStill = 0;
};

struct VrVobInfo {
  std::int64_t startTime = 0;
  std::int64_t endTime = 0;
  std::int64_t startSector = 0;
  std::int64_t endSector = 0;
  int videoAttributes = 0;
};

struct VrGroupInfo {
  std::int64_t startSector = 0;
  std::int64_t endSector = 0;
  std::int64_t playTime = 0;  // 90 kHz units
};

// The streams of a program's first cell as its stream information names
// them: a movie cell's VOB stream entry, or a still cell's group and its
// first picture entry.
struct VrTitleStreams {
  bool still = false;
  int videoAttributes = 0;  // a movie cell's video attribute word
  int audioCount = 0;       // at most 2
  int audioCoding[2] = {};
  int subPictureCount = 0;  // at most 1
};

inline constexpr int kVrJapaneseLanguage = 1041;
// The system's default language: 1041 when the process's locale (LC_ALL,
// LC_MESSAGES, then LANG) starts with "ja", else 1033.
int VrSystemLanguage();

class CVrManager {
 public:
  static constexpr int kMaxCells = 1998;
  static constexpr int kMaxVobs = 999;
  static constexpr int kMaxGroups = 999;

  CVrManager();
  ~CVrManager();
  CVrManager(const CVrManager&) = delete;
  CVrManager& operator=(const CVrManager&) = delete;

  void Clear();
  // 1 when the bytes are a manager file whose every table lies inside them.
  int Parse(const std::uint8_t* data, std::size_t size);
  void CopyFrom(const CVrManager& other);

  // The system language the program-text rule asks; tests set it.
  void SetSystemLanguage(int language) { language_ = language; }
  // The clock of the provider entry's date-time; tests set it.
  void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

  // Queries.
  int GetProgramCount() const;
  int GetTotalCellCount() const;
  int GetPlaylistCount() const;
  int GetFormatVersion() const;
  int GetStillDisplayTime() const;
  int GetCharacterSet() const { return characterSet_; }
  bool HasTextTable() const { return hasTextTable_; }
  bool HasManufacturerTable() const { return manufacturer_ != nullptr; }
  bool IsValidProgram(int p) const;
  bool IsValidCell(int p, int c) const;
  bool IsValidEntryPoint(int p, int c, int e) const;
  int GetCellCount(int p) const;
  int GetEntryPointCount(int p, int c) const;
  int GetProgramKind(int p) const;
  int IsProgramProtected(int p) const;
  int GetProgramText(int p, char* buffer, std::size_t size) const;
  bool GetProgramTimes(int p, std::int64_t* start, std::int64_t* end) const;
  bool GetProgramAddresses(int p, std::int64_t* start, std::int64_t* end) const;
  bool GetCellInfoByNumber(int n, VrCellInfo* info) const;
  bool GetCellInfo(int p, int c, VrCellInfo* info) const;
  int GetMovieVobCount() const;
  int GetStillGroupCount() const;
  bool GetMovieVobInfo(int v, VrVobInfo* info) const;
  bool GetStillGroupInfo(int g, VrGroupInfo* info) const;
  bool GetEntryPointTimes(int p, int c, int e, std::int64_t* start, std::int64_t* end) const;
  int GetCellAudioCoding(int p, int n) const;
  // Program p's first cell's streams; false when p or its first cell's
  // VOB, group or stream entry is not there.
  bool GetTitleStreams(int p, VrTitleStreams* streams) const;
  // Whether the audio coding differs between program p's cells.
  bool AudioCodingVaries(int p) const;
  // The after-recorded-audio file's size is not in the manager: the engine
  // takes it from the file. Whether the manager has still pictures at all:
  bool HasStills() const;

  // Sizes, addresses and writing.
  std::size_t ComputeFileSize() const;
  void RecomputeAddresses();
  // Appends the file to `out` (the text rules change the model first);
  // answers the bytes written.
  std::size_t WriteImage(VrBytes& out);
  int Serialize();
  const VrBytes& GetFileImage() const { return image_; }

  // Editing down to a selection (the marks stay until the manager goes).
  int DeleteChapter(int p, int c, int e, int flag = 0);
  int DeleteEntryPoint(int p, int c, int e, int serialize);
  int MarkCellDeleted(int n, int v);
  int MarkVobDeleted(int n, int v);
  int MarkGroupDeleted(int n, int v);
  int CountKeptCells(int n) const;
  int ApplyDeletions(int recomputeOffsets);
  int AddProviderEntry();
  bool IsCellDeleted(int n) const { return n >= 1 && n <= kMaxCells && cellDeleted_[n] != 0; }
  bool IsVobDeleted(int n) const { return n >= 1 && n <= kMaxVobs && vobDeleted_[n] != 0; }
  bool IsGroupDeleted(int n) const { return n >= 1 && n <= kMaxGroups && groupDeleted_[n] != 0; }

  // The tables, for the copy engine and the tests.
  const std::array<std::uint8_t, 512>& Header() const { return header_; }
  std::array<std::uint8_t, 512>& Header() { return header_; }
  const VrPlaylistSearchTable* PlaylistSearch() const { return search_.get(); }
  const VrMovieFileTable* MovieFiles() const { return movie_.get(); }
  const VrStillFileTable* StillFiles() const { return still_.get(); }
  const VrProgramChain* MainChain() const { return chain_.get(); }
  const VrPlaylistTable* Playlists() const { return playlists_.get(); }
  const VrTextTable* Texts() const { return text_.get(); }
  const VrManufacturerTable* Manufacturer() const { return manufacturer_.get(); }

 private:
  struct CellRef {
    const VrProgramChain* chain = nullptr;
    std::size_t index = 0;
    const VrCell* cell = nullptr;
  };
  CellRef FindCell(int p, int c) const;
  int CellsBefore(int p) const;
  bool FillCellInfo(const VrCell& cell, VrCellInfo* info) const;
  const VrProgramChain* PlaylistChain(int p) const;
  VrProgramChain* PlaylistChain(int p);
  void ApplyTextRules(VrText& text) const;
  void ApplyTextRules();

  // Editing steps.
  static int RemoveEntryPoint(VrCell& cell, std::size_t k);
  static void RemoveCellSet(VrProgramChain& chain, const std::vector<bool>& removed);
  void RemovePlaylistCells(std::size_t a);
  void RefreshPlaylist(std::size_t a);
  void RefreshPlaylistTable();
  void CompactMovieVobs();
  void CompactStillGroups();
  void RepairMainReferences();
  void RenumberCells(VrProgramChain& chain) const;
  void SetPlaylistKinds();
  void ApplyCellDeletions();

  std::array<std::uint8_t, 512> header_{};
  std::unique_ptr<VrPlaylistSearchTable> search_;
  std::unique_ptr<VrMovieFileTable> movie_;
  std::unique_ptr<VrStillFileTable> still_;
  std::unique_ptr<VrProgramChain> chain_;
  std::unique_ptr<VrPlaylistTable> playlists_;
  std::unique_ptr<VrTextTable> text_;
  std::unique_ptr<VrManufacturerTable> manufacturer_;
  VrBytes image_;
  int characterSet_ = 0;
  bool hasTextTable_ = false;
  int language_;
  std::function<std::time_t()> clock_;

  // Editing state: index 0 unused.
  std::vector<std::uint32_t> cellDeleted_;
  std::vector<std::uint32_t> vobDeleted_;
  std::vector<std::uint32_t> groupDeleted_;
  std::vector<int> vobMap_;
  std::vector<int> groupMap_;
  int deletedCells_ = 0;
  int deletedVobs_ = 0;
  int deletedGroups_ = 0;
};
