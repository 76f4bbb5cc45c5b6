// The DVD device window and its title pane on the packed default skin: the
// layout, the buttons after each play state, the speeds, the time line, the
// chapter and speed menus, the preferred languages, the title/chapter tree,
// typed chapters, eject and the folder choice on a scripted control; then
// the real control on the test disc's image as drive "E:".

#include "capture/dvd/dvd_device_wnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "capture/base/optical_drive_list.h"
#include "capture/dvd/dvd_context_menu.h"
#include "capture/dvd/dvd_title_pane.h"
#include "capture/dvd/tests/scripted_dravionx.h"
#include "components/dvd/tests/dvd_test_disc.h"
#include "platform/shell/shell_namespace.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/program_look.h"
#include "testing/ui/menu_driver.h"

namespace {

void DvdPageMenuKey(int key) {
  QWidget* target = GetMenuWindow(0) != nullptr ? GetMenuWindow(0)->GetWidget() : nullptr;
  if (target == nullptr) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
}

// What the page asked of the outside, by name.
struct DvdServiceLog {
  std::vector<std::string> log;
  std::vector<std::string> menuItems;
  std::vector<UINT> menuChecked;
  UINT menuAnswer = 0;
  std::string browsed;
  std::function<bool(const std::string&)> browseFilter;
  std::vector<std::string> typeAsked;
  UINT driveType = kShellDriveCdrom;
  int audioLanguage = -1;
  int subtitleLanguage = -1;
};

class DvdDeviceWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
    m_wnd = std::make_unique<CDeviceDVDWnd>(Services());
    ASSERT_TRUE(m_wnd->CreateIn(&m_parent));
    m_wnd->ShowWindow(SW_SHOW);
    control = ScriptedControl::Make();
    Status(kDxStatusPlayState, kDxStopped);
    m_wnd->CreatePlayer(control);
    ASSERT_NE(m_wnd->GetPlayer(), nullptr);
  }
  void TearDown() override {
    m_wnd.reset();
    m_parent.DestroyWindow();
  }
  DvdDeviceServices Services() {
    DvdDeviceServices s;
    s.driveList = &drives;
    s.removeSelectedDvdItem = [this] { services.log.push_back("RemoveItem"); };
    s.selectDvdNode = [this] { services.log.push_back("SelectNode"); };
    s.addDvdFolder = [this](const std::string& f) { services.log.push_back("AddFolder " + f); };
    s.browseDvdFolder = [this](const std::function<bool(const std::string&)>& canChoose) {
      services.browseFilter = canChoose;
      return services.browsed;
    };
    s.driveType = [this](const std::string& path) {
      services.typeAsked.push_back(path);
      return services.driveType;
    };
    s.message = [this](const std::string& t) { services.log.push_back("Message " + t); };
    s.snapshotFolder = [] { return std::string("/pictures"); };
    s.addToLibrary = [this](const std::string& f) { services.log.push_back("Library " + f); };
    s.audioLanguage = [this] { return services.audioLanguage; };
    s.subtitleLanguage = [this] { return services.subtitleLanguage; };
    s.trackMenu = [this](CMenu& menu, POINT, CWindow*) {
      services.menuItems.clear();
      services.menuChecked.clear();
      for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const UINT id = menu.GetMenuItemID(i);
        services.menuItems.push_back(menu.GetMenuString(id, MF_BYCOMMAND));
        if (menu.GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) services.menuChecked.push_back(id);
      }
      return services.menuAnswer;
    };
    return s;
  }
  void Status(int item, long value) { control->answersByArg[{kDxGetStatus, item}] = CComVariant(static_cast<int>(value)); }
  void Answer(int id, CComVariant value) { control->answers[id] = std::move(value); }
  void AnswerFor(int id, long arg, CComVariant value) { control->answersByArg[{id, arg}] = std::move(value); }
  void Command(UINT id) { m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  bool Enabled(const char* name) { return m_wnd->GetButton(name)->IsWindowEnabled() != FALSE; }
  bool Checked(const char* name) { return m_wnd->GetButton(name)->GetCheck() != FALSE; }
  // The calls of one id with their first argument.
  std::vector<long> CallsOf(int id) {
    std::vector<long> args;
    for (const auto& c : control->calls) {
      if (c.id == id) args.push_back(c.args.empty() ? 0 : ScriptedControl::ArgLong(c.args[0]));
    }
    return args;
  }
  std::vector<int> CallIds() {
    std::vector<int> ids;
    for (const auto& c : control->calls) {
      if (c.id != kDxGetStatus && c.id != kDxGetTitleCount && c.id != kDxGetChapterCount && c.id != kDxCheckSource)
        ids.push_back(c.id);
    }
    return ids;
  }
  // Playing with every operation permitted.
  void Playing(long bits = 0xFFFFFFFF) {
    Status(kDxStatusPlayState, kDxPlaying);
    Status(kDxStatusOperations, bits);
    Status(kDxStatusMenu, 0);
    Status(kDxStatusChapter, 1);
    Answer(kDxGetChapterCount, CComVariant(3));
    Answer(kDxGetTitleCount, CComVariant(2));
  }

  CWindow m_parent;
  CDVDDriveList drives{{}};
  DvdServiceLog services;
  std::unique_ptr<CDeviceDVDWnd> m_wnd;
  CComPtr<ScriptedControl> control;
};

TEST_F(DvdDeviceWndTest, LayoutOnTheSkin) {
  ASSERT_NE(m_wnd->GetTimeSlider(), nullptr);
  ASSERT_NE(m_wnd->GetVolumeSlider(), nullptr);
  EXPECT_EQ(m_wnd->GetVolumeSlider()->GetRangeMin(), 0);
  EXPECT_EQ(m_wnd->GetVolumeSlider()->GetRangeMax(), 16);
  EXPECT_EQ(m_wnd->GetTimeSlider()->GetRangeMax(), 100);
  for (const char* name : {"SelectSource", "ShowHideTitlePane", "FullScreen", "DeviceDVDPlayPause", "Stop", "FB",
                           "Speed", "FF", "PrevChapter", "ChapterList", "NextChapter", "DiscMenu", "SnapShot",
                           "Setting", "Eject", "Audio"}) {
    EXPECT_NE(m_wnd->GetButton(name), nullptr) << name;
  }
  // The playback window lies over the video rectangle.
  CPopUpPlayBackBK* playback = m_wnd->GetPlayback();
  ASSERT_NE(playback, nullptr);
  RECT view = m_wnd->GetViewRect();
  m_wnd->ClientToScreen(&view);
  RECT shown{};
  playback->GetWindowRect(&shown);
  EXPECT_EQ(shown.left, view.left);
  EXPECT_EQ(shown.top, view.top);
  EXPECT_EQ(shown.right, view.right);
  EXPECT_EQ(shown.bottom, view.bottom);

  // Growing the page: the texts keep their distance to the bottom-right
  // corner, the video stretches, the playback window follows.
  const RECT time = m_wnd->GetTimeRect();
  const RECT chapter = m_wnd->GetChapterRect();
  const RECT before = m_wnd->GetViewRect();
  const RECT design = m_wnd->GetDesignRect();
  m_wnd->MoveWindow(0, 0, design.right - design.left + 100, design.bottom - design.top + 80, TRUE);
  EXPECT_EQ(m_wnd->GetTimeRect().left, time.left + 100);
  EXPECT_EQ(m_wnd->GetTimeRect().top, time.top + 80);
  EXPECT_EQ(m_wnd->GetChapterRect().right, chapter.right + 100);
  EXPECT_EQ(m_wnd->GetViewRect().left, before.left);
  EXPECT_EQ(m_wnd->GetViewRect().right, before.right + 100);
  EXPECT_EQ(m_wnd->GetViewRect().bottom, before.bottom + 80);
  playback->GetWindowRect(&shown);
  EXPECT_EQ(shown.right - shown.left, before.right - before.left + 100);
}

