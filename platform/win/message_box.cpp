/*
 * Sends message boxes and beeps to replaceable handlers, which share one mutex. Each call copies
 * its handler under the lock and runs it after release.
 */
#include "platform/win/message_box.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
MessageBoxHandler g_box_handler;    // empty: the default
MessageBeepHandler g_beep_handler;  // empty: silent

int DefaultMessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return MessageBoxDefaultButton(type);
}

}  // namespace

// An unknown type gets a single OK button, so the list is never empty.
std::vector<int> MessageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {IDOK};
  }
}

int MessageBoxDefaultButton(UINT type) {
  std::vector<int> buttons = MessageBoxButtons(type);
  // MB_YESNO with MB_DEFBUTTON2 gives 0x100 >> 8 = 1, hence IDNO. With MB_DEFBUTTON3 the index 2
  // is out of range, and the first button, IDYES, is taken.
  std::size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(g_mutex);
    // Calling the handler under the lock would deadlock as soon as it opened another box or
    // installed a handler.
    handler = g_box_handler;
  }
  if (!handler) return DefaultMessageBox(owner, text, caption, type);
  return handler(owner, text, caption, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(g_mutex);
  MessageBoxHandler previous = std::move(g_box_handler);
  g_box_handler = std::move(handler);
  // The caller gets a callable handler even when none was installed.
  if (!previous) previous = DefaultMessageBox;
  return previous;
}

BOOL MessageBeep(UINT type) {
  MessageBeepHandler handler;
  {
    std::lock_guard lock(g_mutex);
    handler = g_beep_handler;
  }
  if (handler) handler(type);
  return TRUE;
}

// Unlike the message box version, this may return an empty handler; installing that again restores
// silence.
MessageBeepHandler SetMessageBeepHandler(MessageBeepHandler handler) {
  std::lock_guard lock(g_mutex);
  MessageBeepHandler previous = std::move(g_beep_handler);
  g_beep_handler = std::move(handler);
  return previous;
}
