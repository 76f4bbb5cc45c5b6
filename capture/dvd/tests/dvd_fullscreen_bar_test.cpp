// The full-screen bar on the default skin over a scripted control: creation,
// the button states, the commands, the speeds, the menus and the slide.

#include "capture/dvd/dvd_fullscreen_bar.h"
#include "capture/dvd/dvd_fullscreen_bar_link.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

#include <map>
#include <string>
#include <vector>

#include "capture/base/optical_drive_list.h"
#include "capture/dvd/tests/scripted_dravionx.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"
#include "viewers/viewer_host.h"

namespace {

// Swallows every notification, so what the tests observe comes from the bar and the scripted
// control. The two audio and subtitle calls answer TRUE, the pane query answers false.
class BarOwner : public IDvdPlaybackOwner {
 public:
  void UpdateButtons(BOOL) override {}
  void OnChapterChanged(int) override {}
  void OnTimeChanged(long, long) override {}
  void OnVolumeChanged(long) override {}
  void OnMuteChanged(int) override {}
  void ToggleMute() override {}
  void StepVolume(bool) override {}
  void NextChapter() override {}
  void PreviousChapter() override {}
  void Stop() override {}
  void Pause() override {}
  void StepForward() override {}
  void StepReverse() override {}
  void SetPlayer(CDravionX*) override {}
  void PlaySource() override { ++played; }
  void RefreshPosition() override {}
  void EnterFullScreen() override {}
  void SetDuration(long) override {}
  BOOL ApplyPreferredAudio() override { return TRUE; }
  BOOL ApplyPreferredSubtitle() override { return TRUE; }
  bool IsTitlePaneVisible() override { return false; }
  void ToggleTitlePane() override {}
  int played = 0;
};

// Delivers the key straight to the widget of menu window 0. sendEvent runs the handler before it
// returns and does not take ownership, so an event on the stack is enough. With no menu open the
// key is dropped silently, and a test then notices through its missing control call.
void MenuKey(int key) {
  QWidget* target = GetMenuWindow(0) ? GetMenuWindow(0)->GetWidget() : nullptr;
  if (target == nullptr) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
}

// Puts a bar over a real playback window whose player talks to a ScriptedControl. Tests set
// `status` and `control->answers`, send a command and read `control->calls`. The dialogs, the
// cursor, the screen size and the slide delay are all replaced by lambdas over the fixture's
// fields.
class DvdFullScreenBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skin folder, text loader and button makers are in place before the first window is created,
    // because the bar builds its layout and buttons from them.
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    playback = std::make_unique<CPopUpPlayBackBK>(&owner, DvdPlaybackServices{&drives, [] {}});
    ASSERT_TRUE(playback->Create(nullptr, WS_POPUP, RECT{0, 0, 320, 240}, 0, "DVDBackWnd"));
    control = ScriptedControl::Make();
    // Looks `status` up at the time of the call, so a test can change the play state between two
    // commands without scripting the control again. Returning false leaves a call other than a
    // status read unanswered here.
    control->answerer = [this](int id, const std::vector<CComVariant>& args, CComVariant* result) {
      if (id != kDxGetStatus || args.empty()) return false;
      // The first argument is the item number. An item that is not in the map reads as 0, so
      // replacing the map also resets the items left out of it.
      const auto it = status.find(args[0].lVal);
      *result = CComVariant(static_cast<long>(it != status.end() ? it->second : 0));
      return true;
    };
    playback->CreatePlayer(control);
    DvdBarServices services;
    services.snapshotFolder = [] { return std::string("/tmp/snaps"); };
    services.showSnapUI = [this] { return showSnapUI; };
    services.addToLibrary = [this](const std::string& f) { library.push_back(f); };
    services.runSnapshotDialog = [this] {
      dialogSawOpen = bar->IsDialogOpen() && !bar->IsHideTimerArmed();
      return snapshotOk;
    };
    services.runConfigurationDialog = [this](CDravionX* p) {
      configuredWith = p;
      dialogSawOpen = bar->IsDialogOpen() && !bar->IsHideTimerArmed();
    };
    services.message = [this](const std::string& text) {
      messages.push_back(text);
      dialogSawOpen = bar->IsDialogOpen() && !bar->IsHideTimerArmed();
    };
    bar = std::make_unique<CDVDFullScreenBar>(services);
    // The expected positions in the tests are worked out from this 1024 x 768 screen, whatever
    // display the tests run on.
    bar->SetScreenSizeSource([] { return SIZE{1024, 768}; });
    bar->SetCursorSource([this] { return cursor; });
    // Counts the pauses between slide steps instead of sleeping, which makes the slide instant and
    // its number of steps testable.
    bar->SetSlideWait([this] { ++waits; });
    ASSERT_TRUE(bar->CreateAtBottom(nullptr));
    // Connects the bar to the player of the playback window. Without this call the bar has no
    // control to send commands to.
    bar->SetFocusWnd(playback.get());
    ASSERT_EQ(bar->GetPlayer(), playback->GetPlayer());
  }
  // The bar goes first because it uses the playback window's player. This also runs when SetUp
  // stopped at a failed assertion, so `bar` may still be empty, which reset() accepts.
  void TearDown() override {
    bar.reset();
    if (playback) playback->DestroyWindow();
  }
  // Sends the same message as a click on the button. SendMessage returns after the handler has
  // finished, so the calls it made are already recorded.
  void Command(UINT id) { bar->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  // Gives the recorded call ids in order, without those in `skip`. A list passed in replaces the
  // default, so it has to name kDxGetStatus again if status reads are to stay out.
  std::vector<int> CallIds(std::initializer_list<int> skip = {kDxGetStatus}) const {
    std::vector<int> ids;
    for (const auto& c : control->calls) {
      if (std::find(skip.begin(), skip.end(), c.id) == skip.end()) ids.push_back(c.id);
    }
    return ids;
  }
  // The name must belong to a button of the layout, because the pointer is used without a test.
  bool Enabled(const char* name) { return bar->GetButton(name)->IsWindowEnabled() != FALSE; }

  // The playback window is given the addresses of `owner` and `drives`. Members are destroyed in
  // reverse order, so these two must stay declared ahead of `playback` to outlive it.
  BarOwner owner;
  CDVDDriveList drives{{}};
  std::unique_ptr<CPopUpPlayBackBK> playback;
  CComPtr<ScriptedControl> control;
  // Status item number to the value the control reports. Item 3 is the play state, 7 the disc
  // menu, 8 the bits for the allowed operations and 39 the speed.
  std::map<int, long> status;
  std::unique_ptr<CDVDFullScreenBar> bar;
  // Starts far above the bar, so the hide timer finds the cursor elsewhere unless a test moves it.
  POINT cursor{500, 100};
  int waits = 0;
  bool showSnapUI = false;
  std::vector<std::string> messages;
  bool snapshotOk = true;
  bool dialogSawOpen = false;
  CDravionX* configuredWith = nullptr;
  std::vector<std::string> library;
};

