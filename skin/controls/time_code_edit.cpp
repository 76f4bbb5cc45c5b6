/*
 * Lets a time be typed or stepped in two-digit fields inside one child window. The field texts
 * hold the current time: reading goes through ReadFields and ComposeMs, showing goes the other way
 * through SplitTime and SetFields. A typed character is checked against its field's limit at once,
 * the composed time on a step or when a changed field loses the focus, through Validate. Text
 * changes arrive in OnCommand and go on to the parent. ComposeMs uses the current frame rate, so
 * SetFrameRate belongs before SetMinTime and SetMaxTime.
 */
#include "skin/controls/time_code_edit.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "imaging/display/font_text.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/win/message_box.h"

namespace {

// One Validate at a time in the process: the callback may show a box, and
// a field losing the focus to it must not validate again.
bool g_validating = false;

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// The decimal value of the leading digits of at most three characters.
int FieldValue(const std::string& text) {
  int value = 0;
  for (size_t i = 0; i < text.size() && i < 3; ++i) {
    // Stops at the first other character, so "5." reads as 5 and an empty field as 0.
    if (text[i] < '0' || text[i] > '9') break;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

constexpr DWORD kFieldStyle = WS_CHILD | WS_VISIBLE | ES_NUMBER | ES_NOHIDESEL | ES_CENTER;

}  // namespace

// ---- CTimeCodeFieldEdit ------------------------------------------------------------------------

CTimeCodeFieldEdit::~CTimeCodeFieldEdit() { DestroyWindow(); }

int CTimeCodeFieldEdit::ReadValue() const { return FieldValue(GetWindowText()); }

void CTimeCodeFieldEdit::OnSetFocus(CWindow* oldFocus) {
  CGraphEdit::OnSetFocus(oldFocus);
  // The value to fall back on if the edit is refused. Clearing m_changed lets the focus pass
  // through an untouched field without validating.
  m_focusValue = ReadValue();
  m_changed = FALSE;
  // Posted, so the whole text is selected after the message that brought the focus, such as a
  // mouse click placing the caret, has been handled.
  PostMessage(EM_SETSEL, 0, -1);
  m_owner->SetLastFocusedField(this);
}

void CTimeCodeFieldEdit::OnKillFocus(CWindow* newFocus) {
  CGraphEdit::OnKillFocus(newFocus);
  int value = ReadValue();
  // Validate composes the time from the field texts, so the new value is still in the field while
  // it runs. With 10 at focus and 45 refused, the field returns to 10.
  if (value != m_focusValue && m_changed && !m_owner->Validate(this, value)) value = m_focusValue;
  SetText(TwoDigits(value));
  PostMessage(EM_SETSEL, static_cast<WPARAM>(-1), -1);
}

// Works out the text a key would produce before the edit control sees it, so a value at the limit
// is turned away unseen. With limit 60, "5" then 9 gives 59 and passes; "6" then 0 gives 60 and
// beeps.
void CTimeCodeFieldEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  const bool digit = ch >= '0' && ch <= '9';
  if (!digit && ch != '.' && ch != VK_BACK) return;
  m_changed = TRUE;
  const std::string text = GetWindowText();
  int start = 0;
  int end = 0;
  GetSel(&start, &end);
  if (text.size() >= 2 && start == end) return;  // a full field takes nothing more
  // The text the field would have: the selection (or the caret) replaced.
  std::string candidate = text;
  const size_t from = static_cast<size_t>(std::min<int>(start, static_cast<int>(text.size())));
  const size_t to = static_cast<size_t>(std::min<int>(end, static_cast<int>(text.size())));
  if (ch == VK_BACK) {
    if (from != to) candidate.erase(from, to - from);
    else if (from > 0) candidate.erase(from - 1, 1);
  } else {
    candidate.replace(from, to - from, 1, static_cast<char>(ch));
  }
  if (FieldValue(candidate) >= m_limit) {
    MessageBeep(0);
    return;
  }
  CGraphEdit::OnChar(ch, repeat, flags);
  m_owner->ReadFields();
}

// OnSetFocus selects the whole text, start 0 and end 2, so right after entering a two-digit field
// either arrow moves on at once.
void CTimeCodeFieldEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  int start = 0;
  int end = 0;
  GetSel(&start, &end);
  int index = 0;
  while (index < 4 && m_owner->GetField(index) != this) ++index;
  if (vk == VK_LEFT && start == 0 && index > 0) {
    if (CTimeCodeFieldEdit* previous = m_owner->GetField(index - 1)) previous->SetFocus();
  } else if (vk == VK_RIGHT && end == 2 && index < 3) {
    if (CTimeCodeFieldEdit* next = m_owner->GetField(index + 1)) next->SetFocus();
  } else if (vk == VK_UP) {
    // The step sets the text by code, so the field is marked here for OnKillFocus to validate. -1
    // picks the last focused field, which OnSetFocus has made this one.
    m_changed = TRUE;
    m_owner->StepUp(-1);
  } else if (vk == VK_DOWN) {
    m_changed = TRUE;
    m_owner->StepDown(-1);
  }
  CGraphEdit::OnKeyDown(vk, repeat, flags);
}

