/*
 * Draws a horizontal slider and turns mouse and keyboard input into WM_HSCROLL messages for its
 * parent. User input that changes the position passes through MoveTo, which clamps, repaints and
 * then notifies; SetPos, SetRange and the TBM_ messages change it without notifying. GetThumbRect
 * and PositionAt convert between positions and pixels, and TickX uses the same scale as the thumb.
 * A press, its moves and its release share m_pressed, m_dragging and m_grabOffset.
 */
#include "platform/ui/controls/slider_ctrl.h"

#include <algorithm>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/messages.h"

namespace {

constexpr COLORREF kChannel = RGB(160, 160, 160);
constexpr COLORREF kThumb = RGB(0, 120, 215);
constexpr COLORREF kDisabledThumb = RGB(180, 180, 180);
constexpr COLORREF kTick = RGB(0, 0, 0);

}  // namespace

CSliderCtrl::CSliderCtrl() = default;

// Ends the window while the object is still a CSliderCtrl; once this destructor is over, virtual
// calls would no longer reach its overrides.
CSliderCtrl::~CSliderCtrl() { DestroyWindow(); }

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw) {
  // Reversed limits are swapped, because std::clamp needs the lower one first.
  m_min = std::min(minimum, maximum);
  m_max = std::max(minimum, maximum);
  m_position = std::clamp(m_position, m_min, m_max);
  if (redraw) Invalidate(FALSE);
}

void CSliderCtrl::SetPos(int position) {
  m_position = std::clamp(position, m_min, m_max);
  Invalidate(FALSE);
}

RECT CSliderCtrl::GetThumbRect() const {
  RECT client{};
  GetClientRect(&client);
  // Travel is the number of pixels the thumb's left edge can move; a window too narrow for the
  // thumb gives 0.
  const int travel = std::max<int>(0, client.right - 2 * kSliderMargin - kSliderThumbWidth);
  const int span = m_max - m_min;
  // Scales the position to pixels, rounding down: in a range of 0..10 with a travel of 100,
  // position 3 lies 30 pixels past the margin. The product is made in 64 bits so that large ranges
  // do not overflow, and an empty range leaves the thumb at the margin.
  const int left = kSliderMargin + (span > 0 ? static_cast<int>(static_cast<long long>(m_position - m_min) * travel / span) : 0);
  return RECT{left, client.top + 2, left + kSliderThumbWidth, client.bottom - 2};
}

// The reverse of GetThumbRect: takes the thumb's left edge, not the pointer. Travel is at least 1
// here because it is the divisor. With a range of 0..10 and a travel of 100, 34 pixels give (340 +
// 50) / 100 = 3 and 35 pixels give 4.
int CSliderCtrl::PositionAt(int thumbLeft) const {
  RECT client{};
  GetClientRect(&client);
  const int travel = std::max<int>(1, client.right - 2 * kSliderMargin - kSliderThumbWidth);
  const long long along = std::clamp(thumbLeft - kSliderMargin, 0, travel);
  // Rounded to the nearest position.
  return m_min + static_cast<int>((along * (m_max - m_min) + travel / 2) / travel);
}

