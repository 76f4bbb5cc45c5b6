/*
 * Checks the channel stepping, naming and list text rules as plain functions, with no window or
 * tuner. The stepping functions take a channel number but return a position in the ascending list
 * of valid channels, or -1 when that list is empty.
 */
#include "capture/tv/tv_channel_rules.h"

#include <gtest/gtest.h>

#include "capture/base/capture_settings.h"

namespace {

TEST(TvChannelRules, StepsUpAndDownWrapAndFallBetween) {
  const std::vector<int> valid = {3, 7, 12};
  const struct {
    // A channel number, while next and previous are positions in valid: from 12, next 0 means
    // channel 3.
    int current;
    int next;
    int previous;
  } cases[] = {
      {3, 1, 2},    // first: down wraps to the last
      {7, 2, 0},    {12, 0, 1},  // last: up wraps to the first
      {5, 1, 0},    // between 3 and 7: up the higher, down the lower
      {1, 0, 2},    // below all
      {40, 0, 2},   // above all: the walk down stops at the list's end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextChannelPosition(valid, c.current), c.next) << c.current;
    EXPECT_EQ(PreviousChannelPosition(valid, c.current), c.previous) << c.current;
  }
  EXPECT_EQ(NextChannelPosition({}, 3), -1);
  EXPECT_EQ(PreviousChannelPosition({}, 3), -1);
  EXPECT_EQ(NextChannelPosition({9}, 9), 0);
  EXPECT_EQ(PreviousChannelPosition({9}, 9), 0);
  // Only an exact match has a position here, though stepping from an unlisted number still lands
  // on a neighbour.
  EXPECT_EQ(ChannelPosition(valid, 12), 2);
  EXPECT_EQ(ChannelPosition(valid, 13), -1);
}

TEST(TvChannelRules, ComboTextsAndScannedNames) {
  // ANT or CBL in the station name gives the plain channel line, even inside a word as in xANTx.
  const struct {
    const char* station;
    int channel;
    const char* text;
  } cases[] = {
      {"ALPHA", 5, "ALPHA"}, {"", 33, "Channel 33"}, {"CBL 12", 12, "Channel 12"},
      {"ANT", 4, "Channel 4"}, {"Cable", 9, "Cable"}, {"xANTx", 1, "Channel 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChannelComboText(c.station, c.channel), c.text) << c.station;
  // The number is padded to three columns, hence two spaces before 33.
  EXPECT_EQ(ScannedChannelName(33), "Channel  33");
  EXPECT_EQ(ScannedChannelName(5), "Channel   5");
  EXPECT_EQ(ScannedChannelName(123), "Channel 123");
}

TEST(TvChannelRules, ValidChannelListsReadWithOrWithoutTheLastComma) {
  const struct {
    const char* text;
    // An item that is no number keeps its place as 0.
    std::vector<int> channels;
  } cases[] = {
      {"", {}}, {"3,7,12,", {3, 7, 12}}, {"3,7,12", {3, 7, 12}}, {"5,x,33,", {5, 0, 33}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseValidChannels(c.text), c.channels) << c.text;
  EXPECT_EQ(FormatValidChannels({5, 12, 33}), "5,12,33,");
}

}  // namespace
