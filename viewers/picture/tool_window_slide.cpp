/*
 * Moves a window down one pixel per step and pumps messages in between, so that their handlers can
 * set the caller's flags, or destroy the window, while the loop is still running.
 */
#include "viewers/picture/tool_window_slide.h"

#include "platform/ui/window/window.h"

void SlideToolWindowAway(CWindow& window, const RECT& start, CToolSlideFlags flags,
                         const std::shared_ptr<bool>& alive, int pauseMs, const std::function<void(int)>& step,
                         const std::function<void(UINT)>& startAutoHide, UINT period) {
  flags.sliding = true;
  flags.mouseMoved = false;
  const int height = start.Height();
  // An own copy of the pointer: the pumped messages may destroy the owner of `alive`, and the flag
  // must still be readable after that.
  const std::shared_ptr<bool> keep = alive;
  for (int i = 0; i < height && window.IsWindowVisible(); ++i) {
    window.SetWindowPos(nullptr, start.left, start.top + i, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (step) step(i);
    PumpMessages();
    // The messages may have ended the presentation or the window itself:
    // then nothing of it is touched again.
    if (!*keep) return;
    if (flags.ended || window.GetSafeHwnd() == nullptr) {
      flags.sliding = false;
      return;
    }
    if (flags.mouseMoved) {
      flags.mouseMoved = false;
      window.SetWindowPos(nullptr, start.left, start.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // The steps already taken lengthen the wait: a move noticed at i = 12 with a period of 500
      // gives 512.
      startAutoHide(period + static_cast<UINT>(i));
      flags.sliding = false;
      return;
    }
    if (pauseMs > 0) Sleep(static_cast<DWORD>(pauseMs));
  }
  flags.sliding = false;
  if (window.GetSafeHwnd() != nullptr && !flags.ended) startAutoHide(static_cast<UINT>(height) + period);
}
