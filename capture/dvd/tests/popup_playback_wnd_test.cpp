/*
 * Drives a CPopUpPlayBackBK window against a scripted player control and fakes that log the calls
 * they receive. The fixture creates the window, hands it the control and supplies screen size and
 * cursor position, so the results don't depend on the desktop. Tests then feed in control events,
 * media keys and timer messages and compare the logs. Without a presenter the playback events go
 * to the owner; once one is set, its bar takes them, except that the owner still gets the
 * duration.
 */
#include "capture/dvd/popup_playback_wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/base/optical_drive_list.h"
#include "capture/dvd/tests/scripted_dravionx.h"
#include "platform/ui/window/messages.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Records what reaches the device window or the bar, by name.
class RecordingTarget : public virtual IDvdPlaybackTarget {
 public:
  void UpdateButtons(BOOL forget) override { log.push_back(forget ? "UpdateButtons(1)" : "UpdateButtons(0)"); }
  void OnChapterChanged(int chapter) override { log.push_back("Chapter " + std::to_string(chapter)); }
  void OnTimeChanged(long e, long t) override { log.push_back("Time " + std::to_string(e) + "/" + std::to_string(t)); }
  void OnVolumeChanged(long v) override { log.push_back("Volume " + std::to_string(v)); }
  void OnMuteChanged(int m) override { log.push_back("Mute " + std::to_string(m)); }
  void ToggleMute() override { log.push_back("ToggleMute"); }
  void StepVolume(bool up) override { log.push_back(up ? "VolumeUp" : "VolumeDown"); }
  void NextChapter() override { log.push_back("NextChapter"); }
  void PreviousChapter() override { log.push_back("PreviousChapter"); }
  void Stop() override { log.push_back("Stop"); }
  void Pause() override { log.push_back("Pause"); }
  void StepForward() override { log.push_back("StepForward"); }
  void StepReverse() override { log.push_back("StepReverse"); }
  std::vector<std::string> log;
};

// The two apply flags are the answers the window gets when it tries the preferred streams. With
// these defaults audio stays pending and the subtitle settles at the first try. ToggleTitlePane
// just logs and leaves paneVisible alone, so a test sets that itself.
class FakeOwner : public RecordingTarget, public IDvdPlaybackOwner {
 public:
  void SetPlayer(CDravionX* p) override { player = p; }
  void PlaySource() override { log.push_back("PlaySource"); }
  void RefreshPosition() override { log.push_back("RefreshPosition"); }
  void EnterFullScreen() override { log.push_back("EnterFullScreen"); }
  void SetDuration(long t) override { log.push_back("Duration " + std::to_string(t)); }
  BOOL ApplyPreferredAudio() override { return audioApplies; }
  BOOL ApplyPreferredSubtitle() override { return subtitleApplies; }
  bool IsTitlePaneVisible() override { return paneVisible; }
  void ToggleTitlePane() override { log.push_back("ToggleTitlePane"); }
  CDravionX* player = nullptr;
  BOOL audioApplies = FALSE;
  BOOL subtitleApplies = TRUE;
  bool paneVisible = false;
};

class FakeBar : public RecordingTarget, public IDvdFullScreenBar {
 public:
  void ShowBar() override { log.push_back("ShowBar"); }
  // The bottom 68 rows of the 1024 x 768 test screen: the point (100, 720) is over the bar, (500,
  // 300) is not.
  RECT GetBarScreenRect() override { return RECT{0, 700, 1024, 768}; }
  bool IsDialogOpen() override { return dialogOpen; }
  void SetEjectEnabled(bool enabled) override { ejectEnabled = enabled; }
  bool dialogOpen = false;
  // Starts as true, so finding it false after SetPresenter proves that the window passed the
  // folder state on.
  bool ejectEnabled = true;
};