TEST_F(DvdFullScreenBarTest, CreationAtTheBottomWithItsSliders) {
  const SIZE design = bar->GetDesignSize();
  RECT rect{};
  bar->GetWindowRect(&rect);
  EXPECT_EQ(rect.left, 0);
  // The bar keeps its design height and takes the full screen width, so its top edge is the screen
  // height less `design.cy`.
  EXPECT_EQ(rect.top, 768 - design.cy);
  EXPECT_EQ(rect.right, 1024);
  ASSERT_NE(bar->GetTimeSlider(), nullptr);
  ASSERT_NE(bar->GetVolumeSlider(), nullptr);
  EXPECT_EQ(bar->GetVolumeSlider()->GetRangeMax(), 16);
  // The texts keep their distance to the bottom-right corner.
  RECT timeDesign{};
  ASSERT_TRUE(bar->GetLayout().FindRect("Rect_Time", &timeDesign));
  // The text moves right by exactly the width the bar gained. With a design 800 wide, for
  // instance, that would be 224 pixels, leaving the gap to the right edge as designed.
  EXPECT_EQ(bar->GetTimeRect().left - timeDesign.left, 1024 - design.cx);
  for (const char* name : {"Back", "DeviceDVDPlayPause", "Stop", "FB", "Speed", "FF", "PrevChapter", "ChapterList",
                           "NextChapter", "DiscMenu", "SnapShot", "Setting", "Eject", "Audio"}) {
    EXPECT_NE(bar->GetButton(name), nullptr) << name;
  }
}

