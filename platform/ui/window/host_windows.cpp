/*
 * Looks up two functions by name among the symbols loaded in the process and forwards to them,
 * answering null when a lookup found nothing.
 */
#include "platform/ui/window/host_windows.h"

#include <dlfcn.h>

namespace {

using WindowWidgetFn = QWidget* (*)(HWND);
using WidgetWindowFn = HWND (*)(QWidget*);

// Looked up once: the program's exports do not change while it runs.
WindowWidgetFn FindWindowWidget() {
  // A failed lookup is kept as well: an export that appears after the first call is not noticed.
  static const auto found = reinterpret_cast<WindowWidgetFn>(dlsym(RTLD_DEFAULT, "CorvalaWindowWidget"));
  return found;
}

WidgetWindowFn FindWidgetWindow() {
  static const auto found = reinterpret_cast<WidgetWindowFn>(dlsym(RTLD_DEFAULT, "CorvalaWidgetWindow"));
  return found;
}

}  // namespace

bool HostWindowsAvailable() { return FindWindowWidget() && FindWidgetWindow(); }

QWidget* HostWindowWidget(HWND hwnd) {
  const WindowWidgetFn find = FindWindowWidget();
  return find ? find(hwnd) : nullptr;
}

HWND HostWidgetWindow(QWidget* widget) {
  const WidgetWindowFn find = FindWidgetWindow();
  return find ? find(widget) : nullptr;
}
