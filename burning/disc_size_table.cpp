/*
 * Keeps the shared burn settings in function-local statics, created on first call and handed out
 * by reference to one copy.
 */
#include "burning/disc_size_table.h"

DiscTypeChoiceState& DiscTypeChoice() {
  static DiscTypeChoiceState choice;
  return choice;
}

int CapacityIndexFromMB(std::uint32_t megabytes) {
  if (megabytes <= 209) return 0;
  if (megabytes < 650) return 1;
  // 700 MB stays in row 2, 702 MB gives row 3.
  if (megabytes > 701) return 3;
  return 2;
}

std::string& SelectedSpeedText() {
  static std::string text;
  return text;
}

bool& BurnRunning() {
  static bool running = false;
  return running;
}
