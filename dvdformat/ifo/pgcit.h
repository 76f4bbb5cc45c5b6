#pragma once
// A PGC information table (the chains of a title set's titles or of one
// menu language unit) and a menu PGCI unit table (one PGCIT per language).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvdformat/ifo/ifo_bytes.h"
#include "dvdformat/ifo/pgc.h"

class CIfoFile;
class CPgcSource;

class CPgcit {
 public:
  bool Parse(IfoSpan table);
  std::size_t Write(IfoBytes& out, CIfoFile* file, bool menu) const;
  static std::size_t BuildFromSource(IfoBytes& out, CPgcSource& source, bool menu);

  int GetPgcCount() const { return static_cast<int>(pgcs_.size()); }
  // Only angle 1 is served; nullptr out of range.
  CPgc* GetPgc(int number, int angle);
  const CPgc* GetPgc(int number, int angle) const;
  int FindTitleOfCell(std::uint16_t vobId, std::uint8_t cellId) const;
  const std::array<std::uint8_t, 4>& Category(int number) const { return categories_[number - 1]; }

 private:
  std::array<std::uint8_t, 8> header_{};
  std::vector<std::array<std::uint8_t, 4>> categories_;
  std::vector<CPgc> pgcs_;
};

class CPgciUt {
 public:
  bool Parse(IfoSpan table);
  std::size_t Write(IfoBytes& out, CIfoFile* file) const;
  static std::size_t BuildGenerated(IfoBytes& out, CPgcSource& source);
  int GetUnitCount() const { return static_cast<int>(units_.size()); }
  const CPgcit& Unit(int i) const { return units_[i - 1]; }

 private:
  std::array<std::uint8_t, 8> header_{};
  std::vector<std::array<std::uint8_t, 4>> languages_;  // code, reserved, menu flags
  std::vector<CPgcit> units_;
};
