#pragma once
// The table of live windows, internal to the window layer. Every live
// window has a handle (HWND) from here: a number, never a pointer, never
// used twice, so that a message to a window that is gone is detected and
// dropped. Lookups may come from any thread.

#include <cstdint>

#include "platform/win/types.h"

class CWindow;
class QWidget;

namespace window_private {

// Gives the window a new handle.
std::uintptr_t RegisterWindow(CWindow* window);
// Removes a handle; it names no window from then on.
void UnregisterWindow(std::uintptr_t handle);
// The window of a live handle, else null.
CWindow* LookupWindow(HWND hwnd);
// The widget of a live handle, else null (the display layer's resolver).
QWidget* ResolveWindowWidget(HWND hwnd);

inline HWND ToHandle(std::uintptr_t handle) { return reinterpret_cast<HWND>(handle); }

}  // namespace window_private
