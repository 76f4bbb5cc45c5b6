/*
 * Keeps the window text as the store of a date and time, and uses a picture string to read, print
 * and edit it. ParseText and FormatText walk the same picture, so while each run is as wide as its
 * numbers, a caret position names the same place in text and picture; the key handlers rely on
 * that. An edit builds a candidate value, drops it if invalid, and otherwise goes through
 * SetDateTime, which reprints the whole text and restores the caret. Fields the picture lacks come
 * from the current time at each parse.
 */
#include "skin/controls/date_time_edit.h"

#include <algorithm>
#include <cstdio>

#include "platform/win/ui_language.h"

namespace {

bool IsFieldLetter(char c) {
  return c == 'D' || c == 'M' || c == 'Y' || c == 'h' || c == 'm' || c == 's';
}

// The range of a field letter.
void FieldRange(char letter, int* low, int* high) {
  switch (letter) {
    case 'D': *low = 1; *high = 31; break;
    case 'M': *low = 1; *high = 12; break;
    case 'Y': *low = 1900; *high = 9990; break;
    case 'h': *low = 0; *high = 23; break;
    default: *low = 0; *high = 59; break;
  }
}

int ClampField(char letter, int value) {
  int low = 0;
  int high = 0;
  FieldRange(letter, &low, &high);
  return std::clamp(value, low, high);
}

// The six parts of a date-time, in the order the letters name them.
struct Parts {
  int year, month, day, hour, minute, second;
  // Returns a reference, so callers can write a field as well as read it. A character outside the
  // five cases gives the second, so callers test IsFieldLetter first.
  int& Of(char letter) {
    switch (letter) {
      case 'Y': return year;
      case 'M': return month;
      case 'D': return day;
      case 'h': return hour;
      case 'm': return minute;
      default: return second;
    }
  }
};

Parts PartsOf(const COleDateTime& value) {
  return {value.GetYear(), value.GetMonth(), value.GetDay(), value.GetHour(), value.GetMinute(), value.GetSecond()};
}

COleDateTime FromParts(const Parts& p) {
  COleDateTime value;
  value.SetDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second);
  return value;
}

}  // namespace

// Takes the whole text or nothing: on FALSE *value is left as it was. value may be null when only
// the test is wanted.
BOOL IsIntegerText(std::string_view text, int* value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return FALSE;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return FALSE;
  }
  long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return FALSE;
    // Fields are a few digits long; longer texts saturate instead of
    // overflowing.
    number = std::min<long long>(number * 10 + (c - '0'), 0x7FFFFFFFLL);
  }
  if (value) *value = static_cast<int>(negative ? -number : number);
  return TRUE;
}

// The picture follows the same rule as every date text of the program
// (the system's default language), so that the edit reads what the texts
// show.
CDateTimeEdit::CDateTimeEdit()
    : m_picture(PictureForLanguage(IsChineseSystemDefaultLanguage() ? "zh" : "en")) {}

CDateTimeEdit::~CDateTimeEdit() { DestroyWindow(); }

std::string CDateTimeEdit::PictureForLanguage(std::string_view language) {
  return language == "zh" ? "YYYY-MM-DD hh:mm" : "MM/DD/YYYY hh:mm";
}

// Cuts from the text as many characters as each run of the picture has. "2024-02-30 10:15" gives
// 2024, 2, 30, 10 and 15, all within their ranges, and turns out invalid only in FromParts, as
// that date does not exist. Text left over after the end of the picture is ignored.
COleDateTime CDateTimeEdit::ParseText(std::string_view text) const {
  COleDateTime now = COleDateTime::GetCurrentTime();
  Parts parts = PartsOf(now);
  COleDateTime bad = now;
  bad.SetStatus(COleDateTime::invalid);
  size_t i = 0;
  while (i < m_picture.size()) {
    const char c = m_picture[i];
    if (IsFieldLetter(c)) {
      size_t run = 1;
      while (i + run < m_picture.size() && m_picture[i + run] == c) ++run;
      // The text may end inside its last field, so a lone "5" is accepted for "mm". When nothing
      // is left, the empty piece fails IsIntegerText and the parse is invalid.
      const size_t take = std::min(run, text.size());
      int value = 0;
      if (!IsIntegerText(text.substr(0, take), &value)) return bad;
      parts.Of(c) = ClampField(c, value);
      text.remove_prefix(take);
      i += run;
    } else {
      if (text.empty() || text.front() != c) return bad;
      text.remove_prefix(1);
      ++i;
    }
  }
  return FromParts(parts);
}

std::string CDateTimeEdit::FormatText(const COleDateTime& value) const {
  Parts parts = PartsOf(value);
  std::string out;
  size_t i = 0;
  while (i < m_picture.size()) {
    const char c = m_picture[i];
    if (!IsFieldLetter(c)) {
      out += c;
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < m_picture.size() && m_picture[i + run] == c) ++run;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*d", static_cast<int>(run), ClampField(c, parts.Of(c)));
    out += buffer;
    i += run;
  }
  return out;
}

