/*
 * Splits milliseconds into hours, minutes and seconds and prints them as clock text;
 * FormatDurationMs takes its numbers from SplitDurationMs.
 */
#include "imaging/settings/duration_format.h"

#include <cinttypes>
#include <cstdio>

void SplitDurationMs(std::uint64_t milliseconds, std::uint64_t* hours, std::uint32_t* minutes,
                     std::uint32_t* seconds) {
  // 3599001 ms becomes 3600000, which is 1 hour, 0 minutes and 0 seconds: "01:00:00" in the long
  // form, "00:00" in the short one.
  const std::uint64_t rounded = milliseconds + 999;  // whole seconds, rounded up
  const auto inHour = static_cast<std::uint32_t>((rounded / 1000) % 3600);
  if (hours) *hours = rounded / 3600000;
  if (minutes) *minutes = inHour / 60;
  if (seconds) *seconds = inHour % 60;
}

std::string FormatDurationMs(std::uint64_t milliseconds, bool shortForm) {
  std::uint64_t hours = 0;
  std::uint32_t minutes = 0;
  std::uint32_t seconds = 0;
  SplitDurationMs(milliseconds, &hours, &minutes, &seconds);
  char text[48];
  if (shortForm) {
    std::snprintf(text, sizeof text, "%02u:%02u", minutes, seconds);
  } else {
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02u:%02u", hours, minutes, seconds);
  }
  return text;
}
