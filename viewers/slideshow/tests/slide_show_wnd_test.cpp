// The slide-show window: keys and clicks as a table, Esc and the tool bars
// in full screen, the picture-time limits, the effect switch there and
// back, and the real picture pane running a show whose index timer moves the
// pane's strip.

#include "viewers/slideshow/slide_show_wnd.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/tests/exif_jpeg_maker.h"
#include "playback/player/media_player.h"
#include "playback/player/player_window.h"
#include "playback/titles/qt_text/qt_title_rasterizer.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "testing/ui/event_loop.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/window_qt.h"
#include "testing/ui/modal_driver.h"
#include "viewers/picture/picture_tool_bars.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/slideshow/enjoy_setting_dialog.h"
#include "viewers/picture/preview_picture_wnd.h"
#include "viewers/picture/thumbnail_strip.h"
#include "viewers/slideshow/tests/slide_show_test_support.h"

namespace {

using namespace slideshow_test;

class RecordingOwner : public ISlideShowOwner {
 public:
  void SlideShown(int index) override { log.push_back("shown " + std::to_string(index)); }
  void ShowToolBars() override { log.push_back("tool bars"); }
  void LeaveFullScreen() override { log.push_back("leave"); }
  std::vector<std::string> log;
};

// Headless services: the program's window services for painting and
// notices, the monotonic clock, no sound.
PlayerServices WindowServices(std::shared_ptr<CPlayerWindow> window) {
  PlayerServices services;
  services.window = std::move(window);
  services.clock = std::make_shared<CMonotonicClock>();
  return services;
}

struct SShowSettings {
  int pictureTime = 60000;
  int transition = 0;
  int effect = 0;
  int text = 0;
  SSlideShowSettings Ref() { return SSlideShowSettings{&pictureTime, &transition, &effect, &text}; }
};

class SlideShowWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtTitleRasterizer();
    viewer_test::UseDefaultSkin();
    ASSERT_NE(m_library.Get(), nullptr);
    for (int i = 0; i < 6; ++i) m_ids.push_back(m_library.AddPicture("s" + std::to_string(i) + ".jpg"));
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 480}));
  }

  std::unique_ptr<CSlideShowWnd> MakeShow() {
    CMediaLibrary* library = m_library.Get();
    auto show = std::make_unique<CSlideShowWnd>([library] { return library; }, m_settings.Ref(), MusicFile());
    show->SetPlayerServicesMaker(WindowServices);
    return show;
  }
  std::string MusicFile() const { return (corvala::testing::TestRoot() / "AudioAlbum.cfg").string(); }

  // A started show: in the parent, or full screen.
  std::unique_ptr<CSlideShowWnd> StartShow(bool fullScreen) {
    auto show = MakeShow();
    show->SetItems(m_ids, fullScreen);
    const RECT rect{0, 0, 320, 240};
    EXPECT_TRUE(show->Create(&m_parent, fullScreen ? nullptr : &rect));
    show->SetOwner(&m_owner);
    EXPECT_TRUE(show->Prepare());
    show->ApplySettings();
    show->StartAt(0);
    return show;
  }

  ShowLibrary m_library;
  std::vector<std::int32_t> m_ids;
  CWindow m_parent;
  RecordingOwner m_owner;
  SShowSettings m_settings;
};

