// The configuration, snapshot and time seek dialogs over a scripted control.

#include "capture/dvd/dvd_player_dlgs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/dvd/tests/scripted_dravionx.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/drive_model.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/time_code_edit.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_text_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/program_look.h"

namespace {

// Gives the dialogs a real player over a scripted control with two audio and two subtitle
// languages. The dialogs write their choices back into `settings` on OK, so a test reads the
// result there and the calls in `control->calls`.
class DvdPlayerDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    parent.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 200}, 0, "Owner");
    control = ScriptedControl::Make();
    // Names depend on the index asked for, which a fixed entry in `answers` cannot express. Index
    // 0 gives the first name and any other index the second, in line with the counts of 2 set
    // below.
    control->answerer = [](int id, const std::vector<CComVariant>& args, CComVariant* result) {
      const long index = args.empty() ? 0 : args[0].lVal;
      if (id == kDxGetAudioLanguageName) {
        *result = CComVariant(index == 0 ? "English (AC3 2ch)" : "German (AC3 2ch)");
        return true;
      }
      if (id == kDxGetSubtitleLanguageName) {
        *result = CComVariant(index == 0 ? "Off" : "English");
        return true;
      }
      return false;
    };
    control->answers[kDxGetAudioLanguageCount] = CComVariant(static_cast<short>(2));
    control->answers[kDxGetSubtitleLanguageCount] = CComVariant(static_cast<short>(2));
    control->answers[kDxGetResumeMode] = CComVariant(static_cast<short>(1));
    // Created last, so that a question asked during creation already finds its answer.
    ASSERT_TRUE(player.Create(control, "DvdPlayBack", WS_CHILD, RECT{0, 0, 10, 10}, &parent, 20));
  }
  // The player is a child window of `parent`, so it is destroyed first.
  void TearDown() override {
    player.DestroyWindow();
    parent.DestroyWindow();
  }
  // Returns copies, so the records stay valid after a test clears `control->calls`.
  std::vector<ScriptedControl::CallRecord> CallsOf(int id) const {
    std::vector<ScriptedControl::CallRecord> found;
    for (const auto& c : control->calls) {
      if (c.id == id) found.push_back(c);
    }
    return found;
  }

  CWindow parent;
  CDravionX player;
  CComPtr<ScriptedControl> control;
  DvdDialogSettings settings;
};

TEST_F(DvdPlayerDialogsTest, ConfigurationListsAndSelections) {
  // Three values that differ from one another, so a mix-up between audio, subtitle and environment
  // would show in the selections.
  settings.audioLanguage = 1;
  settings.subtitleLanguage = 0;
  settings.environment = 2;
  CDVDConfigurationDialog dialog(settings, &player);
  // Modeless creation returns at once, which lets the test work the controls and send OK itself.
  ASSERT_TRUE(dialog.CreateModeless(&parent));
  struct Case {
    UINT id;
    std::vector<std::string> items;
    int selection;
  };
  // The resume selection of 1 comes from the control's answer to kDxGetResumeMode, the other three
  // from `settings`.
  const std::vector<Case> cases = {
      {kDvdAudioLanguageCombo, {"English (AC3 2ch)", "German (AC3 2ch)"}, 1},
      {kDvdSubtitleLanguageCombo, {"Off", "English"}, 0},
      {kDvdResumeCombo, {"Always start from beginning", "Always start from last position"}, 1},
      {kDvdEnvironmentCombo, {"Normal", "Theater", "Late Night"}, 2},
  };
  for (const auto& c : cases) {
    CGraphCombo* combo = dialog.GetCombo(c.id);
    ASSERT_NE(combo, nullptr) << c.id;
    std::vector<std::string> items;
    for (int i = 0; i < combo->GetCount(); ++i) items.push_back(combo->GetLBText(i));
    EXPECT_EQ(items, c.items) << c.id;
    EXPECT_EQ(combo->GetCurSel(), c.selection) << c.id;
  }
  // The same environment again is not sent; the resume mode always is.
  dialog.GetCombo(kDvdAudioLanguageCombo)->SetCurSel(0);
  dialog.GetCombo(kDvdResumeCombo)->SetCurSel(0);
  // Filling the lists has already made calls; clearing them leaves those made by OK.
  control->calls.clear();
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(dialog.GetResult(), IDOK);
  EXPECT_EQ(settings.audioLanguage, 0);
  // The environment combo still shows 2, the value the dialog was opened with, so nothing is sent
  // for it.
  EXPECT_TRUE(CallsOf(kDxSetAudioEnvironment).empty());
  ASSERT_EQ(CallsOf(kDxSetResumeMode).size(), 1u);
  EXPECT_EQ(CallsOf(kDxSetResumeMode)[0].args[0].lVal, 0);

  // A second dialog on the same settings covers the opposite case: the environment goes from 2 to
  // 1, so it is sent once and stored.
  CDVDConfigurationDialog again(settings, &player);
  ASSERT_TRUE(again.CreateModeless(&parent));
  again.GetCombo(kDvdEnvironmentCombo)->SetCurSel(1);
  control->calls.clear();
  again.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(CallsOf(kDxSetAudioEnvironment).size(), 1u);
  EXPECT_EQ(CallsOf(kDxSetAudioEnvironment)[0].args[0].lVal, 1);
  EXPECT_EQ(settings.environment, 1);
}

