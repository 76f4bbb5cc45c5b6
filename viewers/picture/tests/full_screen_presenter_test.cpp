// Full-screen picture viewing: the presenter's windows over the screen,
// the ways out (Esc on the picture or on the tool window, Back, the
// browser-back command) each posting the strip's index to the source, the
// auto-hide slide of the tool window, the mouse rule that brings it back,
// and no window left behind by the presenter.

#include <gtest/gtest.h>

#include <functional>

#include "idl/messages.h"
#include "library/tests/exif_jpeg_maker.h"
#include "skin/pages/graph_button.h"
#include "viewers/picture/full_screen_presenter.h"
#include "viewers/picture/picture_tool_bars.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/picture/tests/fake_slide_show.h"
#include "viewers/picture/tests/viewer_test_support.h"
#include "viewers/picture/thumbnail_strip.h"

namespace {

using viewer_test::Grab;
using viewer_test::Near;

// The window that asked for full screen: records WM_FULLSCREEN_CLOSED.
class SourceWindow : public CWindow {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> closed;
  std::function<void()> onUser;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_FULLSCREEN_CLOSED) closed.emplace_back(wParam, lParam);
    if (message == WM_USER + 1 && onUser) onUser();
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

class FullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    for (int i = 0; i < 6; ++i) m_ids.push_back(m_library.Add("f" + std::to_string(i) + ".jpg", 320, 240, QColor(30, 40 * i, 200)));
    m_host.nodeIds = m_ids;
    ASSERT_TRUE(m_main.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
    ASSERT_TRUE(m_source.Create(&m_main, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}));
    CPictureViewWnd::LastReportedPoint() = POINT{0, 0};
  }

  // The presentation of picture 2 with no modal loop (no owner): the
  // windows stay up until the presenter goes.
  void ShowWithoutLoop(bool slideShow = false) {
    m_presenter = std::make_unique<CFullScreenPresenter>(m_host);
    m_presenter->CreatePictureToolBar();
    ASSERT_TRUE(m_presenter->ShowPictures(nullptr, &m_source, m_ids[2], slideShow));
    m_tool = m_presenter->GetPictureTool();
    m_tool->SetSlidePause(0);
  }

  viewer_test::PictureLibrary m_library;
  viewer_test::FakeViewerHost m_host;
  std::vector<std::int32_t> m_ids;
  CWindow m_main;
  SourceWindow m_source;
  std::unique_ptr<CFullScreenPresenter> m_presenter;
  CPreviewPictureFullScreenWnd* m_tool = nullptr;
};

TEST_F(FullScreenTest, ThePictureCoversTheScreenAndTheToolWindowLiesAlongItsBottom) {
  ShowWithoutLoop();
  const RECT screen = GetScreenRectOf(&m_main);
  RECT view{};
  m_presenter->GetView()->GetWindowRect(&view);
  EXPECT_EQ(view.left, screen.left);
  EXPECT_EQ(view.right, screen.right);
  EXPECT_EQ(view.bottom, screen.bottom);
  EXPECT_TRUE(m_presenter->GetView()->IsWindowVisible());
  EXPECT_EQ(m_presenter->GetView()->GetMediaId(), m_ids[2]);
  RECT tool{};
  m_tool->GetWindowRect(&tool);
  EXPECT_EQ(tool.bottom, screen.bottom);
  EXPECT_EQ(tool.bottom - tool.top, 64);
  EXPECT_EQ(tool.right - tool.left, screen.right - screen.left);
  EXPECT_EQ(m_tool->GetStrip()->GetCurrent(), 2);
  EXPECT_TRUE(m_tool->GetBrowseTool()->IsWindowVisible());
  EXPECT_EQ(m_tool->GetAutoHidePeriod(), kAutoHidePeriod);
  EXPECT_TRUE(m_host.Logged("full screen 1"));
  // No slide-show maker: the show flag is taken as 0, the picture shows.
  EXPECT_EQ(m_presenter->GetSlideShow(), nullptr);
  // Next through the tool window's bar.
  m_tool->GetBrowseTool()->SendMessage(WM_COMMAND, MAKEWPARAM(kBrowseNext, BN_CLICKED), 0);
  EXPECT_EQ(m_presenter->GetView()->GetMediaId(), m_ids[3]);
  EXPECT_TRUE(Near(Grab(*m_presenter->GetView()).pixelColor((view.right - view.left) / 2, (view.bottom - view.top) / 2),
                   QColor(30, 120, 200), 16));
  // Once the presenter is gone none of its windows is live.
  const HWND handles[] = {m_presenter->GetView()->GetSafeHwnd(), m_tool->GetSafeHwnd(),
                          m_tool->GetStrip()->GetSafeHwnd(), m_tool->GetBrowseTool()->GetSafeHwnd()};
  m_presenter.reset();
  for (HWND handle : handles) EXPECT_EQ(CWindow::FromHandle(handle), nullptr);
}

