#pragma once
// What the builders of navigation data ask of their source: CPgcSource for
// program chains that the source never had (generated menus, the first-play
// chain), CTitleSource for the title search pointers and title set
// attributes of a synthesised VMG. b is the chain asked for: 0 the
// first-play chain, 1.. the chains of a table.

#include <cstdint>

class CPgcSource {
 public:
  virtual ~CPgcSource() = default;
  virtual int GetTvSystem() = 0;
  virtual int GetPgcCount() = 0;
  virtual int GetMenuType(int pgc) = 0;
  virtual std::uint32_t GetPlaybackTime(int b) = 0;
  virtual int GetProgramCount(int b) = 0;
  virtual int GetCellCount(int b) = 0;
  virtual std::uint32_t GetUserOperations(int b) = 0;
  virtual void FillAudioControl(int b, std::uint8_t* control16) = 0;
  virtual void FillSubpictureControl(int b, std::uint8_t* control128) = 0;
  virtual void FillColourTable(int b, std::uint8_t* colours64) = 0;
  virtual int GetProgramEntryCell(int b, int program) = 0;
  // Commands are 8 bytes each; `out` holds room for 128. Answers the count.
  virtual int FillPreCommands(int b, std::uint8_t* out) = 0;
  virtual int FillPostCommands(int b, std::uint8_t* out) = 0;
  virtual int FillCellCommands(int b, std::uint8_t* out) = 0;
  virtual bool IsSeamless(int b, int cell) = 0;
  virtual bool HasStcDiscontinuity(int b, int cell) = 0;
  virtual std::uint32_t GetCellFirstSector(int b, int cell) = 0;
  virtual std::uint32_t GetCellLastVobuStart(int b, int cell) = 0;
  virtual std::uint32_t GetCellLastSector(int b, int cell) = 0;
  virtual std::uint32_t GetCellPlaybackTime(int b, int cell) = 0;
  virtual int GetCellId(int b, int cell) = 0;
  virtual int GetCellVobId(int b, int cell) = 0;
  virtual void ReservedHook1() {}
  virtual void ReservedHook2() {}
  virtual bool TimesIn90kHz() = 0;
};

class CTitleSource {
 public:
  virtual ~CTitleSource() = default;
  virtual int GetTitleSetCount() = 0;
  virtual int GetTitleCount() = 0;
  virtual int GetDiscTitle(int set, int title) = 0;
  virtual int GetTitleInSet(int discTitle) = 0;
  virtual int GetTitleSetOfTitle(int discTitle) = 0;
  virtual int GetSetTitleCount(int set) = 0;
  virtual int GetSetChapterTotal(int set) = 0;
  virtual int GetChapterCount(int discTitle) = 0;
  virtual std::uint8_t GetTitleType(int discTitle) = 0;
  virtual int GetAngleCount(int discTitle) = 0;
  virtual std::uint32_t GetTitleSetStart(int set) = 0;
  virtual std::uint32_t GetTitleSetLastSector(int set) = 0;
  virtual std::uint32_t GetTitleSetBeforeIfo(int set) = 0;
  virtual void GetTitleSetAttributes(int set, std::uint8_t* attributes768) = 0;
};
