#include "capture/tv/tv_channel_scan.h"

#include <gtest/gtest.h>

#include "components/capture/av_capture_control.h"
#include "components/capture/simulated_tuners.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// A simulated tuner opened through the capture control.
struct OpenTuner {
  explicit OpenTuner(const std::string& spec) {
    const auto tuners = ParseSimulatedTuners(spec);
    name = tuners.at(0).name;
    moniker = RegisterTestDevice(name, tuners[0].options);
    EXPECT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
    tuner = control.QueryTuner();
  }
  ~OpenTuner() {
    control.Close();
    UnregisterTestDevice(name);
  }
  std::string name;
  std::shared_ptr<CAvDeviceMoniker> moniker;
  CAvCaptureControl control;
  std::shared_ptr<IAvTuner> tuner;
};

TEST(TvChannelScan, FindsTheStationsOfTheRangeAndNamesTheNamelessOnes) {
  const struct {
    bool teletext;  // property 77 is 2: a nameless station is asked 15 times
    int waits;
  } cases[] = {{false, 0}, {true, 14}};
  for (const auto& c : cases) {
    OpenTuner t("Scan Tuner:1-40:5=ALPHA,12=BETA,33=,40=LAST");
    ASSERT_NE(t.tuner, nullptr);
    if (c.teletext) {
      ASSERT_EQ(t.control.SetValue(77, 2), S_OK);
    }
    std::vector<int> steps;
    int waits = 0;
    std::vector<TvChannel> announced;
    TvScanHooks hooks;
    hooks.step = [&](int n, int total) {
      EXPECT_EQ(total, 39);
      steps.push_back(n);
      return false;
    };
    hooks.wait = [&](int ms) {
      EXPECT_EQ(ms, 100);
      ++waits;
    };
    hooks.found = [&](const TvChannel& channel) { announced.push_back(channel); };
    std::vector<TvChannel> found;
    ASSERT_EQ(ScanTvChannels(t.control, *t.tuner, hooks, &found), S_OK);
    // 40 is the range's end and is not scanned.
    const std::vector<TvChannel> want = {{5, "ALPHA"}, {12, "BETA"}, {33, "Channel  33"}};
    EXPECT_EQ(found, want) << c.teletext;
    EXPECT_EQ(announced, want);
    EXPECT_EQ(waits, c.waits);
    // Every channel of the range gets its step, the found ones too.
    ASSERT_EQ(steps.size(), 39u);
    EXPECT_EQ(steps.front(), 1);
    EXPECT_EQ(steps.back(), 39);
  }
}

TEST(TvChannelScan, ACancelKeepsWhatWasFound) {
  OpenTuner t("Cancel Tuner:1-40:5=ALPHA,12=BETA,33=GAMMA");
  TvScanHooks hooks;
  hooks.step = [](int n, int) { return n == 20; };
  std::vector<TvChannel> found;
  ASSERT_EQ(ScanTvChannels(t.control, *t.tuner, hooks, &found), S_OK);
  EXPECT_EQ(found, (std::vector<TvChannel>{{5, "ALPHA"}, {12, "BETA"}}));
}

TEST(TvChannelScan, StopsAtTheMostChannelsTheWindowKeeps) {
  std::string spec = "Full Tuner:0-1100:";
  for (int n = 0; n < 1100; ++n) spec += std::to_string(n) + "=S" + std::to_string(n) + ",";
  OpenTuner t(spec);
  std::vector<TvChannel> found;
  ASSERT_EQ(ScanTvChannels(t.control, *t.tuner, {}, &found), S_OK);
  ASSERT_EQ(found.size(), 1024u);
  EXPECT_EQ(found.back().channel, 1023);
}

}  // namespace
