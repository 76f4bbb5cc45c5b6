// The guide grid's time bar offscreen: its fill, frame, separators and
// labels, moving the grid with the current time and by steps, the range
// and the double click back to now.

#include "libs/teletext/windows/epg_time_bar.h"

#include <gtest/gtest.h>

#include <vector>

#include "libs/teletext/windows/epg_cells.h"
#include "libs/teletext/windows/tests/epg_test_support.h"

namespace epg_test {
namespace {

struct STarget : IEPGGridTarget {
  std::vector<std::pair<UINT, int>> navigations;
  int pending = -1;
  void SetPendingCommand(int id) override { pending = id; }
  HRESULT Navigate(UINT id, int minutes) override {
    navigations.emplace_back(id, minutes);
    return S_OK;
  }
};

constexpr COLORREF kLight = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kDark = RGB(0x40, 0x40, 0x40);

TEST(EpgTimeBar, DrawsFillFrameSeparatorsAndLabels) {
  CZoneAndClock zone(At(19, 50));
  CHost host;
  ASSERT_TRUE(host.Make(500, 60));
  STarget target;
  CEPGTimeBar bar(&target);
  ASSERT_TRUE(bar.CreateButton(&host, "Time Bar Window", WS_VISIBLE, RECT{10, 10, 410, 30}, 2046));
  bar.SetColours(kLight, kFill, kEpgNoColour, kDark, kText);
  EXPECT_EQ(bar.SetNow(At(19, 50)), At(19, 30));  // 21:30 in Berlin
  const QImage image = Grab(bar);
  ASSERT_EQ(image.width(), 400);
  // The frame: a along the top and left, d along the bottom and right.
  EXPECT_EQ(Pixel(image, 0, 10), kLight);
  EXPECT_EQ(Pixel(image, 1, 10), kLight);
  EXPECT_EQ(Pixel(image, 150, 0), kLight);
  EXPECT_EQ(Pixel(image, 398, 10), kDark);
  EXPECT_EQ(Pixel(image, 150, 19), kDark);
  EXPECT_EQ(Pixel(image, 3, 3), kFill);
  // Separators over the bar at each slot but the first (100 pixels each),
  // and a label in every slot.
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      EXPECT_EQ(Pixel(image, 100 * k, 5), kText) << k;
      EXPECT_EQ(Pixel(image, 100 * k, 15), kText) << k;
      EXPECT_EQ(Pixel(image, 100 * k + 2, 15), kFill) << k;
    }
    EXPECT_LT(Count(image, RECT{100 * k + 4, 2, 100 * k + 99, 18}, kFill), 95 * 16 - 20) << k;  // text
  }
}

// The right end of what is not the fill in a column range.
int InkRight(const QImage& image, int from, int to, COLORREF fill) {
  int right = -1;
  for (int x = from; x < to; ++x) {
    for (int y = 1; y < image.height() - 1; ++y) {
      if (Pixel(image, x, y) != fill) right = x;
    }
  }
  return right;
}

TEST(EpgTimeBar, LabelsAreLocalWithTheDateAtMidnight) {
  CZoneAndClock zone(At(21, 40));
  CHost host;
  ASSERT_TRUE(host.Make(500, 60));
  CEPGTimeBar bar;
  ASSERT_TRUE(bar.CreateButton(&host, "Time Bar Window", WS_VISIBLE, RECT{0, 0, 400, 20}, 2046));
  bar.SetColours(kEpgNoColour, kFill, kEpgNoColour, kEpgNoColour, kText);
  // 21:30 UTC is 23:30 in Berlin: "23:30", "0:00 (27.6)", "0:30", "1:00".
  EXPECT_EQ(bar.SetNow(At(21, 40)), At(21, 30));
  const QImage image = Grab(bar);
  const int first = InkRight(image, 4, 99, kFill) - 4;
  const int midnight = InkRight(image, 104, 199, kFill) - 104;
  const int half = InkRight(image, 204, 299, kFill) - 204;
  EXPECT_GT(first, 10);
  EXPECT_GT(midnight, first + 10);  // the date follows the time
  EXPECT_LT(half, first);           // "0:30" is narrower than "23:30"
}

TEST(EpgTimeBar, NowStepsRangeClicksAndDoubleClick) {
  CZoneAndClock zone(At(21, 40));
  CHost host;
  ASSERT_TRUE(host.Make(500, 60));
  STarget target;
  CEPGTimeBar bar(&target);
  ASSERT_TRUE(bar.CreateButton(&host, "Time Bar Window", WS_VISIBLE, RECT{0, 0, 400, 20}, 2046));
  EXPECT_EQ(bar.IsInRange(At(21, 0)), E_FAIL);  // no grid yet
  EXPECT_EQ(bar.SetNow(0), 0u);
  EXPECT_EQ(bar.SetNow(At(21, 40)), At(21, 30));
  EXPECT_EQ(bar.SetNow(At(21, 50)), 0u);          // the same half hour
  EXPECT_EQ(bar.Shift(30), At(22, 0));
  EXPECT_EQ(bar.SetNow(At(21, 55)), 0u);          // the grid stays where the user put it
  EXPECT_EQ(bar.SetNow(At(9, 0, 20)), 0u);        // an earlier time is not the current time
  EXPECT_EQ(bar.Now(), At(21, 55));
  EXPECT_EQ(bar.GridTime(), At(22, 0));
  EXPECT_EQ(bar.SetNow(At(22, 35)), At(22, 30));  // a later half hour brings it along
  EXPECT_EQ(bar.Shift(-30), At(22, 0));
  EXPECT_EQ(bar.Shift(-30), 0u);                  // 21:30 is more than an hour before 22:35
  EXPECT_EQ(bar.GridTime(), At(22, 0));
  EXPECT_EQ(bar.Shift(0), At(22, 30));
  EXPECT_EQ(bar.Shift(60), At(23, 30));

  EXPECT_EQ(bar.IsInRange(0x1200), 1);
  EXPECT_EQ(bar.IsInRange(At(23, 30)), S_OK);
  EXPECT_EQ(bar.IsInRange(At(1, 29, 27)), S_OK);
  EXPECT_EQ(bar.IsInRange(At(1, 30, 27)), S_OK);
  EXPECT_EQ(bar.IsInRange(At(2, 0, 27)), E_FAIL);
  EXPECT_EQ(bar.IsInRange(At(23, 29)), E_FAIL);

  Click(bar, QPoint(50, 10));
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0], MAKEWPARAM(2046, BN_CLICKED));
  DoubleClick(bar, QPoint(50, 10));
  ASSERT_EQ(target.navigations.size(), 1u);
  EXPECT_EQ(target.navigations[0], std::make_pair(2033u, 0));
}

}  // namespace
}  // namespace epg_test