TEST_F(SlideShowWndTest, KeysAndClicksStepThroughTheShow) {
  auto show = StartShow(false);
  ASSERT_TRUE(show->IsPlaying());
  EXPECT_EQ(show->GetDriver()->GetCurrentElement(), 0);
  struct Input {
    const char* name;
    UINT message;
    WPARAM key;
    int element;
  };
  const std::vector<Input> inputs = {
      {"space", WM_KEYDOWN, VK_SPACE, 1},  {"page up", WM_KEYDOWN, VK_PRIOR, 2},
      {"page down", WM_KEYDOWN, VK_NEXT, 3}, {"right", WM_KEYDOWN, VK_RIGHT, 4},
      {"down", WM_KEYDOWN, VK_DOWN, 5},     {"down at the last", WM_KEYDOWN, VK_DOWN, 5},
      {"left", WM_KEYDOWN, VK_LEFT, 4},     {"up", WM_KEYDOWN, VK_UP, 3},
      {"home", WM_KEYDOWN, VK_HOME, 0},     {"up at the first", WM_KEYDOWN, VK_UP, 0},
      {"end", WM_KEYDOWN, VK_END, 5},       {"escape in the pane", WM_KEYDOWN, VK_ESCAPE, 5},
      {"left click", WM_LBUTTONDOWN, 0, 5}, {"right click", WM_RBUTTONDOWN, 0, 4},
      {"left click", WM_LBUTTONDOWN, 0, 5},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    show->SendMessage(input.message, input.key, input.message == WM_KEYDOWN ? 0 : MAKELPARAM(10, 10));
    EXPECT_EQ(show->GetDriver()->GetCurrentElement(), input.element);
  }
  // Esc leaves nothing in the pane; the tool bars are a full-screen matter.
  show->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(200, 200));
  EXPECT_TRUE(m_owner.log.empty());
  EXPECT_TRUE(show->IsPlaying());
  show->Stop(false);
  EXPECT_FALSE(show->IsPlaying());
}

TEST_F(SlideShowWndTest, TheWindowShowsThePlayersFrame) {
  auto show = StartShow(false);
  show->ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] {
    const QImage shot = viewer_test::Grab(*show);
    return viewer_test::Near(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(200, 30, 30), 24);
  }));
  show->Stop(false);
}

// Fine detail: the mean difference between horizontally neighbouring
// pixels of the area's grey levels.
double Detail(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x + 1 < image.width(); ++x) sum += std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y)));
  }
  return sum / (static_cast<double>(image.height()) * (image.width() - 1));
}

double GreyPsnr(const QImage& a, const QImage& b) {
  double squares = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const double d = qGray(a.pixel(x, y)) - qGray(b.pixel(x, y));
      squares += d * d;
    }
  }
  const double mse = squares / (static_cast<double>(a.width()) * a.height());
  return mse < 1e-9 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Pictures with detail down to single pixels shown by a slide show with
// transitions in a large window (1280 x 960) keep it once the transition
// from black is over: what the window shows is the picture scaled straight
// to the window's size. (A show with transitions or effects was drawn at
// 800 x 600 and scaled up to the window, which left a grey blur.)
TEST_F(SlideShowWndTest, ALargeShowKeepsThePicturesFineDetail) {
  constexpr int kWidth = 1280, kHeight = 960;
  m_settings.transition = 1;
  // A checkerboard of single pixels the window's size, and black text on
  // white a quarter larger than the window.
  QImage checker(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  }
  QImage text(1600, 1200, QImage::Format_RGB32);
  text.fill(Qt::white);
  {
    QPainter painter(&text);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 70; ++line) {
      painter.drawText(10, 16 + line * 17, QString("The quick brown fox jumps over the lazy dog %1, 0123456789 "
                                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz")
                                               .arg(line));
    }
  }
  const struct {
    const char* name;
    const QImage* picture;
  } cases[] = {{"checker", &checker}, {"text", &text}};
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, kWidth, kHeight}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_library.MediaPath(std::string(c.name) + ".png");
    ASSERT_TRUE(c.picture->save(QString::fromStdString(path)));
    const std::int32_t id = m_library.AddPictureFile(path, c.picture->width(), c.picture->height());
    ASSERT_GE(id, 0);
    auto show = MakeShow();
    show->SetItems({id}, false);
    const RECT rect{0, 0, kWidth, kHeight};
    ASSERT_TRUE(show->Create(&parent, &rect));
    ASSERT_TRUE(show->Prepare());
    show->ApplySettings();
    show->StartAt(0);
    show->ShowWindow(SW_SHOW);
    const QImage expected = c.picture->scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage shown;
    ASSERT_TRUE(PumpUntil([&] {
      shown = viewer_test::Grab(*show);
      return shown.size() == expected.size() && Detail(shown) > 0.5 * Detail(expected);
    })) << "detail shown " << Detail(shown) << " of " << Detail(expected);
    const double psnr = GreyPsnr(shown, expected);
    std::printf("%s: detail %.1f of %.1f, PSNR %.1f dB against the picture scaled to the window\n", c.name,
                Detail(shown), Detail(expected), psnr);
    EXPECT_GT(Detail(shown), 0.8 * Detail(expected));
    EXPECT_GT(psnr, 20.0);
    show->Stop(false);
    show.reset();
  }
  parent.DestroyWindow();
}

