#include "imaging/core/windows_version.h"

int GetWindowsVersionKind() {
  // A current system with Unicode file names behaves as the newest kind.
  return kWindowsXpOrLater;
}
