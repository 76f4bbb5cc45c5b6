#pragma once
// The remaining IFO tables: parental management (PTL_MAIT), text data
// (TXTDT_MGI, held as its block) and the time maps of a title set
// (VTS_TMAPTI), whose entries follow the written VOBUs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvdformat/ifo/ifo_bytes.h"

class CIfoFile;

class CPtlMait {
 public:
  // False (no table held) when a count is 0, the table leaves the image or
  // its written form could not address every country's masks.
  bool Parse(IfoSpan table);
  std::size_t Write(IfoBytes& out) const;
  bool Present() const { return !pointers_.empty(); }

 private:
  std::array<std::uint8_t, 8> header_{};
  std::vector<std::array<std::uint8_t, 8>> pointers_;
  std::vector<std::uint8_t> masks_;
  std::size_t titleSets_ = 0;
};

class CTxtdtMgi {
 public:
  bool Parse(IfoSpan table);
  std::size_t Write(IfoBytes& out) const;

 private:
  std::vector<std::uint8_t> block_;
};

class CTmap {
 public:
  bool Parse(IfoSpan map);
  std::size_t Write(IfoBytes& out, CIfoFile* file) const;
  std::size_t GetEntryCount() const { return entries_.size(); }
  std::uint32_t GetEntry(std::size_t i) const { return entries_[i]; }

 private:
  std::uint8_t timeUnit_ = 0;
  std::uint8_t reserved_ = 0;
  std::vector<std::uint32_t> entries_;
};

class CTmapti {
 public:
  bool Parse(IfoSpan table);
  std::size_t Write(IfoBytes& out, CIfoFile* file) const;
  int GetMapCount() const { return static_cast<int>(maps_.size()); }
  const CTmap& Map(int i) const { return maps_[i - 1]; }

 private:
  std::array<std::uint8_t, 8> header_{};
  std::vector<CTmap> maps_;
};