TEST_F(DvdFullScreenBarTest, WithoutAControlNothingHappens) {
  // This bar never gets SetFocusWnd, so it has no player. It is also built without any services.
  CDVDFullScreenBar lone;
  lone.SetScreenSizeSource([] { return SIZE{1024, 768}; });
  ASSERT_TRUE(lone.CreateAtBottom(nullptr));
  // Drops the calls made during SetUp, so that a call found at the end can only come from the
  // commands below.
  control->calls.clear();
  for (UINT id : {kDvdBarStop, kDvdBarFastForward, kDvdBarEject, kDvdBarAudio, kDvdBarDiscMenu}) {
    lone.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  }
  lone.UpdateButtons(FALSE);
  EXPECT_TRUE(control->calls.empty());
}

// Runs one row per combination of play state, source kind and operation bits, and checks the whole
// set of buttons each time. The rows show which input decides: in state 0 with no bits Play is off
// but Stop stays on, and bit 19 alone brings back Play and none of the seeking buttons.
TEST_F(DvdFullScreenBarTest, ButtonStatesFollowThePlayState) {
  struct Case {
    long state;
    long kind;       // what CheckSource answers
    long bits;       // item 8
    long menu;       // item 7
    bool playCheck;  // Pause look
    bool play, stop, ff, fb, prev, next, discMenu, eject;
  };
  // The full set of bits under which the rows expect every button to be enabled.
  const long all = (1L << 6) | (1L << 7) | (1L << 8) | (1L << 9) | (1L << 11) | (1L << 19);
  const std::vector<Case> cases = {
      {4, 0, 0, 0, false, true, false, false, false, false, false, false, true},
      {4, 12, 0, 0, false, true, false, false, false, false, false, false, true},
      {4, 9, 0, 0, false, true, false, false, false, false, false, false, false},
      {-1, -1, 0, 0, false, false, false, false, false, false, false, false, false},
      {0, 0, all, 0, true, true, true, true, true, true, true, true, true},
      {0, 0, 1L << 19, 0, true, true, true, false, false, false, false, false, true},
      {0, 0, 0, 0, true, false, true, false, false, false, false, false, true},
      // A disc menu shows Play.
      {0, 0, all, 1, false, true, true, true, true, true, true, true, true},
  };
  // A folder source would keep Eject disabled in every row and hide the effect of the source kind.
  playback->SetFolderSource(false);
  control->answers[kDxGetChapterCount] = CComVariant(static_cast<short>(3));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " kind " << c.kind << " bits " << c.bits);
    // The source path the bar tests is the playback window's.
    control->answers[kDxCheckSource] = CComVariant(static_cast<short>(c.kind));
    status = {{3, c.state}, {8, c.bits}, {7, c.menu}, {5, 1}};
    // In these states the bar judges the source by its path, so a source has to be open. The
    // answer of CheckSource is set beforehand because it must already hold when the path is
    // tested.
    if (c.state == 4 || c.state == -1) {
      control->answers[kDxGetStatus] = CComVariant(4L);
      playback->OpenSource("E:");
      // OpenSource plays; the bar sees the state of the case.
    }
    // An earlier row may have left Eject disabled. Enabling it by hand makes the outcome depend on
    // the UpdateButtons call below and not on the order of the rows.
    bar->GetButton("Eject")->SetEnabled(TRUE, FALSE);
    bar->UpdateButtons(FALSE);
    EXPECT_EQ(bar->GetButton("DeviceDVDPlayPause")->GetCheck() != FALSE, c.playCheck);
    EXPECT_EQ(Enabled("DeviceDVDPlayPause"), c.play);
    EXPECT_EQ(Enabled("Stop"), c.stop);
    EXPECT_EQ(Enabled("FF"), c.ff);
    EXPECT_EQ(Enabled("FB"), c.fb);
    // Speed has no column of its own: it is expected to go with FB in all rows.
    EXPECT_EQ(Enabled("Speed"), c.fb);
    EXPECT_EQ(Enabled("PrevChapter"), c.prev);
    EXPECT_EQ(Enabled("NextChapter"), c.next);
    EXPECT_EQ(Enabled("DiscMenu"), c.discMenu);
    EXPECT_EQ(Enabled("Eject"), c.eject);
    // The chapter list and the time slider depend on the state alone. They are expected on even in
    // the row where no operation bit is set.
    EXPECT_EQ(Enabled("ChapterList"), c.state == 0);
    EXPECT_EQ(bar->GetTimeSlider()->IsWindowEnabled() != FALSE, c.state == 0);
  }
  // Forgetting disables Play and Eject.
  status = {{3, 4}};
  bar->UpdateButtons(TRUE);
  EXPECT_FALSE(Enabled("DeviceDVDPlayPause"));
  EXPECT_FALSE(Enabled("Eject"));
  EXPECT_EQ(bar->GetTimeText(), "00: 00: 00");
}

