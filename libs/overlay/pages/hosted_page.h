#pragma once
// An effect's page hosted in a window of its host program: the page, a
// window of this module's window layer, becomes a child of the widget the
// program lends for its window handle (HostWindowWidget), so a server and
// its host never share window tables. Hit tests find the control under a
// screen point and ask it WM_GETDLGCODE.
//
// UI thread only.

#include <functional>
#include <memory>

#include "libs/overlay/contract/effect_page_window.h"
#include "platform/ui/window/window.h"

namespace overlay {

// Sent to the page window after Enable set its controls (wParam 1 enabled,
// 0 disabled), so a page can lock controls again that follow a check box.
constexpr UINT WM_EFFECT_PAGE_ENABLED = WM_USER + 75;

class CHostedPage : public CEffectPageWindow {
 public:
  // `make` gives a new page window object each time the page is created;
  // it is made at `rect` of its parent with control id `id`.
  CHostedPage(std::function<std::unique_ptr<CWindow>()> make, const RECT& rect, UINT id);
  ~CHostedPage() override;

  bool Create(HWND parent) override;
  void Destroy() override;
  bool Exists() const override;
  SIZE Size() const override;
  void MoveTo(int x, int y) override;
  PageHit HitTest(POINT screenPoint) const override;
  void Enable(bool enable) override;

  // The page window while it exists, else null.
  CWindow* Window() const;

 private:
  std::function<std::unique_ptr<CWindow>()> make_;
  RECT rect_;
  UINT id_;
  std::unique_ptr<CWindow> window_;
};

}  // namespace overlay