// The picture's window is a top-level window over the video rectangle: it
// hides when the page or its container does, or the main window is
// minimised, and shows only the part of the rectangle its container leaves.
TEST_F(DvdDeviceWndTest, ThePictureFollowsWhatOfThePageCanBeSeen) {
  CPopUpPlayBackBK* playback = m_wnd->GetPlayback();
  ASSERT_NE(playback, nullptr);
  QWidget* picture = playback->GetWidget();
  ASSERT_NE(picture, nullptr);
  m_wnd->StartPlaybackSoon();
  ASSERT_TRUE(playback->IsWindowVisible());
  EXPECT_TRUE(picture->mask().isEmpty());

  // Hidden with the page, back with it.
  m_wnd->ShowWindow(SW_HIDE);
  EXPECT_FALSE(playback->IsWindowVisible());
  m_wnd->ShowWindow(SW_SHOW);
  EXPECT_TRUE(playback->IsWindowVisible());

  // The container shrinks over the video rectangle (a task takes the
  // area): only the part left inside it shows, the window keeps its size.
  RECT view = m_wnd->GetViewRect();
  RECT page{};
  m_wnd->GetWindowRect(&page);
  m_parent.ScreenToClient(&page);
  const int cutX = page.left + (view.left + view.right) / 2;
  const int cutY = page.top + (view.top + view.bottom) / 2;
  m_parent.MoveWindow(0, 0, cutX, cutY, TRUE);
  ASSERT_TRUE(playback->IsWindowVisible());
  const QRect shown = picture->mask().boundingRect();
  EXPECT_EQ(shown.left(), 0);
  EXPECT_EQ(shown.top(), 0);
  EXPECT_EQ(shown.width(), cutX - page.left - view.left);
  EXPECT_EQ(shown.height(), cutY - page.top - view.top);
  EXPECT_EQ(picture->width(), view.right - view.left);
  // Cut away entirely: hidden; given back: whole again.
  m_parent.MoveWindow(0, 0, page.left + view.left, 520, TRUE);
  EXPECT_FALSE(playback->IsWindowVisible());
  m_parent.MoveWindow(0, 0, 800, 520, TRUE);
  ASSERT_TRUE(playback->IsWindowVisible());
  EXPECT_TRUE(picture->mask().isEmpty());

  // The container hidden (another module), the main window minimised.
  m_parent.ShowWindow(SW_HIDE);
  EXPECT_FALSE(playback->IsWindowVisible());
  m_parent.ShowWindow(SW_SHOW);
  EXPECT_TRUE(playback->IsWindowVisible());
  m_parent.GetWidget()->setWindowState(Qt::WindowMinimized);
  QCoreApplication::processEvents();
  EXPECT_FALSE(playback->IsWindowVisible());
  m_parent.GetWidget()->setWindowState(Qt::WindowNoState);
  QCoreApplication::processEvents();
  EXPECT_TRUE(playback->IsWindowVisible());

  // The player hidden: the page shown again does not bring the picture back.
  m_wnd->HidePlayer();
  EXPECT_FALSE(playback->IsWindowVisible());
  m_wnd->ShowWindow(SW_SHOW);
  EXPECT_FALSE(playback->IsWindowVisible());
}

