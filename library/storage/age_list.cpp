/*
 * Keeps persons and their birth dates in memory, loads and saves them as one binary file, and
 * works out ages from calendar dates. Load rebuilds the list through Add, so names from the file
 * pass the same length limit as names entered by a caller. The date functions are static and touch
 * no list; AgeAt combines them, taking whole months first and then counting the days left over.
 * Its last result is remembered per thread.
 */
#include "library/storage/age_list.h"

#include <vector>

#include "imaging/core/file_descriptor.h"
#include "imaging/core/my_error.h"
#include "library/storage/storage_io.h"

namespace {

constexpr int kDateBytes = 16;

// The byte at the cut decides: while it is a UTF-8 continuation byte, the cut moves back to the
// start of that character. With a three-byte character at bytes 258 to 260, byte 259 is a
// continuation, so 258 bytes are kept.
std::string CutName(const std::string& name) {
  if (name.size() <= CAgeList::kMaxNameBytes) return name;
  std::size_t end = CAgeList::kMaxNameBytes;
  // Never split a UTF-8 sequence.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// Builds each field from its low and high byte, so the result does not depend on the machine's
// byte order. The field order must stay the same as in WriteDate.
void ReadDate(const std::uint8_t* bytes, SYSTEMTIME& date) {
  WORD* fields[8] = {&date.wYear,   &date.wMonth,  &date.wDayOfWeek, &date.wDay,
                     &date.wHour,   &date.wMinute, &date.wSecond,    &date.wMilliseconds};
  for (int i = 0; i < 8; ++i) {
    *fields[i] = static_cast<WORD>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
}

void WriteDate(CStorageWriter& writer, const SYSTEMTIME& date) {
  const WORD fields[8] = {date.wYear, date.wMonth,  date.wDayOfWeek, date.wDay,
                          date.wHour, date.wMinute, date.wSecond,    date.wMilliseconds};
  for (WORD field : fields) writer.WriteU16(field);
}

SYSTEMTIME DateOnly(int year, int month, int day) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  return t;
}

// Days from a to b for a not after b: whole years from the earlier year,
// then months with the target year's month lengths, then the days.
int ForwardDays(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  int days = 0;
  for (int year = a.wYear; year < b.wYear; ++year) days += CAgeList::IsLeapYear(year) ? 366 : 365;
  if (b.wMonth >= a.wMonth) {
    for (int month = a.wMonth; month < b.wMonth; ++month) days += CAgeList::DaysInMonth(b.wYear, month);
  } else {
    // The year loop has counted past the target month here, so the months from it up to the start
    // month are taken back. From 20 Nov 2022 to 5 Feb 2023: 365 - 273 (February to October) = 92,
    // then 5 - 20 = -15 gives 77.
    for (int month = b.wMonth; month < a.wMonth; ++month) days -= CAgeList::DaysInMonth(b.wYear, month);
  }
  return days + (static_cast<int>(b.wDay) - static_cast<int>(a.wDay));
}

bool Before(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  if (a.wYear != b.wYear) return a.wYear < b.wYear;
  if (a.wMonth != b.wMonth) return a.wMonth < b.wMonth;
  return a.wDay < b.wDay;
}

}  // namespace

CAgeList::CAgeList(std::string path) : m_path(std::move(path)) {}

int CAgeList::Add(const std::string& name, const SYSTEMTIME& birth) {
  auto entry = std::make_unique<CAgeEntry>();
  entry->m_name = CutName(name);
  entry->m_birth = birth;
  return m_entries.SetAtGrow(std::move(entry), -1);
}

bool CAgeList::SetEntry(int index, const std::string& name, const SYSTEMTIME& birth) {
  CAgeEntry* entry = m_entries.GetAt(index);
  if (entry == nullptr) return false;
  entry->m_name = CutName(name);
  entry->m_birth = birth;
  return true;
}

SYSTEMTIME CAgeList::GetBirthDate(int index) const {
  const CAgeEntry* entry = m_entries.GetAt(index);
  return entry != nullptr ? entry->m_birth : SYSTEMTIME{};
}

int CAgeList::Load() {
  std::vector<std::uint8_t> bytes;
  if (!LoadWholeFile(m_path, bytes)) return 0;
  CMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  CStorageReader reader(stream);
  // Cleared only after the file was read into memory: when that fails, the present persons stay.
  m_entries.RemoveAll();
  std::int32_t count = 0;
  // Each person takes at least 2 + 16 bytes: a count the file cannot hold
  // is damaged.
  bool ok = reader.ReadI32(count) && count >= 0 && count <= reader.Remaining() / (2 + kDateBytes);
  for (std::int32_t i = 0; ok && i < count; ++i) {
    std::optional<std::string> name;
    std::uint8_t date[kDateBytes];
    ok = reader.ReadCountedString(name) && reader.ReadBytes(date, kDateBytes);
    if (ok) {
      SYSTEMTIME birth{};
      ReadDate(date, birth);
      // Add cuts the name again; a string stored as none becomes an empty name.
      Add(name ? *name : std::string(), birth);
    }
  }
  if (!ok) {
    // Persons read before the damage are dropped too, so the list is never left half loaded.
    m_entries.RemoveAll();
    return 0;
  }
  return count;
}

bool CAgeList::Save() {
  CReplaceFile file(m_path);
  if (!file.Open()) return false;
  CStorageWriter writer(file.Stream());
  // The count goes first, so count the persons before writing them.
  std::int32_t count = 0;
  for (int i = 0; i < m_entries.GetUpper(); ++i) {
    if (m_entries.GetAt(i) != nullptr) ++count;
  }
  writer.WriteI32(count);
  for (int i = 0; i < m_entries.GetUpper(); ++i) {
    const CAgeEntry* entry = m_entries.GetAt(i);
    // This test must match the one in the counting loop, since Load reads exactly as many persons
    // as the count says.
    if (entry == nullptr) continue;
    writer.WriteCountedString(&entry->m_name);
    WriteDate(writer, entry->m_birth);
  }
  return writer.Flush() && file.Commit();
}

bool CAgeList::IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A month outside 1 to 12 gives 0 instead of indexing outside the table.
int CAgeList::DaysInMonth(int year, int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kLengths[month - 1];
}

// The year itself is not checked. A zeroed date, as GetBirthDate returns for a bad index, fails on
// its month.
bool CAgeList::IsValidDate(const SYSTEMTIME& date) {
  return date.wMonth >= 1 && date.wMonth <= 12 && date.wDay >= 1 &&
         date.wDay <= DaysInMonth(date.wYear, date.wMonth);
}

// Swaps the dates when needed, because ForwardDays expects the earlier one first.
int CAgeList::CompareDates(const SYSTEMTIME& from, const SYSTEMTIME& to) {
  if (Before(to, from)) return -ForwardDays(to, from);
  return ForwardDays(from, to);
}

int CAgeList::AgeInYears(const SYSTEMTIME& birth, const SYSTEMTIME& date) {
  if (CompareDates(birth, date) < 1) return 0;
  int years = static_cast<int>(date.wYear) - static_cast<int>(birth.wYear);
  // The birthday has not come yet in the last year: born 20 May 2000, the age on 19 May 2024 is 24
  // - 1 = 23.
  if (date.wMonth < birth.wMonth || (date.wMonth == birth.wMonth && date.wDay < birth.wDay)) --years;
  return years;
}

// Counts completed months, rounding toward zero in both directions: 15 January to 14 March is 2 -
// 1 = 1, and 15 March to 16 January is -2 + 1 = -1.
int CAgeList::MonthsBetween(const SYSTEMTIME& birth, const SYSTEMTIME& date) {
  int months = 12 * (static_cast<int>(date.wYear) - static_cast<int>(birth.wYear)) +
               (static_cast<int>(date.wMonth) - static_cast<int>(birth.wMonth));
  if (date.wDay < birth.wDay && months > 0) {
    --months;
  } else if (date.wDay > birth.wDay && months < 0) {
    ++months;
  }
  return months;
}

// The day is fitted only after all months are stepped, so 31 January plus two months is 31 March,
// whatever February's length. The directions differ when the day does not exist: in 2023, 31
// January plus one month gives 1 March, but 31 March minus one month gives 28 February.
SYSTEMTIME CAgeList::AddMonths(const SYSTEMTIME& date, int months) {
  int year = date.wYear;
  int month = date.wMonth;
  int day = date.wDay;
  if (months >= 0) {
    for (int i = 0; i < months; ++i) {
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    if (day > DaysInMonth(year, month)) {
      // A day the month does not have moves to the 1st of the next month.
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  } else {
    for (int i = 0; i < -months; ++i) {
      if (--month < 1) {
        month = 12;
        --year;
      }
    }
    while (day > 1 && day > DaysInMonth(year, month)) --day;
  }
  // Starts from a copy, so the time of day and the day of week carry over unchanged; the weekday
  // is not worked out again.
  SYSTEMTIME result = date;
  result.wYear = static_cast<WORD>(year);
  result.wMonth = static_cast<WORD>(month);
  result.wDay = static_cast<WORD>(day);
  return result;
}

// At most one of the two loops runs, depending on the sign of days. Stepping back lowers the month
// before taking its length, so 1 March 2024 minus one day becomes 29 February.
SYSTEMTIME CAgeList::AddDays(const SYSTEMTIME& date, int days) {
  int year = date.wYear;
  int month = date.wMonth;
  int day = date.wDay;
  for (int i = 0; i < days; ++i) {
    if (++day > DaysInMonth(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  for (int i = 0; i < -days; ++i) {
    if (--day < 1) {
      if (--month < 1) {
        month = 12;
        --year;
      }
      day = DaysInMonth(year, month);
    }
  }
  SYSTEMTIME result = date;
  result.wYear = static_cast<WORD>(year);
  result.wMonth = static_cast<WORD>(month);
  result.wDay = static_cast<WORD>(day);
  return result;
}

CAgeParts CAgeList::AgeAt(const SYSTEMTIME& birth, const SYSTEMTIME& date) {
  // The views ask for the same pair many times in a row.
  thread_local SYSTEMTIME lastBirth{};
  thread_local SYSTEMTIME lastDate{};
  thread_local CAgeParts lastResult{};
  thread_local bool haveLast = false;
  // Dropping time and weekday lets two moments of the same day match the remembered pair.
  const SYSTEMTIME b = DateOnly(birth.wYear, birth.wMonth, birth.wDay);
  const SYSTEMTIME d = DateOnly(date.wYear, date.wMonth, date.wDay);
  if (haveLast && b == lastBirth && d == lastDate) return lastResult;
  CAgeParts parts;
  parts.years = AgeInYears(b, d);
  const int months = MonthsBetween(b, d);
  parts.months = months % 12;
  // The days run from the last completed month to the date. Born 20 May 2000, on 3 August 2024: 24
  // years, 291 - 1 = 290 months, 290 % 12 = 2, and 20 July to 3 August is 14 days.
  parts.days = CompareDates(AddMonths(b, months), d);
  lastBirth = b;
  lastDate = d;
  lastResult = parts;
  haveLast = true;
  return parts;
}