// The folder flag sits in the playback window and the bar picks it up on RefreshPosition.
// Switching it back checks that the disabled state does not stick.
TEST_F(DvdFullScreenBarTest, FolderSourceLeavesEjectDisabled) {
  status = {{3, 0}};
  playback->SetFolderSource(true);
  bar->RefreshPosition();
  EXPECT_FALSE(Enabled("Eject"));
  playback->SetFolderSource(false);
  bar->RefreshPosition();
  EXPECT_TRUE(Enabled("Eject"));
}

// Speeds are in thousandths, so 2000 is double speed and negative values run backward. Forward
// goes 1000, 2000, 4000, 8000, 20000, 60000 and back to 1000. Backward starts at -1000 and wraps
// from -60000 to 1000. Changing direction restarts the cycle: -2000 forward gives 2000, 4000
// backward gives -1000.
TEST_F(DvdFullScreenBarTest, SpeedsStepThroughTheirCycles) {
  struct Case {
    UINT command;
    long from;
    long to;
  };
  const std::vector<Case> cases = {
      {kDvdBarFastForward, 1000, 2000},    {kDvdBarFastForward, 2000, 4000},   {kDvdBarFastForward, 4000, 8000},
      {kDvdBarFastForward, 8000, 20000},   {kDvdBarFastForward, 20000, 60000}, {kDvdBarFastForward, 60000, 1000},
      {kDvdBarFastForward, -2000, 2000},   {kDvdBarFastBackward, 1000, -1000}, {kDvdBarFastBackward, -1000, -2000},
      {kDvdBarFastBackward, -2000, -4000}, {kDvdBarFastBackward, -4000, -8000},
      {kDvdBarFastBackward, -8000, -20000}, {kDvdBarFastBackward, -20000, -60000},
      {kDvdBarFastBackward, -60000, 1000}, {kDvdBarFastBackward, 4000, -1000},
  };
  for (const auto& c : cases) {
    // Item 39 is the speed the step starts from, so each row stands alone and does not build on
    // the row before.
    status = {{3, 0}, {39, c.from}};
    control->calls.clear();
    Command(c.command);
    ASSERT_FALSE(control->calls.empty());
    // Searched for by id because status reads are recorded in the same list. The assertion below
    // must come before `it` is dereferenced.
    const auto it = std::find_if(control->calls.begin(), control->calls.end(),
                                 [](const auto& call) { return call.id == kDxSetPlaySpeed; });
    ASSERT_NE(it, control->calls.end());
    EXPECT_EQ(it->args[0].lVal, c.to) << c.from;
    // The scripted status still reports `c.from`, so the new value has to come from the bar
    // itself.
    EXPECT_EQ(bar->GetSpeed(), c.to);
  }
}

TEST_F(DvdFullScreenBarTest, CommandsReachTheControl) {
  struct Case {
    UINT command;
    std::vector<int> calls;  // without the status reads and state checks
  };
  status = {{3, 0}, {12, 1}};
  const std::vector<Case> cases = {
      {kDvdBarStop, {kDxStop}},
      {kDvdBarPrevChapter, {kDxPreviousChapter}},
      {kDvdBarNextChapter, {kDxNextChapter}},
      {kDvdBarDiscMenu, {kDxShowMenu}},
      // No question about the kind of drive.
      {kDvdBarEject, {kDxEject}},
      {kDvdBarAudio, {kDxToggleMute}},
  };
  for (const auto& c : cases) {
    control->calls.clear();
    Command(c.command);
    // The three skipped ids are questions about the state. What remains must be exactly the one
    // call of the command, so an additional action would fail the row.
    EXPECT_EQ(CallIds({kDxGetStatus, kDxGetChapterCount, kDxCheckSource}), c.calls) << c.command;
  }
  EXPECT_TRUE(bar->GetButton("Audio")->GetCheck());
  // DiscMenu asks for the root menu.
  control->calls.clear();
  Command(kDvdBarDiscMenu);
  // Index 0 also fixes the order: the menu call has to be the first one, ahead of any status read.
  EXPECT_EQ(control->calls[0].args[0].lVal, 2);
}