// The bar is a member, so the pointer handed out is good only while the presenter lives. Tests
// that make one as a local leave full screen before it goes out of scope.
class FakePresenter : public IDvdFullScreenPresenter {
 public:
  void Restore() override { ++restored; }
  IDvdFullScreenBar* GetDvdBar() override { return &bar; }
  FakeBar bar;
  int restored = 0;
};

// Members are destroyed in reverse order, so the owner and the drive list, declared before the
// window that points to them, outlive it. The test keeps its own reference to the control, to
// script answers and read the recorded calls after the window has been given it.
class DvdPlaybackWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback counts how often the window asks for its removal, which OpenSource does for a
    // source kind it can't play.
    window = std::make_unique<CPopUpPlayBackBK>(&owner, DvdPlaybackServices{&drives, [this] { ++removed; }});
    window->SetScreenSizeSource([] { return SIZE{1024, 768}; });
    window->SetCursorSource([this] { return cursor; });
    ASSERT_TRUE(window->Create(nullptr, WS_POPUP, RECT{10, 10, 330, 250}, 0, "DVDBackWnd"));
    control = ScriptedControl::Make();
    window->CreatePlayer(control);
    ASSERT_NE(window->GetPlayer(), nullptr);
  }
  void TearDown() override {
    if (window) window->DestroyWindow();
  }
  // Drops the arguments, so that a sequence of calls can be compared as a plain list of ids.
  std::vector<int> CallIds() const {
    std::vector<int> ids;
    for (const auto& c : control->calls) ids.push_back(c.id);
    return ids;
  }
  FakeOwner owner;
  CDVDDriveList drives{{}};
  int removed = 0;
  POINT cursor{500, 300};
  std::unique_ptr<CPopUpPlayBackBK> window;
  CComPtr<ScriptedControl> control;
};

TEST_F(DvdPlaybackWindow, CreatePlayerHidesTheControlAndHandsItOn) {
  EXPECT_FALSE(window->GetPlayer()->IsWindowVisible());
  EXPECT_EQ(owner.player, window->GetPlayer());
  EXPECT_EQ(window->GetPlayer()->GetControlId(), kDvdPlayerControlId);
  ASSERT_FALSE(control->calls.empty());
  // Enabling the player must be the last thing CreatePlayer asks of the control.
  EXPECT_EQ(control->calls.back().id, kDxEnablePlayer);
  EXPECT_TRUE(control->calls.back().args[0].boolVal);
  // The drive list asks the control.
  control->calls.clear();
  // The calls were cleared just before, so a drive count request here can come only from the drive
  // list, which shows that CreatePlayer connected it to the control.
  drives.Refresh();
  ASSERT_FALSE(control->calls.empty());
  EXPECT_EQ(control->calls[0].id, kDxGetDriveCount);
  // A second call makes nothing new.
  CDravionX* first = window->GetPlayer();
  window->CreatePlayer(ScriptedControl::Make());
  EXPECT_EQ(window->GetPlayer(), first);
}

