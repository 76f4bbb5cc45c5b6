// The guide grid's geometry and texts.

#include "libs/teletext/windows/epg_cells.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "libs/teletext/guide/epg_mjd.h"

namespace {

constexpr std::int64_t kMinutesPerDay = 1440;

int Bcd(BYTE digits) { return CEPGMJD::Digits2Val(digits); }

// Minutes since MJD 0 of a packed time.
std::int64_t AbsoluteMinutes(DWORD time) {
  // The high word is the day and the two low bytes hold hour and minute as digit pairs, so
  // 0x00010130 is 1440 + 60 + 30 = 1530 minutes. Only in this form can times be subtracted or
  // moved across midnight.
  return static_cast<std::int64_t>(time >> 16) * kMinutesPerDay + Bcd(static_cast<BYTE>(time >> 8)) * 60 +
         Bcd(static_cast<BYTE>(time));
}

DWORD FromAbsoluteMinutes(std::int64_t minutes) {
  // Clamping at zero keeps the remainder below from going negative, which would give digits that
  // are no time of day.
  if (minutes < 0) minutes = 0;
  const std::int64_t mjd = minutes / kMinutesPerDay;
  const int ofDay = static_cast<int>(minutes % kMinutesPerDay);
  return PackGuideTime(static_cast<DWORD>(mjd & 0xFFFF), CEPGMJD::Val2Digits(ofDay / 60),
                       CEPGMJD::Val2Digits(ofDay % 60));
}

std::string Format(const char* format, auto... values) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, format, values...);
  return std::string(buffer, length < 0 ? 0 : static_cast<std::size_t>(length));
}

// Null and the empty string both count as no text.
bool HasText(const char* text) { return text && *text; }

// "%x:%02x" of a start moved to local time; empty for a time of day that
// is no time.
std::string LocalStart(DWORD start, int offsetHours) {
  WORD timeOfDay = static_cast<WORD>(start);
  if (!EpgShiftHour(timeOfDay, offsetHours)) return {};
  // The bytes are already decimal digit pairs, so hexadecimal output shows them as they read:
  // 0x0905 becomes "9:05".
  return Format("%x:%02x", static_cast<unsigned>(timeOfDay >> 8), static_cast<unsigned>(timeOfDay & 0xFF));
}

}  // namespace

int EpgToMinutes(DWORD time) {
  // Only the low four bits of the day enter, so the value repeats every 16 days: 0x00110130 gives
  // 1530, just as 0x00010130 does. EpgMinutesBetween counts the whole day number instead.
  return Bcd(static_cast<BYTE>(time)) + 60 * (Bcd(static_cast<BYTE>(time >> 8)) + 24 * static_cast<int>((time >> 16) & 0xF));
}

// Negative when `to` is the earlier time; callers rely on the sign.
std::int64_t EpgMinutesBetween(DWORD from, DWORD to) { return AbsoluteMinutes(to) - AbsoluteMinutes(from); }

DWORD EpgEndOf(DWORD start, WORD stop) {
  DWORD end = (start & 0xFFFF0000u) | stop;
  // A stop carries no day, so one earlier than the start's time of day belongs to the next day:
  // 23:30 to 00:15 lasts 45 minutes. An equal stop gives a length of zero.
  if (stop < static_cast<WORD>(start)) end += 0x10000u;
  return end;
}

// Going through plain minutes carries into hour and day, which adding to the packed digits would
// not: 23:45 plus 30 is 00:15 of the next day.
DWORD EpgAddMinutes(DWORD time, int minutes) { return FromAbsoluteMinutes(AbsoluteMinutes(time) + minutes); }

DWORD EpgRangeEnd(DWORD time, int slotCount) { return EpgAddMinutes(time, 30 * slotCount); }

DWORD EpgHalfHourFloor(DWORD time) {
  const BYTE minute = static_cast<BYTE>(time);
  // The limit is the digit pair 0x30, not the number 30, so minute 0x47 becomes 0x30 and 0x29
  // becomes 0.
  return (time & 0xFFFFFF00u) | (minute >= 0x30 ? 0x30u : 0x00u);
}

bool EpgShiftHour(WORD& timeOfDay, int offsetHours) {
  const BYTE minute = static_cast<BYTE>(timeOfDay);
  const int hour = Bcd(static_cast<BYTE>(timeOfDay >> 8));
  // Hour 24 passes and stays as it is without an offset; with one it wraps like hour 0. On false
  // the caller's value is untouched.
  if (minute >= 0x5A || hour > 24) return false;
  if (offsetHours == 0) return true;
  // The remainder of a negative number is negative in C++, hence the second step: hour 0 with
  // offset -1 gives -1, then 23. The day is not part of the value, so a wrap past midnight is not
  // reported.
  const int shifted = ((hour + offsetHours) % 24 + 24) % 24;
  timeOfDay = static_cast<WORD>(CEPGMJD::Val2Digits(shifted) << 8 | minute);
  return true;
}