// The stored quadrant seen in each quarter of the picture the window
// shows (the bounding box of its bright pixels; the bands are black).
std::array<int, 4> ShownQuadrants(const QImage& shot) {
  int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (shot.pixelColor(x, y).value() < 60) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  std::array<int, 4> seen{-1, -1, -1, -1};
  if (right - left < 8 || bottom - top < 8) return seen;
  const int w = right - left + 1;
  const int h = bottom - top + 1;
  for (int q = 0; q < 4; ++q) {
    const QColor at = shot.pixelColor(left + (q % 2 == 0 ? w / 4 : w * 3 / 4), top + (q < 2 ? h / 4 : h * 3 / 4));
    for (int c = 0; c < 4; ++c) {
      const auto& colour = corvala::testing::kQuadrantColours[c];
      if (viewer_test::Near(at, QColor(colour.r, colour.g, colour.b), 40)) seen[q] = c;
    }
  }
  return seen;
}

TEST_F(SlideShowWndTest, PicturesTakenTurnedOrMirroredShowUpright) {
  // Eight pictures of four flat quadrants, one per Exif Orientation, and
  // the stored quadrant each shows top-left, top-right, bottom-left and
  // bottom-right.
  const std::array<std::array<int, 4>, 8> shown = {{{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1},
                                                     {0, 2, 1, 3}, {2, 0, 3, 1}, {3, 1, 2, 0}, {1, 3, 0, 2}}};
  m_ids.clear();
  for (int orientation = 1; orientation <= 8; ++orientation) {
    corvala::testing::CExifJpegSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.quadrants = true;
    spec.orientation = orientation;
    const std::string path = m_library.MediaPath("turned" + std::to_string(orientation) + ".jpg");
    ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
    const bool swap = orientation >= 5;
    m_ids.push_back(m_library.AddPictureFile(path, swap ? 120 : 160, swap ? 160 : 120));
  }
  auto show = StartShow(false);
  show->ShowWindow(SW_SHOW);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(testing::Message() << "orientation " << i + 1);
    show->JumpTo(i);
    std::array<int, 4> seen{};
    EXPECT_TRUE(PumpUntil([&] {
      seen = ShownQuadrants(viewer_test::Grab(*show));
      return seen == shown[i];
    })) << seen[0] << seen[1] << seen[2] << seen[3];
  }
  show->Stop(false);
}

