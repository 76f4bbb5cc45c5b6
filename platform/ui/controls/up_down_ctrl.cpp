/*
 * Steps an integer position within a range in answer to the mouse, the keys and a repeat timer,
 * and mirrors it as text in a buddy window. All three inputs end in Step, which reads the buddy's
 * number, scales the step by the time held, asks the parent and hands the sum to SetPos to be
 * clamped and written back. m_pressed ties the parts together: a button press sets it, painting,
 * the timer and Increment read it, and Release clears it when the button comes up or the capture
 * goes to another window.
 */
#include "platform/ui/controls/up_down_ctrl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/messages.h"

namespace {

constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kPressedFace = RGB(200, 200, 200);
constexpr COLORREF kBorder = RGB(160, 160, 160);
constexpr COLORREF kArrow = RGB(0, 0, 0);

// A small filled triangle centred in the box, pointing up or down.
void DrawArrow(CDC& dc, const RECT& box, bool up) {
  // Each row is two pixels wider than the one before, starting from a single pixel at the tip.
  // With cx = 8 the rows cover x 8, then 7 to 9, then 6 to 10; an up arrow is filled downward from
  // its tip, a down arrow upward.
  const int cx = (box.left + box.right) / 2;
  const int cy = (box.top + box.bottom) / 2;
  for (int row = 0; row < 3; ++row) {
    const int y = up ? cy - 1 + row : cy + 1 - row;
    dc.FillSolidRect(RECT{cx - row, y, cx + row + 1, y + 1}, kArrow);
  }
}

// A steady clock, so that setting the system time while an arrow is held does not change the
// measured hold.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

CUpDownCtrl::CUpDownCtrl() = default;

CUpDownCtrl::~CUpDownCtrl() { DestroyWindow(); }

void CUpDownCtrl::SetRange(int lower, int upper) {
  m_lower = lower;
  m_upper = upper;
  // std::clamp needs its low bound first, so a range given as 100 to 0 is put in order here and
  // wherever else the position is clamped.
  m_position = std::clamp(m_position, std::min(lower, upper), std::max(lower, upper));
  Invalidate(FALSE);
}

void CUpDownCtrl::GetRange(int* lower, int* upper) const {
  if (lower != nullptr) *lower = m_lower;
  if (upper != nullptr) *upper = m_upper;
}

int CUpDownCtrl::SetBase(int base) {
  if (base != 10 && base != 16) return 0;
  const int previous = m_base;
  m_base = base;
  return previous;
}

int CUpDownCtrl::SetPos(int position) {
  const int previous = m_position;
  m_position = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
  // Written even when the position did not change: with a range of 0 to 100 and "250" typed in the
  // buddy, an up step reads 100, stays at 100, and this replaces the text with "100".
  WriteBuddy();
  return previous;
}

CWindow* CUpDownCtrl::SetBuddy(CWindow* buddy) {
  CWindow* previous = m_buddy;
  // A plain pointer; the control does not own its buddy.
  m_buddy = buddy;
  WriteBuddy();
  return previous;
}

bool CUpDownCtrl::SetAccel(int count, const UDACCEL* accel) {
  if (count <= 0 || accel == nullptr) return false;
  m_accel.assign(accel, accel + count);
  return true;
}

void CUpDownCtrl::ReadBuddy() {
  if (m_buddy == nullptr || (GetStyle() & UDS_SETBUDDYINT) == 0) return;
  const std::string text = m_buddy->GetWindowText();
  if (text.empty()) return;
  char* end = nullptr;
  // With base 16 strtol accepts the "0x" that WriteBuddy puts in front, so the control can read
  // back its own text.
  const long value = std::strtol(text.c_str(), &end, m_base);
  // Text without digits, or with anything after the number ("12a" in base 10), leaves the position
  // as it was.
  if (end == text.c_str() || *end != '\0') return;
  // Clamped as a long before the narrowing to int, so a large typed number ends at the limit of
  // the range instead of wrapping.
  m_position = static_cast<int>(
      std::clamp<long>(value, std::min(m_lower, m_upper), std::max(m_lower, m_upper)));
}

void CUpDownCtrl::WriteBuddy() {
  if (m_buddy == nullptr || (GetStyle() & UDS_SETBUDDYINT) == 0) return;
  char text[32];
  if (m_base == 16) {
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(m_position));
  } else {
    std::snprintf(text, sizeof text, "%d", m_position);
  }
  if (m_buddy->GetWindowText() != text) m_buddy->SetWindowText(text);
}

int CUpDownCtrl::Increment() const {
  // Key steps find no arrow pressed and so are not accelerated.
  if (m_accel.empty() || m_pressed == 0) return 1;
  const std::uint64_t heldMs = NowMs() - m_pressedAtMs;
  int increment = static_cast<int>(m_accel.front().nInc);
  // The last entry whose time has passed wins, which is why the table must be sorted by nSec. With
  // entries (0 s, 1), (2 s, 5) and (5 s, 20), an arrow held for 3000 ms steps by 5.
  for (const UDACCEL& a : m_accel) {
    if (heldMs >= static_cast<std::uint64_t>(a.nSec) * 1000) increment = static_cast<int>(a.nInc);
  }
  return increment;
}

