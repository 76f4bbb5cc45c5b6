// The video page on the packed skin, over a real library holding clips
// made with ffmpeg, playing through the real video file player offscreen:
// its skin and first play, the end of play, the position bar's drag, the
// scene strip's selection, scene break and merge, deletion, the key frame,
// the application commands, and full screen and back.

#include "viewers/video/preview_video_wnd.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/dialogs/delete_media_dlg.h"
#include "components/audio/audio_mixer.h"
#include "components/media/tests/media_test_files.h"
#include "idl/messages.h"
#include "imaging/model/base_image.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "playback/players/haldor_video_player.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"
#include "resources/strings/string_table.h"
#include "testing/pulse_daemon.h"
#include "testing/test_support.h"
#include "viewers/video/snapshot_request.h"
#include "testing/ui/modal_driver.h"
#include "viewers/picture/tests/viewer_test_support.h"
#include "viewers/video/video_full_screen_wnd.h"
#include "viewers/video/video_hand_over.h"

namespace {

using viewer_test::Near;

// A clip of `seconds` seconds, 320 x 240 at 25 frames a second, whose
// colour changes each second (red 25 x second, green 255 - 25 x second,
// blue 128), with a 1 kHz tone.
std::string ColourClip(const std::string& name, int seconds) {
  const std::string d = std::to_string(seconds);
  return corvala::testing::MakeTestMedia(
      name, "-f lavfi -i nullsrc=s=320x240:r=25:d=" + d +
                ",format=gbrp,geq=r='25*floor(T)':g='255-25*floor(T)':b='128' "
                "-f lavfi -i sine=frequency=1000:duration=" + d +
                " -c:v mpeg4 -q:v 2 -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -shortest");
}

LPARAM AppCommand(int command) { return static_cast<LPARAM>(static_cast<std::uint32_t>(command) << 16); }

class PreviewVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    m_beeps = SetMessageBeepHandler([this](UINT) { ++m_beepCount; });
    m_boxes = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      m_shown.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    m_page.reset();
    SetMessageBeepHandler(m_beeps);
    SetMessageBoxHandler(m_boxes);
  }

  std::int32_t AddClip(const std::string& name, int seconds) {
    const std::string made = ColourClip(name, seconds);
    if (made.empty()) return -1;
    CMediaLibrary* library = m_library.Get();
    CMediaLibrary::CAddMediaArgs args;
    args.path = made;
    library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    const int added = library->AddMedia(args);
    library->EndAddBatch();
    if (added >= 0) m_host.nodeIds.push_back(added);
    return added;
  }

  // (start, duration) of a media; (-1, -1) when it is gone.
  std::pair<int, int> Times(std::int32_t id) {
    if (m_library.Get()->GetMediaPath(id) == nullptr) return {-1, -1};
    const std::unique_ptr<CMediaItem> item = m_library.Get()->CreateItem(id);
    if (!item) return {-1, -1};
    return {item->m_info.m_start, item->m_info.m_duration};
  }

  // The page on `media`, 800 x 520, playing.
  void Open(std::int32_t media) {
    m_page = std::make_unique<CPreviewVideoWnd>(m_host);
    m_page->SetCurrentMediaId(media);
    m_page->SetScanRunningQuery([this] { return m_scanning; });
    ASSERT_TRUE(m_page->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
    ASSERT_TRUE(PumpUntil([this] { return m_page->GetPlayState() == kVideoPlaying; }));
  }
  void Command(UINT id) { m_page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  unsigned Position() const { return m_page->GetPlayer()->GetPosition(); }
  // Paused at `ms`.
  void PauseAt(int ms) {
    if (m_page->GetPlayState() == kVideoPlaying) m_page->TogglePlay();
    ASSERT_EQ(m_page->OnTimeTyped(ms), 1);
    PumpPending();
  }
  void ClickStrip(int slot, UINT keys) {
    CSceneStrip* strip = m_page->GetStrip();
    const RECT r = strip->GetSlotRect(slot);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    strip->SendMessage(WM_LBUTTONUP, keys, at);
  }
  QColor DisplayMiddle() {
    CVideoDisplayWnd* display = m_page->GetDisplay();
    const QImage shown = viewer_test::Grab(*display);
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
  }

  viewer_test::PictureLibrary m_library;
  viewer_test::FakeViewerHost m_host;
  std::unique_ptr<CPreviewVideoWnd> m_page;
  bool m_scanning = false;
  int m_beepCount = 0;
  std::vector<std::string> m_shown;
  MessageBeepHandler m_beeps;
  MessageBoxHandler m_boxes;
};

TEST_F(PreviewVideoTest, TheSkinnedPageOpensPlayingWithItsControlsSet) {
  const std::int32_t clip = AddClip("open.avi", 10);
  ASSERT_GE(clip, 0);
  m_page = std::make_unique<CPreviewVideoWnd>(m_host);
  m_page->SetCurrentMediaId(clip);
  ASSERT_TRUE(m_page->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
  // Before the first tick nothing is open: the bar has its first range,
  // "SceneMerge" is off.
  EXPECT_EQ(m_page->GetPlayer(), nullptr);
  EXPECT_EQ(m_page->GetPositionBar()->GetRangeMax(), 500);
  EXPECT_EQ(m_page->GetVolumeBar()->GetRangeMax(), 100);
  EXPECT_FALSE(m_page->IsButtonEnabled("SceneMerge"));
  const RECT display = ChildRectInParent(m_page->GetDisplay());
  EXPECT_EQ(display.top, 36);
  EXPECT_EQ(display.Height(), 364);

  // The first tick opens and plays.
  ASSERT_TRUE(PumpUntil([this] { return m_page->GetPlayState() == kVideoPlaying; }));
  ASSERT_NE(m_page->GetPlayer(), nullptr);
  EXPECT_EQ(m_page->GetPositionBar()->GetRangeMax(), 10000 / 25 - 1);
  CGraphButton* play = m_page->GetButton("PreviewVideoPlayPause");
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(play->GetCheck());
  EXPECT_TRUE(m_page->IsButtonEnabled("SceneBreak"));
  EXPECT_EQ(m_page->GetStrip()->GetCount(), 1);
  // The steps repeat while held.
  EXPECT_TRUE(m_page->GetButton("Backward")->IsAutoRepeat());
  EXPECT_TRUE(m_page->GetButton("Forward")->IsAutoRepeat());
  // The bar advances with the play (a generous bound).
  ASSERT_TRUE(PumpUntil([this] { return m_page->GetPositionBar()->GetPos() >= 20; }, 20000));
  // The picture of the first second: red 0, green 255, blue 128.
  ASSERT_TRUE(PumpUntil([this] { return Near(DisplayMiddle(), QColor(0, 255, 128), 40); }, 5000));

  // Space pauses (the button and its tip follow). The page is looked at
  // paused: a slow machine's grabs would otherwise outlast the clip.
  m_page->SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(m_page->GetPlayState(), kVideoPaused);
  EXPECT_FALSE(play->GetCheck());

  // The title "Preview" in white on the title band: the band holds more
  // white with the program's texts than the bare skin does without them.
  RECT title{};
  ASSERT_TRUE(m_page->GetLayout().FindRect("Rect_Title", &title));
  const auto whiteInTitle = [&] {
    const QImage page = viewer_test::Grab(*m_page);
    int white = 0;
    for (int x = title.left; x < title.right; ++x) {
      for (int y = title.top; y < title.bottom; ++y) {
        if (Near(page.pixelColor(x, y), QColor(255, 255, 255), 4)) ++white;
      }
    }
    return white;
  };
  const int withTitle = whiteInTitle();
  SetSkinTextLoader({});
  const int bare = whiteInTitle();
  SetSkinTextLoader(&LoadResStringInto);
  EXPECT_GT(withTitle - bare, 20) << "the title band shows no text";
  // The time code in dark grey on light blue (the colours are COLORREF
  // values 0xF3D6C3 and 0x525252: red in the low byte).
  CTimeCodeEdit* time = m_page->GetTimeCode();
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->GetBkColor(), COLORREF{0xF3D6C3});
  EXPECT_EQ(time->GetTextColor(), COLORREF{0x525252});
  EXPECT_DOUBLE_EQ(time->GetFrameRate(), 25.0);
  // The control's background and the frames field are light blue behind
  // dark grey digits (the hours, minutes and seconds fields keep their own
  // white, as the control gives the colours set before it was made to the
  // frames field alone); nothing is in the peach that the value would give
  // read as red, green, blue.
  const QImage timeCode = viewer_test::Grab(*time);
  {
    const RECT& field = time->GetLayout()[6];
    int lightBlue = 0;
    int darkGrey = 0;
    for (int x = field.left; x < field.right; ++x) {
      for (int y = field.top; y < field.bottom; ++y) {
        const QColor pixel = timeCode.pixelColor(x, y);
        if (Near(pixel, QColor(0xC3, 0xD6, 0xF3), 2)) ++lightBlue;
        if (Near(pixel, QColor(0x52, 0x52, 0x52), 24)) ++darkGrey;
      }
    }
    EXPECT_GT(lightBlue, field.Width() * field.Height() / 2);
    EXPECT_GT(darkGrey, 10) << "the digits are not drawn in dark grey";
    const RECT& colon = time->GetLayout()[1];
    EXPECT_TRUE(Near(timeCode.pixelColor(colon.left, colon.top), QColor(0xC3, 0xD6, 0xF3), 2));
  }
  int peach = 0;
  for (int x = 0; x < timeCode.width(); ++x) {
    for (int y = 0; y < timeCode.height(); ++y) {
      if (Near(timeCode.pixelColor(x, y), QColor(0xF3, 0xD6, 0xC3), 8)) ++peach;
    }
  }
  EXPECT_EQ(peach, 0);

  // Enter plays, End stops with rewind and turns "SceneBreak" off.
  m_page->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(m_page->GetPlayState(), kVideoPlaying);
  m_page->SendMessage(WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(m_page->GetPlayState(), kVideoStopped);
  EXPECT_FALSE(m_page->IsButtonEnabled("SceneBreak"));
  EXPECT_EQ(Position(), 0u);

  // No media: the display is black and the controls are off.
  m_page->OpenMedia(-1);
  EXPECT_EQ(m_page->GetPlayer(), nullptr);
  EXPECT_TRUE(Near(DisplayMiddle(), QColor(0, 0, 0), 4));
  EXPECT_FALSE(m_page->IsButtonEnabled("Stop"));
}

TEST_F(PreviewVideoTest, TheEndStopsAndRewinds) {
  const std::int32_t clip = AddClip("short.avi", 2);
  ASSERT_GE(clip, 0);
  Open(clip);
  ASSERT_TRUE(PumpUntil([this] { return m_page->GetPlayState() == kVideoStopped; }, 20000));
  ASSERT_TRUE(PumpUntil([this] { return m_page->GetPositionBar()->GetPos() == 0; }));
  EXPECT_EQ(Position(), 0u);
  EXPECT_FALSE(m_page->IsButtonEnabled("SceneBreak"));
  EXPECT_FALSE(m_page->GetButton("PreviewVideoPlayPause")->GetCheck());
  // Played again, it plays from the start.
  Command(kVideoPagePlayPause);
  EXPECT_EQ(m_page->GetPlayState(), kVideoPlaying);
  ASSERT_TRUE(PumpUntil([this] { return Position() >= 200; }));
}

TEST_F(PreviewVideoTest, AQuickTimeMovieIsOpenedAgainAtItsEnd) {
  const std::string made = corvala::testing::MakeTestMedia(
      "short.mov", "-f lavfi -i color=c=blue:s=320x240:r=25:d=2 -f lavfi -i sine=frequency=1000:duration=2 "
                   "-c:v mpeg4 -q:v 2 -c:a pcm_s16le -shortest");
  ASSERT_FALSE(made.empty());
  CMediaLibrary::CAddMediaArgs args;
  args.path = made;
  m_library.Get()->BeginAddBatch(nullptr, nullptr, nullptr, 1);
  const int movie = m_library.Get()->AddMedia(args);
  m_library.Get()->EndAddBatch();
  ASSERT_GE(movie, 0);
  m_host.nodeIds = {movie};
  Open(movie);
  const CHaldorVideoPlayer* first = m_page->GetPlayer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(m_page->GetItem()->GetTypeCode(), 288);
  ASSERT_TRUE(PumpUntil([this] { return m_page->GetPlayState() == kVideoStopped; }, 20000));
  // A new player for the same media, at the start.
  ASSERT_NE(m_page->GetPlayer(), nullptr);
  EXPECT_EQ(m_page->GetCurrentMediaId(), movie);
  EXPECT_EQ(Position(), 0u);
}

TEST_F(PreviewVideoTest, ADragLeavesNoStaleNoticeMovingTheBarBack) {
  // The play after the drag has 23 s to run before the clip's end rewinds
  // the bar: a slow machine's pumps take seconds.
  const std::int32_t clip = AddClip("drag.avi", 30);
  ASSERT_GE(clip, 0);
  Open(clip);
  ASSERT_TRUE(PumpUntil([this] { return Position() >= 400; }));
  CGraphScrollBar* bar = m_page->GetPositionBar();
  const LPARAM from = reinterpret_cast<LPARAM>(bar->GetSafeHwnd());
  bar->SetPos(280, FALSE);
  m_page->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 280), from);
  EXPECT_TRUE(m_page->IsDragging());
  // Notices that come while dragging do not move the bar.
  PumpPending();
  EXPECT_EQ(bar->GetPos(), 280);
  m_page->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), from);
  EXPECT_FALSE(m_page->IsDragging());
  EXPECT_EQ(m_page->GetPlayState(), kVideoPlaying);
  // From here on the bar only moves forward from 7 s.
  for (int i = 0; i < 20; ++i) {
    PumpPending();
    EXPECT_GE(bar->GetPos(), 280);
  }
  ASSERT_TRUE(PumpUntil([this] { return Position() >= 7200; }));
  EXPECT_GE(bar->GetPos(), 280);
}