// A playable kind runs the full sequence of calls. For another kind the sequence ends after the
// first check and the removal callback runs once. In both cases the path is kept, OpenSource
// returns true and the owner gets one button update. The refused kinds include the gaps 2 and 11
// as well as the values just outside the range, -1 and 13.
TEST_F(DvdPlaybackWindow, OpenSourceByKind) {
  const struct {
    int kind;
    bool plays;
  } cases[] = {{0, true}, {1, true}, {6, true}, {7, true}, {8, true}, {9, true}, {10, true}, {12, true},
               {-1, false}, {2, false}, {11, false}, {13, false}};
  for (const auto& c : cases) {
    control->calls.clear();
    owner.log.clear();
    removed = 0;
    control->answers[kDxCheckSource] = CComVariant(c.kind);
    // A playing status is what puts kDxStop into the expected sequence; the stopped case after the
    // loop runs without it.
    control->answers[kDxGetStatus] = CComVariant(kDxPlaying);
    EXPECT_TRUE(window->OpenSource("E:"));
    EXPECT_EQ(window->GetSourcePath(), "E:");
    if (c.plays) {
      // The source is checked twice, before the status request and again after the path is set.
      // Answers are scripted by id, so both checks see the same kind.
      EXPECT_EQ(CallIds(), (std::vector<int>{kDxCheckSource, kDxGetStatus, kDxStop, kDxSetSourcePath, kDxCheckSource,
                                             kDxOpenDisc, kDxPlay}))
          << c.kind;
      EXPECT_EQ(removed, 0) << c.kind;
    } else {
      EXPECT_EQ(CallIds(), (std::vector<int>{kDxCheckSource})) << c.kind;
      EXPECT_EQ(removed, 1) << c.kind;
    }
    EXPECT_EQ(owner.log, (std::vector<std::string>{"UpdateButtons(0)"})) << c.kind;
  }
  // A stopped control is not stopped again.
  control->calls.clear();
  control->answers[kDxCheckSource] = CComVariant(8);
  control->answers[kDxGetStatus] = CComVariant(kDxStopped);
  window->OpenSource("/media/disc");
  EXPECT_EQ(CallIds(), (std::vector<int>{kDxCheckSource, kDxGetStatus, kDxSetSourcePath, kDxCheckSource, kDxOpenDisc,
                                         kDxPlay}));
  // An empty path calls nothing; forgetting empties the path.
  control->calls.clear();
  window->OpenSource("");
  EXPECT_TRUE(control->calls.empty());
  window->OpenSource("E:");
  // TRUE clears the path and is passed on to the owner, where it is logged as UpdateButtons(1).
  window->SourceChanged(TRUE);
  EXPECT_EQ(window->GetSourcePath(), "");
  EXPECT_EQ(owner.log.back(), "UpdateButtons(1)");
}

TEST_F(DvdPlaybackWindow, EventsReachTheOwnerOrTheBar) {
  struct Case {
    int id;
    std::vector<CComVariant> args;
    std::vector<std::string> owner;
  };
  // No presenter is set yet, so the owner gets these. A time event reports the duration before the
  // position, and mute value 0x101 arrives as 1, not 257. Activity logs nothing while the title
  // pane is hidden, and ids 3 and 14 have no effect on the owner.
  const std::vector<Case> windowed = {
      {kDxEventChapter, {CComVariant(3)}, {"Chapter 3"}},
      {kDxEventTime, {CComVariant(12), CComVariant(30)}, {"Duration 30", "Time 12/30"}},
      {kDxEventPlayState, {CComVariant(0)}, {"UpdateButtons(0)"}},
      {kDxEventVolume, {CComVariant(8)}, {"Volume 8"}},
      {kDxEventMute, {CComVariant(0x101)}, {"Mute 1"}},
      {kDxEventFullScreen, {CComVariant(0), CComVariant(0), CComVariant(0)}, {"EnterFullScreen"}},
      {kDxEventActivity, {CComVariant(0), CComVariant(0), CComVariant(0)}, {}},
      {3, {CComVariant(1), CComVariant(2), CComVariant(3), CComVariant(4)}, {}},
      {14, {CComVariant(1)}, {}},
  };
  for (const auto& c : windowed) {
    owner.log.clear();
    window->OnControlEvent(c.id, c.args);
    EXPECT_EQ(owner.log, c.owner) << c.id;
  }
  // A visible title pane is hidden by activity on the picture.
  owner.paneVisible = true;
  owner.log.clear();
  window->OnControlEvent(kDxEventActivity, {});
  EXPECT_EQ(owner.log, (std::vector<std::string>{"ToggleTitlePane"}));
  // A subtitle event with stream 2 makes entry 3 the current one.
  window->OnControlEvent(kDxEventSubtitle, {CComVariant(2), CComVariant("")});
  EXPECT_EQ(window->GetCurrentSubtitleEntry(), 3);
  // Audio stream 1 stays 1, whereas a subtitle entry is one higher than its stream.
  window->OnControlEvent(kDxEventAudioStream, {CComVariant(1), CComVariant("")});
  EXPECT_EQ(window->GetCurrentAudioStream(), 1);
  long elapsed = 0, total = 0;
  // The 12 and 30 come from the time event in the table; the events since then leave them alone.
  window->GetPosition(&elapsed, &total);
  EXPECT_EQ(elapsed, 12);
  EXPECT_EQ(total, 30);

  // Full screen: the bar takes the events; the owner still hears the duration.
  FakePresenter presenter;
  // Set before the presenter, so the bar must pick up the folder state when it is attached. The
  // later change to false covers a bar that is already there.
  window->SetFolderSource(true);
  window->SetPresenter(&presenter);
  EXPECT_FALSE(presenter.bar.ejectEnabled);
  owner.log.clear();
  window->OnControlEvent(kDxEventTime, {CComVariant(13), CComVariant(30)});
  window->OnControlEvent(kDxEventActivity, {});
  // A boolean argument gives the same "Mute 1" as the integer 0x101 did in the table.
  window->OnControlEvent(kDxEventMute, {CComVariant(true)});
  EXPECT_EQ(owner.log, (std::vector<std::string>{"Duration 30"}));
  EXPECT_EQ(presenter.bar.log, (std::vector<std::string>{"Time 13/30", "ShowBar", "Mute 1"}));
  window->SetFolderSource(false);
  EXPECT_TRUE(presenter.bar.ejectEnabled);
  // Event 21 leaves full screen: restore, then the owner's position and buttons.
  window->OnControlEvent(kDxEventFullScreen, {});
  EXPECT_EQ(presenter.restored, 1);
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_EQ(owner.log, (std::vector<std::string>{"Duration 30", "RefreshPosition", "UpdateButtons(0)"}));
  // Already out of full screen, so a further exit must not restore a second time.
  window->ExitFullScreen();
  EXPECT_EQ(presenter.restored, 1);
}