// Covers three paths: a snapshot taken at once, one whose dialog is cancelled and one whose dialog
// is confirmed. The library count goes 1, 1, 2, as the cancelled dialog must add nothing.
TEST_F(DvdFullScreenBarTest, SnapshotAndSettingsKeepTheBarWhileTheirDialogIsOpen) {
  control->answers[kDxGetSnapshotFileName] = CComVariant("/tmp/snaps/DVD_20260101_000000.jpg");
  showSnapUI = false;
  Command(kDvdBarSnapShot);
  EXPECT_EQ(library.size(), 1u);
  showSnapUI = true;
  snapshotOk = false;
  Command(kDvdBarSnapShot);
  EXPECT_TRUE(dialogSawOpen);
  EXPECT_EQ(library.size(), 1u);
  EXPECT_FALSE(bar->IsDialogOpen());
  // The bar must be able to hide again after a cancelled dialog too, otherwise it would stay on
  // screen.
  EXPECT_TRUE(bar->IsHideTimerArmed());
  snapshotOk = true;
  Command(kDvdBarSnapShot);
  EXPECT_EQ(library.size(), 2u);
  // Still true from the snapshot dialog, so it is cleared to make the settings dialog prove the
  // state by itself.
  dialogSawOpen = false;
  Command(kDvdBarSetting);
  EXPECT_TRUE(dialogSawOpen);
  EXPECT_EQ(configuredWith, playback->GetPlayer());
  EXPECT_FALSE(bar->IsDialogOpen());
}

TEST_F(DvdFullScreenBarTest, ARefusedSnapshotIsToldAndTheDiscPlaysOn) {
  // The control still offers a file name although saving fails. The library has to stay empty all
  // the same, so the name alone must not count as a picture taken.
  control->answers[kDxGetSnapshotFileName] = CComVariant("/tmp/snaps/DVD_earlier.jpg");
  control->failId = kDxSaveSnapshot;
  // The failure is checked on both routes, since the save can follow the command directly or a
  // confirmed dialog.
  for (const bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "after the snapshot dialog" : "at once");
    showSnapUI = ask;
    snapshotOk = true;
    messages.clear();
    dialogSawOpen = false;
    Command(kDvdBarSnapShot);
    ASSERT_EQ(messages, std::vector<std::string>{"The snapshot could not be written:\n/tmp/snaps"});
    // On the route with the dialog, both the dialog and the message write this flag. The message
    // comes last, so the value checked here is the one seen while the message was up.
    EXPECT_TRUE(dialogSawOpen);
    EXPECT_TRUE(library.empty());
    EXPECT_FALSE(bar->IsDialogOpen());
    EXPECT_TRUE(bar->IsHideTimerArmed());
  }
  control->calls.clear();
  Command(kDvdBarStop);
  EXPECT_EQ(CallIds({kDxGetStatus, kDxGetChapterCount, kDxCheckSource, kDxGetTitleCount}),
            std::vector<int>{kDxStop});
}

// State 3 is the pause that must survive the seek. Positions are in seconds: 42 shows as 00: 00:
// 42 and is passed to the control as 42.
TEST_F(DvdFullScreenBarTest, TimeSliderSeeksAndKeepsAPause) {
  status = {{3, 3}};
  bar->OnTimeChanged(10, 100);
  ASSERT_TRUE(bar->GetTimeSlider()->IsWindowEnabled());
  bar->GetTimeSlider()->SetPos(42, FALSE);
  // Both sliders report through WM_HSCROLL, and the window handle in lParam tells the bar which of
  // them moved.
  const LPARAM from = reinterpret_cast<LPARAM>(bar->GetTimeSlider()->GetSafeHwnd());
  bar->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 42), from);
  EXPECT_TRUE(bar->IsDragging());
  EXPECT_EQ(bar->GetTimeText(), "00: 00: 42");
  // Time events do not move a dragged slider.
  bar->OnTimeChanged(11, 100);
  EXPECT_EQ(bar->GetTimeSlider()->GetPos(), 42);
  control->calls.clear();
  // The end message carries position 0, yet the seek must go to 42, so the target cannot be taken
  // from this message.
  bar->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), from);
  EXPECT_FALSE(bar->IsDragging());
  // Playing from a time would end the pause, so Pause has to follow it. The argument is read from
  // the second record because a status read comes first, which CallIds leaves out.
  EXPECT_EQ(CallIds(), (std::vector<int>{kDxPlayAtTime, kDxPause}));
  EXPECT_EQ(control->calls[1].args[0].lVal, 42);
  // The volume slider sets the volume.
  bar->GetVolumeSlider()->SetPos(8, FALSE);
  control->calls.clear();
  bar->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
                   reinterpret_cast<LPARAM>(bar->GetVolumeSlider()->GetSafeHwnd()));
  EXPECT_EQ(CallIds(), (std::vector<int>{kDxSetVolume}));
  // The volume goes to the control as the slider position, without scaling, and with no status
  // read ahead of it.
  EXPECT_EQ(control->calls[0].args[0].lVal, 8);
}