TEST_F(PreviewVideoTest, ABreakCutsTheVideoAndAMergeOfBothPartsJoinsThem) {
  const std::int32_t clip = AddClip("scenes.avi", 10);
  ASSERT_GE(clip, 0);
  const int length = Times(clip).second;
  ASSERT_NEAR(length, 10000, 100);
  Open(clip);
  PauseAt(4000);

  // Nothing while the media scan runs.
  m_scanning = true;
  Command(kVideoPageSceneBreak);
  EXPECT_EQ(Times(clip), (std::pair<int, int>{0, length}));
  m_scanning = false;

  Command(kVideoPageSceneBreak);
  EXPECT_EQ(Times(clip), (std::pair<int, int>{0, 4000}));
  // The page shows the second part, a new media of the same file.
  const std::int32_t second = m_page->GetCurrentMediaId();
  ASSERT_NE(second, clip);
  EXPECT_EQ(Times(second), (std::pair<int, int>{4000, length - 4000}));
  EXPECT_EQ(*m_library.Get()->GetMediaPath(second), *m_library.Get()->GetMediaPath(clip));
  EXPECT_EQ(m_page->GetPositionBar()->GetRangeMax(), (length - 4000) / 25 - 1);

  // The node now holds both parts: one selected, "SceneMerge" is off; with
  // Shift both, and it is on.
  m_host.nodeIds = {clip, second};
  m_page->GetStrip()->Fill(m_host.nodeIds, second);
  ClickStrip(0, 0);
  EXPECT_EQ(m_page->GetCurrentMediaId(), clip);
  EXPECT_FALSE(m_page->IsButtonEnabled("SceneMerge"));
  ClickStrip(1, MK_SHIFT);
  EXPECT_TRUE(m_page->IsButtonEnabled("SceneMerge"));
  EXPECT_EQ(m_page->GetStrip()->GetSelectedIds(), (std::vector<std::int32_t>{clip, second}));

  Command(kVideoPageSceneMerge);
  EXPECT_EQ(Times(clip), (std::pair<int, int>{0, length}));
  EXPECT_EQ(Times(second), (std::pair<int, int>{-1, -1}));
  EXPECT_EQ(m_page->GetCurrentMediaId(), clip);
  EXPECT_TRUE(m_shown.empty());
}