// Each chapter event retries what is still pending. Audio fails at chapter 1, applies at chapter 2
// and is then settled, so the failing answer at chapter 3 does not make it pending again.
TEST_F(DvdPlaybackWindow, PreferredLanguagesAreTriedUntilEachTookOnce) {
  owner.audioApplies = FALSE;  // the disc reports no audio streams yet
  window->OnControlEvent(kDxEventChapter, {CComVariant(1)});
  EXPECT_TRUE(window->IsAudioPending());
  EXPECT_FALSE(window->IsSubtitlePending());
  owner.audioApplies = TRUE;
  window->OnControlEvent(kDxEventChapter, {CComVariant(2)});
  EXPECT_FALSE(window->IsAudioPending());
  owner.audioApplies = FALSE;
  window->OnControlEvent(kDxEventChapter, {CComVariant(3)});
  EXPECT_FALSE(window->IsAudioPending());
  EXPECT_EQ(window->GetCurrentChapter(), 3);
}

TEST_F(DvdPlaybackWindow, MediaKeys) {
  const struct {
    short command;
    long state;
    BOOL handled;
    std::vector<std::string> owner;
  } cases[] = {
      {APPCOMMAND_VOLUME_MUTE, 0, TRUE, {"ToggleMute"}},
      {APPCOMMAND_VOLUME_DOWN, 0, TRUE, {"VolumeDown"}},
      {APPCOMMAND_VOLUME_UP, 0, TRUE, {"VolumeUp"}},
      {APPCOMMAND_MEDIA_NEXTTRACK, 0, TRUE, {"NextChapter"}},
      {APPCOMMAND_MEDIA_PREVIOUSTRACK, 0, TRUE, {"PreviousChapter"}},
      {APPCOMMAND_MEDIA_STOP, 0, TRUE, {"Stop"}},
      {APPCOMMAND_MEDIA_PLAY_PAUSE, kDxPlaying, TRUE, {"Pause"}},
      {APPCOMMAND_MEDIA_PLAY_PAUSE, kDxPaused, TRUE, {"PlaySource", "UpdateButtons(0)"}},
      {APPCOMMAND_MEDIA_PLAY_PAUSE, kDxStopped, TRUE, {"PlaySource", "UpdateButtons(0)"}},
      {APPCOMMAND_MEDIA_PLAY, 0, TRUE, {"PlaySource", "UpdateButtons(0)"}},
      {APPCOMMAND_MEDIA_PAUSE, 0, TRUE, {"Pause"}},
      {APPCOMMAND_MEDIA_FAST_FORWARD, 0, TRUE, {"StepForward"}},
      {APPCOMMAND_MEDIA_REWIND, 0, TRUE, {"StepReverse"}},
      {APPCOMMAND_MEDIA_RECORD, 0, FALSE, {}},
      {APPCOMMAND_MEDIA_CHANNEL_UP, 0, FALSE, {}},
  };
  for (const auto& c : cases) {
    owner.log.clear();
    // The status matters for the play/pause key: playing leads to Pause, while paused or stopped
    // leads to PlaySource and a button update. The other rows leave it at 0.
    control->answers[kDxGetStatus] = CComVariant(static_cast<int>(c.state));
    const LPARAM lParam = MakeAppCommandLParam(c.command, FAPPCOMMAND_KEY, 0);
    // The message result tells whether the key was handled. Record and channel up return FALSE and
    // reach nobody.
    EXPECT_EQ(window->SendMessage(WM_APPCOMMAND, 0, lParam), c.handled) << c.command;
    EXPECT_EQ(owner.log, c.owner) << c.command;
  }
}

