#pragma once
// CMapiMail: the mail client's compose window with files attached, through
// the desktop's `xdg-email --attach FILE ...`.
//
// The design's Simple MAPI session maps onto it: the mail client check is
// whether `xdg-email` can be run (an executable of that name on PATH);
// logging on and off have nothing to do.
//
// UI thread (SendFiles waits for xdg-email, which hands the message to the
// mail client and returns).

#include <string>
#include <vector>

#include "platform/shell/shell_launcher.h"
#include "platform/win/types.h"

class CMapiMail {
 public:
  explicit CMapiMail(HWND owner = nullptr) : m_owner(owner) {}

  // Whether a mail client can be asked: `xdg-email` is an executable file
  // in one of PATH's folders.
  static bool IsMailClientAvailable();

  // `list`: full paths, each followed by ";"; `count`: how many. A ";" ends a
  // path only before "/" or at the end, so that names holding ";" stay
  // whole. 1 when the compose window was asked for, 0 for a null or empty
  // list, a count that does not match, or when xdg-email is missing or
  // fails.
  ULONG SendFiles(const char* list, ULONG count);
  // The same for a list of paths (none: 0). xdg-email may stay with the
  // mail program past `wait`: it then counts as asked (1), and a failure
  // after that goes to `lateFailure` when one is given (see RunProgram).
  ULONG SendFileList(const std::vector<std::string>& paths, std::chrono::milliseconds wait = kShellProgramWait,
                     ShellProgramFailureHandler lateFailure = {});

 private:
  HWND m_owner;
};