TEST_F(PreviewVideoTest, MergingClipsOfTwoFilesShowsTheMessageAndChangesNothing) {
  const std::int32_t a = AddClip("one.avi", 2);
  const std::int32_t b = AddClip("two.avi", 2);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const auto before = std::make_pair(Times(a), Times(b));
  Open(a);
  ClickStrip(0, 0);
  ClickStrip(1, MK_CONTROL);
  ASSERT_TRUE(m_page->IsButtonEnabled("SceneMerge"));
  Command(kVideoPageSceneMerge);
  ASSERT_EQ(m_shown.size(), 1u);
  EXPECT_EQ(m_shown[0], "Cannot combine clips from different source files.");
  EXPECT_EQ(std::make_pair(Times(a), Times(b)), before);
  // One media alone beeps.
  ClickStrip(0, 0);
  Command(kVideoPageSceneMerge);
  EXPECT_EQ(m_beepCount, 1);
  EXPECT_EQ(Times(a), before.first);
}

TEST_F(PreviewVideoTest, ARefusedDeletionLeavesTheStripAndAnAcceptedOneTakesTheMediaOut) {
  const std::int32_t a = AddClip("keep.avi", 2);
  const std::int32_t b = AddClip("gone.avi", 2);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  Open(a);
  ClickStrip(1, 0);
  const auto answer = [this](std::string* prompt) {
    ModalDriver<QDialog> driver([prompt](QDialog& widget) {
      if (auto* dialog = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(&widget))) {
        *prompt = dialog->GetPrompt();
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
    });
    Command(kVideoPageDelete);
    return driver.Acted();
  };
  std::string prompt;
  m_host.refuseDelete = true;
  ASSERT_TRUE(answer(&prompt));
  EXPECT_NE(prompt.find("selected 1 media"), std::string::npos) << prompt;
  EXPECT_EQ(m_page->GetStrip()->GetCount(), 2);
  EXPECT_EQ(m_page->GetCurrentMediaId(), b);

  m_host.refuseDelete = false;
  m_host.nodeIds = {a};
  ASSERT_TRUE(answer(&prompt));
  EXPECT_EQ(m_page->GetStrip()->GetCount(), 1);
  EXPECT_EQ(m_page->GetStrip()->GetId(-1), a);
  EXPECT_EQ(m_page->GetCurrentMediaId(), a);
}