// Tells the parent, if there is one, and passes the slider's handle in lParam so that it can tell
// its sliders apart. Only the two thumb codes carry the position, cut to 16 bits; for the full
// value the parent sends TBM_GETPOS.
void CSliderCtrl::Scroll(WORD code, int position) {
  if (CWindow* parent = GetParent()) {
    const WORD high = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(position) : 0;
    parent->SendMessage(WM_HSCROLL, MAKEWPARAM(code, high), reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
}

void CSliderCtrl::MoveTo(int position, WORD code) {
  const int held = std::clamp(position, m_min, m_max);
  // The position is stored before the parent hears of it, so a query from its handler gets the new
  // one. The message goes out even when the position is held at an end and nothing moved.
  if (held != m_position) {
    m_position = held;
    Invalidate(FALSE);
  }
  Scroll(code, m_position);
}

// A new frequency also drops the ticks set one by one, so SetTic calls belong after it. A
// frequency of 0 or less means no regular ticks.
void CSliderCtrl::SetTicFreq(int frequency) {
  m_frequency = std::max(frequency, 0);
  m_ticks.clear();
  Invalidate(FALSE);
}

BOOL CSliderCtrl::SetTic(int position) {
  if (position < m_min || position > m_max) return FALSE;
  m_ticks.push_back(position);
  Invalidate(FALSE);
  return TRUE;
}

void CSliderCtrl::ClearTics(BOOL redraw) {
  m_ticks.clear();
  m_frequency = 0;
  if (redraw) Invalidate(FALSE);
}

std::vector<int> CSliderCtrl::TickPositions() const {
  // Both ends always have a tick. With a range of 0..10 and a frequency of 4 the list is 0, 4, 8,
  // 10.
  std::vector<int> ticks = {m_min, m_max};
  if (m_frequency > 0 && (GetStyle() & TBS_AUTOTICKS)) {
    // Counts in 64 bits, so the last step past a maximum near the limit of int cannot overflow.
    for (long long at = static_cast<long long>(m_min) + m_frequency; at < m_max; at += m_frequency) {
      ticks.push_back(static_cast<int>(at));
    }
  }
  for (int at : m_ticks) ticks.push_back(at);
  std::sort(ticks.begin(), ticks.end());
  // std::unique removes only equal neighbours, hence the sort before it.
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  return ticks;
}

int CSliderCtrl::TickX(int position) const {
  RECT client{};
  GetClientRect(&client);
  const int travel = std::max<int>(0, client.right - 2 * kSliderMargin - kSliderThumbWidth);
  const int span = m_max - m_min;
  // A tick set before the range shrank may lie outside it now; it is drawn at the nearer end.
  const int held = std::clamp(position, m_min, m_max);
  // Half a thumb width is added so that a tick stands under the middle of the thumb at that
  // position.
  return kSliderMargin + kSliderThumbWidth / 2 +
         (span > 0 ? static_cast<int>(static_cast<long long>(held - m_min) * travel / span) : 0);
}

void CSliderCtrl::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
  const int cy = (client.top + client.bottom) / 2;
  dc.FillSolidRect(RECT{kSliderMargin, cy - 2, client.right - kSliderMargin, cy + 2}, kChannel);
  // Ticks: one-pixel marks in the lowest three rows.
  for (int position : TickPositions()) {
    const int x = TickX(position);
    dc.FillSolidRect(RECT{x, client.bottom - 3, x + 1, client.bottom}, kTick);
  }
  // Painted last, so the thumb lies over the channel and the ticks.
  dc.FillSolidRect(GetThumbRect(), IsWindowEnabled() ? kThumb : kDisabledThumb);
}

void CSliderCtrl::OnLButtonDown(UINT flags, POINT point) {
  if (!IsWindowEnabled()) return;
  SetFocus();
  m_pressed = true;
  SetCapture();
  const RECT thumb = GetThumbRect();
  if (point.x >= thumb.left && point.x < thumb.right) {
    m_dragging = true;
    // Remembers where the thumb was gripped, so it does not jump to put its left edge under the
    // pointer at the first move.
    m_grabOffset = point.x - thumb.left;
  } else if (point.x < thumb.left) {
    // A press beside the thumb moves one page and starts no drag, so later moves do nothing until
    // the release.
    MoveTo(m_position - m_page, TB_PAGEUP);
  } else {
    MoveTo(m_position + m_page, TB_PAGEDOWN);
  }
  CWindow::OnLButtonDown(flags, point);
}

void CSliderCtrl::OnMouseMove(UINT flags, POINT point) {
  if (m_dragging) {
    const int position = PositionAt(point.x - m_grabOffset);
    // Moves too small to reach another position send nothing to the parent.
    if (position != m_position) MoveTo(position, TB_THUMBTRACK);
  }
  CWindow::OnMouseMove(flags, point);
}

void CSliderCtrl::OnLButtonUp(UINT flags, POINT point) {
  // Ignores a release whose press did not begin here. The flags are cleared before messages go
  // out, so a release arriving meanwhile does not repeat the sequence.
  if (m_pressed) {
    m_pressed = false;
    if (m_dragging) {
      m_dragging = false;
      Scroll(TB_THUMBPOSITION, m_position);
    }
    Scroll(TB_ENDTRACK, m_position);
    if (GetCapture() == this) ReleaseCapture();
    if (CWindow* parent = GetParent()) {
      NMHDR notice;
      // The notice lives on the stack and is valid only during SendMessage; the parent must copy
      // what it wants to keep.
      notice.hwndFrom = GetSafeHwnd();
      notice.idFrom = GetDlgCtrlID();
      notice.code = NM_RELEASEDCAPTURE;
      parent->SendMessage(WM_NOTIFY, notice.idFrom, reinterpret_cast<LPARAM>(&notice));
    }
  }
  CWindow::OnLButtonUp(flags, point);
}

void CSliderCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  switch (vk) {
    case VK_LEFT:
    case VK_UP: MoveTo(m_position - m_line, TB_LINEUP); return;
    case VK_RIGHT:
    case VK_DOWN: MoveTo(m_position + m_line, TB_LINEDOWN); return;
    case VK_PRIOR: MoveTo(m_position - m_page, TB_PAGEUP); return;
    case VK_NEXT: MoveTo(m_position + m_page, TB_PAGEDOWN); return;
    case VK_HOME: MoveTo(m_min, TB_TOP); return;
    case VK_END: MoveTo(m_max, TB_BOTTOM); return;
    default: CWindow::OnKeyDown(vk, repeat, flags);
  }
}

// Ends what OnKeyDown began, so both must list the same keys. Holding a key down can send many
// steps but only one TB_ENDTRACK.
void CSliderCtrl::OnKeyUp(UINT vk, UINT repeat, UINT flags) {
  switch (vk) {
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
    case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
      Scroll(TB_ENDTRACK, m_position);
      return;
    default: CWindow::OnKeyUp(vk, repeat, flags);
  }
}

LRESULT CSliderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TBM_GETPOS: return m_position;
    case TBM_SETPOS:
      // Does not use SetPos, because that repaints regardless while here wParam decides.
      m_position = std::clamp(static_cast<int>(lParam), m_min, m_max);
      if (wParam) Invalidate(FALSE);
      return 0;
    case TBM_SETRANGE:
      // The two limits are signed 16-bit halves of lParam: 0xFF9C is read as -100. Limits outside
      // -32768..32767 need a direct call to SetRange.
      SetRange(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), static_cast<BOOL>(wParam));
      return 0;
    case TBM_SETTIC: return SetTic(static_cast<int>(lParam));
    case TBM_CLEARTICS: ClearTics(static_cast<BOOL>(wParam)); return 0;
    case TBM_GETNUMTICS: return GetNumTics();
    case TBM_SETTICFREQ: SetTicFreq(static_cast<int>(wParam)); return 0;
    case TBM_SETPAGESIZE: {
      const int old = m_page;
      m_page = static_cast<int>(lParam);
      return old;
    }
    case TBM_SETLINESIZE: {
      const int old = m_line;
      m_line = static_cast<int>(lParam);
      return old;
    }
    default: return CWindow::WindowProc(message, wParam, lParam);
  }
}
