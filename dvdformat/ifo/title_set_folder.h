#pragma once
// A folder of loose title-set files (vts_nn_0.ifo with their VOBs, as the
// copy's staging folder holds them) without a VIDEO_TS.IFO: the title sets
// are loaded and a complete VMG IFO is synthesised from them. The title
// types and angle counts of the disc titles come from the side file tt.ifo
// when one is there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvdformat/ifo/pgc_source.h"
#include "dvdformat/ifo/title_tables.h"

class CVtsIfo;

class CTitleSetFolder : public CTitleSource {
 public:
  static constexpr std::size_t kTitleInfoSize = 13365;
  static constexpr std::size_t kRecordSize = 135;
  static constexpr std::size_t kVmgBufferSize = 131072;

  CTitleSetFolder();
  ~CTitleSetFolder() override;

  // The VMG IFO into `out` (131,072 bytes); its size, or 0 when no title
  // set loads or the file would not fit. Compact numbering puts the sets
  // found at positions 1, 2, ...; otherwise set nn sits at position nn.
  std::size_t BuildVmg(const std::string& folder, std::uint8_t* out, bool compact);
  int GetTitleSetNumber(int set) const;
  bool GetTitleInfo(std::uint8_t* out) const;
  // Writes tt.ifo and holds the block; false when the file cannot be made.
  bool SetTitleInfo(const std::uint8_t* info);
  std::uint32_t GetMenuVobSectorCount(int set) const;
  std::uint32_t GetTitleVobSectorCount(int set) const;
  std::uint32_t GetTitleSetSectorCount(int set) const;
  std::uint32_t GetIfoSectorCount(int set) const;

  // CTitleSource.
  int GetTitleSetCount() override { return static_cast<int>(sets_.size()); }
  int GetTitleCount() override;
  int GetDiscTitle(int set, int title) override;
  int GetTitleInSet(int discTitle) override;
  int GetTitleSetOfTitle(int discTitle) override;
  int GetSetTitleCount(int set) override;
  int GetSetChapterTotal(int set) override;
  int GetChapterCount(int discTitle) override;
  std::uint8_t GetTitleType(int discTitle) override;
  int GetAngleCount(int discTitle) override;
  std::uint32_t GetTitleSetStart(int set) override;
  std::uint32_t GetTitleSetLastSector(int set) override;
  std::uint32_t GetTitleSetBeforeIfo(int set) override;
  void GetTitleSetAttributes(int set, std::uint8_t* attributes768) override;

 private:
  std::uint32_t FileSectors(int set, const char* pattern, int part) const;
  const std::uint8_t* Record(int discTitle) const;
  CVtsIfo* Set(int set) const;

  std::vector<std::unique_ptr<CVtsIfo>> sets_;
  std::array<std::uint8_t, 1024> mat_{};
  CTtSrpt titles_;
  CVtsAtrt attributes_;
  std::vector<std::uint8_t> titleInfo_;
  bool titleInfoValid_ = false;
  std::vector<int> fileNumbers_;
  std::string folder_;
};