TEST_F(PreviewVideoTest, TheKeyFrameBecomesTheThumbnailInTheColourOfItsSecond) {
  const std::int32_t clip = AddClip("key.avi", 10);
  ASSERT_GE(clip, 0);
  Open(clip);
  PauseAt(6000);
  Command(kVideoPageKeyFrame);
  const std::unique_ptr<CBaseImage> thumbnail = m_library.Get()->GetThumbnailImage(clip);
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_LE(std::max(thumbnail->GetWidth(), thumbnail->GetHeight()), 96);
  const QColor expected(25 * 6, 255 - 25 * 6, 128);
  const int x = thumbnail->GetWidth() / 2;
  const int y = thumbnail->GetHeight() / 2;
  CImageLock lock(*thumbnail);
  ASSERT_TRUE(lock);
  const BYTE* bgr = lock.Bits() + y * thumbnail->GetPitch() + x * thumbnail->GetBytesPerPixel();
  EXPECT_TRUE(Near(QColor(bgr[2], bgr[1], bgr[0]), expected, 30))
      << int(bgr[2]) << " " << int(bgr[1]) << " " << int(bgr[0]);
  EXPECT_TRUE(m_host.Logged("cell " + std::to_string(clip)));
  const std::unique_ptr<CMediaItem> item = m_library.Get()->CreateItem(clip);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->m_info.m_thumbnailOffset, 6000);
}

TEST_F(PreviewVideoTest, StepsWithoutAPlayerBeepAndMediaKeysDriveThePlay) {
  const std::int32_t clip = AddClip("keys.avi", 10);
  ASSERT_GE(clip, 0);
  Open(clip);
  EXPECT_EQ(m_page->OnAppCommand(0, AppCommand(47)), 1);
  EXPECT_EQ(m_page->GetPlayState(), kVideoPaused);
  EXPECT_EQ(m_page->OnAppCommand(0, AppCommand(46)), 1);
  EXPECT_EQ(m_page->GetPlayState(), kVideoPlaying);
  EXPECT_EQ(m_page->OnAppCommand(0, AppCommand(14)), 1);
  EXPECT_EQ(m_page->GetPlayState(), kVideoPaused);
  EXPECT_EQ(m_page->OnAppCommand(0, AppCommand(13)), 1);
  EXPECT_EQ(m_page->GetPlayState(), kVideoStopped);
  EXPECT_EQ(m_page->OnAppCommand(0, AppCommand(2)), 0);
  ASSERT_EQ(m_page->OnTimeTyped(3000), 1);
  Command(kVideoPageForward);
  EXPECT_EQ(Position(), 3040u);
  Command(kVideoPageBackward);
  Command(kVideoPageBackward);
  EXPECT_EQ(Position(), 2960u);
  // A typed time at or past the end is refused.
  EXPECT_EQ(m_page->OnTimeTyped(10000), 0);
  EXPECT_EQ(m_page->OnAppCommand(0, AppCommand(1)), 1);
  EXPECT_TRUE(m_host.Logged("close page"));

  m_page->OpenMedia(-1);
  EXPECT_FALSE(m_page->IsButtonEnabled("PreviewVideoPlayPause"));
  Command(kVideoPageForward);
  EXPECT_EQ(m_beepCount, 1);
}

// Full screen from the page and back, driven from inside the presentation.
TEST_F(PreviewVideoTest, PausedAtFourSecondsFullScreenAndBackStaysPausedThere) {
  const std::int32_t clip = AddClip("full.avi", 10);
  ASSERT_GE(clip, 0);
  CWindow main;
  ASSERT_TRUE(main.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
  m_host.mainWindow = &main;
  Open(clip);
  PauseAt(4000);

  struct Seen {
    int state = -1;
    unsigned position = 0;
    std::int32_t media = -1;
    bool displayFull = false;
    RECT tool{};
  } seen;
  SetVideoFullScreenHook([&seen](CPreviewVideoFullScreenWnd& tool) {
    seen.state = tool.GetPlayState();
    seen.position = tool.GetPlayer() != nullptr ? tool.GetPlayer()->GetPosition() : 0;
    seen.media = tool.GetCurrentMediaId();
    seen.displayFull = tool.GetDisplay() != nullptr && tool.GetDisplay()->IsFullScreen();
    tool.GetWindowRect(&seen.tool);
    tool.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  });
  Command(kVideoPageFullScreen);
  SetVideoFullScreenHook({});
  EXPECT_EQ(seen.media, clip);
  EXPECT_EQ(seen.state, kVideoPaused);
  EXPECT_NEAR(static_cast<int>(seen.position), 4000, 40);
  EXPECT_TRUE(seen.displayFull);
  const RECT screen = GetScreenRectOf(&main);
  EXPECT_EQ(seen.tool.bottom, screen.bottom);
  EXPECT_EQ(seen.tool.Width(), screen.Width());
  EXPECT_TRUE(m_host.Logged("full screen 1"));
  EXPECT_TRUE(m_host.Logged("full screen 0"));

  // The page takes the record back.
  ASSERT_TRUE(PumpUntil([this] { return m_page->GetPlayer() != nullptr && m_page->GetPlayState() == kVideoPaused; }));
  EXPECT_NEAR(static_cast<int>(Position()), 4000, 40);
  EXPECT_TRUE(m_page->IsButtonEnabled("SceneBreak"));
  m_page.reset();
  main.DestroyWindow();
}

TEST_F(PreviewVideoTest, PlayingInFullScreenPlaysOnInThePageAndTheEndThereRewindsEvenWhenPaused) {
  const std::int32_t clip = AddClip("fullplay.avi", 2);
  ASSERT_GE(clip, 0);
  CWindow main;
  ASSERT_TRUE(main.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
  m_host.mainWindow = &main;
  Open(clip);
  PauseAt(1900);
  int stateAtEnd = -1;
  unsigned positionAtEnd = 1;
  SetVideoFullScreenHook([&](CPreviewVideoFullScreenWnd& tool) {
    // Paused near the end; a step over the end stops and rewinds.
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(kVideoToolForward, BN_CLICKED), 0);
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(kVideoToolForward, BN_CLICKED), 0);
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(kVideoToolForward, BN_CLICKED), 0);
    PumpUntil([&] { return tool.GetPlayer() != nullptr && tool.GetPlayer()->GetPosition() == 0; });
    stateAtEnd = tool.GetPlayState();
    positionAtEnd = tool.GetPlayer() != nullptr ? tool.GetPlayer()->GetPosition() : 1;
    // Then it plays, and Back hands the play over.
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(kVideoToolPlayPause, BN_CLICKED), 0);
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(kVideoToolBack, BN_CLICKED), 0);
  });
  Command(kVideoPageFullScreen);
  SetVideoFullScreenHook({});
  EXPECT_EQ(stateAtEnd, kVideoStopped);
  EXPECT_EQ(positionAtEnd, 0u);
  ASSERT_TRUE(PumpUntil([this] { return m_page->GetPlayer() != nullptr && m_page->GetPlayState() == kVideoPlaying; }));
  ASSERT_TRUE(PumpUntil([this] { return Position() >= 300; }));
  m_page.reset();
  main.DestroyWindow();
}