// The title pane is a top-level window at the right edge of the video
// rectangle, above the picture: it goes and comes back with the page, its
// container and the main window as the picture does, keeps its place when
// they move, shows only the part its container leaves, stays hidden in full
// screen and while the user has it closed.
TEST_F(DvdDeviceWndTest, TheTitlePaneFollowsWhatOfThePageCanBeSeen) {
  Playing();
  bool paneInFullScreen = true;
  m_wnd.reset();
  DvdDeviceServices withFullScreen = Services();
  withFullScreen.runFullScreen = [&](CPopUpPlayBackBK*) {
    CDVDTitlePane* pane = m_wnd->GetTitlePane();
    paneInFullScreen = pane != nullptr && pane->IsWindowVisible();
  };
  m_wnd = std::make_unique<CDeviceDVDWnd>(std::move(withFullScreen));
  ASSERT_TRUE(m_wnd->CreateIn(&m_parent));
  m_wnd->ShowWindow(SW_SHOW);
  m_wnd->CreatePlayer(control);
  m_wnd->StartPlaybackSoon();
  // The start comes now, as its timer would: starting a source closes the
  // pane, and on a loaded machine the timer came after the pane was opened.
  ::SendMessage(m_wnd->GetSafeHwnd(), WM_TIMER, kDvdStartTimer, 0);
  m_wnd->UpdateButtons(FALSE);
  Command(kDvdTitlePaneButton);
  CDVDTitlePane* pane = m_wnd->GetTitlePane();
  ASSERT_NE(pane, nullptr);
  QWidget* paneWidget = pane->GetWidget();
  ASSERT_NE(paneWidget, nullptr);
  QWidget* picture = m_wnd->GetPlayback()->GetWidget();
  const int width = pane->GetDesignWidth();
  // Where the pane belongs on the screen: the video rectangle's right edge.
  // Top-level windows' states and places come back through the window
  // system's queue, which a busy machine may deliver late (more than ten
  // seconds at three times the cores): the pane is given the pump's whole
  // bound to get there.
  const auto placeNow = [&] {
    RECT view = m_wnd->GetViewRect();
    m_wnd->ClientToScreen(&view);
    return QRect(static_cast<int>(view.right) - width, view.top, width, view.bottom - view.top);
  };
  const auto expectInPlace = [&](const char* step) {
    PumpUntil([&] { return paneWidget->isVisible() && paneWidget->geometry() == placeNow(); });
    const QRect place = placeNow();
    EXPECT_TRUE(paneWidget->isVisible()) << step;
    EXPECT_EQ(paneWidget->geometry(), place) << step;
    EXPECT_TRUE(paneWidget->mask().isEmpty()) << step;
  };
  expectInPlace("opened");
  EXPECT_TRUE(paneWidget->windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(m_wnd->IsTitlePaneVisible());

  // Hidden with the page or its container (another module), and back with
  // each, where it belongs.
  const struct {
    const char* step;
    std::function<void()> hide;
    std::function<void()> show;
  } kHidings[] = {
      {"page", [&] { m_wnd->ShowWindow(SW_HIDE); }, [&] { m_wnd->ShowWindow(SW_SHOW); }},
      {"container", [&] { m_parent.ShowWindow(SW_HIDE); }, [&] { m_parent.ShowWindow(SW_SHOW); }},
      // The main window minimised and restored is left to the program's
      // test under a virtual X server with a window manager: here, without
      // one, the window system hands the two states back in a queue of its
      // own that can deliver the first after the second.
  };
  for (const auto& hiding : kHidings) {
    hiding.hide();
    EXPECT_FALSE(paneWidget->isVisible()) << hiding.step;
    EXPECT_FALSE(picture->isVisible()) << hiding.step;
    // Still open as far as the user's button goes.
    EXPECT_TRUE(m_wnd->IsTitlePaneVisible()) << hiding.step;
    EXPECT_TRUE(Checked("ShowHideTitlePane")) << hiding.step;
    hiding.show();
    expectInPlace(hiding.step);
    EXPECT_TRUE(picture->isVisible()) << hiding.step;
  }

  // The main window moved and the page moved inside it: the pane keeps to
  // the rectangle's edge.
  m_parent.MoveWindow(40, 30, 800, 520, TRUE);
  QCoreApplication::processEvents();
  expectInPlace("main window moved");
  RECT page{};
  m_wnd->GetWindowRect(&page);
  m_parent.ScreenToClient(&page);
  m_wnd->MoveWindow(page.left + 12, page.top + 8, page.right - page.left, page.bottom - page.top, TRUE);
  expectInPlace("page moved");

  // The container cut through the pane's width: only the part inside it
  // shows; cut before the pane: hidden; given back: whole again.
  m_wnd->GetWindowRect(&page);
  m_parent.ScreenToClient(&page);
  const RECT view = m_wnd->GetViewRect();
  const int cut = page.left + view.right - width / 2;
  m_parent.MoveWindow(40, 30, cut, 520, TRUE);
  const QRect halfShown(0, 0, width - width / 2, view.bottom - view.top);
  PumpUntil([&] { return paneWidget->isVisible() && paneWidget->mask().boundingRect() == halfShown; });
  ASSERT_TRUE(paneWidget->isVisible());
  EXPECT_EQ(paneWidget->width(), width);
  EXPECT_EQ(paneWidget->mask().boundingRect(), halfShown);
  m_parent.MoveWindow(40, 30, page.left + view.right - width, 520, TRUE);
  PumpUntil([&] { return !paneWidget->isVisible(); });
  EXPECT_FALSE(paneWidget->isVisible());
  EXPECT_TRUE(picture->isVisible());
  m_parent.MoveWindow(40, 30, 800, 520, TRUE);
  expectInPlace("given back");

  // Full screen: hidden while it lasts, back after.
  Command(kDvdFullScreen);
  EXPECT_FALSE(paneInFullScreen);
  expectInPlace("after full screen");

  // Closed with its button: the page shown again does not bring it back.
  Command(kDvdTitlePaneButton);
  EXPECT_FALSE(paneWidget->isVisible());
  EXPECT_FALSE(m_wnd->IsTitlePaneVisible());
  m_wnd->ShowWindow(SW_HIDE);
  m_wnd->ShowWindow(SW_SHOW);
  EXPECT_FALSE(paneWidget->isVisible());
  EXPECT_TRUE(picture->isVisible());
}

TEST_F(DvdDeviceWndTest, StoppedButtonsFollowTheSourceKind) {
  const struct {
    int kind;
    bool forget;
    bool play;
    bool eject;
  } cases[] = {{12, false, true, true}, {0, false, true, true}, {9, false, true, false}, {8, false, true, false},
               {-1, false, false, false}, {2, false, false, false}, {12, true, false, false}};
  for (const auto& c : cases) {
    m_wnd->SetSourcePath("E:");
    Answer(kDxCheckSource, CComVariant(c.kind));
    m_wnd->UpdateButtons(c.forget ? TRUE : FALSE);
    EXPECT_EQ(Enabled("DeviceDVDPlayPause"), c.play) << c.kind << " " << c.forget;
    EXPECT_EQ(Enabled("Eject"), c.eject) << c.kind << " " << c.forget;
    EXPECT_EQ(m_wnd->GetSourcePath().empty(), c.forget);
    for (const char* name : {"Stop", "FB", "Speed", "FF", "PrevChapter", "ChapterList", "NextChapter", "DiscMenu",
                             "SnapShot"}) {
      EXPECT_FALSE(Enabled(name)) << name;
    }
    EXPECT_FALSE(m_wnd->GetTimeSlider()->IsWindowEnabled());
    EXPECT_EQ(m_wnd->GetTimeText(), "00: 00: 00");
    EXPECT_EQ(m_wnd->GetTitleText(), "00");
    EXPECT_EQ(m_wnd->GetChapterText(), "000");
  }
  // An empty source path leaves Play disabled.
  m_wnd->SetSourcePath("");
  Answer(kDxCheckSource, CComVariant(0));
  m_wnd->UpdateButtons(FALSE);
  EXPECT_FALSE(Enabled("DeviceDVDPlayPause"));
}

TEST_F(DvdDeviceWndTest, PlayingButtonsFollowThePermittedOperations) {
  const struct {
    const char* name;
    int bit;
  } cases[] = {{"FB", 9}, {"Speed", 9}, {"FF", 8}, {"PrevChapter", 6}, {"NextChapter", 7}, {"DiscMenu", 11},
               {"DeviceDVDPlayPause", 19}};
  for (const auto& c : cases) {
    Playing(0xFFFFFFFFL & ~(1L << c.bit));
    m_wnd->UpdateButtons(FALSE);
    EXPECT_FALSE(Enabled(c.name)) << c.name;
    Playing(1L << c.bit);
    m_wnd->UpdateButtons(FALSE);
    EXPECT_TRUE(Enabled(c.name)) << c.name;
    EXPECT_TRUE(Enabled("Stop"));
    EXPECT_TRUE(Enabled("SnapShot"));
    EXPECT_TRUE(Enabled("ChapterList"));
    EXPECT_TRUE(Checked("DeviceDVDPlayPause"));
  }
  // No chapters: no chapter list.
  Answer(kDxGetChapterCount, CComVariant(0));
  m_wnd->UpdateButtons(FALSE);
  EXPECT_FALSE(Enabled("ChapterList"));
}

TEST_F(DvdDeviceWndTest, AMenuOrAChapterlessSourceShowsPlay) {
  Playing();
  m_wnd->UpdateButtons(FALSE);
  EXPECT_TRUE(Checked("DeviceDVDPlayPause"));
  Status(kDxStatusMenu, 1);
  m_wnd->UpdateButtons(FALSE);
  EXPECT_FALSE(Checked("DeviceDVDPlayPause"));
  EXPECT_TRUE(Enabled("DeviceDVDPlayPause"));
  EXPECT_EQ(m_wnd->GetTimeSlider()->GetPos(), 0);
  // Kind 1 at chapter 0.
  Status(kDxStatusMenu, 0);
  m_wnd->UpdateButtons(FALSE);
  EXPECT_TRUE(Checked("DeviceDVDPlayPause"));
  Answer(kDxCheckSource, CComVariant(1));
  m_wnd->GetPlayer()->SetSourcePath("E:");
  Status(kDxStatusChapter, 0);
  m_wnd->UpdateButtons(FALSE);
  EXPECT_FALSE(Checked("DeviceDVDPlayPause"));
  // Paused, fast forward: the Play look only.
  Status(kDxStatusChapter, 1);
  m_wnd->UpdateButtons(FALSE);
  EXPECT_TRUE(Checked("DeviceDVDPlayPause"));
  Status(kDxStatusPlayState, kDxPaused);
  m_wnd->UpdateButtons(FALSE);
  EXPECT_FALSE(Checked("DeviceDVDPlayPause"));
}

TEST_F(DvdDeviceWndTest, NoTitlesDisablesAndClosesTheTitlePane) {
  Playing();
  m_wnd->UpdateButtons(FALSE);
  EXPECT_TRUE(Enabled("ShowHideTitlePane"));
  Command(kDvdTitlePaneButton);
  ASSERT_NE(m_wnd->GetTitlePane(), nullptr);
  EXPECT_TRUE(m_wnd->IsTitlePaneVisible());
  EXPECT_TRUE(Checked("ShowHideTitlePane"));
  Answer(kDxGetTitleCount, CComVariant(0));
  m_wnd->UpdateButtons(FALSE);
  EXPECT_FALSE(m_wnd->IsTitlePaneVisible());
  EXPECT_FALSE(Enabled("ShowHideTitlePane"));
  EXPECT_FALSE(Checked("ShowHideTitlePane"));
}

TEST_F(DvdDeviceWndTest, FastForwardAndBackwardSteps) {
  const struct {
    UINT command;
    long from;
    long to;
  } cases[] = {{kDvdFastForward, 1000, 2000},     {kDvdFastForward, 2000, 4000},   {kDvdFastForward, 4000, 8000},
               {kDvdFastForward, 8000, 20000},    {kDvdFastForward, 20000, 60000}, {kDvdFastForward, 60000, 1000},
               {kDvdFastForward, -2000, 2000},    {kDvdFastBackward, 1000, -1000}, {kDvdFastBackward, 4000, -1000},
               {kDvdFastBackward, -1000, -2000},  {kDvdFastBackward, -2000, -4000}, {kDvdFastBackward, -4000, -8000},
               {kDvdFastBackward, -8000, -20000}, {kDvdFastBackward, -20000, -60000},
               {kDvdFastBackward, -60000, 1000}};
  Playing();
  for (const auto& c : cases) {
    Status(kDxStatusSpeed, c.from);
    control->calls.clear();
    Command(c.command);
    EXPECT_EQ(CallsOf(kDxSetPlaySpeed), std::vector<long>{c.to}) << c.command << " from " << c.from;
    EXPECT_EQ(m_wnd->GetSpeed(), c.to);
  }
}

TEST_F(DvdDeviceWndTest, TimeLineSeeksAndKeepsAPause) {
  Playing();
  m_wnd->OnTimeChanged(30, 7200);
  EXPECT_EQ(m_wnd->GetTimeText(), "00: 00: 30");
  EXPECT_EQ(m_wnd->GetTimeSlider()->GetPos(), 30);
  EXPECT_TRUE(m_wnd->GetTimeSlider()->IsWindowEnabled());
  // A total with no elapsed time keeps the position.
  m_wnd->OnTimeChanged(0, 7200);
  EXPECT_EQ(m_wnd->GetTimeSlider()->GetPos(), 30);
  // Dragging: time events leave the slider alone.
  m_wnd->GetTimeSlider()->SetPos(3725, FALSE);
  m_wnd->OnTimeScroll(SB_THUMBTRACK);
  EXPECT_TRUE(m_wnd->IsDragging());
  EXPECT_EQ(m_wnd->GetTimeText(), "01: 02: 05");
  m_wnd->OnTimeChanged(40, 7200);
  EXPECT_EQ(m_wnd->GetTimeText(), "01: 02: 05");
  // Let go while paused: the seek, then the pause again.
  Status(kDxStatusPlayState, kDxPaused);
  control->calls.clear();
  m_wnd->GetTimeSlider()->SetPos(300, FALSE);
  m_wnd->OnTimeScroll(SB_ENDSCROLL);
  EXPECT_FALSE(m_wnd->IsDragging());
  EXPECT_EQ(CallsOf(kDxPlayAtTime), std::vector<long>{300});
  const std::vector<int> ids = CallIds();
  const auto seek = std::find(ids.begin(), ids.end(), kDxPlayAtTime);
  ASSERT_NE(seek, ids.end());
  EXPECT_NE(std::find(seek, ids.end(), kDxPause), ids.end());
  // Not paused: no pause after the seek.
  Status(kDxStatusPlayState, kDxPlaying);
  control->calls.clear();
  m_wnd->OnTimeScroll(SB_ENDSCROLL);
  EXPECT_TRUE(CallsOf(kDxPause).empty());
  // No total (stopped): slider at 0, disabled.
  Status(kDxStatusPlayState, kDxStopped);
  m_wnd->OnTimeChanged(0, 0);
  EXPECT_EQ(m_wnd->GetTimeSlider()->GetPos(), 0);
  EXPECT_FALSE(m_wnd->GetTimeSlider()->IsWindowEnabled());
}

TEST_F(DvdDeviceWndTest, SpeedMenu) {
  Playing();
  Status(kDxStatusSpeed, 8000);
  services.menuAnswer = kDvdSpeedMenuBase + 1;
  control->calls.clear();
  Command(kDvdSpeed);
  ASSERT_EQ(services.menuItems.size(), 12u);
  EXPECT_EQ(services.menuItems[0], "60");
  EXPECT_EQ(services.menuItems[11], "-60");
  EXPECT_EQ(services.menuChecked, std::vector<UINT>{kDvdSpeedMenuBase + 2});
  EXPECT_EQ(CallsOf(kDxSetPlaySpeed), std::vector<long>{20000});
  // Cancelled: nothing.
  services.menuAnswer = 0;
  control->calls.clear();
  Command(kDvdSpeed);
  EXPECT_TRUE(CallsOf(kDxSetPlaySpeed).empty());
}

TEST_F(DvdDeviceWndTest, ChapterMenuOfManyChaptersReachesNoButton) {
  Playing();
  Answer(kDxGetChapterCount, CComVariant(500));
  Status(kDxStatusChapter, 7);
  // Chapter 452 has the id of the full-screen button, 460 that of Next
  // chapter: both play the chapter and nothing else.
  for (const UINT chapter : {1u, 452u, 460u, 500u}) {
    services.menuAnswer = kDvdChapterMenuBase + chapter;
    control->calls.clear();
    Command(kDvdChapterList);
    ASSERT_EQ(services.menuItems.size(), 500u);
    EXPECT_EQ(services.menuItems[0], "Chapter 01");
    EXPECT_EQ(services.menuItems[499], "Chapter 500");
    EXPECT_EQ(services.menuChecked, std::vector<UINT>{kDvdChapterMenuBase + 7});
    EXPECT_EQ(CallsOf(kDxPlayChapter), std::vector<long>{static_cast<long>(chapter)});
    EXPECT_TRUE(CallsOf(kDxNextChapter).empty());
  }
}

TEST_F(DvdDeviceWndTest, PreferredLanguages) {
  Answer(kDxGetAudioStreamCount, CComVariant(4));
  for (int i = 0; i < 4; ++i) {
    const char* names[] = {"Deutsch (AC3 2ch)", "French (AC3 6ch)", "  ", "english (AC3 2ch)"};
    AnswerFor(kDxGetAudioStreamName, i, CComVariant(names[i]));
  }
  AnswerFor(kDxGetAudioLanguageName, 5, CComVariant("English"));
  // No preferred language, then the one at position 3.
  EXPECT_FALSE(m_wnd->ApplyPreferredAudio());
  services.audioLanguage = 5;
  EXPECT_TRUE(m_wnd->ApplyPreferredAudio());
  EXPECT_EQ(CallsOf(kDxSelectAudioStream), std::vector<long>{3});

  Answer(kDxGetSubtitleStreamCount, CComVariant(4));
  for (int i = 0; i < 4; ++i) {
    const char* names[] = {"Off", "Deutsch", "French", "ENGLISH (Normal)"};
    AnswerFor(kDxGetSubtitleStreamName, i, CComVariant(names[i]));
  }
  AnswerFor(kDxGetSubtitleLanguageName, 2, CComVariant("English"));
  services.subtitleLanguage = 2;
  EXPECT_TRUE(m_wnd->ApplyPreferredSubtitle());
  EXPECT_EQ(CallsOf(kDxSelectSubtitleStream), std::vector<long>{2});
  // No match, no streams.
  AnswerFor(kDxGetSubtitleLanguageName, 2, CComVariant("Italiano"));
  EXPECT_FALSE(m_wnd->ApplyPreferredSubtitle());
  Answer(kDxGetAudioStreamCount, CComVariant(0));
  EXPECT_FALSE(m_wnd->ApplyPreferredAudio());
  EXPECT_EQ(DvdStreamLanguage(" English (AC3 2ch)"), "English");
  EXPECT_EQ(DvdStreamLanguage("Off"), "Off");
}

TEST_F(DvdDeviceWndTest, TitleTreeListsTitlesAndChaptersAndPlaysThem) {
  Playing();
  Answer(kDxGetTitleCount, CComVariant(2));
  AnswerFor(kDxGetTitleChapterCount, 1, CComVariant(3));
  AnswerFor(kDxGetTitleChapterCount, 2, CComVariant(2));
  m_wnd->ToggleTitlePane();
  ASSERT_NE(m_wnd->GetTitlePane(), nullptr);
  CDVDTitleTree* tree = m_wnd->GetTitlePane()->GetTree();
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return tree->GetCount() > 0; }));
  // The pane lies at the right edge of the video.
  RECT pane{};
  m_wnd->GetTitlePane()->GetWindowRect(&pane);
  RECT view = m_wnd->GetViewRect();
  m_wnd->ClientToScreen(&view);
  EXPECT_EQ(pane.right, view.right);
  EXPECT_EQ(pane.top, view.top);
  EXPECT_EQ(pane.bottom, view.bottom);

  std::vector<std::pair<std::string, long>> items;
  for (HTREEITEM t = tree->GetRootItem(); t; t = tree->GetNextSiblingItem(t)) {
    items.emplace_back(tree->GetItemText(t), static_cast<long>(tree->GetItemData(t)));
    for (HTREEITEM c = tree->GetChildItem(t); c; c = tree->GetNextSiblingItem(c)) {
      items.emplace_back(tree->GetItemText(c), static_cast<long>(tree->GetItemData(c)));
    }
  }
  const std::vector<std::pair<std::string, long>> expected = {
      {"Title 01", 1 << 16},       {"Chapter 01", 1 << 16 | 1}, {"Chapter 02", 1 << 16 | 2},
      {"Chapter 03", 1 << 16 | 3}, {"Title 02", 2 << 16},       {"Chapter 01", 2 << 16 | 1},
      {"Chapter 02", 2 << 16 | 2}};
  EXPECT_EQ(items, expected);

  // A chapter: its title, then the chapter; a title: the title only.
  HTREEITEM second = tree->GetNextSiblingItem(tree->GetRootItem());
  tree->SelectItem(tree->GetNextSiblingItem(tree->GetChildItem(second)));
  control->calls.clear();
  tree->OnDblClk();
  EXPECT_EQ(CallIds(), (std::vector<int>{kDxPlayTitle, kDxPlayChapter}));
  EXPECT_EQ(CallsOf(kDxPlayTitle), std::vector<long>{2});
  EXPECT_EQ(CallsOf(kDxPlayChapter), std::vector<long>{2});
  tree->SelectItem(second);
  control->calls.clear();
  tree->OnDblClk();
  EXPECT_EQ(CallIds(), std::vector<int>{kDxPlayTitle});

  // Showing the pane again lists the control's titles again: a disc of no
  // titles shows title 1 with its chapters, and its title plays nothing.
  m_wnd->ToggleTitlePane();
  EXPECT_FALSE(m_wnd->IsTitlePaneVisible());
  AnswerFor(kDxGetTitleCount, 1, CComVariant(0));  // all titles, for the tree
  m_wnd->ToggleTitlePane();
  EXPECT_TRUE(m_wnd->IsTitlePaneVisible());
  EXPECT_TRUE(tree->IsSingleTitle());
  ASSERT_NE(tree->GetRootItem(), nullptr);
  EXPECT_EQ(tree->GetNextSiblingItem(tree->GetRootItem()), nullptr);
  EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), "Title 01");
  tree->SelectItem(tree->GetRootItem());
  control->calls.clear();
  tree->OnDblClk();
  EXPECT_TRUE(CallIds().empty());
  tree->SelectItem(tree->GetChildItem(tree->GetRootItem()));
  tree->OnDblClk();
  EXPECT_EQ(CallIds(), std::vector<int>{kDxPlayChapter});
}