COleDateTime CDateTimeEdit::GetDateTime() const { return ParseText(GetWindowText()); }

void CDateTimeEdit::SetDateTime(const COleDateTime& value) {
  if (GetStyle() & ES_READONLY) return;
  // An invalid value has no fields to show; the text stays.
  if (value.GetStatus() != COleDateTime::valid) return;
  int start = 0;
  GetSel(&start, nullptr);
  SetText(FormatText(value));
  SetSel(start, start);
}

void CDateTimeEdit::SetFormat(std::string_view picture) {
  // Has to be read before the picture changes: the text in the window still has the old shape and
  // may not parse through the new one.
  const COleDateTime value = GetDateTime();
  m_picture = std::string(picture);
  SetDateTime(value);
}

size_t CDateTimeEdit::SkipLiterals(size_t pos) const {
  const size_t end = GetWindowText().size();
  while (pos < end && pos < m_picture.size() && !IsFieldLetter(m_picture[pos])) ++pos;
  // Capped at the text length, so the caret stays inside the text. From 4 in "YYYY-MM-DD hh:mm"
  // the result is 5.
  return std::min(pos, end);
}

void CDateTimeEdit::SetCaret(size_t pos) { SetSel(static_cast<int>(pos), static_cast<int>(pos)); }

LRESULT CDateTimeEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The text always keeps the picture's shape.
  if (message == WM_CUT || message == WM_PASTE || message == WM_CLEAR) return 0;
  return CGraphEdit::WindowProc(message, wParam, lParam);
}

void CDateTimeEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (GetStyle() & ES_READONLY) {
    CGraphEdit::OnChar(ch, repeat, flags);
    return;
  }
  if (ch == VK_RETURN || ch == VK_ESCAPE) {
    CGraphEdit::OnChar(ch, repeat, flags);
    return;
  }
  int start = 0;
  GetSel(&start, nullptr);
  size_t pos = static_cast<size_t>(start);
  const std::string text = GetWindowText();
  if (ch == VK_BACK || ch == '&') {
    // Moving left only: nothing is ever deleted.
    if (pos > 0) --pos;
  } else if (ch >= '0' && ch <= '9') {
    const char digit = static_cast<char>(ch);
    // A digit typed on a literal, or equal to the one already there, changes nothing and only
    // moves the caret. In "2024-05-10 08:00" with the caret at 5, a 3 makes the month 35;
    // ParseText clamps it to 12, and the text then shows 12.
    if (pos < text.size() && pos < m_picture.size() && text[pos] != digit && IsFieldLetter(m_picture[pos])) {
      std::string changed = text;
      changed[pos] = digit;
      const COleDateTime value = ParseText(changed);
      if (value.GetStatus() == COleDateTime::valid) {
        SetDateTime(value);
        m_modified = TRUE;
      }
    }
    if (pos < GetWindowText().size()) ++pos;
    pos = SkipLiterals(pos);
  } else {
    // Other characters are not inserted: "-" typed at position 4 just carries the caret on to 5.
    pos = SkipLiterals(pos);
  }
  SetCaret(pos);
}

void CDateTimeEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (GetStyle() & ES_READONLY) {
    CGraphEdit::OnKeyDown(vk, repeat, flags);
    return;
  }
  if (vk == VK_DELETE || vk == VK_INSERT) return;
  if (vk != VK_UP && vk != VK_DOWN) {
    CGraphEdit::OnKeyDown(vk, repeat, flags);
    return;
  }
  int start = 0;
  GetSel(&start, nullptr);
  size_t pos = static_cast<size_t>(start);
  char letter = 0;
  if (pos < m_picture.size()) {
    letter = m_picture[pos];
    // A caret right behind a field still steps that field: at 4 in "YYYY-MM-DD hh:mm" the "-" is
    // passed over for the Y before it.
    if (!IsFieldLetter(letter) && pos > 0) letter = m_picture[pos - 1];
  }
  if (!IsFieldLetter(letter)) {
    CGraphEdit::OnKeyDown(vk, repeat, flags);
    return;
  }
  const COleDateTime current = GetDateTime();
  if (current.GetStatus() != COleDateTime::valid) return;
  Parts parts = PartsOf(current);
  // Nothing is carried into the next field: day 31 plus 1 is an impossible date, and the step is
  // dropped below.
  parts.Of(letter) += vk == VK_UP ? 1 : -1;
  const COleDateTime stepped = FromParts(parts);
  if (stepped.GetStatus() != COleDateTime::valid) return;
  SetDateTime(stepped);
  m_modified = TRUE;
}