// ---- CTimeCodeEdit ------------------------------------------------------------------------------

CTimeCodeEdit::CTimeCodeEdit() {
  InitLogFont(&m_font, -12, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_NATURAL_QUALITY, 0, kDefaultFaceName);
}

CTimeCodeEdit::~CTimeCodeEdit() { DestroyWindow(); }

CTimeCodeFieldEdit* CTimeCodeEdit::GetField(int index) const {
  return index >= 0 && index < 4 ? m_fields[index].get() : nullptr;
}

// Splits the width into units, two per field and one per separator: 11 with frames, 8 without. At
// 115 pixels with frames a unit is 10, so hours take 0 to 20 and frames 90 to 115, remainder
// included.
BOOL CTimeCodeEdit::Create(CWindow* parent, const RECT& rect, DWORD style, UINT id, BOOL withFrames) {
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  if (w <= 54 || h <= 4) return FALSE;
  const int u = withFrames ? w / 11 : w / 8;
  m_layout = {RECT{0, 0, 2 * u, h}, RECT{2 * u, 0, 3 * u, h}, RECT{3 * u, 0, 5 * u, h},
              RECT{5 * u, 0, 6 * u, h}, RECT{6 * u, 0, 8 * u, h}, RECT{8 * u, 0, 9 * u, h},
              RECT{9 * u, 0, w, h}};
  if (!CWindow::Create(parent, style | WS_VISIBLE | WS_CLIPCHILDREN, rect, id)) return FALSE;
  static constexpr int kFieldRect[4] = {0, 2, 4, 6};
  // Limits are exclusive: typed hours go up to 98, and 29.97 rounds to 30, so frames go up to 29.
  const int limits[4] = {99, 60, 60, static_cast<int>(std::lround(m_frameRate))};
  // Copied first, because setting a text below can reach the parent as a change, and a GetTimeMs
  // made there overwrites the members.
  const int values[4] = {m_hours, m_minutes, m_seconds, m_frames};
  for (int i = 0; i < (withFrames ? 4 : 3); ++i) {
    m_fields[i] = std::make_unique<CTimeCodeFieldEdit>(this, limits[i]);
    CTimeCodeFieldEdit& field = *m_fields[i];
    if (!field.CreateAt(this, kFieldStyle, m_layout[kFieldRect[i]], 0)) {
      DestroyWindow();
      for (auto& made : m_fields) made.reset();
      return FALSE;
    }
    field.SendMessage(EM_LIMITTEXT, 2);
    field.SetFont(m_font);
    field.SetText(TwoDigits(values[i]));
    if (i == kFrames) {
      field.SetBkColor(m_backColour);
      field.SetTextColor(m_textColour);
    }
  }
  return TRUE;
}

void CTimeCodeEdit::ReadFields() {
  int* values[4] = {&m_hours, &m_minutes, &m_seconds, &m_frames};
  for (int i = 0; i < 4; ++i) {
    if (m_fields[i] && m_fields[i]->GetSafeHwnd()) *values[i] = m_fields[i]->ReadValue();
  }
}

// The frame part is cut to whole milliseconds: 15 frames at 29.97 are 500.5 and count as 500, so
// 1:02:03.15 gives 3723500.
int CTimeCodeEdit::ComposeMs(int h, int m, int s, int f) const {
  return ((h * 60 + m) * 60 + s) * 1000 + static_cast<int>(f * 1000 / m_frameRate);
}

int CTimeCodeEdit::GetTimeMs() {
  ReadFields();
  return ComposeMs(m_hours, m_minutes, m_seconds, m_frames);
}

void CTimeCodeEdit::SplitTime(int ms) {
  m_hours = ms / 3600000;
  const int r = (ms / 1000) % 3600;
  m_minutes = r / 60;
  m_seconds = r % 60;
  m_frames = static_cast<int>((ms % 1000) * m_frameRate * 0.001 + 0.5);
}

void CTimeCodeEdit::SetFields(int h, int m, int s, int f) {
  m_hours = h;
  m_minutes = m;
  m_seconds = s;
  m_frames = f;
  if (!GetSafeHwnd()) return;
  const int values[4] = {h, m, s, f};
  for (int i = 0; i < 4; ++i) {
    if (m_fields[i]) m_fields[i]->SetText(TwoDigits(values[i]));
  }
}

BOOL CTimeCodeEdit::SetTimeMs(int ms, BOOL validate) {
  if (validate && !Validate(nullptr, ms)) return FALSE;
  SplitTime(ms);
  SetFields(m_hours, m_minutes, m_seconds, m_frames);
  return TRUE;
}

// Stored in milliseconds at the rate in force now; a later SetFrameRate does not convert it.
void CTimeCodeEdit::SetMaxTime(int h, int m, int s, int f) { m_maximum = ComposeMs(h, m, s, f); }
void CTimeCodeEdit::SetMinTime(int h, int m, int s, int f) { m_minimum = ComposeMs(h, m, s, f); }

