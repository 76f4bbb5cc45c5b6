#pragma once
// The thread keyboard hook: a function that sees every key press and
// release of the application before any window does and may take it.
//
// UI thread only.

#include <functional>

#include "platform/ui/window/window.h"

struct KeyboardHookEvent {
  UINT vk = 0;          // VK_* (VK_MENU for either Alt key)
  bool down = false;    // press (also auto-repeat) or release
  bool altHeld = false; // Alt was down with the key
  bool autoRepeat = false;
};
// true: the key is taken and no window sees it.
using KeyboardHook = std::function<bool(const KeyboardHookEvent&)>;

// Installs a hook; hooks installed later run first. Returns its id (> 0).
int InstallKeyboardHook(KeyboardHook hook);
// Removes the hook of that id (nothing for an unknown id).
void RemoveKeyboardHook(int id);

// Whether the window's top-level window is the active window and no modal
// window other than it is open (the window is its own last active pop-up).
bool IsLastActivePopup(const CWindow& window);