TEST_F(DvdFullScreenBarTest, ShowBarThenSlideOutUnlessTheCursorRestsOnIt) {
  const SIZE design = bar->GetDesignSize();
  bar->ShowBar();
  EXPECT_TRUE(bar->IsWindowVisible());
  EXPECT_TRUE(bar->IsHideTimerArmed());
  // The cursor on the bar keeps it.
  cursor = POINT{500, 768 - design.cy / 2};
  // The timer message is sent by hand, so the test does not wait for the real interval.
  bar->SendMessage(WM_TIMER, kDvdBarHideTimer, 0);
  EXPECT_TRUE(bar->IsHideTimerArmed());
  EXPECT_EQ(waits, 0);
  // So does an open dialog.
  cursor = POINT{500, 100};
  bar->SuspendAutoHide();
  // The cursor is far away here, but while hiding is suspended the bar reports it as over. That
  // keeps the bar shown under an open dialog.
  EXPECT_TRUE(bar->IsCursorOver());
  bar->ResumeAutoHide();
  EXPECT_TRUE(bar->IsHideTimerArmed());
  bar->SendMessage(WM_TIMER, kDvdBarHideTimer, 0);
  EXPECT_FALSE(bar->IsHideTimerArmed());
  // The bar moves down 5 pixels a step, rounded up to whole steps, with one more wait. A height of
  // 42 would take 9 steps and 10 waits, ending at 726 + 45 = 771. Rounding up can overshoot by at
  // most 4 pixels, hence the range checked below.
  EXPECT_EQ(waits, (design.cy + 4) / 5 + 1);
  RECT rect{};
  bar->GetWindowRect(&rect);
  EXPECT_GE(rect.top, 768);
  EXPECT_LE(rect.top, 768 + 4);
  // Shown again at the bottom.
  bar->ShowBar();
  bar->GetWindowRect(&rect);
  EXPECT_EQ(rect.top, 768 - design.cy);
}

TEST_F(DvdFullScreenBarTest, ChapterMenuOfManyChaptersReachesNoButton) {
  // 500 chapters: ids from 4000 run past the bar's button ids (4520...).
  status = {{3, 0}, {5, 2}, {8, -1}};
  control->answers[kDxGetChapterCount] = CComVariant(static_cast<short>(500));
  bar->UpdateButtons(FALSE);
  control->calls.clear();
  // The driver has to exist before the command, which does not return until the menu closes; its
  // steps run meanwhile. Up in a freshly opened menu goes to the last entry, here chapter 500.
  MenuDriver driver({[] { MenuKey(Qt::Key_Up); }, [] { MenuKey(Qt::Key_Return); }});
  Command(kDvdBarChapterList);
  EXPECT_FALSE(driver.Cancelled());
  std::vector<int> ids = CallIds({kDxGetStatus, kDxGetChapterCount});
  // Exactly one call may remain. An entry id mistaken for a button command would show up as
  // another one.
  ASSERT_EQ(ids, (std::vector<int>{kDxPlayChapter}));
  const auto& play = control->calls.back();
  EXPECT_EQ(play.args[0].lVal, 500);
}

