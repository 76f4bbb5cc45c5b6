#pragma once
// The guide grid's geometry and texts as plain functions: packed guide
// times in minutes, the visible range, where a programme's cell lies, the
// time bar's slots and labels, moving the grid, and the texts of a cell,
// of a click and of a tooltip. The windows (epg_window, epg_time_bar,
// epg_buttons) draw what these compute.
//
// Times are packed guide times (MJD << 16 | BCD hour << 8 | BCD minute).
// The grid and the programmes carry broadcast (UTC) time; only what is
// shown to the user (labels, cell, click and tooltip texts) is moved to
// local time, by a whole-hour offset (`EpgLocalOffsetHours`).
//
// Guide texts are code page 1252 (see libs/teletext/guide/README.md); the
// texts built here stay code page 1252 and are converted with
// `EpgToUtf8` where they are drawn or handed to a tooltip.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "idl/teletext.h"
#include "platform/win/types.h"

// ---- times ------------------------------------------------------------------------------------------
// minute + 60 * (hour + 24 * (MJD mod 16)): differences are valid within
// 16 days only; `EpgMinutesBetween` is the difference across any dates.
int EpgToMinutes(DWORD time);
// Minutes from `from` to `to` (negative when `to` is earlier).
std::int64_t EpgMinutesBetween(DWORD from, DWORD to);
// The end of a programme: the start's date with the stop time, one day
// later when the stop time of day lies before the start's.
DWORD EpgEndOf(DWORD start, WORD stop);
// `time` moved by `minutes` (either sign), the date following.
DWORD EpgAddMinutes(DWORD time, int minutes);
// The time plus `slots` half hours.
DWORD EpgRangeEnd(DWORD time, int slotCount);
// The time with its minute rounded down to 0x00 or 0x30.
DWORD EpgHalfHourFloor(DWORD time);
// A BCD time of day moved by a whole number of hours, wrapping at 24:
// false (and `timeOfDay` unchanged) for a minute byte of 0x5A or more or an
// hour above 24.
bool EpgShiftHour(WORD& timeOfDay, int offsetHours);
// The zone's offset (TZ) from UTC in whole hours at an instant (seconds
// since 1970), summer time included.
int EpgLocalOffsetHours(std::int64_t clockSeconds);

// ---- cells ------------------------------------------------------------------------------------------
struct SEpgCell {
  int left = 0;
  int right = 0;
  DWORD flags = 0;  // kProgBeginsBefore, kProgEndsAfter
};
// Where a programme from `start` to `end` lies in a row `width` pixels wide
// showing `rangeStart` to `rangeEnd`: a programme starting before the range
// begins at 0 with kProgBeginsBefore, one ending after it ends at `width`
// with kProgEndsAfter; otherwise x = width * minutes from the range start /
// minutes of the range.
SEpgCell EpgComputeCell(DWORD rangeStart, DWORD rangeEnd, DWORD start, DWORD end, int width);

// The filter of the programme rows (0: off).
struct SEpgFilter {
  WORD themeMask = 0;
  WORD ageLimit = 0;
};
// (first theme >> 3) & mask & 0x1E with a mask set.
bool EpgSuppressedByTheme(WORD firstTheme, const SEpgFilter& filter);
// By theme, or by a minimum age above the limit.
bool EpgSuppressed(const tProgramming& programme, const SEpgFilter& filter);
// The category colour set (1-5) of a theme (first theme >> 4), 0 for none.
int EpgCategory(WORD firstTheme);

// The texts the guide's owner gives (code page 1252).
struct SEpgTexts {
  std::string noInformation;
  std::string suppressed;
};

struct SEpgCellText {
  std::string text;       // code page 1252
  bool wordBreak = true;  // false when the short information follows on a line of its own
};
// The text of a cell. `programme` is null for an empty cell (a gap in the
// guide) from `start` to `end`; a programme's own start and end are used
// otherwise. `leftEdge`: the cell starts at the row's left end. `flags`:
// what EpgComputeCell gave.
SEpgCellText EpgCellText(const tProgramming* programme, DWORD start, DWORD end, bool leftEdge, DWORD flags,
                         const SEpgFilter& filter, const SEpgTexts& texts, int offsetHours);
// What a click on the programme writes into the information window (the age
// limit does not hide it there).
std::string EpgClickText(const tProgramming& programme, const SEpgFilter& filter, const SEpgTexts& texts,
                         int offsetHours);
// The programme's tooltip.
std::string EpgToolTipText(const tProgramming& programme, const SEpgFilter& filter, const SEpgTexts& texts,
                           int offsetHours);

// ---- the time bar -------------------------------------------------------------------------------------
struct SEpgSlot {
  int x = 0;               // where the slot begins (its separator, but for the first)
  int labelLeft = 0;       // the label's rectangle, left to right
  int labelRight = 0;
  std::string text;        // "%i:%02i", or "%i:%02i (%i.%i)" at 0:00 with that day's day and month
};
// The slots of a bar `width` pixels wide whose navigation buttons take
// `margin` pixels on each side, starting at the grid time (UTC) in local
// time rounded down to the half hour.
std::vector<SEpgSlot> EpgTimeBarSlots(DWORD gridTime, int offsetHours, int width, int margin, int slotCount);
// The grid moved by `minutes` (whole half hours, toward zero); 0 moves it
// to `now` rounded down to the half hour. 0 when the result lies more than
// one hour before `now`.
DWORD EpgShiftGrid(DWORD gridTime, DWORD now, int minutes);
// Whether a programme starting at `time` shows in the grid: a time without
// a date always does, otherwise its half hour lies from the grid time to
// the grid time plus `slots` half hours.
bool EpgIsInRange(DWORD gridTime, int slotCount, DWORD time);

// ---- texts for the window layer -------------------------------------------------------------------------
// Code page 1252 to UTF-8 (the five undefined bytes become U+FFFD).
std::string EpgToUtf8(std::string_view cp1252);
// At most `maxBytes` bytes of a UTF-8 text, cut before a character that
// does not fit.
std::string EpgCutUtf8(std::string_view utf8, std::size_t maxBytes);