TEST_F(DvdPlaybackWindow, CursorHidesInFullScreenUnlessOverTheBarOrAMenu) {
  FakePresenter presenter;
  window->SetPresenter(&presenter);
  // Fills the 1024 x 768 screen that SetUp supplies.
  window->MoveWindow(0, 0, 1024, 768);
  // Over the bar: stays.
  cursor = POINT{100, 720};
  // Sending the timer message directly runs the hide check at once, without waiting for a real
  // timer.
  window->SendMessage(WM_TIMER, kDvdCursorTimer, 0);
  EXPECT_FALSE(window->IsCursorHidden());
  // A dialog of the bar is open: stays.
  cursor = POINT{500, 300};
  // The cursor has left the bar, so the open dialog is now the one reason to stay visible. Each
  // reason is withdrawn before the next is tried, or a pass would not show which one held the
  // cursor.
  presenter.bar.dialogOpen = true;
  window->SendMessage(WM_TIMER, kDvdCursorTimer, 0);
  EXPECT_FALSE(window->IsCursorHidden());
  presenter.bar.dialogOpen = false;
  // The context menu is open: stays.
  window->SetMenuOpen(true);
  window->SendMessage(WM_TIMER, kDvdCursorTimer, 0);
  EXPECT_FALSE(window->IsCursorHidden());
  window->SetMenuOpen(false);
  // Otherwise it goes, and a mouse movement brings it back.
  window->SendMessage(WM_TIMER, kDvdCursorTimer, 0);
  EXPECT_TRUE(window->IsCursorHidden());
  window->OnControlEvent(kDxEventMouseMove, {CComVariant(0), CComVariant(0), CComVariant(1), CComVariant(1)});
  EXPECT_FALSE(window->IsCursorHidden());
  // Back to the window's size: the cursor shows.
  window->SendMessage(WM_TIMER, kDvdCursorTimer, 0);
  // Hidden once more, so that the return to the small window has something to undo.
  EXPECT_TRUE(window->IsCursorHidden());
  window->ExitFullScreen();
  // MoveWindow takes a width and a height, so this is the rectangle {10, 10, 330, 250} that the
  // window was created with.
  window->MoveWindow(10, 10, 320, 240);
  EXPECT_FALSE(window->IsCursorHidden());
  // The control follows the window's size.
  RECT r{};
  window->GetPlayer()->GetClientRect(&r);
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 240);
}

}  // namespace