TEST_F(DvdDeviceWndTest, TypedChapterPlaysWhenTheTimerEnds) {
  m_wnd->SendMessage(WM_KEYDOWN, '1', 0);
  EXPECT_TRUE(m_wnd->IsNumberTimerRunning());
  m_wnd->SendMessage(WM_KEYDOWN, VK_NUMPAD0 + 2, 0);
  EXPECT_FALSE(m_wnd->OnDigitKey('A'));
  EXPECT_EQ(m_wnd->GetNumberEntry().GetEnteredValue(), 12);
  EXPECT_TRUE(m_wnd->IsNumberTimerRunning());
  control->calls.clear();
  m_wnd->FinishNumberEntry();
  EXPECT_FALSE(m_wnd->IsNumberTimerRunning());
  EXPECT_EQ(CallsOf(kDxPlayChapter), std::vector<long>{12});
  EXPECT_EQ(m_wnd->GetNumberEntry().GetDigitCount(), 0);
  // The timer's end plays the chapter.
  m_wnd->SendMessage(WM_KEYDOWN, '3', 0);
  control->calls.clear();
  ASSERT_TRUE(PumpUntil([&] { return !CallsOf(kDxPlayChapter).empty(); }));
  EXPECT_EQ(CallsOf(kDxPlayChapter), std::vector<long>{3});
  EXPECT_FALSE(m_wnd->IsNumberTimerRunning());
}