// Under the private sound server: the page plays its tone, its volume
// bar and mute button work on the sink, and the sink's changes from
// elsewhere come back to them.
TEST_F(PreviewVideoTest, TheSoundLineFollowsTheBarsAndTheKeysAndComesBack) {
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(daemon.StartRecording(false));
  const std::int32_t clip = AddClip("sound.avi", 10);
  ASSERT_GE(clip, 0);
  daemon.Pactl("set-sink-volume test 32768");
  Open(clip);
  EXPECT_EQ(m_page->GetVolume(), 50);
  EXPECT_EQ(m_page->GetVolumeBar()->GetPos(), 50);
  ASSERT_TRUE(PumpUntil([&] { return daemon.FirstSoundTime() != std::chrono::steady_clock::time_point{}; }, 20000));
  const auto sinkPercent = [&] {
    const std::string out = daemon.Pactl("get-sink-volume test");
    const std::size_t slash = out.find('/', out.find("front-left"));
    return slash == std::string::npos ? -1 : std::stoi(out.substr(slash + 1));
  };

  // The volume bar sets the sink.
  CGraphScrollBar* bar = m_page->GetVolumeBar();
  bar->SetPos(30, FALSE);
  m_page->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
  EXPECT_EQ(sinkPercent(), 30);

  // The volume keys step by 10 within 0..100.
  const struct {
    int from;
    int key;
    int to;
  } steps[] = {{95, 10, 100}, {5, 9, 0}, {50, 10, 60}, {50, 9, 40}};
  for (const auto& step : steps) {
    daemon.Pactl("set-sink-volume test " + std::to_string(step.from) + "%");
    ASSERT_TRUE(PumpUntil([&] { return m_page->GetVolumeBar()->GetPos() == step.from; })) << step.from;
    EXPECT_EQ(m_page->OnAppCommand(0, AppCommand(step.key)), 1);
    EXPECT_EQ(m_page->GetVolumeBar()->GetPos(), step.to) << step.from << " " << step.key;
    EXPECT_EQ(sinkPercent(), step.to) << step.from << " " << step.key;
  }

  // The mute button mutes the sink; the sink's own mute comes back to it.
  CGraphButton* mute = m_page->GetButton("PreviewVideoAudio");
  ASSERT_NE(mute, nullptr);
  Command(kVideoPageAudio);
  EXPECT_TRUE(mute->GetCheck());
  EXPECT_NE(daemon.Pactl("get-sink-mute test").find("yes"), std::string::npos);
  daemon.Pactl("set-sink-mute test 0");
  ASSERT_TRUE(PumpUntil([&] { return !mute->GetCheck(); }));
  EXPECT_FALSE(m_page->IsMuted());
  EXPECT_EQ(m_page->OnAppCommand(0, AppCommand(8)), 1);
  EXPECT_TRUE(m_page->IsMuted());
  daemon.Pactl("set-sink-mute test 0");
  ASSERT_TRUE(PumpUntil([&] { return !m_page->IsMuted(); }));

  // The master path (the newer systems') sets the default sink the same way.
  m_page->SetUseMasterVolume(true);
  daemon.Pactl("set-sink-volume test 75%");
  int master = -1;
  ASSERT_EQ(CAudioMixer::GetMasterVolume(&master), MMSYSERR_NOERROR);
  EXPECT_NEAR(master, 75, 1);
  EXPECT_EQ(m_page->OnAppCommand(0, AppCommand(9)), 1);
  EXPECT_EQ(m_page->GetVolumeBar()->GetPos(), master - 10);
  // The master scale truncates on the way back.
  EXPECT_NEAR(sinkPercent(), master - 10, 1);
  Command(kVideoPageAudio);
  EXPECT_NE(daemon.Pactl("get-sink-mute test").find("yes"), std::string::npos);
  m_page.reset();
}

