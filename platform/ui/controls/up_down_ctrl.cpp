#include "platform/ui/controls/up_down_ctrl.h"

#include <algorithm>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/messages.h"

namespace {

constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kPressedFace = RGB(200, 200, 200);
constexpr COLORREF kBorder = RGB(160, 160, 160);
constexpr COLORREF kArrow = RGB(0, 0, 0);

// A small filled triangle centred in the box, pointing up or down.
void DrawArrow(CDC& dc, const RECT& box, bool up) {
  const int cx = (box.left + box.right) / 2;
  const int cy = (box.top + box.bottom) / 2;
  for (int row = 0; row < 3; ++row) {
    const int y = up ? cy - 1 + row : cy + 1 - row;
    dc.FillSolidRect(RECT{cx - row, y, cx + row + 1, y + 1}, kArrow);
  }
}

}  // namespace

CUpDownCtrl::CUpDownCtrl() = default;

CUpDownCtrl::~CUpDownCtrl() { DestroyWindow(); }

void CUpDownCtrl::SetRange(int lower, int upper) {
  m_lower = lower;
  m_upper = upper;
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
  return previous;
}

bool CUpDownCtrl::Step(int delta) {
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
  m_pressed = point.y < (client.top + client.bottom) / 2 ? 1 : -1;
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
  if (m_pressed == 0) {
    KillTimer(kUpDownRepeatTimer);
    return;
  }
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
