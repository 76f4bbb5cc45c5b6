// The DVD context menu over a scripted control: its items, checks and
// greying by the player's state, and its commands.

#include "capture/dvd/dvd_context_menu.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "capture/base/optical_drive_list.h"
#include "capture/dvd/tests/scripted_dravionx.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/window/messages.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"

namespace {

// Stands in for the device window. The overrides that menu commands are expected to reach write
// their name to the log; the rest do nothing, so a stray call to one of them goes unnoticed.
class MenuTarget : public IDvdPlaybackOwner {
 public:
  void UpdateButtons(BOOL) override {}
  void OnChapterChanged(int) override {}
  void OnTimeChanged(long, long) override {}
  void OnVolumeChanged(long) override {}
  void OnMuteChanged(int) override {}
  void ToggleMute() override { log.push_back("ToggleMute"); }
  void StepVolume(bool) override {}
  void NextChapter() override { log.push_back("NextChapter"); }
  void PreviousChapter() override { log.push_back("PreviousChapter"); }
  void Stop() override { log.push_back("Stop"); }
  void Pause() override { log.push_back("Pause"); }
  void StepForward() override { log.push_back("StepForward"); }
  void StepReverse() override { log.push_back("StepReverse"); }
  void SetPlayer(CDravionX*) override {}
  void PlaySource() override { log.push_back("PlaySource"); }
  void RefreshPosition() override {}
  void EnterFullScreen() override {}
  void SetDuration(long) override {}
  // TRUE here and below answers the playback window without touching the control, which keeps the
  // recorded calls free of extra stream selections.
  BOOL ApplyPreferredAudio() override { return TRUE; }
  BOOL ApplyPreferredSubtitle() override { return TRUE; }
  bool IsTitlePaneVisible() override { return false; }
  void ToggleTitlePane() override {}
  // Names in the order called. Tests compare the whole list, so an extra or repeated command fails
  // as well as a missing one.
  std::vector<std::string> log;
};

// Sends the key straight to the open menu's widget, so the outcome does not depend on which window
// has the focus. With no menu open it does nothing.
void ContextMenuKey(int key) {
  QWidget* target = GetMenuWindow(0) ? GetMenuWindow(0)->GetWidget() : nullptr;
  if (target == nullptr) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
}

// Joins a real playback window to a scripted control below it and a MenuTarget above it. A test
// sets status, sourcePath and the control's answers first and then builds a menu from Host(), so
// the menu reads the state prepared for it.
class DvdContextMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 200}, 0, "DeviceDVD");
    playback = std::make_unique<CPopUpPlayBackBK>(&target, DvdPlaybackServices{&drives, [] {}});
    ASSERT_TRUE(playback->Create(nullptr, WS_POPUP, RECT{0, 0, 320, 240}, 0, "DVDBackWnd"));
    control = ScriptedControl::Make();
    // Returns true when it has filled in the result itself; false leaves the id to the fixed
    // answers set below.
    control->answerer = [this](int id, const std::vector<CComVariant>& args, CComVariant* result) {
      // The calls answered here take one number, a status id or an index; a call without arguments
      // counts as 0.
      const long index = args.empty() ? 0 : args[0].lVal;
      switch (id) {
        case kDxGetStatus: {
          // A status that the test did not set reads as 0, so tests list only the values they care
          // about.
          const auto it = status.find(index);
          *result = CComVariant(static_cast<long>(it != status.end() ? it->second : 0));
          return true;
        }
        // Stream 1 has an empty name on purpose: the count says three, but the audio submenu may
        // list only two.
        case kDxGetAudioStreamName:
          *result = CComVariant(index == 0 ? "English (AC3 2ch)" : index == 1 ? "" : "German (AC3 2ch)");
          return true;
        case kDxGetSubtitleStreamName:
          *result = CComVariant(index == 0 ? "Off" : "English");
          return true;
        // Index -1 asks for the current angle, answered as the text "2"; other indexes give a
        // name, so 0 becomes "Angle 1".
        case kDxGetAngleName:
          *result = CComVariant(index == -1 ? "2" : ("Angle " + std::to_string(index + 1)).c_str());
          return true;
        default:
          return false;
      }
    };
    control->answers[kDxGetTitleCount] = CComVariant(static_cast<short>(2));
    control->answers[kDxGetChapterCount] = CComVariant(static_cast<short>(3));
    control->answers[kDxGetAudioStreamCount] = CComVariant(static_cast<short>(3));
    control->answers[kDxGetSubtitleStreamCount] = CComVariant(static_cast<short>(2));
    control->answers[kDxGetAngleCount] = CComVariant(static_cast<short>(2));
    // 0xFC sets bits 2 to 7, one for each of the six disc menus.
    control->answers[kDxGetMenuAvailability] = CComVariant(static_cast<short>(0xFC));
    // Comes last so that whatever is asked while the player is being made already finds its
    // answers.
    playback->CreatePlayer(control);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when playback may not exist.
    if (playback) playback->DestroyWindow();
    owner.DestroyWindow();
  }
  // The functions capture the fixture, so sourcePath is read when the menu asks for it and not
  // when the host is made.
  DvdContextMenuHost Host() {
    DvdContextMenuHost host;
    host.owner = &owner;
    host.player = playback->GetPlayer();
    host.playback = playback.get();
    host.target = &target;
    host.sourcePath = [this] { return sourcePath; };
    // 90 minutes in milliseconds; the same number has to turn up in the log of the time seek
    // command.
    host.titleLengthMs = [] { return 5400000; };
    host.chooseDvdFolder = [this] { target.log.push_back("ChooseDvdFolder"); };
    host.runTimeSeek = [this](CDravionX*, int length) { target.log.push_back("TimeSeek " + std::to_string(length)); };
    return host;
  }
  bool Grey(const CDvdContextMenu& menu, UINT id) { return (menu.GetItemState(id) & MF_GRAYED) != 0; }
  bool Checked(const CDvdContextMenu& menu, UINT id) { return (menu.GetItemState(id) & MF_CHECKED) != 0; }

  CWindow owner;
  MenuTarget target;
  // Declared before playback, as target is, because the playback window holds pointers to both and
  // members are destroyed in reverse order.
  CDVDDriveList drives{{}};
  std::unique_ptr<CPopUpPlayBackBK> playback;
  CComPtr<ScriptedControl> control;
  // Answers to kDxGetStatus by status id. The tests use 3 for the play state, 8 for the bits of
  // allowed operations, 9 for the current title and 13 for the repeat mode.
  std::map<long, long> status;
  std::string sourcePath = "/discs/movie";
};