TEST_F(DvdPlayerDialogsTest, ConfigurationWithoutAControlKeepsOkFromClosing) {
  CDVDConfigurationDialog dialog(settings, nullptr);
  ASSERT_TRUE(dialog.CreateModeless(&parent));
  EXPECT_EQ(dialog.GetCombo(kDvdAudioLanguageCombo)->GetCount(), 0);
  EXPECT_EQ(dialog.GetCombo(kDvdEnvironmentCombo)->GetCount(), 0);
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // The result stays -1 as long as the dialog has not ended. OK has nothing to apply without a
  // control and leaves it open, while Cancel still ends it.
  EXPECT_EQ(dialog.GetResult(), -1);
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(dialog.GetResult(), IDCANCEL);
}

TEST_F(DvdPlayerDialogsTest, SnapshotFolderIsCreatedAndCdromRefused) {
  const std::filesystem::path root = corvala::testing::MakeTempDir("dvd-snap");
  // None of the three levels exists yet, so OK has to create the missing parents as well.
  const std::filesystem::path typed = root / "a" / "b" / "c";
  settings.capturePicPath = root.string();
  settings.showSnapUI = 1;
  CDVDSnapShotDialog dialog(settings);
  std::vector<std::string> boxes;
  // The handler replaces the real message box and answers OK at once. It refers to the local
  // `boxes`, so the previous handler is put back at the end of the test.
  MessageBoxHandler previous = SetMessageBoxHandler(
      [&boxes](HWND, const std::string& text, const std::string&, UINT) {
        boxes.push_back(text);
        return IDOK;
      });
  std::string offered = root.string();
  // Reads `offered` by reference, so assigning to it later changes what the next browse returns.
  dialog.SetFolderChooser([&offered](HWND, const std::string& title, const std::string&, std::string& folder) {
    EXPECT_EQ(title, "Open a folder.");
    folder = offered;
    return true;
  });
  // Paths starting with /media/cdrom count as optical and the rest as a fixed disk, so the test
  // needs no real drive.
  dialog.SetDriveType([](std::string_view path) { return path.rfind("/media/cdrom", 0) == 0 ? static_cast<unsigned>(DRIVE_CDROM) : 3u; });
  ASSERT_TRUE(dialog.CreateModeless(&parent));
  auto* edit = dynamic_cast<CEdit*>(dialog.GetDlgItem(kDvdSnapFolderEdit));
  auto* ask = dynamic_cast<CButton*>(dialog.GetDlgItem(kDvdSnapAskCheck));
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(edit->GetText(), root.string());
  EXPECT_TRUE(ask->GetCheck());
  // A folder on an optical drive is refused with a message.
  offered = "/media/cdrom0/pics";
  dialog.OnBrowse();
  EXPECT_EQ(boxes, (std::vector<std::string>{"Can't select CDROM as storage path!"}));
  // A refused folder must leave the old path in the field, or OK would store it.
  EXPECT_EQ(edit->GetText(), root.string());
  // A folder typed by hand that does not exist is made on OK.
  edit->SetText(typed.string());
  ask->SetCheck(FALSE);
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(dialog.GetResult(), IDOK);
  EXPECT_TRUE(std::filesystem::is_directory(typed));
  EXPECT_EQ(settings.capturePicPath, typed.string());
  EXPECT_EQ(settings.showSnapUI, 0);
  SetMessageBoxHandler(previous);
}

