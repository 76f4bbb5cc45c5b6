#pragma once
// The title tables: title search pointers (TT_SRPT, in the VMG), a title
// set's chapter table (VTS_PTT_SRPT) with the dropped flag of each chapter,
// and the title set attribute table (VTS_ATRT).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvdformat/ifo/ifo_bytes.h"

class CTitleSource;

class CTtSrpt {
 public:
  bool Parse(IfoSpan table);
  std::size_t Write(IfoBytes& out) const;
  static std::size_t Build(IfoBytes& out, CTitleSource& source);

  int GetTitleCount() const { return static_cast<int>(entries_.size()); }
  // Entry fields of disc title 1..n (0 out of range).
  const std::uint8_t* Entry(int title) const {
    return title >= 1 && title <= GetTitleCount() ? entries_[title - 1].data() : nullptr;
  }
  void SetTitleSetStart(int set, std::uint32_t sector);

 private:
  std::array<std::uint8_t, 8> header_{};
  std::vector<std::array<std::uint8_t, 12>> entries_;
};

class CPttSrpt {
 public:
  bool Parse(IfoSpan table);
  std::size_t Write(IfoBytes& out) const;
  int GetTitleCount() const { return static_cast<int>(firstChapter_.size()); }
  int GetChapterCount(int title) const;
  int GetPgcNumber(int title, int chapter) const;
  int GetProgramNumber(int title, int chapter) const;
  bool SetDropped(int title, int chapter, bool dropped);
  bool IsDropped(int title, int chapter) const;
  bool HasKeptChapter(int title) const;
  // (end address - 4 x titles - 8) / 4: every chapter entry of the table.
  int GetChapterTotal() const { return static_cast<int>(chapters_.size()); }

 private:
  const std::uint8_t* Chapter(int title, int chapter) const;
  std::array<std::uint8_t, 8> header_{};
  std::vector<std::size_t> firstChapter_;  // index into chapters_ per title
  std::vector<std::size_t> chapterCount_;
  std::vector<std::array<std::uint8_t, 4>> chapters_;
  std::vector<std::uint8_t> dropped_;
};

class CVtsAtrt {
 public:
  static constexpr std::size_t kRecordSize = 776;
  bool Parse(IfoSpan table);
  std::size_t Write(IfoBytes& out) const;
  static std::size_t Build(IfoBytes& out, CTitleSource& source);
  bool ClearMenuAttributes(int set);
  int GetCount() const { return static_cast<int>(records_.size()); }
  const std::uint8_t* Record(int set) const { return records_[set - 1].data(); }

 private:
  std::array<std::uint8_t, 8> header_{};
  std::vector<std::array<std::uint8_t, kRecordSize>> records_;
};