// The sound of clips as ffmpeg makes them with Layer II sound: an MPEG-2
// program stream (read by the program's own MPEG readers) and an AVI (read
// through FFmpeg), each with the mono 1 kHz tone ffmpeg writes at 384
// kbit/s. The page plays each for a second and the private sound server's
// monitor hears the tone in the left channel of the half second after the
// first sound: its pitch (the usual distance between zero crossings is
// half a period, 24 frames at 48 kHz) and sound through most of it (a
// loaded machine may stall the server's recording for a few tens of
// milliseconds, which silence a stretch without changing the pitch).
TEST_F(PreviewVideoTest, TheToneOfFfmpegMadeClipsWithLayerIISoundIsHeard) {
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  const struct {
    const char* name;
    const char* codecs;
  } clips[] = {{"tone.mpg", "-c:v mpeg2video -c:a mp2 -f mpeg"}, {"tone.avi", "-c:v mpeg4 -c:a mp2"}};
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip.name);
    const std::string made = corvala::testing::MakeTestMedia(
        clip.name, std::string("-f lavfi -i testsrc=size=320x240:rate=25 "
                               "-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 2 ") + clip.codecs);
    ASSERT_FALSE(made.empty());
    CMediaLibrary::CAddMediaArgs args;
    args.path = made;
    m_library.Get()->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    const int id = m_library.Get()->AddMedia(args);
    m_library.Get()->EndAddBatch();
    ASSERT_GE(id, 0);
    m_host.nodeIds.push_back(id);
    ASSERT_TRUE(daemon.StartRecording());
    Open(id);
    // A second of play is more than the half second measured.
    ASSERT_TRUE(PumpUntil([this] { return Position() >= 1000; }, 20000));
    m_page.reset();
    daemon.StopRecording();
    const std::vector<std::int16_t> recorded = daemon.Recorded();
    std::size_t first = recorded.size();
    for (std::size_t i = 0; i < recorded.size(); i += 2) {
      if (std::abs(recorded[i]) > 1000) {
        first = i;
        break;
      }
    }
    ASSERT_LT(first + 48000, recorded.size()) << "no sound heard";
    std::vector<std::size_t> halfPeriods;
    std::size_t lastCrossing = 0;
    for (std::size_t i = first + 2; i < first + 48000; i += 2) {
      if ((recorded[i - 2] < 0) == (recorded[i] < 0)) continue;
      if (lastCrossing != 0) halfPeriods.push_back((i - lastCrossing) / 2);
      lastCrossing = i;
    }
    ASSERT_GT(halfPeriods.size(), 700u) << "sound heard through less than most of the half second";
    std::nth_element(halfPeriods.begin(), halfPeriods.begin() + halfPeriods.size() / 2, halfPeriods.end());
    EXPECT_NEAR(static_cast<double>(halfPeriods[halfPeriods.size() / 2]), 24.0, 1.0);
  }
}

// Snapshots: the asker gives the folder and the size; two in the same
// millisecond give two files, each the asked size or the frame's, each a
// new media of the library; without an answer nothing is taken.
TEST_F(PreviewVideoTest, SnapshotsAreSavedAtTheAskedSizeWithoutReplacingAFile) {
  const std::int32_t clip = AddClip("snap.avi", 10);
  ASSERT_GE(clip, 0);
  Open(clip);
  PauseAt(2000);
  const std::filesystem::path folder = corvala::testing::MakeTempDir("snapshots");
  m_page->SetSnapshotClock([] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123)); });
  CSnapshotRequest asked;
  asked.folder = folder.string();
  bool answer = true;
  const SnapshotAsker before = SetSnapshotAsker([&](CWindow*, CSnapshotRequest* request) {
    *request = asked;
    return answer;
  });
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto sizeOf = [&](const std::string& name) { return QImageReader(QString::fromStdString((folder / name).string())).size(); };

  asked.keepSize = false;
  asked.width = 160;
  asked.height = 120;
  Command(kVideoPageSnapShot);
  asked.keepSize = true;
  Command(kVideoPageSnapShot);
  ASSERT_EQ(files(), (std::vector<std::string>{"20231114221320123.jpg", "20231114221320123_2.jpg"}));
  EXPECT_EQ(sizeOf(files()[0]), QSize(160, 120));
  EXPECT_EQ(sizeOf(files()[1]), QSize(320, 240));
  for (const std::string& name : files()) {
    EXPECT_GE(m_library.Get()->FindMedia((folder / name).string()), 0) << name;
  }
  EXPECT_TRUE(m_host.Logged("tree 0"));

  answer = false;
  Command(kVideoPageSnapShot);
  EXPECT_EQ(files().size(), 2u);
  SetSnapshotAsker(before);
}

// The tool window slides out of sight when the mouse is elsewhere, a
// snapshot sets its timer again, and the browser-back command ends full
// screen with the record written back.
TEST_F(PreviewVideoTest, TheToolWindowSlidesAwayAndTheBackCommandEndsFullScreen) {
  const std::int32_t clip = AddClip("slide.avi", 10);
  ASSERT_GE(clip, 0);
  CWindow main;
  ASSERT_TRUE(main.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
  m_host.mainWindow = &main;
  Open(clip);
  PauseAt(3000);
  struct {
    UINT firstPeriod = 0;
    RECT before{};
    RECT after{};
    UINT slidPeriod = 0;
    UINT afterSnapshot = 0;
    LRESULT back = 0;
  } seen;
  const SnapshotAsker before = SetSnapshotAsker([](CWindow*, CSnapshotRequest*) { return false; });
  SetVideoFullScreenHook([&seen](CPreviewVideoFullScreenWnd& tool) {
    seen.firstPeriod = tool.GetAutoHidePeriod();
    tool.GetWindowRect(&seen.before);
    tool.SetSlidePause(0);
    // The mouse inside: the bar stays.
    tool.SetCursorSource([&] { return POINT{seen.before.left + 5, seen.before.top + 5}; });
    tool.AutoHide();
    // Elsewhere: it slides down by its height.
    tool.SetCursorSource([] { return POINT{-100, -100}; });
    tool.AutoHide();
    tool.GetWindowRect(&seen.after);
    seen.slidPeriod = tool.GetAutoHidePeriod();
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(kVideoToolSnapShot, BN_CLICKED), 0);
    seen.afterSnapshot = tool.GetAutoHidePeriod();
    seen.back = tool.SendMessage(WM_APPCOMMAND, 0, AppCommand(1));
  });
  Command(kVideoPageFullScreen);
  SetVideoFullScreenHook({});
  SetSnapshotAsker(before);
  EXPECT_EQ(seen.firstPeriod, 2000u);
  EXPECT_EQ(seen.after.top, seen.before.top + seen.before.Height() - 1);
  EXPECT_EQ(seen.slidPeriod, static_cast<UINT>(seen.before.Height()) + 2000u);
  EXPECT_EQ(seen.afterSnapshot, 2000u);
  EXPECT_EQ(seen.back, 1);
  EXPECT_EQ(VideoHandOver().mediaId, clip);
  EXPECT_EQ(VideoHandOver().playState, kVideoPaused);
  ASSERT_TRUE(PumpUntil([this] { return m_page->GetPlayer() != nullptr && m_page->GetPlayState() == kVideoPaused; }));
  EXPECT_NEAR(static_cast<int>(Position()), 3000, 40);
  m_page.reset();
  main.DestroyWindow();
}