void CTimeCodeEdit::SetFrameRate(double rate) {
  // Every time is divided by the rate: a rate of 0 or below would make
  // them meaningless.
  if (!(rate > 0.0)) return;
  m_frameRate = rate;
  if (m_fields[kFrames]) m_fields[kFrames]->SetLimit(static_cast<int>(std::lround(rate)));
}

void CTimeCodeEdit::SetValidateCallback(ValidateCallback callback) { m_callback = std::move(callback); }

void CTimeCodeEdit::SetBkColor(COLORREF colour) {
  m_backColour = colour;
  if (!GetSafeHwnd()) return;
  for (auto& field : m_fields) {
    if (field) field->SetBkColor(colour);
  }
  Invalidate(TRUE);
  UpdateWindow();
}

void CTimeCodeEdit::SetTextColor(COLORREF colour) {
  m_textColour = colour;
  if (!GetSafeHwnd()) return;
  for (auto& field : m_fields) {
    if (field) field->SetTextColor(colour);
  }
  Invalidate(FALSE);
  UpdateWindow();
}

void CTimeCodeEdit::SetFont(const LOGFONT& logFont) {
  m_font = logFont;
  if (!GetSafeHwnd()) return;
  for (auto& field : m_fields) {
    if (field) field->SetFont(logFont);
  }
  Invalidate(TRUE);
  UpdateWindow();
}

BOOL CTimeCodeEdit::EnableWindow(BOOL enable) {
  for (auto& field : m_fields) {
    if (field) field->EnableWindow(enable);
  }
  return CWindow::EnableWindow(enable);
}

void CTimeCodeEdit::StepUp(int field) { Step(field, true); }
void CTimeCodeEdit::StepDown(int field) { Step(field, false); }

// Steps the whole time rather than one field, so units carry over: 0:59:59 plus a second is
// 1:00:00. A step that Validate refuses leaves the fields as they are.
void CTimeCodeEdit::Step(int field, bool up) {
  if (field < 0 || field > 3) {
    CTimeCodeFieldEdit* target = m_lastFocused;
    if (!target) {
      CWindow* focus = ::GetFocus();
      for (auto& f : m_fields) {
        if (f && f.get() == focus) target = f.get();
      }
    }
    if (!target) {
      // Without a frames field, seconds step instead.
      target = m_fields[kFrames] ? m_fields[kFrames].get() : m_fields[kSeconds].get();
      m_lastFocused = target;
    }
    field = kSeconds;
    for (int i = 0; i < 4; ++i) {
      if (target && m_fields[i].get() == target) field = i;
    }
  }
  static constexpr int kSteps[3] = {3600000, 60000, 1000};
  // Testing for kFrames first keeps the index inside kSteps. A frame at 29.97 is 33 ms: from frame
  // 1, 33 + 33 = 66 ms splits into 1.978 + 0.5, frame 2.
  const int step = field == kFrames ? static_cast<int>(1000 / m_frameRate) : kSteps[field];
  const int proposed = GetTimeMs() + (up ? step : -step);
  if (!Validate(nullptr, proposed)) return;
  SplitTime(proposed);
  SetFields(m_hours, m_minutes, m_seconds, m_frames);
}

// With a field, `proposed` is not tested, since the field's text already counts in the composed
// time. The callback is asked just for times within the limits, and its non-zero answer is handed
// back unchanged.
int CTimeCodeEdit::Validate(CTimeCodeFieldEdit* field, int proposed) {
  if (g_validating) return TRUE;
  g_validating = true;
  struct Reset {
    ~Reset() { g_validating = false; }
  } reset;
  const int composed = GetTimeMs();
  const int tested = field ? composed : proposed;
  if (tested >= m_minimum && tested <= m_maximum) {
    if (!m_callback) return TRUE;
    if (const int answer = m_callback(GetParent(), tested, composed)) return answer;
  }
  MessageBeep(0);
  return FALSE;
}

BOOL CTimeCodeEdit::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == EN_CHANGE) {
    for (auto& field : m_fields) {
      // The fields are all created with id 0, so the sender is told apart by its window handle.
      if (field && reinterpret_cast<LPARAM>(field->GetSafeHwnd()) == lParam) {
        NotifyChange();
        return TRUE;
      }
    }
  }
  return CWindow::OnCommand(wParam, lParam);
}

void CTimeCodeEdit::NotifyChange() {
  if (CWindow* parent = GetParent()) {
    ::SendMessage(parent->GetSafeHwnd(), WM_PLAYER_CHILD_NOTIFY, reinterpret_cast<WPARAM>(GetSafeHwnd()), 0);
  }
}

BOOL CTimeCodeEdit::OnEraseBkgnd(CDC&) { return TRUE; }

void CTimeCodeEdit::OnPaint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(client, m_backColour);
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  const COLORREF oldColour = dc.SetTextColor(m_textColour);
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  RECT colon1 = m_layout[1];
  RECT colon2 = m_layout[3];
  dc.DrawText(":", &colon1, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  dc.DrawText(":", &colon2, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  if (m_fields[kFrames]) {
    RECT dot = m_layout[5];
    dc.DrawText(".", &dot, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldColour);
  // The font is selected out before its owner destroys it at the end of the function.
  if (oldFont) dc.SelectObject(oldFont);
}
