// The snapshot settings dialogs over a capture settings record: what 308
// shows and writes at once, the file name box's filter, the interval's
// check on OK, Options... by format, the BMP and JPG dialogs' rules (the
// spin at both ends, the quality box's range and warning), and the modal
// runs: OK saves and reaches the camera window, Cancel undoes everything.
#include "capture/devices/snapshot_settings_dlg.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/base/capture_settings.h"
#include "capture/devices/file_name_edit.h"
#include "capture/sheet/capture_settings_sheet.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/up_down_ctrl.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_combo.h"
#include "testing/test_support.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/program_look.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace {

// Stands in for the camera window. It hands out its own record, or null once hasRecord is cleared,
// and each preview check logs the size index that record holds at that moment. The record starts
// apart from the dialog's, so a logged size shows whether the saved file was loaded before the
// check.
class SnapshotCameraFake : public ISnapshotCameraWindow {
 public:
  CCaptureSettings* GetSnapshotSettings() override { return hasRecord ? &record : nullptr; }
  void CheckPreviewSize() override { sizesSeen.push_back(record.ImageSizeIndex); }
  CCaptureSettings record{0x100, 0};
  bool hasRecord = true;
  // One entry per CheckPreviewSize call: the length counts the calls, the values are the sizes
  // seen.
  std::vector<int> sizesSeen;
};

// Gives each test the same starting record, already saved to a file in a temporary directory, and
// collects message box texts instead of showing them. GoogleTest builds a new fixture object per
// test, so changes to m_record do not carry over.
class SnapshotDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_file = (corvala::testing::MakeTempDir("snapshot_dlg") / "CaptureAV.cfg").string();
    m_record.ImageFormatIndex = 1;
    m_record.ImageSizeIndex = 4;
    m_record.ImageTimeIndex = 1;
    m_record.ImageCaptureTime = 15;
    m_record.ImageFileName = "Shot";
    m_record.AddtoMedialibrary = 1;
    m_record.ImageBMPType = 1;
    m_record.ImageJPGQuality = 80;
    ASSERT_TRUE(m_record.Save(m_file));
    // Answering IDOK at once keeps a warning from waiting for a user. The texts pile up in m_boxes
    // in order of appearance, which the tests index into.
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      m_boxes.push_back(text);
      return IDOK;
    });
  }
  // The installed handler captures this fixture, so it has to be replaced before the fixture is
  // destroyed.
  void TearDown() override { SetMessageBoxHandler(m_previousBox); }

  // Sets the selection first, then sends the CBN_SELCHANGE a user's choice would cause, so the
  // dialog's handler already finds the new entry selected.
  static void Select(CWindow& dialog, CGraphCombo* combo, UINT id, int index) {
    combo->SetCurSel(index);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE), 0);
  }
  static void Command(CWindow& dialog, UINT id) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
  }
  // Sends one WM_CHAR per byte, so the box's filter on typed characters runs, which the tests'
  // SetText calls are not meant to exercise. The unsigned cast keeps a byte above 0x7F from being
  // sign-extended in WPARAM.
  static void Type(CWindow* edit, const std::string& text) {
    for (char c : text) edit->SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
  }
  // Delivers the message alone, without moving the real focus, which is enough to run the box's
  // commit step.
  static void LoseFocus(CWindow* edit) { edit->SendMessage(WM_KILLFOCUS, 0, 0); }

  std::string m_file;
  CCaptureSettings m_record{0x100, 0};
  std::vector<std::string> m_boxes;
  MessageBoxHandler m_previousBox;
};