// The tool window hands the mouse to its tool tips: resting on the play
// button shows its tip, a move off it or a press hides it, and a move
// from one tipped button to another shows the other's tip at once.
TEST_F(PreviewVideoTest, TheToolWindowsTipsFollowTheMouse) {
  const std::int32_t clip = AddClip("tips.avi", 10);
  ASSERT_GE(clip, 0);
  CWindow main;
  ASSERT_TRUE(main.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
  m_host.mainWindow = &main;
  Open(clip);
  PauseAt(3000);
  struct Seen {
    std::string tip;
    std::string afterRest, qtText, offTool, afterPress, pressedMove, onAnother;
    bool immediatelyShown = true;
  } seen;
  SetVideoFullScreenHook([&seen](CPreviewVideoFullScreenWnd& tool) {
    tool.SetSlidePause(0);
    CToolTipCtrl* tips = GetGraphToolTipControl();
    CGraphButton* play = tool.GetButton("PreviewVideoPlayPause");
    CGraphButton* stop = tool.GetButton("Stop");
    CGraphButton* back = tool.GetButton("Back");
    if (tips == nullptr || play == nullptr || stop == nullptr || back == nullptr) return;
    seen.tip = play->GetToolTipText();
    const auto send = [](CWindow& window, QEvent::Type type) {
      RECT client{};
      window.GetClientRect(&client);
      const QPointF at(client.right / 2, client.bottom / 2);
      const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
      const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      QMouseEvent event(type, at, window.GetWidget()->mapToGlobal(at), button, held, Qt::NoModifier);
      QCoreApplication::sendEvent(window.GetWidget(), &event);
    };
    send(*play, QEvent::MouseMove);
    seen.immediatelyShown = !tips->GetShownText().empty();
    PumpUntil([&] { return !tips->GetShownText().empty(); });
    seen.afterRest = tips->GetShownText();
    seen.qtText = QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    send(*stop, QEvent::MouseMove);
    seen.offTool = tips->GetShownText();
    // The tip's label fades out.
    if (!PumpUntil([] { return !QToolTip::isVisible(); })) seen.offTool += "(still on screen)";
    send(*play, QEvent::MouseMove);
    PumpUntil([&] { return !tips->GetShownText().empty(); });
    send(*play, QEvent::MouseButtonPress);
    seen.afterPress = tips->GetShownText();
    send(*play, QEvent::MouseMove);
    seen.pressedMove = tips->GetShownText();
    // Another tipped tool while a tip is up: its tip at once.
    stop->SetToolTip(12435);
    send(*back, QEvent::MouseMove);
    send(*play, QEvent::MouseMove);
    PumpUntil([&] { return !tips->GetShownText().empty(); });
    send(*stop, QEvent::MouseMove);
    seen.onAnother = tips->GetShownText();
    tool.SendMessage(WM_APPCOMMAND, 0, AppCommand(1));
  });
  Command(kVideoPageFullScreen);
  SetVideoFullScreenHook({});
  ASSERT_FALSE(seen.tip.empty());
  EXPECT_FALSE(seen.immediatelyShown);
  EXPECT_EQ(seen.afterRest, seen.tip);
  EXPECT_EQ(seen.qtText, seen.tip);
  EXPECT_EQ(seen.offTool, "");
  EXPECT_EQ(seen.afterPress, "");
  EXPECT_EQ(seen.pressedMove, "");
  EXPECT_EQ(seen.onAnother, LoadSkinText(12435));
  ASSERT_TRUE(PumpUntil([this] { return m_page->GetPlayer() != nullptr; }));
  m_page.reset();
  main.DestroyWindow();
}

// A media whose file is gone, or that the player cannot open, clears the
// display and plays nothing.
TEST_F(PreviewVideoTest, AMediaThatCannotBeOpenedClearsTheDisplay) {
  const std::int32_t good = AddClip("good.avi", 2);
  const std::int32_t gone = AddClip("gone.avi", 2);
  const std::int32_t broken = AddClip("broken.avi", 2);
  ASSERT_GE(good, 0);
  ASSERT_GE(gone, 0);
  ASSERT_GE(broken, 0);
  std::filesystem::remove(*m_library.Get()->GetMediaPath(gone));
  {
    std::ofstream damaged(*m_library.Get()->GetMediaPath(broken), std::ios::binary | std::ios::trunc);
    damaged << "not a movie";
  }
  Open(good);
  ASSERT_TRUE(PumpUntil([this] { return !Near(DisplayMiddle(), QColor(0, 0, 0), 30); }, 5000));
  for (const std::int32_t media : {gone, broken}) {
    EXPECT_EQ(m_page->OpenMedia(media), 0) << media;
    EXPECT_EQ(m_page->GetPlayer(), nullptr) << media;
    EXPECT_TRUE(Near(DisplayMiddle(), QColor(0, 0, 0), 4)) << media;
    Command(kVideoPagePlayPause);
    EXPECT_EQ(m_page->GetPlayState(), kVideoStopped) << media;
    EXPECT_EQ(m_page->OpenMedia(good), 1);
  }
}

// A larger page: the display grows by the difference, the strip moves
// down and widens, the time code follows the bottom right corner.
TEST_F(PreviewVideoTest, TheLayoutFollowsTheSize) {
  const std::int32_t clip = AddClip("layout.avi", 2);
  ASSERT_GE(clip, 0);
  Open(clip);
  RECT time{};
  ASSERT_TRUE(m_page->GetLayout().FindRect("Rect_Time", &time));
  m_page->MoveWindow(0, 0, 1000, 700, TRUE);
  PumpPending();
  const RECT display = ChildRectInParent(m_page->GetDisplay());
  EXPECT_EQ(display.top, 36);
  EXPECT_EQ(display.Width(), 800 + 200);
  EXPECT_EQ(display.Height(), 364 + 180);
  const RECT strip = ChildRectInParent(m_page->GetStrip());
  EXPECT_EQ(strip.left, 8);
  EXPECT_EQ(strip.top, 454 + 180);
  EXPECT_EQ(strip.Width(), 784 + 200);
  const RECT code = ChildRectInParent(m_page->GetTimeCode());
  EXPECT_EQ(code.left, time.left + 8 + 200);
  EXPECT_EQ(code.top, time.top - 3 + 180);
}


// A flat-coloured clip of `seconds` seconds stored at one size and shown at
// another, made by ffmpeg with the arguments that give its aspect.
std::string WideClip(const std::string& name, const std::string& size, const std::string& aspect) {
  return corvala::testing::MakeTestMedia(name, "-f lavfi -i color=c=0x30C060:s=" + size +
                                                   ":r=25:d=3 " + aspect + " -pix_fmt yuv420p");
}

// The bounding box of the bright pixels of a grabbed window (the bands
// around a picture are black).
RECT BrightBox(const QImage& shot) {
  RECT box{shot.width(), shot.height(), -1, -1};
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (shot.pixelColor(x, y).value() < 60) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  }
  return box;
}

