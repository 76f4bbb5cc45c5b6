// Errors that escape a window's handler: the trace line, the hook and the
// record of faults already shown.

#include "platform/ui/window/handler_errors.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <typeinfo>
#include <utility>

#include "platform/ui/window/window.h"
#include "platform/ui/window/window_private.h"

namespace {

// More distinct faults than this are traced, never shown: a handler that
// fails with a new text each time cannot open box after box.
constexpr std::size_t kMaxShownFaults = 256;

// The mutex guards both the hook and the set. It is held only to look up, copy or swap them, never
// while a hook runs.
struct ErrorState {
  std::mutex mutex;
  WindowHandlerErrorHook hook;
  std::set<std::string> shown;
};

// Built on the first call, which the language makes safe when several threads arrive at once.
ErrorState& State() {
  static ErrorState state;
  return state;
}

void DefaultHook(const WindowHandlerError& error) { std::fprintf(stderr, "error: %s\n", error.text.c_str()); }

// The longest result is "0x" plus 16 digits and the terminator, 19 characters, so the buffer
// cannot truncate it.
std::string Hex(unsigned long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", value);
  return text;
}

// The demangler returns a malloc'd buffer, hence std::free as the deleter. When it fails, the raw
// name is returned unchanged.
std::string Demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// Rethrowing is the way to reach the object behind an exception_ptr. The pointer must not be null,
// since rethrowing a null one is undefined.
std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const char* what = e.what();
    // An empty text would say nothing, so the thrown object's dynamic type name stands in for it.
    return what != nullptr && *what != '\0' ? std::string(what) : Demangled(typeid(e).name());
  } catch (...) {
    return "an exception of unknown type";
  }
}

// Traces the fault and hands it to the hook unless it was shown before.
void Report(WindowHandlerError record, const std::string& traceWhere) {
  // The separator keeps neighbouring parts apart: message 1 with error "5x" and message 15 with
  // error "x" would otherwise give the same key. The handle and both parameters are left out, so a
  // repeat that differs only in those counts as the same fault.
  const std::string key = record.windowClass + '\x1f' + std::to_string(record.message) + '\x1f' + record.error;
  ErrorState& state = State();
  WindowHandlerErrorHook hook;
  bool show = false;
  {
    std::lock_guard lock(state.mutex);
    if (state.shown.count(key) == 0 && state.shown.size() < kMaxShownFaults) {
      // Recorded before the hook runs: the same fault while its box is up
      // is only traced.
      state.shown.insert(key);
      show = true;
      // Copied under the lock and called after it is released. A hook may run a modal box, whose
      // events can bring another failing handler back into this function, or it may install
      // another hook; either would lock the mutex a second time on this thread.
      hook = state.hook;
    }
  }
  // Written before the hook runs, so the trace is out even while a box blocks.
  std::fprintf(stderr, "window: exception in %s: %s%s\n", traceWhere.c_str(), record.error.c_str(),
               show ? "" : " (shown before)");
  if (!show) return;
  try {
    // Calling an empty std::function throws, so an empty hook selects the default here.
    if (hook) {
      hook(record);
    } else {
      DefaultHook(record);
    }
  } catch (const std::exception& e) {
    // A failing hook ends here and does not throw into the caller. Its fault stays recorded, so a
    // repeat does not call the hook again.
    std::fprintf(stderr, "window: the error hook failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "window: the error hook failed\n");
  }
}

}  // namespace

std::string WindowMessageName(UINT message) {
  struct Name {
    UINT message;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {WM_CREATE, "WM_CREATE"},         {WM_DESTROY, "WM_DESTROY"},
      {WM_MOVE, "WM_MOVE"},             {WM_SIZE, "WM_SIZE"},
      {WM_SETFOCUS, "WM_SETFOCUS"},     {WM_KILLFOCUS, "WM_KILLFOCUS"},
      {WM_ENABLE, "WM_ENABLE"},         {WM_PAINT, "WM_PAINT"},
      {WM_CLOSE, "WM_CLOSE"},           {WM_ERASEBKGND, "WM_ERASEBKGND"},
      {WM_SYSCOLORCHANGE, "WM_SYSCOLORCHANGE"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
      {WM_NOTIFY, "WM_NOTIFY"},         {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
      {WM_KEYDOWN, "WM_KEYDOWN"},       {WM_KEYUP, "WM_KEYUP"},
      {WM_CHAR, "WM_CHAR"},             {WM_COMMAND, "WM_COMMAND"},
      {WM_TIMER, "WM_TIMER"},           {WM_HSCROLL, "WM_HSCROLL"},
      {WM_VSCROLL, "WM_VSCROLL"},       {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
      {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
      {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
      {WM_RBUTTONUP, "WM_RBUTTONUP"},   {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
      {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
      {WM_APPCOMMAND, "WM_APPCOMMAND"}, {WM_DEVICECHANGE, "WM_DEVICECHANGE"},
  };
  for (const Name& name : kNames) {
    if (name.message == message) return name.name;
  }
  char text[24];
  // Pads to at least four digits: 0x1 gives "message 0x0001".
  std::snprintf(text, sizeof text, "message 0x%04X", message);
  return text;
}

WindowHandlerErrorHook SetWindowHandlerErrorHook(WindowHandlerErrorHook hook) {
  ErrorState& state = State();
  std::lock_guard lock(state.mutex);
  // The result is empty when the default was active; passing it back in restores the default.
  WindowHandlerErrorHook previous = std::move(state.hook);
  state.hook = std::move(hook);
  return previous;
}

// Also makes room again once the set has reached its limit.
void ResetShownHandlerErrors() {
  ErrorState& state = State();
  std::lock_guard lock(state.mutex);
  state.shown.clear();
}

// The handle stays null and the message 0, so place and error text alone tell these faults apart.
// Error "bad" at "event loop" reads "bad (event loop)".
void ReportUncaughtError(std::string_view where, std::exception_ptr error) {
  WindowHandlerError record;
  record.windowClass = std::string(where);
  record.error = ErrorText(error);
  record.text = record.error + " (" + record.windowClass + ")";
  Report(std::move(record), std::string(where));
}

void window_private::ReportHandlerError(const CWindow& window, HWND hwnd, UINT message, WPARAM wParam,
                                        LPARAM lParam, std::exception_ptr error) {
  WindowHandlerError record;
  record.hwnd = hwnd;
  record.windowClass = Demangled(typeid(window).name());
  record.message = message;
  record.wParam = wParam;
  record.lParam = lParam;
  record.error = ErrorText(error);
  // For class CMain, WM_TIMER, 1 and 0 this reads "CMain, WM_TIMER wParam 0x1 lParam 0x0". A
  // negative lParam is sign-extended by the cast, so -1 prints as sixteen F digits.
  const std::string where = record.windowClass + ", " + WindowMessageName(message) + " wParam " +
                            Hex(static_cast<unsigned long long>(wParam)) + " lParam " +
                            Hex(static_cast<unsigned long long>(lParam));
  record.text = record.error + " (window " + where + ")";
  Report(std::move(record), where);
}
