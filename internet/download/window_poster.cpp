/*
 * Delivers download notices to real windows; ::PostMessage only queues them, so a true result does
 * not mean that the window has handled the notice.
 */
#include "internet/download/download_notify.h"
#include "platform/ui/window/window.h"

namespace {

class CWindowPoster final : public IDownloadPoster {
 public:
  bool IsWindow(HWND window) override { return ::IsWindow(window) != FALSE; }
  bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    return ::PostMessage(window, message, wParam, lParam) != FALSE;
  }
};

}  // namespace

IDownloadPoster& GetWindowPoster() {
  static CWindowPoster poster;
  return poster;
}
