// The splash window over the packed splash pictures: the pictures that
// decode are shown, none means no splash, and the fade-out ends the window
// and the splash thread.

#include "app/frame/splash_wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "testing/ui/gui_test_environment.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Picture(int n) { return std::string(CORVALA_UI_DIR) + "/Splash" + std::to_string(n) + "_tervel.jp"; }

bool PumpUntilGone(CSplashWnd& splash) {
  QElapsedTimer clock;
  clock.start();
  while (splash.GetSafeHwnd() || splash.IsThreadRunning()) {
    if (clock.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

TEST(SplashWndTest, OnlyThePicturesThatDecodeAreShown) {
  const fs::path folder = corvala::testing::MakeTempDir("splash");
  const std::string broken = (folder / "Splash1_tervel.jp").string();
  std::ofstream(broken) << "not a picture";
  CSplashWnd splash;
  ASSERT_TRUE(splash.Show({broken, Picture(2), (folder / "Splash3_tervel.jp").string()}));
  EXPECT_EQ(splash.GetPictureCount(), 1);
  ASSERT_TRUE(splash.GetSafeHwnd());
  RECT rect{};
  splash.GetWindowRect(&rect);
  EXPECT_EQ(rect.right - rect.left, 420);
  EXPECT_EQ(rect.bottom - rect.top, 260);
  EXPECT_TRUE(splash.IsThreadRunning());
  splash.BeginFadeOut();
  ASSERT_TRUE(PumpUntilGone(splash));
  EXPECT_EQ(splash.GetShownPicture(), 0);
}

TEST(SplashWndTest, WithoutAPictureThereIsNoSplash) {
  CSplashWnd splash;
  EXPECT_FALSE(splash.Show({"/nonexistent/Splash1_tervel.jp"}));
  EXPECT_EQ(splash.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(splash.IsThreadRunning());
  // Asking for the fade-out of no splash is harmless.
  splash.BeginFadeOut();
}

TEST(SplashWndTest, ItsPicturesReachTheScreenWhileStartUpHandlesNoEvents) {
  // Start-up only pumps the splash between its steps: the window is on
  // the screen and painted as soon as it shows, and the next picture is
  // painted by the pump alone.
  CSplashWnd splash;
  ASSERT_TRUE(splash.Show({Picture(1), Picture(2), Picture(3)}));
  QWidget* widget = splash.GetWidget();
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(widget->windowHandle(), nullptr);
  EXPECT_TRUE(widget->windowHandle()->isExposed());
  EXPECT_GE(splash.GetPaintCount(), 1);
  const int painted = splash.GetPaintCount();
  QElapsedTimer clock;
  clock.start();
  while (splash.GetShownPicture() == 0 && clock.elapsed() < 20000) splash.PumpEvents(50);
  EXPECT_EQ(splash.GetShownPicture(), 1);
  EXPECT_GT(splash.GetPaintCount(), painted);
  splash.BeginFadeOut();
  ASSERT_TRUE(PumpUntilGone(splash));
}

TEST(SplashWndTest, AllThreePicturesFadeInAndOut) {
  CSplashWnd splash;
  ASSERT_TRUE(splash.Show({Picture(1), Picture(2), Picture(3)}));
  EXPECT_EQ(splash.GetPictureCount(), 3);
  // The window follows the thread's fade-in to full alpha.
  QElapsedTimer clock;
  clock.start();
  while (splash.GetShownAlpha() < 255 && clock.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  EXPECT_EQ(splash.GetShownAlpha(), 255);
  splash.BeginFadeOut();
  ASSERT_TRUE(PumpUntilGone(splash));
}

}  // namespace
