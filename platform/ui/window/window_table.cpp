#include "platform/ui/window/window_table.h"

#include <mutex>
#include <unordered_map>

#include "platform/ui/window/window.h"

namespace window_private {

namespace {

// Handles count up from here in steps of 4 and are never used twice; the
// display layer's own handles for plain widgets lie far above.
constexpr std::uintptr_t kFirstHandle = 0x00010000;
constexpr std::uintptr_t kHandleStep = 4;

struct WindowTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, CWindow*> windows;
  std::uintptr_t next = kFirstHandle;
};

// Never destroyed: a thread may still post or send to a handle while the
// process ends, and must find the table (and the window gone), not a
// table being torn down.
WindowTable& Table() {
  static WindowTable& table = *new WindowTable;
  return table;
}

}  // namespace

std::uintptr_t RegisterWindow(CWindow* window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t handle = table.next;
  table.next += kHandleStep;
  table.windows.emplace(handle, window);
  return handle;
}

void UnregisterWindow(std::uintptr_t handle) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.windows.erase(handle);
}

CWindow* LookupWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return found == table.windows.end() ? nullptr : found->second;
}

QWidget* ResolveWindowWidget(HWND hwnd) {
  CWindow* window = LookupWindow(hwnd);
  return window ? window->GetWidget() : nullptr;
}

}  // namespace window_private

BOOL IsWindow(HWND hwnd) { return window_private::LookupWindow(hwnd) ? TRUE : FALSE; }
