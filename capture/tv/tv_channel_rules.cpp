/*
 * Steps through an ascending list of channel numbers and builds the texts shown for channels. The
 * steppers compare by value, so the current channel need not be in the list.
 */
#include "capture/tv/tv_channel_rules.h"

#include <cstdio>

int NextChannelPosition(const std::vector<int>& valid, int current) {
  if (valid.empty()) return -1;
  // With 3, 7, 12 and current 7 the walk stops at i = 1 and gives 2; with current 12 it gives 3,
  // which wraps to 0.
  int i = static_cast<int>(valid.size()) - 1;
  while (i >= 0 && valid[static_cast<std::size_t>(i)] > current) --i;
  const int next = i + 1;
  return next >= static_cast<int>(valid.size()) ? 0 : next;
}

int PreviousChannelPosition(const std::vector<int>& valid, int current) {
  if (valid.empty()) return -1;
  // The walk stays inside the list: a current channel above every valid
  // one ends it at the end.
  int i = 0;
  while (i < static_cast<int>(valid.size()) && valid[static_cast<std::size_t>(i)] < current) ++i;
  const int previous = i - 1;
  return previous < 0 ? static_cast<int>(valid.size()) - 1 : previous;
}

int ChannelPosition(const std::vector<int>& valid, int channel) {
  for (std::size_t i = 0; i < valid.size(); ++i) {
    if (valid[i] == channel) return static_cast<int>(i);
  }
  return -1;
}

std::string DefaultChannelText(int channel) { return "Channel " + std::to_string(channel); }

std::string ChannelComboText(std::string_view station, int channel) {
  // The match is case-sensitive and hits anywhere in the name.
  if (station.empty() || station.find("CBL") != std::string_view::npos ||
      station.find("ANT") != std::string_view::npos) {
    return DefaultChannelText(channel);
  }
  return std::string(station);
}

std::string ScannedChannelName(int channel) {
  char text[32];
  // Channel 7 gets two padding spaces here, unlike in DefaultChannelText.
  std::snprintf(text, sizeof text, "Channel %3d", channel);
  return text;
}