TEST_F(SnapshotDialogTest, ShowsTheRecordAndWritesChangesAtOnce) {
  CImageSnapshotSetting dialog(&m_record, nullptr);
  dialog.SetSettings(&m_record);
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.GetWindowText(), "Still Image Capture Settings");
  ASSERT_EQ(dialog.FormatCombo()->GetCount(), 3);
  EXPECT_EQ(dialog.FormatCombo()->GetLBText(2), "TIFF");
  EXPECT_EQ(dialog.FormatCombo()->GetCurSel(), 1);
  ASSERT_EQ(dialog.SizeCombo()->GetCount(), 9);
  EXPECT_EQ(dialog.SizeCombo()->GetLBText(8), "2400x1800");
  EXPECT_EQ(dialog.SizeCombo()->GetCurSel(), 4);
  ASSERT_EQ(dialog.UnitCombo()->GetCount(), 3);
  EXPECT_EQ(dialog.UnitCombo()->GetLBText(0), "Second(s)");
  EXPECT_EQ(dialog.UnitCombo()->GetLBText(2), "Hour(s)");
  EXPECT_EQ(dialog.UnitCombo()->GetCurSel(), 1);
  EXPECT_EQ(dialog.IntervalEdit()->GetText(), "15");
  EXPECT_EQ(dialog.GetIntervalText(), "15");
  EXPECT_EQ(dialog.PrefixEdit()->GetText(), "Shot");
  EXPECT_TRUE(dialog.AddToLibraryCheck()->GetCheck());
  EXPECT_TRUE(dialog.OptionsButton()->IsWindowEnabled());

  // TIFF has no options; JPG and BMP have.
  struct FormatCase {
    int format;
    bool options;
  };
  // The record starts at JPG, so the Options button has to go off, on, off and on again. TIFF
  // comes twice to show that it is disabled after an enabled format each time.
  for (const FormatCase& c : {FormatCase{2, false}, FormatCase{1, true}, FormatCase{2, false}, FormatCase{0, true}}) {
    Select(dialog, dialog.FormatCombo(), IDC_SNAP_FORMAT, c.format);
    EXPECT_EQ(m_record.ImageFormatIndex, c.format);
    // IsWindowEnabled gives a BOOL, so it is turned into a bool before the comparison.
    EXPECT_EQ(dialog.OptionsButton()->IsWindowEnabled() != FALSE, c.options) << c.format;
  }
  Select(dialog, dialog.SizeCombo(), IDC_SNAP_SIZE, 7);
  EXPECT_EQ(m_record.ImageSizeIndex, 7);
  Select(dialog, dialog.UnitCombo(), IDC_SNAP_UNIT, 2);
  EXPECT_EQ(m_record.ImageTimeIndex, 2);
  // SetUp stored 1, so one click clears the box and the record follows without OK.
  dialog.AddToLibraryCheck()->Click();
  EXPECT_EQ(m_record.AddtoMedialibrary, 0);

  // The prefix reaches the record when its box loses the focus; the
  // interval becomes the interval text then.
  dialog.PrefixEdit()->SetText("");
  // The dot is filtered out while typing, but the record keeps "Shot" until the focus leaves; then
  // it takes "ab".
  Type(dialog.PrefixEdit(), "a.b");
  EXPECT_EQ(m_record.ImageFileName, "Shot");
  LoseFocus(dialog.PrefixEdit());
  EXPECT_EQ(m_record.ImageFileName, "ab");
  dialog.IntervalEdit()->SetText("42");
  EXPECT_EQ(dialog.GetIntervalText(), "15");
  LoseFocus(dialog.IntervalEdit());
  EXPECT_EQ(dialog.GetIntervalText(), "42");
  // Losing the focus updates just the dialog's interval text. The record still holds 15 here;
  // OkWantsAnIntervalFromOneToAThousand finds the new interval in it after Apply.
  EXPECT_EQ(m_record.ImageCaptureTime, 15);
  dialog.EndDialog(IDCANCEL);
}

TEST_F(SnapshotDialogTest, FileNameBoxDropsWhatCannotStandInAName) {
  CImageSnapshotSetting dialog(&m_record, nullptr);
  ASSERT_TRUE(dialog.CreateModeless());
  CFileNameEdit* prefix = dialog.PrefixEdit();
  struct TypeCase {
    std::string typed;
    std::string shown;
  };
  // The second case types, between x and y, the nine characters Windows forbids in file names. The
  // dot in the first is legal there but is dropped as well, while space and underscore stay.
  const std::vector<TypeCase> cases = {
      {"a.b", "ab"},
      {"x\\/:*?<>|\"y", "xy"},
      {"my shot_1", "my shot_1"},
      {std::string("abc") + '\b', "ab"},  // Backspace is a control character: it goes through
  };
  for (const TypeCase& c : cases) {
    prefix->SetText("");
    Type(prefix, c.typed);
    EXPECT_EQ(prefix->GetText(), c.shown) << c.typed;
  }
  prefix->SetText("");
  // The expected text is built from kSnapshotPrefixLimit, so raising that constant above 35 would
  // call for more typed characters here.
  Type(prefix, std::string(35, 'q'));
  EXPECT_EQ(prefix->GetText(), std::string(kSnapshotPrefixLimit, 'q'));
  dialog.EndDialog(IDCANCEL);
}