TEST_F(DvdContextMenuTest, StoppedFolderSourceEnablesOnlyPlayAndSource) {
  // State 4 is stopped. The bits are -1, every operation allowed, so the grey items below come
  // from the state and not from missing bits.
  status = {{3, 4}, {8, -1}, {9, 2}};
  control->answers[kDxCheckSource] = CComVariant(static_cast<short>(9));
  CDvdContextMenu menu(Host());
  ASSERT_TRUE(menu.Build());
  EXPECT_FALSE(Grey(menu, kDvdCmdPlay));
  EXPECT_FALSE(Grey(menu, kDvdCmdFromFolder));
  // Checked and grey at once: the check shows the current state, and the grey shows that there is
  // nothing left to stop.
  EXPECT_TRUE(Checked(menu, kDvdCmdStop));
  for (UINT id : {kDvdCmdPause, kDvdCmdStop, kDvdCmdFastForward, kDvdCmdReverse, kDvdCmdNextChapter,
                  kDvdCmdPrevChapter, kDvdCmdTimeSeek, kDvdCmdNoRepeat, kDvdCmdRepeatTitle, kDvdCmdRepeatChapter,
                  kDvdCmdRootMenu, kDvdCmdTitleMenu, kDvdCmdChapterMenu, kDvdCmdAudioMenu, kDvdCmdSubtitleMenu,
                  kDvdCmdAngleMenu}) {
    EXPECT_TRUE(Grey(menu, id)) << id;
  }
  // The titles stay, with the current one checked.
  EXPECT_EQ(menu.GetSubMenuTexts(9), (std::vector<std::string>{"Root Menu", "Title Menu", "", "Title 01", "Title 02"}));
  // Title items are numbered 3000 plus the title, so status 9 being 2 puts the check on 3002.
  EXPECT_FALSE(Grey(menu, 3001));
  EXPECT_TRUE(Checked(menu, 3002));
  // No chapters are listed while stopped.
  EXPECT_EQ(menu.GetSubMenuTexts(10), (std::vector<std::string>{"Chapter Menu", ""}));
}

