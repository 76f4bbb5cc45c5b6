#pragma once
// CMapiMail: the mail client's compose window with files attached, through
// the desktop's `xdg-email --attach FILE ...`.
//
// UI thread (SendFiles waits for xdg-email, which hands the message to the
// mail client and returns).

#include "platform/win/types.h"

class CMapiMail {
 public:
  explicit CMapiMail(HWND owner = nullptr) : m_owner(owner) {}

  // `list`: full paths, each followed by ";"; `count`: how many. A ";" ends a
  // path only before "/" or at the end, so that names holding ";" stay
  // whole. 1 when the compose window was asked for, 0 for a null or empty
  // list, a count that does not match, or when xdg-email is missing or
  // fails.
  ULONG SendFiles(const char* list, ULONG count);

 private:
  HWND m_owner;
};