// Pictures taken upright (stored 320 x 180 or 1600 x 900 with Exif
// Orientation 6, seen 180 x 320 or 900 x 1600; the library records the
// stored size) keep their shape in a show with transitions: once the
// transition into each is over, the window shows it upright and 0.5625 as
// wide as tall. The show joins its pictures with each of its transitions in
// turn, so 49 pictures meet every one of them (in a wide window); windows of
// other shapes take the first few.
TEST_F(SlideShowWndTest, APortraitPictureKeepsItsShapeAfterEveryTransition) {
  constexpr int kPictures = 49;
  m_ids.clear();
  for (int i = 0; i < kPictures; ++i) {
    corvala::testing::CExifJpegSpec spec;
    // Small ones are shown at their size, large ones scaled to the window.
    spec.width = i % 2 == 0 ? 320 : 1600;
    spec.height = i % 2 == 0 ? 180 : 900;
    spec.quadrants = true;
    spec.orientation = 6;
    const std::string path = m_library.MediaPath("upright" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
    m_ids.push_back(m_library.AddPictureFile(path, spec.width, spec.height));
  }
  m_settings.transition = 1;
  const std::array<int, 4> upright{2, 0, 3, 1};
  const struct {
    int width, height, pictures;
  } windows[] = {{1024, 600, kPictures}, {640, 480, 4}, {1280, 840, 4}, {600, 700, 4}};
  for (const auto& window : windows) {
    SCOPED_TRACE(testing::Message() << window.width << " x " << window.height);
    auto show = MakeShow();
    show->SetItems(m_ids, false);
    const RECT rect{0, 0, window.width, window.height};
    ASSERT_TRUE(show->Create(&m_parent, &rect));
    ASSERT_TRUE(show->Prepare());
    show->ApplySettings();
    show->StartAt(0);
    show->ShowWindow(SW_SHOW);
    for (int i = 0; i < window.pictures; ++i) {
      SCOPED_TRACE(testing::Message() << "picture " << i);
      if (i > 0) show->JumpTo(i);
      QImage shot;
      ASSERT_TRUE(PumpUntil([&] {
        shot = viewer_test::Grab(*show);
        return ShownQuadrants(shot) == upright;
      }));
      int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
      for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
          if (shot.pixelColor(x, y).value() < 60) continue;
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
      const double width = right - left + 1, height = bottom - top + 1;
      EXPECT_NEAR(width / height, 180.0 / 320.0, 0.02) << width << " x " << height;
    }
    show->Stop(false);
  }
}

TEST_F(SlideShowWndTest, FullScreenEscLeavesAndMovesBringTheToolBars) {
  auto show = StartShow(true);
  EXPECT_TRUE(show->IsFullScreen());
  const RECT screen = GetScreenRectOf(&m_parent);
  RECT window{};
  show->GetWindowRect(&window);
  EXPECT_EQ(window.right - window.left, screen.right - screen.left);
  struct Move {
    int x, y;
    bool shows;
  };
  // The first move is far from any point reported before.
  show->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(300, 300));
  m_owner.log.clear();
  for (const Move& move : {Move{303, 304, false}, Move{306, 300, true}, Move{306, 305, false}, Move{306, 294, true}}) {
    show->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(move.x, move.y));
    EXPECT_EQ(!m_owner.log.empty(), move.shows) << move.x << "," << move.y;
    m_owner.log.clear();
  }
  show->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"leave"}));
  EXPECT_FALSE(show->IsPlaying());
}

// Each full-screen show keeps its own last point: a move over one show near
// where the mouse last brought the tool bars back over another is still
// far from any point of its own.
TEST_F(SlideShowWndTest, EveryShowHasItsOwnToolBarPoint) {
  auto first = StartShow(true);
  auto second = StartShow(true);
  first->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(300, 300));
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"tool bars"}));
  m_owner.log.clear();
  second->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(302, 301));
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"tool bars"}));
  m_owner.log.clear();
  first->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(303, 303));
  EXPECT_TRUE(m_owner.log.empty());
  first->Stop(false);
  second->Stop(false);
}

TEST_F(SlideShowWndTest, PictureTimeStopsAtItsLimits) {
  struct Case {
    int transition;
    int time;
    bool longer;
    int after;
    bool decrease, increase;
  };
  const std::vector<Case> cases = {
      {0, 1000, false, 1000, false, true}, {0, 2000, false, 1000, true, true},
      {1, 3000, false, 3000, false, true}, {1, 4000, false, 3000, true, true},
      {0, 99000, true, 99000, true, false}, {0, 98000, true, 99000, true, true},
      {1, 5000, true, 6000, true, true},
  };
  auto show = StartShow(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.transition) + " " + std::to_string(c.time) + (c.longer ? " longer" : " shorter"));
    m_settings.transition = c.transition;
    m_settings.pictureTime = c.time;
    bool decrease = false;
    bool increase = false;
    show->GetTimeButtonState(&decrease, &increase);
    EXPECT_EQ(decrease, c.decrease);
    EXPECT_EQ(increase, c.increase);
    show->ChangeTime(c.longer);
    EXPECT_EQ(m_settings.pictureTime, c.after);
    if (c.after != c.time) {
      EXPECT_EQ(show->GetDriver()->GetPictureDuration(), c.after);
    }
  }
  show->Stop(false);
}