TEST_F(PreviewVideoTest, AWideVideoShowsAtItsDisplayAspectAndItsSnapshotsHaveItsShownSize) {
  struct Case {
    const char* name;
    const char* size;
    const char* aspect;
    QSize shown;
  };
  // An MPEG-2 program stream whose sequence header says 16:9 (aspect code
  // 3) over 720 x 576 pixels, read by the program's own reader, and an AVI
  // whose pixels are a third wider than high (sample aspect 4:3), read by
  // FFmpeg: both are 16:9 pictures.
  const Case cases[] = {
      {"wide.mpg", "720x576", "-aspect 16:9 -c:v mpeg2video -b:v 4M -f vob", QSize(1024, 576)},
      {"wide.avi", "480x360", "-vf setsar=4/3 -c:v mpeg4 -q:v 2", QSize(640, 360)},
  };
  const std::filesystem::path folder = corvala::testing::MakeTempDir("wide-snapshots");
  CSnapshotRequest asked;
  asked.folder = folder.string();
  asked.keepSize = true;
  const SnapshotAsker before = SetSnapshotAsker([&](CWindow*, CSnapshotRequest* request) {
    *request = asked;
    return true;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WideClip(c.name, c.size, c.aspect);
    ASSERT_FALSE(path.empty());
    CMediaLibrary::CAddMediaArgs args;
    args.path = path;
    m_library.Get()->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    const std::int32_t clip = m_library.Get()->AddMedia(args);
    m_library.Get()->EndAddBatch();
    ASSERT_GE(clip, 0);
    m_host.nodeIds = {clip};
    Open(clip);
    PauseAt(1000);
    // The display (800 x 364) shows the picture 647 x 364 with black bands
    // at its sides, not squeezed to the stored proportions.
    RECT box{};
    ASSERT_TRUE(PumpUntil([&] {
      box = BrightBox(viewer_test::Grab(*m_page->GetDisplay()));
      return box.right > box.left && box.Height() > 300;
    }));
    const double shown = static_cast<double>(box.Width()) / box.Height();
    EXPECT_NEAR(shown, 16.0 / 9.0, 0.03) << box.Width() << " x " << box.Height();
    EXPECT_NEAR(box.left, 800 - box.right, 2) << "the bands are not even";
    // A snapshot at the frame's own size is the size it is shown at.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
    Command(kVideoPageSnapShot);
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(QImageReader(QString::fromStdString(written[0].string())).size(), c.shown);
    m_page.reset();
  }
  SetSnapshotAsker(before);
}

TEST_F(PreviewVideoTest, ThePageAt1600PixelsShowsTheWholeTimeCodeAndVolumeBar) {
  const std::int32_t clip = AddClip("wide page.avi", 2);
  ASSERT_GE(clip, 0);
  Open(clip);
  m_page->MoveWindow(0, 0, 1600, 900, TRUE);
  PumpPending();
  const RECT volume = ChildRectInParent(m_page->GetVolumeBar());
  EXPECT_EQ(volume.Width(), 128);
  EXPECT_LE(volume.right, 1600 - 4);
  const RECT code = ChildRectInParent(m_page->GetTimeCode());
  EXPECT_LE(code.right, 1600 - 4);
  // Each field holds its two digits whole: ink inside, none on its edges.
  CTimeCodeEdit* time = m_page->GetTimeCode();
  const QImage shot = viewer_test::Grab(*time);
  for (const int slot : {0, 2, 4, 6}) {
    SCOPED_TRACE(testing::Message() << "field at slot " << slot);
    const RECT& field = time->GetLayout()[static_cast<std::size_t>(slot)];
    const auto ink = [&](int x) {
      int dark = 0;
      for (int y = field.top; y < field.bottom; ++y) dark += shot.pixelColor(x, y).value() < 150 ? 1 : 0;
      return dark;
    };
    int inside = 0;
    for (int x = field.left + 1; x < field.right - 1; ++x) inside += ink(x);
    EXPECT_GT(inside, 10);
    EXPECT_EQ(ink(field.left), 0);
    EXPECT_EQ(ink(field.right - 1), 0);
  }
}

}  // namespace
