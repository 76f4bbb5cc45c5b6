// Dialog 224 offscreen: the floppies it lists (none, 1.44 MB, 2.88 MB and
// 360 KB image files as A: and B:), the emulation shown, the control
// states, the image file chosen through the open dialog (answered by the
// modal driver), the refusals of the message and segment edits, and what
// OK stores in the project.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "burning/manager/dialogs/bootable_dlg.h"
#include "burning/project/burn_project.h"
#include "idl/messages.h"
#include "platform/ui/controls/edit.h"
#include "platform/win/tests/message_box_recorder.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace fs = std::filesystem;

namespace {

// Drives the boot dialog modeless, by sending it the command messages its controls would send, and
// reads the outcome from the controls, the getters and, after OK, the project. The floppies come
// from the CORVALA_EXTRA_FLOPPIES variable, which is emptied before each test and removed after
// it. A test sets it before Open, or changes it later and sends WM_DISC_CHANGED. Open has to come
// before the other dialog helpers, which use the dialog pointer unchecked. Message boxes are
// recorded as text instead of being shown.
class BootableDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("bootdlg");
    ::setenv("CORVALA_EXTRA_FLOPPIES", "", 1);
    project.SetKind(kBurnKindBootable, "");
  }
  void TearDown() override {
    // Destroyed here, not with the members: those go in reverse order, so the recorder, the
    // messages and the listener field, which the hook still writes as the dialog goes, would be
    // gone before it.
    dialog.reset();
    ::unsetenv("CORVALA_EXTRA_FLOPPIES");
  }
  // Makes a file of the given length without real content; the tests depend only on its size.
  fs::path Image(const std::string& name, std::uint64_t bytes) {
    const fs::path path = dir / name;
    std::ofstream(path).close();
    fs::resize_file(path, bytes);
    return path;
  }
  // Opens the dialog and waits (bounded) for its first listing.
  void Open() {
    dialog = std::make_unique<CBootableDlg>(nullptr, &project, (dir / "prog" / "UI").string());
    dialog->SetListenerHook([this](CWindow* window) { listener = window; });
    ASSERT_TRUE(dialog->CreateModeless());
    QElapsedTimer clock;
    clock.start();
    // An entry appears even when there is no drive ("No Floppy Drive detected"), so a count above
    // zero means the listing has arrived. After 5 seconds the wait gives up and the assertion
    // below fails.
    while (dialog->GetDriveCombo()->GetCount() == 0 && clock.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_GT(dialog->GetDriveCombo()->GetCount(), 0);
  }
  // The control id goes in the low word and the notification code in the high word; code 0 is a
  // button click. SendMessage returns after the handler has run, so results can be checked at
  // once.
  void Command(UINT id, UINT code = 0) { dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }
  std::string Text(UINT id) { return dialog->GetDlgItemText(id); }
  // Text typed into an edit: its change notice arrives through the queue.
  void Type(UINT id, const std::string& text) {
    dialog->SetDlgItemText(id, text);
    // Several passes, so that notices queued while an earlier one is handled are delivered too.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  bool Enabled(UINT id) { return dialog->GetDlgItem(id)->IsWindowEnabled(); }
  // Joins the entries in order, each ended by ";", so one comparison checks their number, order
  // and text.
  std::string Entries() {
    std::string list;
    for (int i = 0; i < dialog->GetDriveCombo()->GetCount(); ++i) list += dialog->GetDriveCombo()->GetLBText(i) + ";";
    return list;
  }

  fs::path dir;
  CBurnProject project;
  std::unique_ptr<CBootableDlg> dialog;
  CWindow* listener = nullptr;
  std::vector<std::string> messages;
  // Initialised with the vector above, so it must stay declared after it.
  CMessageBoxRecorder boxes{messages};
};

TEST(BootableDlgRules, LoadSegmentAndMessageCharacters) {
  // The text is read as hexadecimal, so "1000" gives 0x1000 (4096). Zero and an empty text both
  // stand for the default, 0x7C0.
  EXPECT_EQ(ParseLoadSegment("0"), 0x7C0);
  EXPECT_EQ(ParseLoadSegment(""), 0x7C0);
  EXPECT_EQ(ParseLoadSegment("07c0"), 0x7C0);
  EXPECT_EQ(ParseLoadSegment("1000"), 0x1000);
  // The last character takes two bytes here and three in the next case; all of them must go
  // together, or a broken UTF-8 sequence would remain.
  std::string text = "Boot\xC3\xA9";
  EXPECT_TRUE(DropLastNonAsciiCharacter(&text));
  EXPECT_EQ(text, "Boot");
  text = "x\xE2\x82\xAC";
  EXPECT_TRUE(DropLastNonAsciiCharacter(&text));
  EXPECT_EQ(text, "x");
  EXPECT_FALSE(DropLastNonAsciiCharacter(&text));
}

TEST_F(BootableDlgTest, WithoutFloppyDrivesOnlyTheImageSource) {
  Open();
  EXPECT_EQ(listener, dialog.get());
  EXPECT_EQ(Entries(), "No Floppy Drive detected;");
  EXPECT_FALSE(Enabled(IDC_BOOT_FROM_FLOPPY));
  // Source 1 is the image file and 0 the floppy drive.
  EXPECT_EQ(dialog->GetSource(), 1);
  EXPECT_EQ(Text(IDC_BOOT_EMULATION), "No Emulation");
  // The default image is looked for beside the folder given to the constructor: prog/UI leads to
  // prog/BootImg/boot.img.
  EXPECT_EQ(Text(IDC_BOOT_IMAGE), (dir / "prog" / "BootImg" / "boot.img").string());
  EXPECT_FALSE(Enabled(IDC_BOOT_IMAGE));
  EXPECT_TRUE(Enabled(IDC_BOOT_IMAGE_BROWSE));
  EXPECT_FALSE(Enabled(IDC_BOOT_DRIVE));
  EXPECT_FALSE(Enabled(IDC_BOOT_RETAIN));
  EXPECT_FALSE(Enabled(IDC_BOOT_RETAIN_FOLDER));
  // The default image does not exist here: OK is refused with its path.
  Command(IDOK);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The image file " + (dir / "prog" / "BootImg" / "boot.img").string() +
                             " is invalid or does not exist.");
  // The refused OK has set no result.
  EXPECT_EQ(dialog->GetResult(), -1);
  dialog.reset();
  EXPECT_EQ(listener, nullptr);
}