int EpgLocalOffsetHours(std::int64_t clockSeconds) {
  const time_t instant = static_cast<time_t>(clockSeconds);
  tm parts{};
  localtime_r(&instant, &parts);
  // The offset is the one in force at that instant, daylight saving included, cut to whole hours.
  return static_cast<int>(parts.tm_gmtoff / 3600);
}

SEpgCell EpgComputeCell(DWORD rangeStart, DWORD rangeEnd, DWORD start, DWORD end, int width) {
  SEpgCell cell;
  const std::int64_t span = EpgMinutesBetween(rangeStart, rangeEnd);
  // An empty range or width returns the untouched default cell and keeps the divisions below from
  // dividing by zero.
  if (span <= 0 || width <= 0) return cell;
  const std::int64_t fromStart = EpgMinutesBetween(rangeStart, start);
  if (fromStart > 0) {
    // Pixels are proportional to minutes: in a 120-minute range 400 pixels wide, a start 30
    // minutes in lies at 100.
    cell.left = static_cast<int>(width * fromStart / span);
  } else if (fromStart < 0) {
    cell.flags |= kProgBeginsBefore;
  }
  const std::int64_t toEnd = EpgMinutesBetween(rangeStart, end);
  if (toEnd >= span) {
    cell.right = width;
    // A programme that ends exactly with the range fills it to the edge but gets no continuation
    // flag.
    if (toEnd > span) cell.flags |= kProgEndsAfter;
  } else {
    cell.right = static_cast<int>(width * (toEnd < 0 ? 0 : toEnd) / span);
  }
  return cell;
}

bool EpgSuppressedByTheme(WORD firstTheme, const SEpgFilter& filter) {
  // The shift puts theme bits 4-7 on bits 1-4, and 0x1E drops the rest. One bit shared with the
  // mask is enough: theme 0x20 becomes 4 and is hit by mask 4. A zero mask turns the filter off.
  return filter.themeMask != 0 && ((firstTheme >> 3) & filter.themeMask & 0x1E) != 0;
}

bool EpgSuppressed(const tProgramming& programme, const SEpgFilter& filter) {
  // A limit of 0 means no age check; a programme whose minimum age equals the limit is still
  // shown.
  return EpgSuppressedByTheme(programme.firstTheme, filter) ||
         (filter.ageLimit != 0 && programme.minimumAge > filter.ageLimit);
}

int EpgCategory(WORD firstTheme) {
  const int category = firstTheme >> 4;
  return category >= 1 && category <= 5 ? category : 0;
}

SEpgCellText EpgCellText(const tProgramming* programme, DWORD start, DWORD end, bool leftEdge, DWORD flags,
                         const SEpgFilter& filter, const SEpgTexts& texts, int offsetHours) {
  if (programme) {
    // The programme's own times replace the arguments, which therefore matter only for a gap
    // without a programme. The length shown is the full one, even when the cell is clipped.
    start = programme->start;
    end = EpgEndOf(programme->start, programme->stop);
  }
  std::string time = LocalStart(start, offsetHours);
  if (!time.empty()) time += Format(" (%im)", static_cast<int>(EpgMinutesBetween(start, end)));
  const bool suppressed = programme && EpgSuppressed(*programme, filter);
  std::string information;
  if (suppressed) {
    information = texts.suppressed;
  } else {
    if (programme && HasText(programme->info)) information = programme->info;
    if (flags & (kProgBeginsBefore | kProgEndsAfter)) {
      time += "(";
      if (flags & kProgBeginsBefore) time += "<<,";
      if (flags & kProgEndsAfter) time += ">>,";
    }
  }
  SEpgCellText cell;
  if (!leftEdge) {
    cell.text = information.empty() ? time + " " + texts.noInformation : time + information;
  } else {
    // At the left edge a cell without information drops the time too, whereas elsewhere it keeps
    // it before the no-information text.
    cell.text = information.empty() ? texts.noInformation : time + information;
  }
  if (!suppressed && programme && HasText(programme->shortInfo)) {
    cell.text += "\n\r";
    cell.text += programme->shortInfo;
    cell.wordBreak = false;
  }
  return cell;
}

std::string EpgClickText(const tProgramming& programme, const SEpgFilter& filter, const SEpgTexts& texts,
                         int offsetHours) {
  const DWORD end = EpgEndOf(programme.start, programme.stop);
  std::string text = LocalStart(programme.start, offsetHours);
  if (!text.empty()) text += Format(" (%im) ", static_cast<int>(EpgMinutesBetween(programme.start, end)));
  if (EpgSuppressedByTheme(programme.firstTheme, filter)) return text + " (" + texts.suppressed + ")";
  // Without a title the long and short texts are not looked at.
  if (!HasText(programme.info)) return text + texts.noInformation;
  text += programme.info;
  // The long text wins; the short one is only a fallback.
  if (HasText(programme.longInfo)) {
    text += std::string(" (") + programme.longInfo + ")";
  } else if (HasText(programme.shortInfo)) {
    text += std::string(" (") + programme.shortInfo + ")";
  }
  return text;
}

