/*
 * Computes the next step of the fast forward and reverse speed cycles and builds two display
 * texts. The functions keep no state: the caller passes in the current speed.
 */
#include "capture/dvd/dvd_player_items.h"

#include <cstdio>

#include "resources/strings/string_table.h"

long DvdNextForwardSpeed(long current) {
  switch (current) {
    case 2000: return 4000;
    case 4000: return 8000;
    case 8000: return 20000;
    case 20000: return 60000;
    case 60000: return 1000;
    // Normal speed and reverse speeds land here, so forward from -4000 gives 2000.
    default: return 2000;
  }
}

long DvdNextReverseSpeed(long current) {
  switch (current) {
    case -1000: return -2000;
    case -2000: return -4000;
    case -4000: return -8000;
    case -8000: return -20000;
    case -20000: return -60000;
    case -60000: return 1000;
    default: return -1000;
  }
}

std::string FormatDvdTime(long seconds) {
  if (seconds < 0) seconds = 0;
  char text[48];
  // For example, 3725 seconds gives "01: 02: 05".
  std::snprintf(text, sizeof text, "%02d: %02d: %02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::string DvdSnapshotRefusedText(const std::string& folder) {
  constexpr UINT kSnapshotNotWritten = 24498;  // "The snapshot could not be written:\n%s"
  std::string text = LoadResString(kSnapshotNotWritten);
  const std::size_t at = text.find("%s");
  // Only the first placeholder is replaced; a string without one is returned unchanged.
  if (at != std::string::npos) text.replace(at, 2, folder);
  return text;
}