// Digits typed on the picture (the control or the playback window) are the
// page's chapter number.
TEST_F(DvdDeviceWndTest, DigitsTypedOnThePictureFeedTheNumberEntry) {
  m_wnd->GetPlayer()->SendMessage(WM_KEYDOWN, '4', 0);
  EXPECT_TRUE(m_wnd->IsNumberTimerRunning());
  m_wnd->GetPlayback()->SendMessage(WM_KEYDOWN, VK_NUMPAD0 + 2, 0);
  EXPECT_EQ(m_wnd->GetNumberEntry().GetEnteredValue(), 42);
  // Other keys are not digits.
  m_wnd->GetPlayer()->SendMessage(WM_KEYDOWN, 'X', 0);
  EXPECT_EQ(m_wnd->GetNumberEntry().GetDigitCount(), 2);
  control->calls.clear();
  m_wnd->FinishNumberEntry();
  EXPECT_EQ(CallsOf(kDxPlayChapter), std::vector<long>{42});
}

// The arrows and Return typed on the picture move between a disc menu's
// buttons and run one; in a title they are left alone.
TEST_F(DvdDeviceWndTest, ArrowsAndReturnTypedOnThePictureWorkTheDiscMenu) {
  Playing();
  Status(kDxStatusMenu, 1);
  control->calls.clear();
  m_wnd->GetPlayer()->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  m_wnd->GetPlayback()->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  m_wnd->GetPlayer()->SendMessage(WM_KEYDOWN, VK_UP, 0);
  m_wnd->GetPlayer()->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
  m_wnd->GetPlayer()->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(CallIds(), (std::vector<int>{kDxMenuDown, kDxMenuRight, kDxMenuUp, kDxMenuLeft, kDxMenuSelect}));
  control->calls.clear();
  Status(kDxStatusMenu, 0);
  m_wnd->GetPlayer()->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  m_wnd->GetPlayer()->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(CallIds(), std::vector<int>{});
}