std::string EpgToolTipText(const tProgramming& programme, const SEpgFilter& filter, const SEpgTexts& texts,
                           int offsetHours) {
  std::string text = LocalStart(programme.start, offsetHours);
  if (!text.empty()) text += " ";
  if (EpgSuppressedByTheme(programme.firstTheme, filter)) return text + " (" + texts.suppressed + ").";
  // Unlike the click text, the tooltip gives no duration and never uses the long text.
  if (!HasText(programme.info)) return text + texts.noInformation;
  text += programme.info;
  if (HasText(programme.shortInfo)) text += std::string(" (") + programme.shortInfo + ").";
  return text;
}

std::vector<SEpgSlot> EpgTimeBarSlots(DWORD gridTime, int offsetHours, int width, int margin, int slotCount) {
  std::vector<SEpgSlot> result;
  if (slotCount <= 0 || gridTime == 0) return result;
  // With width 396, margin 2 and four slots, each is 100 wide and they start at 0, 98, 198 and
  // 298.
  const int slotWidth = (width + 2 * margin) / slotCount;
  // The offset is applied to the full packed time, so the day moves along and the date at local
  // midnight is the local one.
  const DWORD first = EpgHalfHourFloor(EpgAddMinutes(gridTime, 60 * offsetHours));
  for (int k = 0; k < slotCount; ++k) {
    SEpgSlot slot;
    slot.x = k == 0 ? 0 : k * slotWidth - margin;
    slot.labelLeft = slot.x + 4;
    // The last label gives up the margin to stay inside the bar: 298 + 99 - 2 = 395 in the example
    // of width 396.
    slot.labelRight = slot.x + slotWidth - 1 - (k == slotCount - 1 ? margin : 0);
    const DWORD at = EpgAddMinutes(first, 30 * k);
    const int hour = Bcd(static_cast<BYTE>(at >> 8));
    const int minute = Bcd(static_cast<BYTE>(at));
    if (hour == 0 && minute == 0) {
      int day = 0;
      int month = 0;
      int year = 0;
      CEPGMJD::MJDToDate(static_cast<int>(at >> 16), day, month, year);
      slot.text = Format("%i:%02i (%i.%i)", hour, minute, day, month);
    } else {
      slot.text = Format("%i:%02i", hour, minute);
    }
    result.push_back(std::move(slot));
  }
  return result;
}

DWORD EpgShiftGrid(DWORD gridTime, DWORD now, int minutes) {
  DWORD result = 0;
  if (minutes == 0) {
    result = EpgHalfHourFloor(now);
  } else {
    const int own = Bcd(static_cast<BYTE>(gridTime));
    // Steps count from the full hour, because the minutes are cleared below. From 12:30, +30 gives
    // 60 / 30 = 2 steps, so 13:00; from 12:15, -30 gives -15 / 30 = 0, so 12:00.
    const int steps = (own + minutes) / 30;  // toward zero
    result = EpgAddMinutes(gridTime & 0xFFFFFF00u, 30 * steps);
  }
  // Zero reports a refused move: the grid may start at most 60 minutes before now.
  if (EpgMinutesBetween(result, now) > 60) return 0;
  return result;
}

bool EpgIsInRange(DWORD gridTime, int slotCount, DWORD time) {
  // A time whose day is 0 counts as in range, even when the grid has no time yet.
  if (time < 0x10000) return true;
  if (gridTime == 0) return false;
  const DWORD half = EpgHalfHourFloor(time);
  // Both ends are inclusive: for a grid at 12:00 with four slots, 14:20 floors to 14:00 and still
  // counts, while 14:30 does not.
  return EpgMinutesBetween(gridTime, half) >= 0 && EpgMinutesBetween(half, EpgRangeEnd(gridTime, slotCount)) >= 0;
}

std::string EpgToUtf8(std::string_view cp1252) {
  // Bytes 0x80-0x9F; 0 where code page 1252 defines nothing.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(cp1252.size() + cp1252.size() / 4);
  for (const char c : cp1252) {
    const auto byte = static_cast<unsigned char>(c);
    char32_t code = byte;
    // Bytes from 0xA0 up equal their Unicode code points, so only this block needs the table;
    // undefined bytes become the replacement character.
    if (byte >= 0x80 && byte < 0xA0) code = kHigh[byte - 0x80] ? kHigh[byte - 0x80] : 0xFFFD;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // Three bytes suffice, as no table entry exceeds 16 bits: 0x80 maps to 0x20AC and is written
      // as E2 82 AC.
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string EpgCutUtf8(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return std::string(utf8);
  // `cut` indexes the first byte left out. If that is a continuation byte, its character would be
  // split, so the loop drops it whole; a limit smaller than the first character yields an empty
  // string.
  std::size_t cut = maxBytes;
  // Back to the first byte of the character that does not fit.
  while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return std::string(utf8.substr(0, cut));
}
