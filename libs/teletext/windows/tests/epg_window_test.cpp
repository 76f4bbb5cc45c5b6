// The guide grid window offscreen over a fixture guide under
// TZ=Europe/Berlin with the guide clock set by the test: creation and its
// layout, the rows the database's notices make (also from another thread),
// navigation with its limits, a held button's repeats per timer tick, the
// periodic clock update, tooltips and refused settings.

#include "libs/teletext/windows/epg_window.h"

#include <gtest/gtest.h>

#include <thread>

#include "libs/teletext/windows/tests/epg_test_support.h"

namespace epg_test {
namespace {

const SEpgWindowTexts kTexts{"Guide", "Information", "Time bar", "Navigate", "No information", "Hidden"};

struct SWindowFixture {
  CZoneAndClock zone{At(20, 10)};
  CFixtureGuide guide;
  CHost host;
  CEPGWindow window{&guide.database};

  explicit SWindowFixture(int height = 300) {
    EXPECT_TRUE(host.Make(600, 400));
    EXPECT_EQ(window.Create(RECT{0, 0, 500, height}, &host, kTexts), 1);
    // The tests count the ticks themselves: the window's own 100 ms timer,
    // pumped with the posted messages, would add ticks whenever a test runs
    // slower than it (a loaded machine, a sanitizer build).
    window.KillTimer(kEpgTimerId);
  }
  void Attach() {
    ASSERT_EQ(window.AttachDatabase(), S_OK);
    PumpPending();
  }
  RECT Place(CWindow& child) {
    RECT r;
    child.GetWindowRect(&r);
    window.ScreenToClient(&r);
    return r;
  }
  void Tick(int count) {
    for (int i = 0; i < count; ++i) window.SendMessage(WM_TIMER, kEpgTimerId, 0);
  }
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(EpgWindow, CreationLooksAndDefaultLayout) {
  SWindowFixture f;
  EXPECT_EQ(f.window.GetWindowText(), "VessinEPG Child Window");
  EXPECT_EQ(f.window.TimeBar().GridTime(), At(20, 0));  // the UTC clock's half hour
  EXPECT_EQ(f.window.Title().GetWindowText(), "Guide");
  EXPECT_EQ(f.window.Information().GetWindowText(), "");
  EXPECT_EQ(f.window.TimeBar().GetWindowText(), "Time Bar Window");
  EXPECT_TRUE(SameRect(f.Place(f.window.Title()), RECT{0, 0, 500, 24}));
  EXPECT_TRUE(SameRect(f.Place(f.window.Information()), RECT{0, 240, 500, 300}));
  EXPECT_TRUE(SameRect(f.Place(f.window.TimeBar()), RECT{63, 27, 500, 43}));
  const QImage image = Grab(f.window);
  EXPECT_EQ(Pixel(image, 20, 12), RGB(0, 0, 0xC0));     // the title's fill 0xC00000
  EXPECT_EQ(Pixel(image, 30, 100), RGB(0, 0, 0x80));     // the background's 0x800000
  EXPECT_EQ(Pixel(image, 250, 241), RGB(0xFF, 0xFF, 0xFF));  // the information window's frame, a
  EXPECT_EQ(f.window.SetFonts(7, 10, "Tahoma"), 1);
  EXPECT_EQ(f.window.SetColours(6, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(f.window.SetColours(136, 0, 0, 0, 0, 0), 1);
  EXPECT_FALSE(f.window.State().categoryColours);
  CEPGWindow none(nullptr);
  EXPECT_EQ(none.SetNavigationButtons(0, 16, 16, 101, 102, 103, 104), E_FAIL);
}

TEST(EpgWindow, ALookWithoutAFillLeavesBlackWhereAnEarlierGridDrew) {
  {
    SWindowFixture f;
    const QImage image = Grab(f.window);
    ASSERT_EQ(Pixel(image, 20, 12), RGB(0, 0, 0xC0));
    ASSERT_EQ(Pixel(image, 30, 100), RGB(0, 0, 0x80));
  }
  // The same windows again, the background and the title without a fill
  // colour: their pixel buffers are the ones the first grid left, and what
  // they do not draw is black.
  SWindowFixture f;
  EXPECT_EQ(f.window.SetColours(1, 0xFFFFFF, kEpgNoColour, kEpgNoColour, 0, 0xFFFF), S_OK);
  EXPECT_EQ(f.window.SetColours(5, 0xFFFFFF, kEpgNoColour, kEpgNoColour, kEpgNoColour, 0xFFFF), S_OK);
  EXPECT_FALSE(f.window.PaintsOpaque());
  EXPECT_FALSE(f.window.Title().PaintsOpaque());
  EXPECT_TRUE(f.window.Information().PaintsOpaque());
  const QImage image = Grab(f.window);
  EXPECT_EQ(Pixel(image, 20, 12), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, 1, 1), RGB(0xFF, 0xFF, 0xFF));  // the title's frame, a
  EXPECT_EQ(Pixel(image, 30, 100), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, 250, 241), RGB(0xFF, 0xFF, 0xFF));
}

TEST(EpgWindow, RowsFollowTheHeight) {
  SWindowFixture f;
  f.window.CreateRows(0);  // no guide yet: 12 rows "CH01"...
  ASSERT_EQ(f.window.RowCount(), 12u);
  EXPECT_EQ(f.window.Channel(0)->Name(), "CH01");
  EXPECT_EQ(f.window.Channel(11)->Name(), "CH12");
  EXPECT_EQ(f.window.Channel(0)->Value(), 0x4000u);
  // Rows from y 46 every 31 pixels while y + 28 + 60 < 300.
  EXPECT_EQ(f.window.LastVisible(), 6u);
  EXPECT_TRUE(SameRect(f.Place(*f.window.Channel(0)), RECT{0, 46, 60, 74}));
  EXPECT_TRUE(SameRect(f.Place(*f.window.Row(0)), RECT{63, 46, 500, 74}));
  EXPECT_TRUE(SameRect(f.Place(*f.window.Row(5)), RECT{63, 201, 500, 229}));
  EXPECT_TRUE(f.window.Row(5)->IsWindowVisible());
  EXPECT_FALSE(f.window.Row(6)->IsWindowVisible());
  // Too short for any row, then taller.
  f.window.MoveWindow(0, 0, 500, 130);
  EXPECT_EQ(f.window.LastVisible(), 0u);
  EXPECT_FALSE(f.window.Row(0)->IsWindowVisible());
  f.window.MoveWindow(0, 0, 500, 400);
  EXPECT_EQ(f.window.LastVisible(), 9u);
  // New parameters take their place at the next size change.
  f.window.SetParameters(20, 40, 20, 2, 80, 4, 0, 0, 6);
  EXPECT_TRUE(SameRect(f.Place(*f.window.Row(0)), RECT{63, 46, 500, 74}));
  EXPECT_EQ(f.window.TimeBar().Slots(), 6);
  f.window.MoveWindow(0, 0, 500, 300);
  EXPECT_TRUE(SameRect(f.Place(f.window.TimeBar()), RECT{84, 26, 500, 46}));
  EXPECT_TRUE(SameRect(f.Place(*f.window.Row(0)), RECT{84, 48, 500, 68}));
  EXPECT_TRUE(SameRect(f.Place(*f.window.Channel(1)), RECT{0, 70, 80, 90}));
  EXPECT_TRUE(SameRect(f.Place(f.window.Information()), RECT{0, 260, 500, 300}));
  // Navigation buttons: the time bar leaves room for them.
  ASSERT_EQ(f.window.SetNavigationButtons(0, 16, 16, 101, 102, 103, 104), S_OK);
  ASSERT_EQ(f.window.SetNavigationButtons(1, 14, 16, 105, 106, 107, 108), S_OK);
  EXPECT_TRUE(SameRect(f.Place(f.window.TimeBar()), RECT{104, 26, 480, 46}));
  EXPECT_TRUE(SameRect(f.Place(*f.window.NavButton(0)), RECT{84, 26, 100, 42}));
  EXPECT_TRUE(SameRect(f.Place(*f.window.NavButton(1)), RECT{484, 26, 500, 42}));
  EXPECT_TRUE(SameRect(f.Place(*f.window.NavButton(2)), RECT{0, 26, 14, 42}));
  EXPECT_TRUE(SameRect(f.Place(*f.window.NavButton(3)), RECT{66, 26, 80, 42}));
  EXPECT_EQ(f.window.NavButton(1)->GetDlgCtrlID(), 2033u);
  EXPECT_EQ(f.window.TimeBar().Margin(), 20);
}

TEST(EpgWindow, NoticesBuildRowsAttachChainsRepaintAndMoveTheGrid) {
  SWindowFixture f;
  f.guide.Networks({{0x1234, "ARD"}, {0x5678, "ZDF"}, {0x9ABC, "ARTE"}}, "Videotext Guide");
  f.guide.Programme(1, At(20, 0), At(21, 0), "News");
  f.Attach();
  ASSERT_EQ(f.window.RowCount(), 3u);
  EXPECT_EQ(f.window.Channel(2)->Name(), "ARTE");
  EXPECT_EQ(f.window.Channel(2)->Value(), 0x9ABCu);
  EXPECT_EQ(f.window.Title().GetWindowText(), "Videotext Guide");
  EXPECT_EQ(f.window.Row(1)->Chain(), f.guide.Chain(1));
  Grab(*f.window.Row(1));
  EXPECT_EQ(f.window.Row(1)->HitTest(10, 10), At(20, 0));

  // A programme in the shown range repaints its row; one outside does not.
  const int repaints = f.window.RowRepaints();
  f.guide.Programme(1, At(21, 0), At(21, 30), "Film");
  PumpPending();
  EXPECT_EQ(f.window.RowRepaints(), repaints + 1);
  f.guide.Programme(1, At(9, 0, 27), At(10, 0, 27), "Tomorrow");
  PumpPending();
  EXPECT_EQ(f.window.RowRepaints(), repaints + 1);
  EXPECT_GE(f.window.SkippedNotices(), 1);
  Grab(*f.window.Row(1));
  EXPECT_EQ(f.window.Row(1)->HitTest(300, 10), At(21, 0));

  // The broadcast time moves the grid.
  EXPECT_EQ(f.window.OnDataEvent(kEpgDataEventTime, At(21, 5)), S_OK);
  EXPECT_EQ(f.window.TimeBar().GridTime(), At(21, 0));
  EXPECT_EQ(f.window.State().gridTime, At(21, 0));
  EXPECT_EQ(f.window.OnDataEvent(kEpgDataEventHook, 0), E_FAIL);

  // A network more: the database's application notice rebuilds the rows
  // before its chain arrives (a window opened before the networks came
  // shows them, not placeholders); a notice sent again changes nothing.
  guide_test::STraceLog traces;
  f.guide.Networks({{0x1234, "ARD"}, {0x5678, "ZDF"}, {0x9ABC, "ARTE"}, {0x1111, "KIKA"}});
  PumpPending();
  EXPECT_EQ(f.window.RowCount(), 4u);
  EXPECT_EQ(f.window.Channel(3)->Name(), "KIKA");
  EXPECT_TRUE(traces.Matching("CEPGWindow::AddProgramming() wMaxStation = 4, m_wMaxStation = 3!").empty());
  {
    CEPGDatabase::ReadGuard guard(f.guide.database);
    const tAI* ai = nullptr;
    ASSERT_EQ(f.guide.database.GetAI(&ai), S_OK);
    f.window.OnGuideNotify(4, kGuideNoticeAI, reinterpret_cast<std::uintptr_t>(ai), true);
    f.window.OnGuideNotify(4, kGuideNoticeChains, reinterpret_cast<std::uintptr_t>(f.guide.database.Chains()), true);
  }
  PumpPending();
  ASSERT_EQ(f.window.RowCount(), 4u);
  EXPECT_EQ(f.window.Channel(3)->Name(), "KIKA");
  EXPECT_EQ(f.window.Row(3)->Chain(), f.guide.Chain(3));
}

TEST(EpgWindow, RowsDrawOnlyWhenSomethingChangedAndAllAfterAReload) {
  SWindowFixture f;
  f.guide.Networks({{0x1234, "ARD"}, {0x5678, "ZDF"}});
  f.guide.Programme(0, At(20, 0), At(21, 0), "News");
  f.guide.Programme(1, At(20, 0), At(20, 30), "Weather");
  f.Attach();
  ASSERT_EQ(f.window.RowCount(), 2u);
  const QImage first = Grab(f.window);
  const int paints[2] = {f.window.Row(0)->Paints(), f.window.Row(1)->Paints()};
  // Shown once: drawn once.
  EXPECT_EQ(paints[0], 1);
  EXPECT_EQ(paints[1], 1);
  // Rendered again without a change: the rows are not drawn again.
  EXPECT_TRUE(Grab(f.window) == first);
  EXPECT_EQ(f.window.Row(0)->Paints(), paints[0]);
  // A programme in range redraws its row only.
  f.guide.Programme(1, At(20, 30), At(21, 0), "Sport");
  PumpPending();
  Grab(f.window);
  EXPECT_EQ(f.window.Row(0)->Paints(), paints[0]);
  EXPECT_EQ(f.window.Row(1)->Paints(), paints[1] + 1);
  // The guide read again from its file: every row draws again.
  ASSERT_EQ(f.guide.database.Save(), S_OK);
  ASSERT_EQ(f.guide.database.Reload(), S_OK);
  PumpPending();
  Grab(f.window);
  EXPECT_EQ(f.window.Row(0)->Paints(), paints[0] + 1);
  EXPECT_EQ(f.window.Row(1)->Paints(), paints[1] + 2);
}

TEST(EpgWindow, NoticesFromTheDecoderThreadArriveOnTheWindowThread) {
  SWindowFixture f;
  f.guide.Networks({{0x1234, "ARD"}, {0x5678, "ZDF"}});
  f.Attach();
  const int repaints = f.window.RowRepaints();
  std::thread decoder([&] {
    for (int i = 0; i < 10; ++i) f.guide.Programme(0, At(20, 0) + static_cast<DWORD>(i), At(20, 30), "P");
    f.guide.Programme(1, At(9, 0, 27), At(10, 0, 27), "Tomorrow");
  });
  decoder.join();
  ASSERT_TRUE(PumpUntil([&] { return f.window.RowRepaints() == repaints + 10 && f.window.SkippedNotices() >= 1; }));
  EXPECT_EQ(f.window.Row(0)->Chain(), f.guide.Chain(0));
  Grab(*f.window.Row(0));
  EXPECT_EQ(f.window.Row(0)->HitTest(1, 10), At(20, 0));
}

TEST(EpgWindow, AtMost128Rows) {
  SWindowFixture f;
  std::vector<guide_test::SNetworkSpec> networks;
  for (int i = 0; i < 150; ++i) networks.push_back({static_cast<WORD>(0x2000 + i), "N" + std::to_string(i)});
  f.guide.Networks(networks);
  guide_test::STraceLog traces;
  f.Attach();
  ASSERT_EQ(f.window.RowCount(), kEpgMaxRows);
  EXPECT_EQ(f.window.Channel(127)->GetDlgCtrlID(), 2048u + 127);
  EXPECT_EQ(f.window.Row(127)->GetDlgCtrlID(), 2176u + 127);
  EXPECT_EQ(f.window.Channel(127)->Name(), "N127");
  EXPECT_EQ(traces.Matching("CEPGWindow::CreateRows() 150 networks, 128 rows shown").size(), 1u);
}

TEST(EpgWindow, NavigationKeepsItsLimits) {
  SWindowFixture f;
  f.window.CreateRows(0);
  EXPECT_EQ(f.window.Navigate(kEpgIdRowsUp, 0), E_FAIL);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.window.Navigate(kEpgIdRowsDown, 0), S_OK) << i;
  EXPECT_EQ(f.window.LastVisible(), 12u);
  EXPECT_EQ(f.window.Navigate(kEpgIdRowsDown, 0), E_FAIL);
  EXPECT_FALSE(f.window.Row(5)->IsWindowVisible());
  EXPECT_TRUE(f.window.Row(6)->IsWindowVisible());
  EXPECT_EQ(f.window.Navigate(kEpgIdRowsUp, 0), S_OK);
  EXPECT_EQ(f.window.FirstVisible(), 5u);