// A right click on the picture opens the page's own context menu at the
// click, built from the control's state; the chosen command runs on the
// control.
TEST_F(DvdDeviceWndTest, ARightClickOnThePictureOpensTheContextMenu) {
  Playing();
  m_wnd->SetSourcePath("E:");
  Answer(kDxCheckSource, CComVariant(0));
  int items = 0;
  POINT shownAt{-1, -1};
  const auto towardsPause = [&] {
    CMenu* menu = GetTrackedMenu(0);
    if (menu == nullptr) return;
    items = menu->GetMenuItemCount();
    if (CWindow* window = GetMenuWindow(0)) {
      RECT r{};
      window->GetWindowRect(&r);
      shownAt = POINT{r.left, r.top};
    }
    const int highlight = GetMenuHighlight(0);
    DvdPageMenuKey(highlight >= 0 && menu->GetMenuItemID(highlight) == kDvdCmdPause ? Qt::Key_Return : Qt::Key_Down);
  };
  MenuDriver driver({towardsPause, towardsPause, towardsPause, towardsPause, towardsPause, towardsPause});
  control->calls.clear();
  CDravionX* player = m_wnd->GetPlayer();
  POINT click{30, 20};
  player->SendMessage(WM_RBUTTONUP, 0, MakePointLParam(click.x, click.y));
  EXPECT_FALSE(driver.Cancelled());
  EXPECT_EQ(items, 14);
  player->ClientToScreen(&click);
  EXPECT_EQ(shownAt.x, click.x);
  EXPECT_EQ(shownAt.y, click.y);
  EXPECT_EQ(CallsOf(kDxPause).size(), 1u);
}

// A page given its own context menu service hears the click's screen
// point instead.
TEST_F(DvdDeviceWndTest, AContextMenuServiceTakesTheClickInstead) {
  std::vector<POINT> asked;
  DvdDeviceServices s = Services();
  s.contextMenu = [&asked](int x, int y) { asked.push_back(POINT{x, y}); };
  CDeviceDVDWnd page(std::move(s));
  ASSERT_TRUE(page.CreateIn(&m_parent));
  page.CreatePlayer(ScriptedControl::Make());
  ASSERT_NE(page.GetPlayer(), nullptr);
  POINT click{7, 9};
  page.GetPlayer()->SendMessage(WM_RBUTTONUP, 0, MakePointLParam(click.x, click.y));
  page.GetPlayer()->ClientToScreen(&click);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].x, click.x);
  EXPECT_EQ(asked[0].y, click.y);
}