TEST_F(SnapshotDialogTest, OkWantsAnIntervalFromOneToAThousand) {
  CImageSnapshotSetting dialog(&m_record, nullptr);
  ASSERT_TRUE(dialog.CreateModeless());
  // "0" and "1001" lie just outside the range and "-4" is below it; "abc" and the empty text are
  // not integers at all. After each one OK must leave the result at -1 and the window alive, so
  // the same dialog serves the whole loop.
  for (const char* bad : {"0", "1001", "abc", "", "-4"}) {
    dialog.IntervalEdit()->SetText(bad);
    Command(dialog, IDOK);
    EXPECT_EQ(dialog.GetResult(), -1) << bad;
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr) << bad;
  }
  // Each refused OK shows one box, so the index follows the list above: 0 belongs to "0", the
  // range message, and 2 to "abc", the not-an-integer message.
  ASSERT_EQ(m_boxes.size(), 5u);
  EXPECT_EQ(m_boxes[0], "Please enter an integer between 1 and 1000.");
  EXPECT_EQ(m_boxes[2], "Please enter an integer.");
  // OK from the keyboard: the box still holds the focus, its text counts.
  dialog.IntervalEdit()->SetText("1000");
  dialog.PrefixEdit()->SetText("Cam");
  Command(dialog, IDOK);
  EXPECT_EQ(dialog.GetResult(), IDOK);
  EXPECT_EQ(m_record.ImageFileName, "Cam");
  // Apply runs after OK has accepted the values. It puts the interval into the record and saves to
  // the file named here, so the file has to be set first.
  dialog.SetConfigFile(m_file);
  dialog.Apply();
  EXPECT_EQ(m_record.ImageCaptureTime, 1000);
  // Starts as a separate, differently built record, so the values checked below come from the
  // file.
  CCaptureSettings saved(0, 0);
  saved.Load(m_file);
  EXPECT_EQ(saved.ImageCaptureTime, 1000);
  EXPECT_EQ(saved.ImageFileName, "Cam");
}

TEST_F(SnapshotDialogTest, BmpDialogSetsTheType) {
  CBmpsaveOption dialog(&m_record, nullptr);
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.GetWindowText(), "BMP Save Options");
  // The record's type 1 from SetUp selects the OS/2 button; type 0 stands for Windows.
  EXPECT_EQ(dialog.GetCheckedRadioButton(IDC_BMP_WINDOWS, IDC_BMP_OS2), IDC_BMP_OS2);
  Command(dialog, IDC_BMP_WINDOWS);
  EXPECT_EQ(m_record.ImageBMPType, 0);
  EXPECT_EQ(dialog.GetCheckedRadioButton(IDC_BMP_WINDOWS, IDC_BMP_OS2), IDC_BMP_WINDOWS);
  Command(dialog, IDC_BMP_OS2);
  EXPECT_EQ(m_record.ImageBMPType, 1);
  // Its Cancel keeps what it changed.
  Command(dialog, IDC_BMP_WINDOWS);
  // Undoing the type is left to the settings run that opened this dialog, as
  // CancelUndoesFormatBmpTypeAndQuality shows.
  Command(dialog, IDCANCEL);
  EXPECT_EQ(m_record.ImageBMPType, 0);
}

