#pragma once
// CAgeList: the persons with their birth dates behind the built-in Age field
// and the age view of the tree, kept in the library file Age.cfg, and the
// calendar arithmetic that the ages are computed with.
//
// Age.cfg, little-endian: person count (int32), then per person the name as
// a counted string (u16 byte count with the NUL, then the bytes and the NUL;
// 0 = none) and the birth date as a SYSTEMTIME (eight u16: year, month, day
// of week, day, hour, minute, second, milliseconds). An empty list is the
// four bytes 0.
//
// The arithmetic works on year, month and day only.

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/owned_ptr_array.h"
#include "platform/win/time.h"

struct CAgeEntry {
  std::string m_name;  // at most 259 bytes
  SYSTEMTIME m_birth{};
};

// Years, months and days of an age.
struct CAgeParts {
  int years = 0;
  int months = 0;
  int days = 0;
};

class CAgeList {
 public:
  static constexpr std::size_t kMaxNameBytes = 259;

  explicit CAgeList(std::string path);

  // Number of persons read; 0 when the file cannot be opened or is damaged
  // (a damaged file empties the list).
  int Load();
  // Writes every person (the file is replaced whole); false when it could
  // not be written.
  bool Save();

  int GetCount() const { return m_entries.GetCount(); }
  const CAgeEntry* GetEntry(int index) const { return m_entries.GetAt(index); }
  // Appends a person; the name is cut to 259 bytes on a character boundary.
  int Add(const std::string& name, const SYSTEMTIME& birth);
  // Replaces a person's name (cut as by Add) and birth date; false when the
  // index is out of range.
  bool SetEntry(int index, const std::string& name, const SYSTEMTIME& birth);
  // Removes a person; the later ones move down by one.
  void RemoveAt(int index) { m_entries.RemoveAt(index); }
  // A zeroed date when the index is out of range.
  SYSTEMTIME GetBirthDate(int index) const;
  void Clear() { m_entries.RemoveAll(); }
  const std::string& GetPath() const { return m_path; }

  // ---- calendar arithmetic -------------------------------------------------
  static bool IsLeapYear(int year);
  static int DaysInMonth(int year, int month);
  // Month at most 12 and day at most the month's length.
  static bool IsValidDate(const SYSTEMTIME& date);
  // Days from `from` to `to`; negative when `to` is earlier.
  static int CompareDates(const SYSTEMTIME& from, const SYSTEMTIME& to);
  static int AgeInYears(const SYSTEMTIME& birth, const SYSTEMTIME& date);
  static int MonthsBetween(const SYSTEMTIME& birth, const SYSTEMTIME& date);
  // n may be negative (then the date moves back).
  static SYSTEMTIME AddMonths(const SYSTEMTIME& date, int months);
  static SYSTEMTIME AddDays(const SYSTEMTIME& date, int days);
  // Years, months (months between modulo 12) and days of the birth date at
  // the date.
  static CAgeParts AgeAt(const SYSTEMTIME& birth, const SYSTEMTIME& date);

 private:
  std::string m_path;
  COwnedPtrArray<CAgeEntry> m_entries{1000};
};