int CUpDownCtrl::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  if (result == 0 && (create.style & UDS_AUTOBUDDY) != 0) {
    if (CWindow* parent = GetParent()) {
      const std::vector<CWindow*> siblings = parent->GetChildren();
      const auto self = std::find(siblings.begin(), siblings.end(), this);
      if (self != siblings.end() && self != siblings.begin()) m_buddy = *(self - 1);
    }
  }
  return result;
}

LRESULT CUpDownCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UDM_SETACCEL) {
    return SetAccel(static_cast<int>(wParam), reinterpret_cast<const UDACCEL*>(lParam)) ? TRUE : FALSE;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

bool CUpDownCtrl::Step(int delta) {
  // Read before the notice is filled, so that iPos tells the parent the number typed in the buddy.
  ReadBuddy();
  delta *= Increment();
  NMUPDOWN notice;
  notice.hdr.hwndFrom = GetSafeHwnd();
  notice.hdr.idFrom = GetDlgCtrlID();
  notice.hdr.code = UDN_DELTAPOS;
  notice.iPos = m_position;
  // Up goes from the minimum toward the maximum, whichever way round the
  // range was given.
  notice.iDelta = m_lower <= m_upper ? delta : -delta;
  if (CWindow* parent = GetParent()) {
    if (parent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice)) != 0) return false;
  }
  // Taken after the parent has answered: if its handler moved the position, the step starts from
  // there, and iDelta is used as the handler left it.
  const int previous = m_position;
  SetPos(m_position + notice.iDelta);
  return m_position != previous;
}

void CUpDownCtrl::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  const int middle = (client.top + client.bottom) / 2;
  const RECT up{client.left, client.top, client.right, middle};
  const RECT down{client.left, middle, client.right, client.bottom};
  dc.FillSolidRect(up, m_pressed > 0 ? kPressedFace : kFace);
  dc.FillSolidRect(down, m_pressed < 0 ? kPressedFace : kFace);
  dc.FillSolidRect(RECT{client.left, middle, client.right, middle + 1}, kBorder);
  dc.FillSolidRect(RECT{client.left, client.top, client.right, client.top + 1}, kBorder);
  dc.FillSolidRect(RECT{client.left, client.bottom - 1, client.right, client.bottom}, kBorder);
  dc.FillSolidRect(RECT{client.left, client.top, client.left + 1, client.bottom}, kBorder);
  dc.FillSolidRect(RECT{client.right - 1, client.top, client.right, client.bottom}, kBorder);
  DrawArrow(dc, up, true);
  DrawArrow(dc, down, false);
}

void CUpDownCtrl::OnLButtonDown(UINT flags, POINT point) {
  if (!IsWindowEnabled()) return;
  RECT client{};
  GetClientRect(&client);
  // Split at the same middle as in OnPaint. The state and the start time must be set before Step,
  // since Increment measures the hold from them.
  m_pressed = point.y < (client.top + client.bottom) / 2 ? 1 : -1;
  m_pressedAtMs = NowMs();
  SetCapture();
  Step(m_pressed);
  m_repeating = false;
  SetTimer(kUpDownRepeatTimer, kUpDownFirstDelayMs);
  Invalidate(FALSE);
  CWindow::OnLButtonDown(flags, point);
}

void CUpDownCtrl::Release() {
  KillTimer(kUpDownRepeatTimer);
  m_pressed = 0;
  m_repeating = false;
  Invalidate(FALSE);
}

void CUpDownCtrl::OnLButtonUp(UINT flags, POINT point) {
  const bool held = m_pressed != 0;
  Release();
  if (held && GetCapture() == this) ReleaseCapture();
  CWindow::OnLButtonUp(flags, point);
}

void CUpDownCtrl::OnCaptureChanged(CWindow* newCapture) {
  if (newCapture != this) Release();
  CWindow::OnCaptureChanged(newCapture);
}

void CUpDownCtrl::OnTimer(UINT_PTR id) {
  if (id != kUpDownRepeatTimer) {
    CWindow::OnTimer(id);
    return;
  }
  // The capture can be lost during the first Step, before OnLButtonDown starts the timer; the
  // first tick then finds no arrow pressed and stops it.
  if (m_pressed == 0) {
    KillTimer(kUpDownRepeatTimer);
    return;
  }
  // The first tick ends the long delay and changes to the short interval: steps fall at about 0,
  // 400, 500 and 600 ms.
  if (!m_repeating) {
    m_repeating = true;
    SetTimer(kUpDownRepeatTimer, kUpDownRepeatMs);
  }
  Step(m_pressed);
}

void CUpDownCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_UP) {
    Step(1);
  } else if (vk == VK_DOWN) {
    Step(-1);
  } else {
    CWindow::OnKeyDown(vk, repeat, flags);
  }
}