TEST_F(SnapshotDialogTest, JpgSpinSliderAndQualityBox) {
  struct SpinCase {
    int quality;
    int delta;
    int after;
  };
  // At the ends a step is clamped: 100 and +1 stays 100, 0 and -1 stays 0. The neighbours 99, 2
  // and 1 show that the last steps towards each end still count.
  const std::vector<SpinCase> cases = {
      {100, 1, 100}, {99, 1, 100}, {50, 1, 51}, {50, -1, 49}, {2, -1, 1}, {1, -1, 0}, {0, -1, 0}, {0, 1, 1},
  };
  // A new dialog per case makes it take its starting position from the record. One step must then
  // reach the record, the spin, the slider and the box alike.
  for (const SpinCase& c : cases) {
    m_record.ImageJPGQuality = c.quality;
    CJPGsaveOption dialog(&m_record, nullptr);
    ASSERT_TRUE(dialog.CreateModeless());
    ASSERT_EQ(dialog.Spin()->GetPos(), c.quality);
    dialog.Spin()->Step(c.delta);
    EXPECT_EQ(dialog.GetQuality(), c.after) << c.quality << " " << c.delta;
    EXPECT_EQ(m_record.ImageJPGQuality, c.after);
    EXPECT_EQ(dialog.Spin()->GetPos(), c.after);
    EXPECT_EQ(dialog.Slider()->GetPos(), c.after);
    EXPECT_EQ(dialog.QualityEdit()->GetText(), std::to_string(c.after));
    dialog.EndDialog(IDCANCEL);
  }

  m_record.ImageJPGQuality = 60;
  CJPGsaveOption dialog(&m_record, nullptr);
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.GetWindowText(), "JPG Save Options");
  EXPECT_EQ(dialog.Slider()->GetRangeMin(), 0);
  EXPECT_EQ(dialog.Slider()->GetRangeMax(), 100);
  EXPECT_EQ(dialog.Slider()->GetTicFreq(), 10);
  // Moving the slider takes the same path as the spin: record, box and spin all follow to 30.
  dialog.Slider()->MoveTo(30);
  EXPECT_EQ(m_record.ImageJPGQuality, 30);
  EXPECT_EQ(dialog.QualityEdit()->GetText(), "30");
  EXPECT_EQ(dialog.Spin()->GetPos(), 30);

  // Inside the range the box's value is taken when it loses the focus.
  dialog.QualityEdit()->SetText("70");
  LoseFocus(dialog.QualityEdit());
  EXPECT_EQ(m_record.ImageJPGQuality, 70);
  EXPECT_EQ(dialog.Slider()->GetPos(), 70);
  EXPECT_EQ(dialog.Spin()->GetPos(), 70);
  // Outside, a focus loss puts the old quality back without a word...
  dialog.QualityEdit()->SetText("150");
  LoseFocus(dialog.QualityEdit());
  EXPECT_EQ(dialog.QualityEdit()->GetText(), "70");
  EXPECT_TRUE(m_boxes.empty());
  // ...and a click on the dialog warns first.
  dialog.QualityEdit()->SetText("150");
  dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(5, 5));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "Image quality should be 0..100");
  EXPECT_EQ(dialog.QualityEdit()->GetText(), "70");
  EXPECT_EQ(dialog.Slider()->GetPos(), 70);
  EXPECT_EQ(m_record.ImageJPGQuality, 70);

  // OK wants 0..100 in the box.
  dialog.QualityEdit()->SetText("101");
  Command(dialog, IDOK);
  EXPECT_EQ(dialog.GetResult(), -1);
  // The click's range warning is already in m_boxes, so the newest entry is the one to look at.
  EXPECT_EQ(m_boxes.back(), "Please enter an integer between 0 and 100.");
  // Zero is the lowest quality OK accepts, unlike the interval, which starts at 1.
  dialog.QualityEdit()->SetText("0");
  Command(dialog, IDOK);
  EXPECT_EQ(dialog.GetResult(), IDOK);
}

TEST_F(SnapshotDialogTest, OkSavesAndTheCameraWindowChecksItsPreview) {
  SnapshotCameraFake camera;
  m_record.ImageSizeIndex = 4;  // 640x480
  ASSERT_TRUE(m_record.Save(m_file));
  // The driver has to exist before the run starts, because RunImageSnapshotSettings returns only
  // once the dialog is closed, and this callback is what closes it.
  ModalDriver<QDialog> driver([&](QDialog& widget) {
    auto* dialog = dynamic_cast<CImageSnapshotSetting*>(WindowFromWidget(&widget));
    ASSERT_NE(dialog, nullptr);
    Select(*dialog, dialog->SizeCombo(), IDC_SNAP_SIZE, 5);  // 800x600
    Command(*dialog, IDOK);
  });
  EXPECT_EQ(RunImageSnapshotSettings(m_record, &camera, nullptr, m_file), IDOK);
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(m_record.ImageSizeIndex, 5);
  // The camera window read the saved file before checking its preview.
  ASSERT_EQ(camera.sizesSeen.size(), 1u);
  // The camera's own record was never given a size by the test, so 5 has come through the file.
  // The quality of 80 below arrived the same way, from what SetUp stored.
  EXPECT_EQ(camera.sizesSeen[0], 5);
  EXPECT_EQ(camera.record.ImageJPGQuality, 80);

  // A camera window without a record is left alone.
  camera.hasRecord = false;
  ModalDriver<QDialog> again([&](QDialog& widget) {
    Command(*WindowFromWidget(&widget), IDOK);
  });
  // The run still ends with IDOK, but GetSnapshotSettings returns null, so there is no second
  // preview check and the count stays at 1.
  EXPECT_EQ(RunImageSnapshotSettings(m_record, &camera, nullptr, m_file), IDOK);
  EXPECT_EQ(camera.sizesSeen.size(), 1u);
}