  // Back in time at most an hour before now (20:10).
  EXPECT_EQ(f.window.Navigate(kEpgIdEarlier, 30), S_OK);
  EXPECT_EQ(f.window.Navigate(kEpgIdEarlier, 30), E_FAIL);  // 19:00 is 70 minutes before
  EXPECT_EQ(f.window.State().gridTime, At(19, 30));
  EXPECT_EQ(f.window.SendMessage(WM_COMMAND, MAKEWPARAM(kEpgIdLater, BN_CLICKED), 0), TRUE);
  EXPECT_EQ(f.window.SendMessage(WM_COMMAND, MAKEWPARAM(kEpgIdLater, BN_CLICKED), 0), TRUE);
  EXPECT_EQ(f.window.State().gridTime, At(20, 30));
  // A double click on the time bar: back to now.
  DoubleClick(f.window.TimeBar(), QPoint(20, 8));
  EXPECT_EQ(f.window.State().gridTime, At(20, 0));
}

TEST(EpgWindow, AHeldButtonRepeatsEveryTickAfterFour) {
  SWindowFixture f;
  ASSERT_EQ(f.window.SetNavigationButtons(0, 16, 16, 101, 102, 103, 104), S_OK);
  Press(*f.window.NavButton(1), QPoint(5, 5));
  EXPECT_EQ(f.window.PendingCommand(), 2033 | 0x4000);
  f.Tick(3);
  PumpPending();
  EXPECT_EQ(f.window.State().gridTime, At(20, 0));
  for (int k = 1; k <= 3; ++k) {
    f.Tick(1);
    PumpPending();
    EXPECT_EQ(f.window.State().gridTime, EpgAddMinutes(At(20, 0), 30 * k)) << k;
  }
  Release(*f.window.NavButton(1), QPoint(5, 5));  // and its own click
  PumpPending();
  EXPECT_EQ(f.window.PendingCommand(), 0);
  EXPECT_EQ(f.window.State().gridTime, At(22, 0));
  f.Tick(10);
  PumpPending();
  EXPECT_EQ(f.window.State().gridTime, At(22, 0));
}

TEST(EpgWindow, TheClockIsReadAfter130SecondsAndThenEvery10) {
  SWindowFixture f;
  CZoneAndClock::Set(At(20, 40));
  f.Tick(1299);
  EXPECT_EQ(f.window.State().gridTime, At(20, 0));
  f.Tick(1);
  EXPECT_EQ(f.window.State().gridTime, At(20, 30));  // UTC, not moved by the zone
  CZoneAndClock::Set(At(21, 5));
  f.Tick(99);
  EXPECT_EQ(f.window.State().gridTime, At(20, 30));
  f.Tick(1);
  EXPECT_EQ(f.window.State().gridTime, At(21, 0));
  // A broadcast time restarts the count.
  f.window.OnDataEvent(kEpgDataEventTime, At(21, 6));
  CZoneAndClock::Set(At(21, 35));
  f.Tick(1200);
  EXPECT_EQ(f.window.State().gridTime, At(21, 0));
  f.Tick(100);
  EXPECT_EQ(f.window.State().gridTime, At(21, 30));
}

TEST(EpgWindow, ToolTips) {
  SWindowFixture f;
  f.guide.Networks({{0x1234, "ARD"}});
  f.guide.Programme(0, At(20, 0), At(21, 0), "News", "Today");
  f.Attach();
  ASSERT_EQ(f.window.SetNavigationButtons(0, 16, 16, 101, 102, 103, 104), S_OK);
  EXPECT_EQ(f.window.ToolTipFor(0x0999, POINT{0, 0}), "Control ID = 0x0999");
  EXPECT_EQ(f.window.ToolTipFor(kEpgIdEarlier, POINT{0, 0}), "Navigate");
  EXPECT_EQ(f.window.NavButton(0)->GetToolTipAt(POINT{2, 2}), "Navigate");
  EXPECT_EQ(f.window.TimeBar().GetToolTipAt(POINT{2, 2}), "Time bar");
  EXPECT_EQ(f.window.Information().GetToolTipAt(POINT{2, 2}), "Information");
  EXPECT_EQ(f.window.Title().GetToolTipAt(POINT{2, 2}), "Guide");
  EXPECT_EQ(f.window.ToolTipFor(kEpgIdChannel, POINT{0, 0}), "ARD");
  Grab(*f.window.Row(0));
  EXPECT_EQ(f.window.ToolTipFor(kEpgIdProgramme, POINT{20, 10}), "22:00 News (Today).");
  EXPECT_EQ(f.window.Row(0)->GetToolTipAt(POINT{20, 10}), "22:00 News (Today).");
  EXPECT_EQ(f.window.ToolTipFor(kEpgIdProgramme, POINT{430, 10}), "No information");
}

}  // namespace
}  // namespace epg_test
