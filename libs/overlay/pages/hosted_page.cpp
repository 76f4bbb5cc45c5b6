/*
 * Places a page window, made by a factory on demand, inside a host widget and owns it until it is
 * destroyed or replaced. The other calls go through Window(), so without a live page they do
 * nothing or return empty results.
 */
#include "libs/overlay/pages/hosted_page.h"

#include <QWidget>

#include "platform/ui/window/host_windows.h"
#include "platform/ui/window/messages.h"

namespace overlay {

CHostedPage::CHostedPage(std::function<std::unique_ptr<CWindow>()> make, const RECT& rect, UINT id)
    : make_(std::move(make)), rect_(rect), id_(id) {}

CHostedPage::~CHostedPage() { Destroy(); }

bool CHostedPage::Create(HWND parent) {
  QWidget* host = HostWindowWidget(parent);
  // Tested before Destroy, so a bad parent leaves the present page in place.
  if (!host) return false;
  Destroy();
  window_ = make_();
  if (!window_ || !window_->CreateInWidget(host, WS_CHILD | WS_VISIBLE, rect_, id_)) {
    window_.reset();
    return false;
  }
  window_->ShowWindow(SW_SHOW);
  host->setFocus();
  return true;
}

void CHostedPage::Destroy() {
  if (window_) window_->DestroyWindow();
  window_.reset();
}

bool CHostedPage::Exists() const { return Window() != nullptr; }

// The handle is checked too, since the object can outlast its window.
CWindow* CHostedPage::Window() const { return window_ && window_->GetSafeHwnd() ? window_.get() : nullptr; }

SIZE CHostedPage::Size() const {
  RECT r{};
  if (CWindow* window = Window()) window->GetClientRect(&r);
  return {r.right - r.left, r.bottom - r.top};
}

void CHostedPage::MoveTo(int x, int y) {
  if (CWindow* window = Window()) {
    const SIZE size = Size();
    window->MoveWindow(x, y, size.cx, size.cy);
  }
}

PageHit CHostedPage::HitTest(POINT screenPoint) const {
  PageHit hit;
  CWindow* window = Window();
  if (!window) return hit;
  for (CWindow* child : window->GetChildren()) {
    // Hidden children are passed over, and the first visible one under the point wins.
    if (!child->IsWindowVisible()) continue;
    RECT r{};
    child->GetWindowRect(&r);
    if (!r.Contains(screenPoint)) continue;
    hit.control = child->GetSafeHwnd();
    hit.controlId = static_cast<int>(child->GetDlgCtrlID());
    hit.button = (child->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON) != 0;
    break;
  }
  return hit;
}

void CHostedPage::Enable(bool enable) {
  if (CWindow* window = Window()) {
    for (CWindow* child : window->GetChildren()) child->EnableWindow(enable ? TRUE : FALSE);
    // Sent after the children are switched, so a page that handles it has the last word on its own
    // controls.
    window->SendMessage(WM_EFFECT_PAGE_ENABLED, enable ? 1 : 0, 0);
  }
}

}  // namespace overlay