// Changes reach the record while the dialogs are open, so Cancel has to put three values back:
// format 2 to 1, BMP type 0 to 1 and quality 25 to 80.
TEST_F(SnapshotDialogTest, CancelUndoesFormatBmpTypeAndQuality) {
  // The values are copied out during the run because Cancel restores the record before the call
  // returns. Starting at -1 makes the checks fail if the callback never got that far.
  int bmpTypeInside = -1;
  int qualityInside = -1;
  int formatInside = -1;
  ModalDriver<QDialog> driver([&](QDialog& widget) {
    auto* dialog = dynamic_cast<CImageSnapshotSetting*>(WindowFromWidget(&widget));
    ASSERT_NE(dialog, nullptr);
    Select(*dialog, dialog->FormatCombo(), IDC_SNAP_FORMAT, 0);
    {
      // Options... runs a nested modal dialog and returns when it closes, so its driver must be in
      // place before the command. The braces end this driver before the JPG one is made.
      ModalDriver<QDialog> bmp([&](QDialog& inner) {
        auto* options = dynamic_cast<CBmpsaveOption*>(WindowFromWidget(&inner));
        ASSERT_NE(options, nullptr);
        Command(*options, IDC_BMP_WINDOWS);
        Command(*options, IDOK);
      });
      Command(*dialog, IDC_SNAP_OPTIONS);
      EXPECT_TRUE(bmp.Acted());
    }
    // Options... picks its dialog by the current format, so JPG must be selected before the
    // command is sent again.
    Select(*dialog, dialog->FormatCombo(), IDC_SNAP_FORMAT, 1);
    {
      ModalDriver<QDialog> jpg([&](QDialog& inner) {
        auto* options = dynamic_cast<CJPGsaveOption*>(WindowFromWidget(&inner));
        ASSERT_NE(options, nullptr);
        options->Slider()->MoveTo(25);
        // Cancel in the inner dialog does not take the 25 back; qualityInside still reads it
        // afterwards.
        Command(*options, IDCANCEL);
      });
      Command(*dialog, IDC_SNAP_OPTIONS);
      EXPECT_TRUE(jpg.Acted());
    }
    Select(*dialog, dialog->FormatCombo(), IDC_SNAP_FORMAT, 2);
    formatInside = m_record.ImageFormatIndex;
    bmpTypeInside = m_record.ImageBMPType;
    qualityInside = m_record.ImageJPGQuality;
    Command(*dialog, IDCANCEL);
  });
  EXPECT_EQ(RunImageSnapshotSettings(m_record, nullptr, nullptr, m_file), IDCANCEL);
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(formatInside, 2);
  EXPECT_EQ(bmpTypeInside, 0);
  EXPECT_EQ(qualityInside, 25);
  EXPECT_EQ(m_record.ImageFormatIndex, 1);
  EXPECT_EQ(m_record.ImageBMPType, 1);
  EXPECT_EQ(m_record.ImageJPGQuality, 80);
  // Nothing was saved.
  CCaptureSettings saved(0, 0);
  // The file still holds the quality SetUp saved, so the 25 never reached the disk.
  saved.Load(m_file);
  EXPECT_EQ(saved.ImageJPGQuality, 80);
}

// The three dialogs as the user sees them, against reviewed golden images:
// each at its own size over the program's look and the test's record.
TEST_F(SnapshotDialogTest, EachDialogAsDrawn) {
  // Declared first and so destroyed last: the look stays in place for as long as the dialogs
  // exist.
  const ProgramLookScope look(CORVALA_UI_DIR);
  CImageSnapshotSetting settings(&m_record, nullptr);
  settings.SetSettings(&m_record);
  ASSERT_TRUE(settings.CreateModeless());
  EXPECT_TRUE(WindowMatchesGolden(settings, "snapshot_settings"));
  CBmpsaveOption bmp(&m_record, nullptr);
  ASSERT_TRUE(bmp.CreateModeless());
  EXPECT_TRUE(WindowMatchesGolden(bmp, "snapshot_bmp_options"));
  CJPGsaveOption jpg(&m_record, nullptr);
  ASSERT_TRUE(jpg.CreateModeless());
  EXPECT_TRUE(WindowMatchesGolden(jpg, "snapshot_jpg_options"));
}

}  // namespace