TEST_F(DvdFullScreenBarTest, SpeedMenuSetsTheChosenSpeed) {
  status = {{3, 0}, {39, 1000}, {8, -1}};
  bar->UpdateButtons(FALSE);
  control->calls.clear();
  // Down to the first entry (60 x).
  MenuDriver driver({[] { MenuKey(Qt::Key_Down); }, [] { MenuKey(Qt::Key_Return); }});
  Command(kDvdBarSpeed);
  EXPECT_FALSE(driver.Cancelled());
  // Choosing an entry sets the speed directly, without stepping through the cycle: from 1000
  // straight to 60000.
  ASSERT_EQ(CallIds({kDxGetStatus, kDxGetChapterCount}), (std::vector<int>{kDxSetPlaySpeed}));
  const auto it = std::find_if(control->calls.begin(), control->calls.end(),
                               [](const auto& call) { return call.id == kDxSetPlaySpeed; });
  EXPECT_EQ(it->args[0].lVal, 60000);
  EXPECT_EQ(bar->GetSpeed(), 60000);
}

}  // namespace

namespace {

// Records the full-screen notifications in order. The other calls do nothing or answer null, empty
// or false.
class DvdViewerHost : public IViewerHost {
 public:
  CMediaLibrary* GetMediaLibrary() override { return nullptr; }
  std::vector<std::int32_t> GetCurrentNodeMediaIds() override { return {}; }
  CWindow* GetMainWindow() override { return nullptr; }
  void RefreshMediaCell(std::int32_t) override {}
  void RefreshMediaTree(int) override {}
  bool DeleteMediaItems(const std::vector<std::int32_t>&, bool) override { return false; }
  void CloseSinglePage() override {}
  void OpenPictureEditor(std::int32_t) override {}
  void ShowPicturePane(std::int32_t) override {}
  void MoveTreeNode(std::int32_t, std::int32_t) override {}
  void ClearMediaSelection() override {}
  void SetFullScreenActive(bool active) override { log.push_back(active ? "full screen 1" : "full screen 0"); }
  std::vector<std::string> log;
};

TEST_F(DvdFullScreenBarTest, PresenterShowsTheBarAndBackRestoresTheWindow) {
  CWindow mainWindow;
  ASSERT_TRUE(mainWindow.Create(nullptr, WS_POPUP, RECT{0, 0, 400, 300}, 0, "Main"));
  // A place away from the corner makes the restore visible: full screen starts at left 0, the
  // window at 20.
  playback->SetWindowPos(HWND_TOP, 20, 30, 320, 240, SWP_SHOWWINDOW);
  RECT before{};
  playback->GetWindowRect(&before);
  DvdViewerHost host;
  RECT during{};
  bool sawBar = false;
  bool barOwnsPlayer = false;
  // Returns when full screen has ended. The callback runs while it is active, so it gathers what
  // it sees in locals that are checked afterwards.
  RunDvdFullScreen(host, &mainWindow, playback.get(), DvdBarServices{}, [&](CDvdFullScreenLink& link) {
    playback->GetWindowRect(&during);
    auto* shown = dynamic_cast<CDVDFullScreenBar*>(link.GetDvdBar());
    sawBar = shown != nullptr && shown->GetSafeHwnd() != nullptr && playback->GetPresenter() == &link;
    barOwnsPlayer = shown != nullptr && shown->GetPlayer() == playback->GetPlayer();
    // Back ends full screen through the playback window.
    if (shown != nullptr) shown->SendMessage(WM_COMMAND, MAKEWPARAM(kDvdBarBack, BN_CLICKED), 0);
    else mainWindow.EndModalLoop(0);
  });
  EXPECT_TRUE(sawBar);
  EXPECT_TRUE(barOwnsPlayer);
  EXPECT_EQ(during.left, 0);
  EXPECT_GT(during.right - during.left, 320);
  RECT after{};
  playback->GetWindowRect(&after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  // The host has to hear one start and one end, in that order.
  EXPECT_EQ(host.log, (std::vector<std::string>{"full screen 1", "full screen 0"}));
  EXPECT_EQ(playback->GetPresenter(), nullptr);
  mainWindow.DestroyWindow();
}

TEST(DvdFullScreenLinkTest, NullWindowsDoNothing) {
  DvdViewerHost host;
  // With no windows the call must return before telling the host anything, otherwise the host
  // would be left with a start or an end that never took place.
  RunDvdFullScreen(host, nullptr, nullptr, DvdBarServices{});
  EXPECT_TRUE(host.log.empty());
}

}  // namespace