// The dialog works in milliseconds and the control in seconds. The length of 90 minutes is
// 5,400,000 ms, and a time is accepted from 0 up to and including that length.
TEST_F(DvdPlayerDialogsTest, TimeSeekBoundsAndPlaysTheTime) {
  const int ninetyMinutes = 90 * 60 * 1000;
  CDvdTimeSeekDlg dialog(&player, ninetyMinutes);
  ASSERT_TRUE(dialog.CreateModeless(&parent));
  CTimeCodeEdit* edit = dialog.GetTimeEdit();
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(dialog.GetStepButton(true), nullptr);
  ASSERT_NE(dialog.GetStepButton(false), nullptr);
  const RECT r = dialog.GetTimeEditRect();
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 20);
  EXPECT_EQ(edit->GetTimeMs(), 0);
  struct Case {
    int ms;
    bool accepted;
  };
  // Both ends are accepted, and one second beyond either end is refused.
  const std::vector<Case> cases = {
      {0, true}, {ninetyMinutes, true}, {ninetyMinutes + 1000, false}, {-1000, false}, {60 * 60 * 1000, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(dialog.TimeSeekValidate(c.ms) != 0, c.accepted) << c.ms;
  }
  int beeps = 0;
  MessageBeepHandler previousBeep = SetMessageBeepHandler([&beeps](UINT) { ++beeps; });
  EXPECT_TRUE(edit->SetTimeMs(ninetyMinutes, TRUE));
  EXPECT_FALSE(edit->SetTimeMs(ninetyMinutes + 1000, TRUE));
  // A refused time leaves the last accepted one in place.
  EXPECT_EQ(edit->GetTimeMs(), ninetyMinutes);
  // The up button steps a field: past 1:30:00 it is refused with a beep.
  const int before = beeps;
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdSeekUp, BN_CLICKED), 0);
  EXPECT_EQ(edit->GetTimeMs(), ninetyMinutes);
  EXPECT_GT(beeps, before);
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdSeekDown, BN_CLICKED), 0);
  // Stepping down from the upper limit stays within the range, so this time the value has to
  // change.
  EXPECT_LT(edit->GetTimeMs(), ninetyMinutes);
  SetMessageBeepHandler(previousBeep);
  // 15 is far from the limits and shows the conversion: 15,000 ms must reach the control as 15.
  ASSERT_TRUE(edit->SetTimeMs(15 * 1000, FALSE));
  control->calls.clear();
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(CallsOf(kDxPlayAtTime).size(), 1u);
  EXPECT_EQ(CallsOf(kDxPlayAtTime)[0].args[0].lVal, 15);
  EXPECT_EQ(dialog.GetResult(), IDOK);
}

// The three dialogs as the user sees them, against reviewed golden images:
// each at its own size on the program's look over the scripted disc.
TEST_F(DvdPlayerDialogsTest, EachDialogAsDrawn) {
  // Lives until the end of the test, so all three dialogs are created and drawn with the same
  // look.
  const ProgramLookScope look(CORVALA_UI_DIR);
  // Every field that shows in a dialog is set here, so the images do not depend on the defaults of
  // the settings.
  settings.audioLanguage = 0;
  settings.subtitleLanguage = 1;
  settings.environment = 0;
  settings.capturePicPath = "/home/user/Pictures/DVD";
  settings.showSnapUI = 1;
  CDVDConfigurationDialog configuration(settings, &player);
  ASSERT_TRUE(configuration.CreateModeless(&parent));
  // EXPECT and not ASSERT, so a difference in one image does not keep the other two from being
  // compared.
  EXPECT_TRUE(WindowMatchesGolden(configuration, "dvd_configuration"));
  CDVDSnapShotDialog snapshot(settings);
  ASSERT_TRUE(snapshot.CreateModeless(&parent));
  EXPECT_TRUE(WindowMatchesGolden(snapshot, "dvd_snapshot"));
  CDvdTimeSeekDlg seek(&player, 90 * 60 * 1000);
  ASSERT_TRUE(seek.CreateModeless(&parent));
  EXPECT_TRUE(WindowMatchesGolden(seek, "dvd_time_seek"));
}

}  // namespace