TEST_F(DvdContextMenuTest, PlayNeedsAPlayableSource) {
  // The path and the kind both count: kind 0 allows Play with "E:" but not with an empty path.
  // With a path, kinds 0, 1, 10 and 12 allow it, and -1, 2 and 11 do not.
  const struct {
    std::string path;
    short kind;
    bool play;
  } cases[] = {{"", 0, false}, {"E:", 0, true}, {"E:", 12, true}, {"E:", 1, true}, {"E:", 10, true},
               {"E:", -1, false}, {"E:", 2, false}, {"E:", 11, false}};
  for (const auto& c : cases) {
    // State -1 is not the stopped state 4, so Stop has to stay unchecked in every row.
    status = {{3, -1}};
    sourcePath = c.path;
    control->answers[kDxCheckSource] = CComVariant(c.kind);
    // Built anew for each row so that it takes in the path and kind just set.
    CDvdContextMenu menu(Host());
    ASSERT_TRUE(menu.Build());
    EXPECT_EQ(!Grey(menu, kDvdCmdPlay), c.play) << c.path << " " << c.kind;
    EXPECT_FALSE(Checked(menu, kDvdCmdStop));
  }
}

TEST_F(DvdContextMenuTest, PlayingChecksAndGreysByTheControlsState) {
  // One row: the play state, allowed operations and repeat mode the control reports, then the item
  // that must be checked in each of the two groups.
  struct Case {
    long state;
    long bits;
    long repeat;
    UINT checkedState;
    UINT checkedRepeat;
  };
  // Bits 0 and 5 to 9 and 19 govern the transport items checked in the loop. Bits 20 to 22 appear
  // only in this full set, the one case where the audio, subtitle and angle lists are filled.
  const long all = (1L << 0) | (1L << 5) | (1L << 6) | (1L << 7) | (1L << 8) | (1L << 9) | (1L << 19) | (1L << 20) |
                   (1L << 21) | (1L << 22);
  // Repeat mode 1 is the chapter and 2 the title, the reverse of what the order of the menu items
  // might suggest. The narrow bit sets show that a state can be checked while its own item is
  // grey, as in state 2 with only bit 5.
  const std::vector<Case> cases = {
      {0, all, 0, kDvdCmdPlay, kDvdCmdNoRepeat},
      {1, all, 1, kDvdCmdReverse, kDvdCmdRepeatChapter},
      {2, 1L << 5, 2, kDvdCmdFastForward, kDvdCmdRepeatTitle},
      {3, 1L << 19, 0, kDvdCmdPause, kDvdCmdNoRepeat},
      {5, 0, 0, kDvdCmdStop, kDvdCmdNoRepeat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    status = {{3, c.state}, {8, c.bits}, {13, c.repeat}, {9, 1}};
    CDvdContextMenu menu(Host());
    ASSERT_TRUE(menu.Build());
    EXPECT_TRUE(Checked(menu, c.checkedState));
    EXPECT_TRUE(Checked(menu, c.checkedRepeat));
    EXPECT_EQ(!Grey(menu, kDvdCmdPause), (c.bits >> 19 & 1) != 0);
    // Holds for state 5 too, which checks Stop but leaves it enabled, unlike state 4 in the
    // stopped test.
    EXPECT_FALSE(Grey(menu, kDvdCmdStop));
    EXPECT_EQ(!Grey(menu, kDvdCmdFastForward), (c.bits >> 8 & 1) != 0);
    EXPECT_EQ(!Grey(menu, kDvdCmdReverse), (c.bits >> 9 & 1) != 0);
    EXPECT_EQ(!Grey(menu, kDvdCmdNextChapter), (c.bits >> 7 & 1) != 0);
    EXPECT_EQ(!Grey(menu, kDvdCmdPrevChapter), (c.bits >> 6 & 1) != 0);
    // 0x21 is bits 0 and 5, and both are needed: the row with bit 5 alone gives 0x20 and the item
    // stays grey.
    EXPECT_EQ(!Grey(menu, kDvdCmdTimeSeek), (c.bits & 0x21) == 0x21);
    // Availability 0xFC: every disc menu.
    for (UINT id : {kDvdCmdRootMenu, kDvdCmdTitleMenu, kDvdCmdChapterMenu, kDvdCmdAudioMenu, kDvdCmdSubtitleMenu,
                    kDvdCmdAngleMenu}) {
      EXPECT_FALSE(Grey(menu, id)) << id;
    }
    EXPECT_EQ(menu.GetSubMenuTexts(10),
              (std::vector<std::string>{"Chapter Menu", "", "Chapter 01", "Chapter 02", "Chapter 03"}));
    if (c.bits == all) {
      // Empty stream names are left out; the lists follow the event values.
      EXPECT_EQ(menu.GetSubMenuTexts(11),
                (std::vector<std::string>{"Audio Menu", "", "English (AC3 2ch)", "German (AC3 2ch)"}));
      EXPECT_EQ(menu.GetSubMenuTexts(12), (std::vector<std::string>{"Subtitle Menu", "", "Off", "English"}));
      EXPECT_EQ(menu.GetSubMenuTexts(13), (std::vector<std::string>{"Angle Menu", "", "Angle 1", "Angle 2"}));
      // The status for the streams is unset and reads 0, which selects the first audio stream,
      // 6001, and "Off", 5001. The angle comes from the text "2" and so checks 7002.
      EXPECT_TRUE(Checked(menu, 6001));
      EXPECT_TRUE(Checked(menu, 5001));
      EXPECT_TRUE(Checked(menu, 7002));
    } else {
      EXPECT_EQ(menu.GetSubMenuTexts(13), (std::vector<std::string>{"Angle Menu", ""}));
      EXPECT_EQ(menu.GetSubMenuTexts(11), (std::vector<std::string>{"Audio Menu", ""}));
    }
  }
  // Menus the disc lacks are grey.
  status = {{3, 0}, {8, 0}};
  // Only bit 3 is set, which belongs to the root menu; the title and chapter menus go grey.
  control->answers[kDxGetMenuAvailability] = CComVariant(static_cast<short>(0x08));
  CDvdContextMenu menu(Host());
  ASSERT_TRUE(menu.Build());
  EXPECT_FALSE(Grey(menu, kDvdCmdRootMenu));
  EXPECT_TRUE(Grey(menu, kDvdCmdTitleMenu));
  EXPECT_TRUE(Grey(menu, kDvdCmdChapterMenu));
}

// Each command has one destination: either a single call to the control or a single entry in the
// window's log.
TEST_F(DvdContextMenuTest, CommandsReachTheControlAndTheWindow) {
  struct Case {
    UINT id;
    int dispId;    // 0: none
    long argument;
    std::string logged;  // what the window heard
  };
  // The offsets differ by list: titles, chapters and angles count from 1, so 3002 is title 2,
  // while audio counts from 0 with 6001. Subtitles start at -1 for "Off", so 5003 is stream 1.
  // 4999 gives chapter 999 although the disc reports three, so the id alone decides.
  const std::vector<Case> cases = {
      {3002, kDxPlayTitle, 2, ""},
      {4001, kDxPlayChapter, 1, ""},
      {4999, kDxPlayChapter, 999, ""},
      {5001, kDxSelectSubtitleStream, -1, ""},
      {5003, kDxSelectSubtitleStream, 1, ""},
      {6001, kDxSelectAudioStream, 0, ""},
      {6003, kDxSelectAudioStream, 2, ""},
      {7001, kDxSelectAngle, 1, ""},
      {kDvdCmdNoRepeat, kDxSetRepeatMode, 0, ""},
      {kDvdCmdRepeatTitle, kDxSetRepeatMode, 2, ""},
      {kDvdCmdRepeatChapter, kDxSetRepeatMode, 1, ""},
      {kDvdCmdRootMenu, kDxShowMenu, 2, ""},
      {kDvdCmdTitleMenu, kDxShowMenu, 1, ""},
      {kDvdCmdChapterMenu, kDxShowMenu, 6, ""},
      {kDvdCmdAudioMenu, kDxShowMenu, 4, ""},
      {kDvdCmdSubtitleMenu, kDxShowMenu, 3, ""},
      {kDvdCmdAngleMenu, kDxShowMenu, 5, ""},
      {kDvdCmdPause, 0, 0, "Pause"},
      {kDvdCmdStop, 0, 0, "Stop"},
      {kDvdCmdFastForward, 0, 0, "StepForward"},
      {kDvdCmdReverse, 0, 0, "StepReverse"},
      {kDvdCmdNextChapter, 0, 0, "NextChapter"},
      {kDvdCmdPrevChapter, 0, 0, "PreviousChapter"},
      {kDvdCmdTimeSeek, 0, 0, "TimeSeek 5400000"},
      {kDvdCmdFromFolder, 0, 0, "ChooseDvdFolder"},
  };
  // Build is not called: commands work from their id without the items being there.
  CDvdContextMenu menu(Host());
  for (const auto& c : cases) {
    control->calls.clear();
    target.log.clear();
    menu.OnContextCommand(c.id);
    if (c.dispId != 0) {
      ASSERT_EQ(control->calls.size(), 1u) << c.id;
      EXPECT_EQ(control->calls[0].id, c.dispId) << c.id;
      EXPECT_EQ(control->calls[0].args[0].lVal, c.argument) << c.id;
    } else {
      EXPECT_TRUE(control->calls.empty()) << c.id;
      // Compared as a whole list, so the window must hear the command exactly once.
      EXPECT_EQ(target.log, (std::vector<std::string>{c.logged})) << c.id;
    }
  }
}

// Runs the menu as a user would, with keys, from opening to the command's effect. State 4, "E:"
// and kind 0 together make Play available.
TEST_F(DvdContextMenuTest, TrackedMenuRunsTheChosenCommand) {
  status = {{3, 4}};
  sourcePath = "E:";
  control->answers[kDxCheckSource] = CComVariant(static_cast<short>(0));
  CDvdContextMenu menu(Host());
  // While the menu is open the playback window's still-cursor timer does
  // not hide the cursor.
  bool hiddenDuringMenu = true;
  // The driver has to exist before ShowContextMenu, which returns only when the menu has closed;
  // its steps run in between.
  MenuDriver driver({[this, &hiddenDuringMenu] {
                       // SendMessage returns after the timer message is handled, so the next line
                       // sees its effect.
                       playback->SendMessage(WM_TIMER, kDvdCursorTimer, 0);
                       hiddenDuringMenu = playback->IsCursorHidden();
                     },
                     [] { ContextMenuKey(Qt::Key_Down); }, [] { ContextMenuKey(Qt::Key_Return); }});
  const UINT chosen = menu.ShowContextMenu(20, 20);
  EXPECT_FALSE(driver.Cancelled());
  // The flag started as true, so this also fails if the driver's first step never ran.
  EXPECT_FALSE(hiddenDuringMenu);
  // One Down from the fresh menu lands on Play, and Return chooses it. The command has already run
  // by the time its id is returned.
  EXPECT_EQ(chosen, kDvdCmdPlay);
  // The playback window's Play goes to the device window.
  EXPECT_EQ(target.log, (std::vector<std::string>{"PlaySource"}));
}

// Everything but the player is present, so the missing control alone has to stop building, showing
// and commands.
TEST_F(DvdContextMenuTest, WithoutAControlNothingIsBuilt) {
  DvdContextMenuHost host = Host();
  host.player = nullptr;
  CDvdContextMenu menu(host);
  EXPECT_FALSE(menu.Build());
  // 0 means that no command was chosen.
  EXPECT_EQ(menu.ShowContextMenu(0, 0), 0u);
  // Stop would go to the window and not to the control, yet it is dropped as well when there is no
  // player.
  menu.OnContextCommand(kDvdCmdStop);
  EXPECT_TRUE(target.log.empty());
}

}  // namespace