TEST_F(FullScreenTest, APictureTakenTurnedShowsUprightOverTheScreen) {
  // Stored on its side with Exif Orientation 6: its stored bottom-left
  // quadrant belongs at the top-left.
  corvala::testing::CExifJpegSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.quadrants = true;
  spec.orientation = 6;
  const std::string path = m_library.MediaPath("turned6.jpg");
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
  m_ids[2] = m_library.AddFile(path, 240, 320);
  m_host.nodeIds = m_ids;
  ShowWithoutLoop();
  CPictureViewWnd& view = *m_presenter->GetView();
  const RECT shown = view.GetDisplayRect();
  ASSERT_EQ(shown.right - shown.left, 240);
  ASSERT_EQ(shown.bottom - shown.top, 320);
  const QImage grabbed = Grab(view);
  const int x[2] = {shown.left + 60, shown.left + 180};
  const int y[2] = {shown.top + 80, shown.top + 240};
  const int expected[4] = {2, 0, 3, 1};
  for (int q = 0; q < 4; ++q) {
    const auto& colour = corvala::testing::kQuadrantColours[expected[q]];
    EXPECT_TRUE(Near(grabbed.pixelColor(x[q % 2], y[q / 2]), QColor(colour.r, colour.g, colour.b), 32)) << q;
  }
}

TEST_F(FullScreenTest, TheToolWindowHasItsOwnToolTipsAndGivesTheMainOnesBack) {
  CToolTipCtrl mainTips;
  SetGraphToolTipControl(&mainTips, [](UINT id, std::string* text) {
    *text = "tip " + std::to_string(id);
    return true;
  });
  ShowWithoutLoop();
  CToolTipCtrl* fullScreenTips = GetGraphToolTipControl();
  EXPECT_NE(fullScreenTips, nullptr);
  EXPECT_NE(fullScreenTips, &mainTips);
  // The bar's buttons, made under the tool window's control, show their tips.
  CGraphButton* next = dynamic_cast<CGraphButton*>(m_tool->GetBrowseTool()->GetLayout().FindButton("Next"));
  ASSERT_NE(next, nullptr);
  RECT client{};
  next->GetClientRect(&client);
  EXPECT_EQ(next->GetToolTipAt(POINT{client.right / 2, client.bottom / 2}), "tip 12722");
  m_presenter.reset();
  EXPECT_EQ(GetGraphToolTipControl(), &mainTips);
  SetGraphToolTipControl(nullptr, {});
}

TEST_F(FullScreenTest, EveryWayOutEndsTheLoopAndPostsTheStripIndex) {
  const std::vector<std::pair<const char*, std::function<void(CFullScreenPresenter&)>>> ways = {
      {"Esc on the picture", [](CFullScreenPresenter& p) { p.GetView()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"Esc on the tool window",
       [](CFullScreenPresenter& p) { p.GetPictureTool()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"Back",
       [](CFullScreenPresenter& p) {
         p.GetPictureTool()->SendMessage(WM_COMMAND, MAKEWPARAM(kFullScreenBack, BN_CLICKED), 0);
       }},
      {"browser back", [](CFullScreenPresenter& p) { p.GetPictureTool()->SendMessage(WM_APPCOMMAND, 0, 1 << 16); }},
  };
  for (const auto& [name, act] : ways) {
    m_source.closed.clear();
    m_host.log.clear();
    CFullScreenPresenter presenter(m_host);
    presenter.CreatePictureToolBar();
    bool ran = false;
    presenter.SetOnShown([&presenter, &ran, act = act] {
      ran = presenter.GetView()->IsWindowVisible() && presenter.GetPictureTool()->IsWindowVisible();
      presenter.GetPictureTool()->GetStrip()->Step(false);  // to index 3
      act(presenter);
    });
    EXPECT_TRUE(presenter.ShowPictures(&m_main, &m_source, m_ids[2], false)) << name;
    EXPECT_TRUE(ran) << name;
    EXPECT_FALSE(m_main.IsInModalLoop()) << name;
    EXPECT_EQ(m_host.log, (std::vector<std::string>{"full screen 1", "full screen 0"})) << name;
    ASSERT_TRUE(PumpUntil([this] { return !m_source.closed.empty(); })) << name;
    EXPECT_EQ(m_source.closed, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 3}})) << name;
  }
}

