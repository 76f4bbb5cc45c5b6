/*
 * Owns one child video window and computes its rectangle afresh from the parent's present size,
 * both when creating it and on every Place.
 */
#include "capture/camera/capture_video_slot.h"

#include "skin/pages/graph_wnd.h"

void CCaptureVideoSlot::Create(CGraphWnd& parent, int kind, ICaptureVideoOwner* owner) {
  if (m_wnd || parent.GetSafeHwnd() == nullptr) return;
  m_wnd = std::make_unique<CCaptureVideoWnd>(kind, owner);
  // Dropping the object after a failed creation lets a later Create try again.
  if (!m_wnd->Create(&parent, WS_CHILD | WS_VISIBLE, ViewRect(parent))) m_wnd.reset();
}

void CCaptureVideoSlot::Destroy() {
  if (!m_wnd) return;
  if (m_wnd->GetSafeHwnd() != nullptr) m_wnd->DestroyWindow();
  m_wnd.reset();
}

void CCaptureVideoSlot::Show(bool show) {
  if (IsOpen()) m_wnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

RECT CCaptureVideoSlot::ViewRect(const CGraphWnd& parent) const {
  // The skin's view rectangle grown by the window's change of size.
  const RECT design = parent.GetDesignRect();
  RECT client{};
  if (parent.GetSafeHwnd() != nullptr) parent.GetClientRect(&client);
  // With a design width of 800 and a client width of 1000, the right edge moves by 200 and the
  // left edge stays. A client size of 0 counts as no change.
  const int dx = client.right > 0 ? client.right - design.Width() : 0;
  const int dy = client.bottom > 0 ? client.bottom - design.Height() : 0;
  return RECT{m_designRect.left, m_designRect.top, m_designRect.right + dx, m_designRect.bottom + dy};
}

bool CCaptureVideoSlot::Place(const CGraphWnd& parent) {
  if (!IsOpen() || m_wnd->IsFullScreen()) return false;
  const RECT rect = ViewRect(parent);
  m_wnd->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  return true;
}