TEST_F(SlideShowWndTest, TheEffectSwitchGoesToThePlainShowAndBack) {
  m_settings.transition = 1;
  m_settings.effect = 1;
  m_settings.text = 1;
  auto show = StartShow(false);
  CSlideShowDriver* driver = show->GetDriver();
  EXPECT_TRUE(driver->IsTransitionsOn() && driver->IsEffectsOn() && driver->IsTextOn());
  show->EffectSwitch();
  EXPECT_TRUE(show->IsEffectSwitched());
  EXPECT_FALSE(driver->IsTransitionsOn() || driver->IsEffectsOn() || driver->IsTextOn() || driver->IsMusicEnabled());
  show->EffectSwitch();
  EXPECT_FALSE(show->IsEffectSwitched());
  EXPECT_TRUE(driver->IsTransitionsOn() && driver->IsEffectsOn() && driver->IsTextOn() && driver->IsMusicEnabled());
  EXPECT_EQ(m_settings.transition + m_settings.effect + m_settings.text, 3);
  EXPECT_EQ(m_settings.pictureTime, 60000);
  show->EffectSwitch();
  show->ResetEffectSwitched();
  EXPECT_FALSE(show->IsEffectSwitched());
  show->Stop(false);
}

TEST_F(SlideShowWndTest, ThePanesShowMovesItsStripAndStopsAgain) {
  m_settings.pictureTime = 1000;
  viewer_test::FakeViewerHost host;
  host.library = m_library.Get();
  host.nodeIds = m_ids;
  CMediaLibrary* library = m_library.Get();
  SShowSettings* settings = &m_settings;
  // No music list: a test run before in the same process may have left one.
  const std::string music = MusicFile();
  std::filesystem::remove(music);
  CSlideShowWnd* made = nullptr;
  SlideShowWindowMaker previous = SetSlideShowWindowMaker([&made, library, settings, music] {
    auto show = std::make_unique<CSlideShowWnd>([library] { return library; }, settings->Ref(), music);
    show->SetPlayerServicesMaker(WindowServices);
    made = show.get();
    return std::unique_ptr<ISlideShowWindow>(std::move(show));
  });
  {
    CPreviewPictureWnd pane(host);
    pane.SetCurrentMediaId(m_ids[1]);
    ASSERT_TRUE(pane.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
    ASSERT_TRUE(PumpUntil([&] { return pane.GetView()->HasPicture(); }));
    ASSERT_NE(made, nullptr);
    pane.SendMessage(WM_COMMAND, MAKEWPARAM(kPreviewSlideShow, BN_CLICKED), 0);
    EXPECT_FALSE(pane.IsBrowsing());
    EXPECT_TRUE(made->IsPlaying());
    EXPECT_EQ(pane.GetButton("SlideShow")->GetCaptionId(), 12447);
    EXPECT_FALSE(pane.GetButton("Delete")->IsWindowEnabled());
    EXPECT_TRUE(made->IsWindowVisible());
    EXPECT_EQ(made->GetDriver()->GetCurrentIndex(), 1);
    // The show goes on by itself; the index timer brings the strip along.
    EXPECT_TRUE(PumpUntil([&] { return pane.GetStrip()->GetCurrent() >= 2; }, 20000));
    EXPECT_EQ(pane.GetStrip()->GetCurrent(), made->GetLastIndex());
    // The slide-show bar's Setting runs the settings dialog over the show.
    {
      ModalDriver<QDialog> dialog([&](QDialog& widget) {
        auto* shown = dynamic_cast<CEnjoySettingDialog*>(WindowFromWidget(&widget));
        if (shown == nullptr) return;
        EXPECT_EQ(made->GetDriver()->GetMusicControl(), 2);
        shown->GetTimeEdit()->SetText("3");
        shown->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      });
      pane.GetEnjoyTool()->SendMessage(WM_COMMAND, MAKEWPARAM(kEnjoySetting, BN_CLICKED), 0);
      EXPECT_TRUE(dialog.Acted());
    }
    EXPECT_EQ(m_settings.pictureTime, 3000);
    EXPECT_EQ(made->GetDriver()->GetPictureDuration(), 3000);
    EXPECT_EQ(made->GetDriver()->GetPlayer()->GetState(), 0);
    pane.SendMessage(WM_COMMAND, MAKEWPARAM(kPreviewSlideShow, BN_CLICKED), 0);
    EXPECT_TRUE(pane.IsBrowsing());
    EXPECT_FALSE(made->IsPlaying());
    pane.DestroyWindow();
  }
  SetSlideShowWindowMaker(std::move(previous));
}

// A show whose pictures and videos together would outlast the timeline (int
// milliseconds) says so in a message box, where it used to show nothing: a
// picture time that would pass it is not taken (at the start, from the
// picture-time buttons, from the settings dialog, which stays open) and
// the show plays on at the time it had; items beyond it are left out.
TEST_F(SlideShowWndTest, AShowLongerThanTheTimelineCanHoldSaysSo) {
  std::vector<std::string> boxes;
  struct BoxGuard {
    MessageBoxHandler previous;
    ~BoxGuard() { SetMessageBoxHandler(previous); }
  } guard{SetMessageBoxHandler([&boxes](HWND, const std::string& text, const std::string&, UINT) {
    boxes.push_back(text);
    return IDOK;
  })};
  // Beside this video the six pictures fit at 60 s, not at 61 s.
  const std::int32_t longVideo =
      m_library.AddRecord(m_library.MediaPath("long.mpg"), kMediaKindVideo, 2'147'120'000);
  m_ids.push_back(longVideo);
  m_settings.pictureTime = 99000;
  auto show = StartShow(false);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "The slide show cannot show each picture for 99 seconds: its 7 pictures and videos would then last "
            "longer than the timeline can hold.");
  // It plays at the picture time it was built with: its first picture shows.
  CSlideShowDriver* driver = show->GetDriver();
  EXPECT_TRUE(show->IsPlaying());
  EXPECT_EQ(driver->GetPictureDuration(), kSlideShowPictureDuration);
  EXPECT_EQ(driver->GetCurrentElement(), 0);
  show->ShowWindow(SW_SHOW);
  EXPECT_TRUE(PumpUntil([&] {
    const QImage shot = viewer_test::Grab(*show);
    return viewer_test::Near(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(200, 30, 30), 24);
  }));

  // The longer-time button up to what fits.
  m_settings.pictureTime = 59000;
  show->ChangeTime(true);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(m_settings.pictureTime, 60000);
  show->ChangeTime(true);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1],
            "The slide show cannot show each picture for 61 seconds: its 7 pictures and videos would then last "
            "longer than the timeline can hold.");
  EXPECT_EQ(m_settings.pictureTime, 60000);
  EXPECT_EQ(driver->GetPictureDuration(), 60000);
  EXPECT_EQ(driver->GetPlayer()->GetState(), 0);

  // The settings dialog: 99 s is refused and the dialog stays; 30 s is taken.
  bool stayed = false;
  {
    ModalDriver<QDialog> dialog([&](QDialog& widget) {
      auto* shown = dynamic_cast<CEnjoySettingDialog*>(WindowFromWidget(&widget));
      if (shown == nullptr) return;
      shown->GetTimeEdit()->SetText("99");
      shown->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      stayed = widget.isVisible();
      shown->GetTimeEdit()->SetText("30");
      shown->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_TRUE(show->RunSettingsDialog(&m_parent));
    EXPECT_TRUE(dialog.Acted());
  }
  EXPECT_TRUE(stayed);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2],
            "The slide show cannot show each picture for 99 seconds: its 7 pictures and videos would then last "
            "longer than the timeline can hold.");
  EXPECT_EQ(m_settings.pictureTime, 30000);
  EXPECT_EQ(driver->GetPictureDuration(), 30000);
  show->Stop(false);

  // Two such videos: the second and what follows are left out, and said so.
  auto longer = MakeShow();
  longer->SetItems({m_ids[0], longVideo, m_ids[1], longVideo, m_ids[2]}, false);
  const RECT rect{0, 0, 320, 240};
  ASSERT_TRUE(longer->Create(&m_parent, &rect));
  EXPECT_TRUE(longer->Prepare());
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[3],
            "The slide show shows only the first 3 of its 5 items: all of them would last longer than the timeline "
            "can hold.");
  EXPECT_EQ(longer->GetDriver()->GetElementCount(), 3);
}

TEST_F(SlideShowWndTest, ANodeWithoutUsableMediaIsNotPrepared) {
  auto show = MakeShow();
  show->SetItems({}, false);
  const RECT rect{0, 0, 320, 240};
  ASSERT_TRUE(show->Create(&m_parent, &rect));
  EXPECT_FALSE(show->Prepare());
  show->SetItems({99999}, false);
  EXPECT_FALSE(show->Prepare());
}

}  // namespace