TEST_F(DvdDeviceWndTest, EjectAndFolderChoice) {
  Answer(kDxGetSourcePath, CComVariant("E:"));
  Answer(kDxCheckSource, CComVariant(0));
  m_wnd->SetSourcePath("E:");
  m_wnd->UpdateButtons(FALSE);
  ASSERT_TRUE(Enabled("Eject"));
  control->calls.clear();
  Command(kDvdEject);
  EXPECT_EQ(CallsOf(kDxEject).size(), 1u);
  services.driveType = kShellDriveFixed;
  control->calls.clear();
  m_wnd->EjectDisc();
  EXPECT_TRUE(CallsOf(kDxEject).empty());
  ASSERT_FALSE(services.log.empty());
  EXPECT_EQ(services.log.back(), "Message Please choose one drive to eject !");

  const auto folder = std::filesystem::temp_directory_path();
  services.browsed = folder.string();
  Answer(kDxCheckSource, CComVariant(9));
  Command(kDvdSelectSource);
  EXPECT_EQ(m_wnd->GetChosenFolder(), folder.string());
  EXPECT_EQ(services.log.back(), "AddFolder " + folder.string());
  Answer(kDxCheckSource, CComVariant(-1));
  services.browsed = folder.string();
  m_wnd->SetChosenFolder("");
  Command(kDvdSelectSource);
  EXPECT_EQ(m_wnd->GetChosenFolder(), "");
  EXPECT_EQ(services.log.back(),
            "Message It is not one correct dvd folder ,Please open one correct dvd folder!");
  // The browser's OK takes folders on hard discs and network drives only.
  ASSERT_TRUE(services.browseFilter);
  const struct {
    UINT type;
    bool choosable;
  } kinds[] = {{kShellDriveFixed, true},      {kShellDriveRemote, true},  {kShellDriveUnknown, true},
               {kShellDriveCdrom, false},     {kShellDriveRemovable, false}};
  for (const auto& kind : kinds) {
    services.driveType = kind.type;
    services.typeAsked.clear();
    EXPECT_EQ(services.browseFilter("/media/disc/VIDEO_TS"), kind.choosable) << kind.type;
    EXPECT_EQ(services.typeAsked, std::vector<std::string>{"/media/disc/VIDEO_TS"});
  }
  // A folder source disables Eject.
  m_wnd->SetFolderSource(true);
  EXPECT_FALSE(Enabled("Eject"));
  EXPECT_TRUE(m_wnd->GetPlayback()->IsFolderSource());
}

TEST_F(DvdDeviceWndTest, SnapshotGoesToTheLibraryAndARefusalIsToldWhileTheDiscPlaysOn) {
  Playing();
  m_wnd->UpdateButtons(FALSE);
  Answer(kDxGetSnapshotFileName, CComVariant("/pictures/DVD_20260101_000000.jpg"));
  Command(kDvdSnapShot);
  ASSERT_FALSE(services.log.empty());
  EXPECT_EQ(services.log.back(), "Library /pictures/DVD_20260101_000000.jpg");
  // The control refuses: no picture yet, or the folder cannot take the file.
  control->failId = kDxSaveSnapshot;
  services.log.clear();
  Command(kDvdSnapShot);
  EXPECT_EQ(services.log, std::vector<std::string>{"Message The snapshot could not be written:\n/pictures"});
  EXPECT_TRUE(Enabled("SnapShot"));
  control->calls.clear();
  Command(kDvdPlayPause);
  EXPECT_EQ(CallIds(), std::vector<int>{kDxPause});
}

TEST_F(DvdDeviceWndTest, HidePlayerStopsAndUnmutes) {
  Status(kDxStatusPlayState, kDxPlaying);
  Status(kDxStatusMute, 1);
  m_wnd->GetButton("Audio")->SetCheck(TRUE);
  control->calls.clear();
  m_wnd->HidePlayer();
  EXPECT_EQ(CallsOf(kDxStop).size(), 1u);
  EXPECT_EQ(CallsOf(kDxToggleMute).size(), 1u);
  EXPECT_FALSE(Checked("Audio"));
  EXPECT_FALSE(m_wnd->IsWindowVisible());
  // Stopped and not muted: neither.
  Status(kDxStatusPlayState, kDxStopped);
  Status(kDxStatusMute, 0);
  control->calls.clear();
  m_wnd->HidePlayer();
  EXPECT_TRUE(CallsOf(kDxStop).empty());
  EXPECT_TRUE(CallsOf(kDxToggleMute).empty());
  EXPECT_FALSE(m_wnd->IsPlaying());
  Status(kDxStatusPlayState, -1);
  EXPECT_TRUE(m_wnd->IsPlaying());
}

