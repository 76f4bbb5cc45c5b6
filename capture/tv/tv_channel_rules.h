#pragma once
// The TV window's channel rules, plain functions over the list of valid
// channels (ascending, in scan order): stepping up and down with wrap, the
// combo's line for a station, and the name a scanned channel without a
// station name gets.

#include <string>
#include <string_view>
#include <vector>

// The valid channels the window keeps at most (a scan stops there).
inline constexpr std::size_t kMaxTvChannels = 1024;

// The position ChannelUp moves to from `current`: the first channel above
// it, wrapping to position 0 past the last. -1 for an empty list.
int NextChannelPosition(const std::vector<int>& valid, int current);
// The position ChannelDown moves to: the last channel below `current`,
// wrapping to the last position before the first. -1 for an empty list.
int PreviousChannelPosition(const std::vector<int>& valid, int current);
// The position of `channel`, -1 when it is not valid.
int ChannelPosition(const std::vector<int>& valid, int channel);

// The combo line of a channel: "Channel N" when the station has no name or
// its name contains "CBL" or "ANT", else the name.
std::string ChannelComboText(std::string_view station, int channel);
// "Channel N" for a combo line without station.
std::string DefaultChannelText(int channel);
// The name a scanned channel whose station stays nameless gets: "Channel"
// and the number right-aligned in three places.
std::string ScannedChannelName(int channel);