TEST_F(BootableDlgTest, FloppiesInTheDrivesAfterADiscChange) {
  Open();
  // 1474560 bytes are 1440 x 1024 and are listed as 1.44 MB; 2949120 are twice that, listed as
  // 2.88 MB.
  const fs::path a = Image("a.img", 1474560);
  const fs::path b = Image("b.img", 2949120);
  ::setenv("CORVALA_EXTRA_FLOPPIES", ("A=" + a.string() + ";B=" + b.string()).c_str(), 1);
  // The dialog opened without drives, so the new entries, and the switch of the source from image
  // to floppy, come from this message.
  dialog->SendMessage(WM_DISC_CHANGED, 0, 0);
  EXPECT_EQ(Entries(), "A:\\ 1.44 MB;B:\\ 2.88 MB;");
  EXPECT_EQ(dialog->GetSource(), 0);
  EXPECT_TRUE(Enabled(IDC_BOOT_FROM_FLOPPY));
  EXPECT_TRUE(Enabled(IDC_BOOT_DRIVE));
  EXPECT_FALSE(Enabled(IDC_BOOT_IMAGE_BROWSE));
  EXPECT_EQ(Text(IDC_BOOT_EMULATION), "Floppy Disk Emulation(1.44 MB)");
  // The emulation codes seen in these tests are 0 for none, 1 for the 1.2 MB size, 2 for 1.44 MB
  // and 3 for 2.88 MB.
  EXPECT_EQ(dialog->GetEmulation(), 2);
  // Retain enables its folder; choosing the image file unchecks it.
  Command(IDC_BOOT_RETAIN);
  EXPECT_TRUE(Enabled(IDC_BOOT_RETAIN_FOLDER));
  Command(IDC_BOOT_FROM_IMAGE);
  EXPECT_FALSE(Enabled(IDC_BOOT_RETAIN_FOLDER));
  Command(IDC_BOOT_FROM_FLOPPY);
  // B: chosen: its 2.88 MB floppy is what is emulated.
  dialog->GetDriveCombo()->SetCurSel(1);
  // Selecting an entry from code does not notify the parent of a combo box, so the change notice
  // is sent by hand.
  Command(IDC_BOOT_DRIVE, CBN_SELCHANGE);
  EXPECT_EQ(Text(IDC_BOOT_EMULATION), "Floppy Disk Emulation(2.88 MB)");
  Command(IDOK);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(project.IsBootFromFloppy(), 1);
  // The project keeps the bare letter, without colon or backslash.
  EXPECT_EQ(project.GetBootDrive(), "B");
  EXPECT_EQ(project.GetBootParameters().emulation, 3);
  EXPECT_EQ(project.GetBootParameters().loadSegment, 0x7C0);
}