// The real control on the test disc's image, registered as drive "E:".
TEST(DvdDeviceWndOnTheControl, PlaysTheDiscOfTheCurrentDrive) {
  const auto& disc = corvala::testing::TestDvdDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
  RegisterDravionXClass();
  SetDravionXDrives({[] { return std::vector<std::string>{"Default", "E:"}; },
                     [&](const std::string& name) { return name == "E:" ? disc.iso.string() : std::string(); },
                     {}});
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
  CDVDDriveList drives([](const std::string&) { return std::string("CORVALA_TEST"); });
  DvdDeviceServices services;
  services.driveList = &drives;
  // Snapshots into a folder that takes them, or one below a plain file.
  const std::filesystem::path pictures = corvala::testing::MakeTempDir("dvd_snapshots");
  std::ofstream(pictures / "plain_file") << "not a folder";
  std::string snapshotFolder = pictures.string();
  std::vector<std::string> messages;
  std::vector<std::string> library;
  services.snapshotFolder = [&] { return snapshotFolder; };
  services.message = [&](const std::string& text) { messages.push_back(text); };
  services.addToLibrary = [&](const std::string& file) { library.push_back(file); };
  {
    CDeviceDVDWnd wnd(services);
    ASSERT_TRUE(wnd.CreateIn(&parent));
    wnd.ShowWindow(SW_SHOW);
    wnd.CreatePlayer();
    ASSERT_NE(wnd.GetPlayer(), nullptr);
    ASSERT_EQ(drives.Refresh(), 1);
    drives.SetCurrentText(drives.Entries()[0].text);
    wnd.StartPlaybackSoon();
    // The disc's menu first, then title 1 chapter 2 by the tree.
    ASSERT_TRUE(PumpUntil([&] { return wnd.GetPlayer()->GetStatus(kDxStatusMenu) > 0; }, 20000));
    EXPECT_EQ(wnd.GetSourcePath(), "E:");
    wnd.UpdateButtons(FALSE);
    EXPECT_FALSE(wnd.GetButton("DeviceDVDPlayPause")->GetCheck());
    wnd.ToggleTitlePane();
    CDVDTitleTree* tree = wnd.GetTitlePane()->GetTree();
    ASSERT_TRUE(PumpUntil([&] { return tree->GetCount() > 0; }));
    HTREEITEM chapter = tree->GetNextSiblingItem(tree->GetChildItem(tree->GetRootItem()));
    ASSERT_NE(chapter, nullptr);
    EXPECT_EQ(tree->GetItemText(chapter), "Chapter 02");
    tree->SelectItem(chapter);
    tree->OnDblClk();
    EXPECT_TRUE(PumpUntil(
        [&] {
          return wnd.GetPlayer()->GetStatus(kDxStatusTitle) == 1 && wnd.GetPlayer()->GetStatus(kDxStatusChapter) == 2;
        },
        20000));
    EXPECT_TRUE(PumpUntil([&] { return wnd.GetChapterText() == "002"; }, 20000));
    EXPECT_TRUE(PumpUntil([&] { return wnd.GetButton("DeviceDVDPlayPause")->GetCheck() != FALSE; }, 20000));
    EXPECT_TRUE(wnd.GetButton("ChapterList")->IsWindowEnabled());
    // A snapshot of the playing picture lands in the folder and the library.
    ASSERT_TRUE(PumpUntil([&] {
      wnd.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdSnapShot, BN_CLICKED), 0);
      return !library.empty();
    }));
    EXPECT_EQ(std::filesystem::path(library.back()).parent_path(), pictures);
    EXPECT_GT(std::filesystem::file_size(library.back()), 0u);
    // One that cannot be written is told, and the disc plays on.
    messages.clear();
    library.clear();
    snapshotFolder = (pictures / "plain_file" / "sub").string();
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdSnapShot, BN_CLICKED), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"The snapshot could not be written:\n" + snapshotFolder});
    EXPECT_TRUE(library.empty());
    EXPECT_NE(wnd.GetPlayer()->GetStatus(kDxStatusPlayState), kDxStopped);
    wnd.HidePlayer();
    EXPECT_EQ(wnd.GetPlayer()->GetStatus(kDxStatusPlayState), kDxStopped);
  }
  parent.DestroyWindow();
  SetDravionXDrives({});
}

// The real control on damaged copies of the test folder chosen as DVD
// folders: one whose title program map names a cell that is not there
// (the navigation stops the program when it plays the title) is refused
// with the page's message and the program goes on; the same damage with
// the file's BUP copy whole is taken, and its title plays from the copy.
TEST(DvdDeviceWndOnTheControl, ADamagedFolderIsRefusedWithTheFolderMessage) {
  const auto& disc = corvala::testing::TestDvdDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
  RegisterDravionXClass();
  const std::filesystem::path work = corvala::testing::MakeTempDir("damaged_dvd_folder");
  const auto damagedCopy = [&](const char* name, bool keepBackup) {
    const std::filesystem::path root = work / name;
    std::filesystem::copy(disc.folder, root, std::filesystem::copy_options::recursive);
    const std::filesystem::path file = root / "VIDEO_TS" / "VTS_01_0.IFO";
    std::vector<std::uint8_t> b = corvala::testing::ReadFileBytes(file);
    const auto word = [&](std::size_t at) {
      return (std::size_t{b[at]} << 24) | (std::size_t{b[at + 1]} << 16) | (std::size_t{b[at + 2]} << 8) | b[at + 3];
    };
    const std::size_t chains = word(0xCC) * 2048;
    const std::size_t chain = chains + word(chains + 12);
    b[chain + ((b[chain + 0xE6] << 8) | b[chain + 0xE7]) + 2] = 9;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!keepBackup) std::filesystem::remove(root / "VIDEO_TS" / "VTS_01_0.BUP");
    return root.string();
  };
  const std::string refused = damagedCopy("no_backup", false);
  const std::string rescued = damagedCopy("backup", true);
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
  DvdDeviceServices services;
  std::string browsed;
  std::vector<std::string> messages;
  std::vector<std::string> added;
  services.browseDvdFolder = [&](const std::function<bool(const std::string&)>&) { return browsed; };
  services.driveType = [](const std::string&) { return kShellDriveFixed; };
  services.message = [&](const std::string& text) { messages.push_back(text); };
  services.addDvdFolder = [&](const std::string& folder) { added.push_back(folder); };
  {
    CDeviceDVDWnd wnd(services);
    ASSERT_TRUE(wnd.CreateIn(&parent));
    wnd.ShowWindow(SW_SHOW);
    wnd.CreatePlayer();
    ASSERT_NE(wnd.GetPlayer(), nullptr);
    browsed = refused;
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdSelectSource, BN_CLICKED), 0);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "It is not one correct dvd folder ,Please open one correct dvd folder!"});
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(wnd.GetChosenFolder(), "");
    // The folder set as the source all the same plays nothing.
    wnd.GetPlayer()->SetSourcePath(refused);
    wnd.GetPlayer()->OpenDisc();
    wnd.GetPlayer()->Play();
    wnd.GetPlayer()->PlayTitle(1);
    EXPECT_EQ(wnd.GetPlayer()->GetStatus(kDxStatusPlayState), -1);
    messages.clear();
    browsed = rescued;
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdSelectSource, BN_CLICKED), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(added, std::vector<std::string>{rescued});
    EXPECT_EQ(wnd.GetChosenFolder(), rescued);
    wnd.GetPlayer()->SetSourcePath(rescued);
    wnd.GetPlayer()->OpenDisc();
    wnd.GetPlayer()->Play();
    wnd.GetPlayer()->PlayTitle(1);
    EXPECT_TRUE(PumpUntil([&] { return wnd.GetPlayer()->GetStatus(kDxStatusTitle) == 1; }, 20000));
    wnd.HidePlayer();
  }
  parent.DestroyWindow();
}

// The page as the user sees it with the player stopped and no disc
// playing, against a reviewed golden image: its design size on the
// program's look.
TEST_F(DvdDeviceWndTest, AsDrawnStopped) {
  const ProgramLookScope look(CORVALA_UI_DIR);
  m_wnd.reset();
  m_wnd = std::make_unique<CDeviceDVDWnd>(Services());
  ASSERT_TRUE(m_wnd->CreateIn(&m_parent));
  m_wnd->ShowWindow(SW_SHOW);
  m_wnd->CreatePlayer(control);
  EXPECT_TRUE(WindowMatchesGolden(*m_wnd, "dvd_page"));
}

}  // namespace