TEST_F(FullScreenTest, TheToolWindowSlidesAwayAndAMoveBringsItBackWithTheNextTryLater) {
  ShowWithoutLoop();
  RECT home{};
  m_tool->GetWindowRect(&home);
  // The pointer over the window: nothing happens.
  m_tool->SetCursorSource([&home] { return POINT{home.left + 5, home.top + 5}; });
  m_tool->AutoHide();
  EXPECT_EQ(m_tool->GetAutoHidePeriod(), kAutoHidePeriod);
  // Outside, a move at the 6th pixel puts it back; the next try 2000 + 5 ms later.
  m_tool->SetCursorSource([] { return POINT{-100, -100}; });
  int steps = 0;
  m_tool->SetSlideStepHook([this, &steps](int i) {
    ++steps;
    m_tool->AutoHide();  // never entered twice
    if (i == 5) m_tool->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  });
  m_tool->AutoHide();
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(m_tool->GetAutoHidePeriod(), kAutoHidePeriod + 5);
  RECT r{};
  m_tool->GetWindowRect(&r);
  EXPECT_EQ(r.top, home.top);
  // A whole slide: gone below the screen's edge, the next try height + 2000 later.
  steps = 0;
  m_tool->SetSlideStepHook([&steps](int) { ++steps; });
  m_tool->AutoHide();
  EXPECT_EQ(steps, 64);
  EXPECT_EQ(m_tool->GetAutoHidePeriod(), kAutoHidePeriod + 64);
  m_tool->GetWindowRect(&r);
  EXPECT_EQ(r.top, home.top + 63);
  EXPECT_FALSE(m_tool->IsSliding());

  // A move of 5 pixels over the picture does not bring it back; 6 does.
  CPictureViewWnd* view = m_presenter->GetView();
  view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 0));
  m_tool->GetWindowRect(&r);
  EXPECT_EQ(r.top, home.top + 63);
  view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));  // 5 from the last point: still not
  m_tool->GetWindowRect(&r);
  EXPECT_EQ(r.top, home.top + 63);
  view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(11, 5));  // 6
  m_tool->GetWindowRect(&r);
  EXPECT_EQ(r.top, home.top);
}

TEST_F(FullScreenTest, TheSlideStopsAtOnceWhenThePresentationEndsOrItsWindowGoes) {
  ShowWithoutLoop();
  m_tool->SetCursorSource([] { return POINT{-100, -100}; });
  int steps = 0;
  m_tool->SetSlideStepHook([this, &steps](int i) {
    ++steps;
    if (i == 3) m_tool->PostMessage(WM_COMMAND, MAKEWPARAM(kFullScreenBack, BN_CLICKED), 0);
  });
  m_tool->AutoHide();
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(m_tool->GetAutoHidePeriod(), 0u);  // no further try
  EXPECT_FALSE(m_tool->IsSliding());
  ASSERT_TRUE(PumpUntil([this] { return !m_source.closed.empty(); }));

  // The presenter (and with it the tool window) goes while the slide pumps.
  ShowWithoutLoop();
  m_tool->SetCursorSource([] { return POINT{-100, -100}; });
  m_source.onUser = [this] { m_presenter.reset(); };
  steps = 0;
  m_tool->SetSlideStepHook([this, &steps](int i) {
    ++steps;
    if (i == 2) m_source.PostMessage(WM_USER + 1, 0, 0);
  });
  m_tool->AutoHide();
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(m_presenter, nullptr);
}

TEST_F(FullScreenTest, AShowStartsAtOnceAndTheStripFollowsIt) {
  std::vector<std::string> log;
  viewer_test::ScopedFakeSlideShows shows(&log);
  ShowWithoutLoop(true);
  ASSERT_NE(m_presenter->GetSlideShow(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"create screen", "items 6 full screen", "prepare", "settings", "start 2"}));
  EXPECT_FALSE(m_presenter->GetView()->IsWindowVisible());
  EXPECT_TRUE(m_tool->IsSlideShowRunning());
  EXPECT_TRUE(m_tool->GetEnjoyTool()->IsWindowVisible());
  m_presenter->SlideShown(4);
  EXPECT_EQ(m_tool->GetStrip()->GetCurrent(), 4);
  log.clear();
  m_tool->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);  // a step restarts the show
  EXPECT_EQ(log, (std::vector<std::string>{"stop", "start 5"}));
  log.clear();
  EXPECT_EQ(m_tool->SendMessage(WM_APPCOMMAND, 0, 13 << 16), 1);
  EXPECT_FALSE(m_tool->IsSlideShowRunning());
  EXPECT_TRUE(m_presenter->GetView()->IsWindowVisible());
  EXPECT_EQ(m_presenter->GetView()->GetMediaId(), m_ids[5]);
  EXPECT_EQ(log, (std::vector<std::string>{"stop rewind", "stop music"}));
  m_tool->OnBack();
  ASSERT_TRUE(PumpUntil([this] { return !m_source.closed.empty(); }));
  EXPECT_EQ(m_source.closed.back(), (std::pair<WPARAM, LPARAM>{0, 5}));
}

}  // namespace