TEST_F(BootableDlgTest, A360KFloppyIsNoEmulation) {
  // 368640 bytes are 360 x 1024, shown as 0.36 MB. No emulation matches this size, so the code is
  // 0.
  const fs::path a = Image("a.img", 368640);
  ::setenv("CORVALA_EXTRA_FLOPPIES", ("A=" + a.string()).c_str(), 1);
  Open();
  EXPECT_EQ(Entries(), "A:\\ 0.36 MB;");
  EXPECT_EQ(Text(IDC_BOOT_EMULATION), "No Emulation");
  EXPECT_EQ(dialog->GetEmulation(), 0);
}

TEST_F(BootableDlgTest, ImageChosenInTheOpenDialogGetsItsEmulation) {
  Open();
  // 1228800 bytes are 1200 x 1024, the size that gives emulation 1 below.
  const fs::path image = Image("floppy12.img", 1228800);
  // Set up before the Browse command, because that command does not return until the file dialog
  // has been closed.
  ModalDriver<QFileDialog> driver([&](QFileDialog& files) {
    files.selectFile(QString::fromStdString(image.string()));
    QMetaObject::invokeMethod(&files, "accept");
  });
  Command(IDC_BOOT_IMAGE_BROWSE);
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(Text(IDC_BOOT_IMAGE), image.string());
  // Advanced: the segment "0" stands for 07c0; a message and sectors.
  Command(IDC_BOOT_ADVANCED);
  EXPECT_TRUE(dialog->IsAdvancedShown());
  EXPECT_EQ(Text(IDC_BOOT_ADVANCED), "<< Advanced");
  dialog->SetDlgItemText(IDC_BOOT_SEGMENT, "0");
  dialog->SetDlgItemText(IDC_BOOT_SECTORS, "4");
  dialog->SetDlgItemText(IDC_BOOT_MESSAGE, "MyBoot");
  Command(IDOK);
  EXPECT_TRUE(messages.empty());
  const CBurnProject::BootParameters boot = project.GetBootParameters();
  EXPECT_EQ(boot.imageFile, image.string());
  EXPECT_EQ(boot.message, "MyBoot");
  EXPECT_EQ(boot.emulation, 1);
  EXPECT_EQ(boot.loadSegment, 0x7C0);
  EXPECT_EQ(boot.sectorCount, 4);
  EXPECT_EQ(project.IsBootFromFloppy(), 0);
}

TEST_F(BootableDlgTest, EditsRefuseWhatTheyCannotTake) {
  Open();
  // One character that is not a hex digit puts the whole default back, not just the part before
  // it.
  Type(IDC_BOOT_SEGMENT, "7g");
  EXPECT_EQ(Text(IDC_BOOT_SEGMENT), "07c0");
  Type(IDC_BOOT_MESSAGE, "Boot\xC3\xA9");
  EXPECT_EQ(Text(IDC_BOOT_MESSAGE), "Boot");
  // The second attempt is still cut back to "Boot", but adds no message to the list checked below.
  Type(IDC_BOOT_MESSAGE, "Boot\xC3\xA9");
  EXPECT_EQ(Text(IDC_BOOT_MESSAGE), "Boot");
  // The message warning shows once.
  EXPECT_EQ(messages, (std::vector<std::string>{"Invalid segment value. Value is not in hex format!",
                                                "The bootable message must be in ISO characters!"}));
  Command(IDC_BOOT_ADVANCED);
  // The second press folds the advanced part away again and restores the caption.
  Command(IDC_BOOT_ADVANCED);
  EXPECT_FALSE(dialog->IsAdvancedShown());
  EXPECT_EQ(Text(IDC_BOOT_ADVANCED), "Advanced >>");
}

}  // namespace
