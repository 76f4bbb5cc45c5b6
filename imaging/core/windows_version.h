#pragma once
// The kind of Windows system the program believes it runs on, which the
// file and path helpers consult (for example, whether a wide path is opened
// directly). The program runs on a modern system whose file APIs take
// Unicode (UTF-8) paths directly, so the answer is always the newest kind.

enum WindowsVersionKind : int {
  kWindowsUnknown = 0,   // another platform, or the version could not be read
  kWindows95 = 1,        // 9x 4.0
  kWindows98 = 2,        // 9x 4.10
  kWindows9xOther = 3,   // any other 9x
  kWindowsNt4 = 4,       // NT 4.0 or older
  kWindows2000 = 5,      // NT 5.0
  kWindowsXpOrLater = 6  // NT 5.1 or later
};

// The version kind; always kWindowsXpOrLater here.
int GetWindowsVersionKind();
