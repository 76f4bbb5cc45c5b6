#pragma once
// What escapes a window's handler. Every message the window layer delivers
// goes through CWindow::Dispatch (posted and sent messages, commands,
// timers, painting, input, focus, size); an exception that leaves the
// window's procedure there is caught, so that one failing handler neither
// ends the program nor unwinds through the event loop. The layer then
//   - writes one trace line to stderr with the window's class, the message
//     and the error,
//   - hands the error to the error hook, which the program installs to show
//     it in a message box (the default hook writes it to stderr),
//   - and answers the message with 0.
// Creation is the exception: what OnCreate throws leaves Create to its
// caller, which reports a window it cannot make.
// The hook sees each fault once: a fault is the window class, the message
// and the error's text, and the same fault again (a paint handler that
// fails on every paint, a timer that fails on every tick, a repeat while
// the first box is still up) is only traced. So no box stacks on another
// for one fault, and the event loop goes on handling later messages.
//
// UI thread (the hook runs where the handler failed, inside the window
// layer's dispatch; it may run a modal box).

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/window/messages.h"

struct WindowHandlerError {
  HWND hwnd = nullptr;          // the window (may be gone by now)
  std::string windowClass;      // the C++ class of the window object
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::string error;            // the exception's text
  // "<error> (window <class>, <message name> wParam 0x.. lParam 0x..)",
  // one line: what the trace line and the default hook write.
  std::string text;
};

using WindowHandlerErrorHook = std::function<void(const WindowHandlerError& error)>;

// Installs the hook (an empty one restores the default) and returns the
// previous one. Any thread; a hook already running keeps running.
WindowHandlerErrorHook SetWindowHandlerErrorHook(WindowHandlerErrorHook hook);

// The name of a window message for traces: "WM_COMMAND", "WM_TIMER", ...;
// "message 0x8123" for others.
std::string WindowMessageName(UINT message);

// Reports an exception caught outside any window's handler (the program's
// event loop catches what other Qt objects let escape) the same way: a
// trace line, and the hook once per fault. `where` names the object or
// place ("QAction", "event loop"); `error` is the caught exception.
void ReportUncaughtError(std::string_view where, std::exception_ptr error);

// Forgets which faults were shown (tests).
void ResetShownHandlerErrors();
