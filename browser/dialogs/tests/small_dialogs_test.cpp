// The small dialogs run modally through the modal driver: the delete
// confirmation's texts and check box, the album name's trimming and its
// refusals, the picture size's units, clamping and key filter, the power
// warning's automatic answer, and the project settings' radios.

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <string>
#include <vector>

#include "browser/dialogs/album_name_dlg.h"
#include "browser/dialogs/check_disc_dlg.h"
#include "browser/dialogs/delete_media_dlg.h"
#include "browser/dialogs/hibernation_warning_dlg.h"
#include "browser/dialogs/picture_size_dlg.h"
#include "browser/dialogs/task_dialogs.h"
#include "library/storage/tag_table.h"
#include "library/tests/add_test_support.h"
#include "library/media_library.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/messages.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"
#include "platform/win/message_box.h"
#include "platform/win/tests/message_box_recorder.h"
#include "resources/strings/string_table.h"
#include "skin/pages/skin_resources.h"

namespace {

// Message box texts land in a vector that the tests compare with the expected refusals. The
// recorder is bound to that vector, so the vector has to be declared first: members are built in
// declaration order.
class SmallDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinTextLoader(&LoadResStringInto);
  }
  std::vector<std::string> messages;
  CMessageBoxRecorder m_boxRecorder{messages};
};

TEST_F(SmallDialogsTest, DeleteConfirmationTextsAndTheDiskCheckBox) {
  CDeleteMediaDlg dialog;
  EXPECT_EQ(dialog.GetPrompt(), "Do you wish to delete the selected media files from Brannock Corvala?");
  dialog.SetTexts(nullptr, "ignored");
  dialog.SetTexts("Delete the album's pictures?", "Delete Album");
  {
    // DoModal does not return until the dialog ends, so the driver is set up beforehand and its
    // callback works on the open dialog. Acted proves afterwards that the callback ran at all.
    ModalDriver<QDialog> driver([&](QDialog&) {
      EXPECT_EQ(dialog.GetDlgItemText(IDC_DELETE_PROMPT), "Delete the album's pictures?");
      EXPECT_FALSE(dialog.GetDiskCheck()->GetCheck());
      // Changed while open.
      dialog.SetTexts("Really?", nullptr);
      // A new prompt reaches the open window at once, and the null title is accepted beside it.
      EXPECT_EQ(dialog.GetDlgItemText(IDC_DELETE_PROMPT), "Really?");
      dialog.GetDiskCheck()->SetCheck(TRUE);
      // The same message a click on the button would send. SendMessage returns only after the
      // dialog has handled it.
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(driver.Acted());
  }
  // The answer is read after the window has closed, so it has to outlive the check box.
  EXPECT_TRUE(dialog.DeleteFromDisk());
  {
    ModalDriver<QDialog> driver([&](QDialog&) {
      // The same object runs a second time. The box starts clear again although the first run
      // ended with it ticked, so an earlier choice to delete from disk is not carried over.
      EXPECT_FALSE(dialog.GetDiskCheck()->GetCheck());
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }
}

// The delete prompts of the selection (24467, one media 24483) and of an
// album (24468, one media 24484) speak of one file in the singular.
TEST(DeletePromptTest, OneMediaIsOneFile) {
  const std::string selected = "would you like to delete these files from Tervel RodEdu Reriro?";
  const std::string album = "would you like to delete all these files from Tervel RodEdu Reriro?";
  const std::string one = "would you like to delete this file from Tervel RodEdu Reriro?";
  const struct {
    UINT many;
    UINT single;
    int count;
    std::string prompt;
  } cases[] = {
      {24467, 24483, 1, "You have selected 1 media file, " + one},
      {24467, 24483, 2, "You have selected 2 media files, " + selected},
      {24467, 24483, 12, "You have selected 12 media files, " + selected},
      {24467, 24483, 0, "You have selected 0 media files, " + selected},
      {24468, 24484, 1, "There is 1 media file in current album, " + one},
      {24468, 24484, 3, "There are 3 media files in current album, " + album},
  };
  // Only a count of exactly 1 takes the singular text; 0 goes with the plural, as in "0 media
  // files".
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDeletePrompt(LoadResString(c.many), LoadResString(c.single), c.count), c.prompt);
  }
  // Without a text for one, the text for many serves.
  EXPECT_EQ(FormatDeletePrompt("%d files", "", 1), "1 files");
}

// Each row goes through refusal and acceptance in one modal run: the blank name must leave the
// dialog open with one message, and the padded name then closes it without another. The mode
// decides whether the message speaks of an album or a tag.
TEST_F(SmallDialogsTest, AlbumNameIsTrimmedAndABlankNameIsRefusedByMode) {
  corvala::testing::CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library = folder.Make();
  ASSERT_NE(library, nullptr);
  CTagTable* tags = library->GetTagTable();
  struct Case {
    int mode;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {{kAlbumRenameMode, "   ", "Album name cannot be empty!"},
                        {0, "\t ", "Tag name cannot be empty!"}};
  for (const Case& c : cases) {
    CNewAlbumNameDlg dialog(tags);
    EXPECT_EQ(dialog.GetTemplateId(), IDD_NEW_ALBUM_NAME);
    // The constructor already picks the film roll field, so a caller only has to set the mode and
    // the old name.
    EXPECT_EQ(dialog.m_field, tags->GetFieldIndexBySlot(kSlotFilmRoll));
    dialog.m_mode = c.mode;
    dialog.m_oldName = "Old";
    messages.clear();
    ModalDriver<QDialog> driver([&](QDialog&) {
      if (c.mode == kAlbumRenameMode) {
        EXPECT_EQ(dialog.GetNameEdit()->GetText(), "Old");
      }
      // Spaces and tabs count as blank, since the name is trimmed before it is checked.
      dialog.GetNameEdit()->SetText(c.typed);
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      // Refused: still open; a real name ends it.
      EXPECT_NE(dialog.GetSafeHwnd(), nullptr);
      dialog.GetNameEdit()->SetText("  Summer 2020 ");
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Exactly one entry: the refusal was shown once and the accepted name showed nothing.
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(dialog.m_name, "Summer 2020");
  }

  // The name is free unless the field holds it under another value.
  CAlbumNameDlg dialog(tags);
  EXPECT_EQ(dialog.GetTemplateId(), IDD_ALBUM_NAME);
  dialog.m_name = "Trip";
  // The check needs no open window; it works from the name, field and current id held by the
  // object.
  EXPECT_TRUE(dialog.IsNameFree());
  const int trip = library->AddTagValue(dialog.m_field, -1, -1, "Trip");
  ASSERT_GE(trip, 0);
  EXPECT_FALSE(dialog.IsNameFree());
  // With its own id set, the value that holds "Trip" no longer counts as a clash, so a rename may
  // keep its name.
  dialog.m_currentId = trip;
  EXPECT_TRUE(dialog.IsNameFree());
  CAlbumNameDlg without(nullptr);
  // Without a tag table no name is reported as free.
  EXPECT_FALSE(without.IsNameFree());
  EXPECT_EQ(TrimName(" \t a b \r\n"), "a b");
}

TEST_F(SmallDialogsTest, RenameOpensCentredOverTheLeftPaneAndANewNameWhereItWasMade) {
  // The rectangle is moved whole, its middle on the area's middle, also
  // when it is larger than the area or the area lies off the origin.
  struct Case {
    RECT area, window, placed;
  };
  // In the second row the area's middle is (400, 420) and the window measures 320 by 120, so it
  // lands at left 400 - 160 = 240 and top 420 - 60 = 360. It is wider than the area and sticks out
  // 60 on both sides.
  const Case cases[] = {{{0, 0, 200, 600}, {0, 0, 100, 50}, {50, 275, 150, 325}},
                        {{300, 120, 500, 720}, {10, 10, 330, 130}, {240, 360, 560, 480}},
                        {{-400, 0, -100, 300}, {0, 0, 100, 100}, {-300, 100, -200, 200}}};
  for (const Case& c : cases) {
    const RECT placed = CentreRectOver(c.area, c.window);
    EXPECT_EQ(placed.left, c.placed.left);
    EXPECT_EQ(placed.top, c.placed.top);
    EXPECT_EQ(placed.right, c.placed.right);
    EXPECT_EQ(placed.bottom, c.placed.bottom);
  }

  corvala::testing::CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library = folder.Make();
  ASSERT_NE(library, nullptr);
  CWindow pane;
  // The pane is never shown; only its rectangle matters. It is declared outside the loop, so it
  // outlives both dialogs that point to it.
  ASSERT_TRUE(pane.Create(nullptr, WS_POPUP, RECT{300, 120, 500, 720}));
  for (const int mode : {kAlbumRenameMode, 0}) {
    SCOPED_TRACE(mode);
    CAlbumNameDlg dialog(library->GetTagTable());
    dialog.m_mode = mode;
    dialog.m_oldName = "Old";
    dialog.m_placeOver = &pane;
    RECT shown{};
    ModalDriver<QDialog> driver([&](QDialog&) {
      // The rectangle has to be taken while the dialog is open, because the window is gone once
      // DoModal returns.
      dialog.GetWindowRect(&shown);
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const SIZE size = dialog.GetDialogSize();
    // Placing the dialog may move it but must not change its size.
    EXPECT_EQ(shown.right - shown.left, size.cx);
    EXPECT_EQ(shown.bottom - shown.top, size.cy);
    if (mode == kAlbumRenameMode) {
      EXPECT_EQ(shown.left, 300 + (200 - size.cx) / 2);
      EXPECT_EQ(shown.top, 120 + (600 - size.cy) / 2);
    } else {
      // Not over the pane (the window layer places it over its owner, or
      // the screen without one).
      EXPECT_FALSE(shown.left == 300 + (200 - size.cx) / 2 && shown.top == 120 + (600 - size.cy) / 2);
    }
  }
}

TEST_F(SmallDialogsTest, PictureSizeUnitsClampingAndTheKeyFilter) {
  struct Case {
    bool inches;
    const char* typedWidth;
    const char* shownWidth;
    // Expected result in inches, whichever unit the dialog shows.
    double width;
  };
  const Case cases[] = {
      {false, "100", "22", 8.5},     // 100 cm over an 8.5-inch maximum
      {false, "0", "1", 0.3},        // below the minimum: 0.3 in is 1 cm
      {true, "4.25", "4.25", 4.25},  // within the range: left as typed
      {true, "9", "8.5", 8.5},
      {true, "0.1", "0.3", 0.3},
  };
  for (const Case& c : cases) {
    // The first argument is the largest width and the third the current one, in inches even when
    // the dialog shows centimetres.
    CPictureSizeDlg dialog(8.5, 11.0, 4.0, 6.0, c.inches);
    ModalDriver<QDialog> driver([&](QDialog&) {
      // Centimetre texts are rounded to whole numbers: 4 in is 10.16 cm and shows as 10, 6 in is
      // 15.24 cm and shows as 15.
      EXPECT_EQ(dialog.GetWidthEdit()->GetText(), c.inches ? "4" : "10");
      EXPECT_EQ(dialog.GetHeightEdit()->GetText(), c.inches ? "6" : "15");
      if (!c.inches) {
        EXPECT_EQ(dialog.GetDlgItemText(IDC_PICTURE_WIDTH_UNIT), "cm");
      }
      dialog.GetWidthEdit()->SetText(c.typedWidth);
      // Clamping happens here and rewrites the edit's text, before OK is pressed.
      dialog.Validate();
      EXPECT_EQ(dialog.GetWidthEdit()->GetText(), c.shownWidth) << c.typedWidth;
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    double width = 0, height = 0;
    dialog.GetSize(&width, &height);
    // The clamped width comes back exact, not read again from the rounded text: 8.5 in is 21.59 cm
    // and shows as 22, but 22 cm would give about 8.66 in, above the maximum.
    EXPECT_DOUBLE_EQ(width, c.width) << c.typedWidth;
    // The untouched height keeps its exact value, also behind a rounded
    // centimetre text.
    EXPECT_DOUBLE_EQ(height, 6.0);
  }

  // Letters never reach the edit; digits and the point do.
  CPictureSizeDlg dialog(8.5, 11.0, 4.0, 6.0, true);
  ModalDriver<QDialog> driver([&](QDialog&) {
    CPictureSizeEdit* edit = dialog.GetWidthEdit();
    edit->SetText("");
    // The characters arrive one by one as typing would deliver them, so the edit's own key
    // handling decides about each.
    for (char ch : std::string("a1b.5x")) edit->SendMessage(WM_CHAR, static_cast<WPARAM>(ch), 0);
    EXPECT_EQ(edit->GetText(), "1.5");
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(SmallDialogsTest, PowerWarningAnswersByItselfWithTheCallersChoice) {
  // Both answers are tried, so a fixed result in the dialog would fail one of the two runs.
  for (INT_PTR answer : {IDOK, IDCANCEL}) {
    CHibernationWarningDlg dialog(24478, answer);
    EXPECT_EQ(dialog.GetMessage(),
              "Tervel RodEdu Reriro is burning a disc or playing video! Are you sure you want to perform this operation?");
    // The 20-second timer's expiry, delivered at once.
    ModalDriver<QDialog> driver([&](QDialog&) { dialog.SendMessage(WM_TIMER, kHibernationTimer, 0); });
    EXPECT_EQ(dialog.DoModal(), answer);
    EXPECT_TRUE(driver.Acted());
  }
  // Without a second argument the automatic answer is IDOK.
  CHibernationWarningDlg defaulted(24477);
  EXPECT_EQ(defaulted.GetAutomaticAnswer(), IDOK);
  EXPECT_EQ(defaulted.GetMessage(), "Tervel RodEdu Reriro will be closed");
}

TEST_F(SmallDialogsTest, ProjectSettingsRadiosAboutAndTheCreatingImageNotice) {
  // Each run starts on one radio and switches to the other, so both the initial check and both
  // changes are covered.
  for (int start : {1, 0}) {
    CPrjApplyDlg dialog;
    dialog.m_applyToAll = start;
    ModalDriver<QDialog> driver([&](QDialog&) {
      EXPECT_EQ(dialog.GetCheckedRadioButton(IDC_APPLY_ALL, IDC_APPLY_NONE),
                start == 1 ? IDC_APPLY_ALL : IDC_APPLY_NONE);
      // The command goes straight to the dialog, which stores the choice from the control id
      // alone.
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(start == 1 ? IDC_APPLY_NONE : IDC_APPLY_ALL, BN_CLICKED), 0);
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_APPLY_OK, BN_CLICKED), 0);
    });
    // The button's id is IDC_APPLY_OK, yet the caller gets the usual IDOK.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_applyToAll, start == 1 ? 0 : 1);
  }
  CCorvalaAboutDlg about;
  ModalDriver<QDialog> driver([&](QDialog&) { about.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
  EXPECT_EQ(about.DoModal(), IDOK);
  CCreatingImageDlg notice;
  ASSERT_TRUE(notice.Show());
  // Show returns with the window still open and no modal loop running, so the checks below need no
  // driver.
  EXPECT_FALSE(notice.IsModal());
  EXPECT_TRUE(notice.IsWindowVisible());
  // The notice has no owner: it stands in the middle of the screen's work
  // area.
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  RECT shown{};
  notice.GetWindowRect(&shown);
  EXPECT_EQ(shown.right - shown.left, notice.GetDialogSize().cx);
  // The area's origin is added because a work area need not start at 0. For example, a 260 by 70
  // notice in an 800 by 600 area at the origin stands at left 270 and top 265.
  EXPECT_EQ(shown.left, area.x() + (area.width() - notice.GetDialogSize().cx) / 2);
  EXPECT_EQ(shown.top, area.y() + (area.height() - notice.GetDialogSize().cy) / 2);
  // No button or modal loop ends the notice, so the test closes it.
  notice.DestroyWindow();
}

// A disc source without a drive: it hands out whatever the test put into info and logs the calls
// in the order they come. The registered window is only remembered, not owned.
class FakeRecorder : public IDiscCheckSource {
 public:
  DiscCheckInfo GetDiscCheckInfo() const override { return info; }
  void EjectDisc(bool open) override { log.push_back(open ? "eject" : "close"); }
  // Null means that the dialog signs off, which the log keeps apart from signing on.
  void SetDiscCheckWindow(CWindow* window) override {
    registered = window;
    log.push_back(window ? "register" : "unregister");
  }
  DiscCheckInfo info;
  CWindow* registered = nullptr;
  std::vector<std::string> log;
};

TEST_F(SmallDialogsTest, CheckDiscTextsForTheDriveAndTheProject) {
  struct Drive {
    bool present;
    std::uint32_t type;
    int state;
    const char* text;
  };
  // The columns are disc present, media type and disc state. Without a disc the type is left out
  // of the text. Type 3 has no name and reads "Unknown", and state 9 lies outside the known 0 to 4
  // and falls back to "No Disc" while the medium is still named.
  const Drive drives[] = {{false, 2, 0, "No Disc"},          {true, 2, 0, "Blank CD-R"},
                          {true, 16, 1, "Incomplete DVD-R"}, {true, 64, 2, "Complete DVD+RW"},
                          {true, 128, 3, "Random writable DVD-RAM"}, {true, 0x2000, 4, "Fail to open disc BD-R"},
                          {true, 3, 0, "Blank Unknown"},     {true, 4, 9, "No Disc CD-RW"}};
  for (const Drive& d : drives) {
    DiscCheckInfo info;
    info.discPresent = d.present;
    info.mediaType = d.type;
    info.discState = d.state;
    EXPECT_EQ(MediaInDriveText(info), d.text);
  }
  struct Project {
    int kind;
    std::int64_t sectors;
    bool dvdOff;
    bool bluRay;
    const char* text;
  };
  // The drive may write all of these, so a medium missing from an expected text was ruled out by
  // the project and not by the drive.
  const std::uint32_t everything = 2 | 4 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x2000 | 0x4000;
  // For kind 1 the size matters: 1000 sectors allow CDs, 400000 do not. Switching DVD writing off
  // leaves just the CDs. The other kinds listed here ask for a CD whatever the size or Blu-ray
  // setting.
  const Project projects[] = {
      {1, 1000, false, false, "Blank CD-R CD-RW  DVD-R DVD-RW DVD+RW DVD-RAM  DVD+R "},
      {1, 400000, false, true, "Blank DVD-R DVD-RW DVD+RW DVD-RAM  DVD+R  BD-R  BD-RW "},
      {1, 1000, true, false, "Blank CD-R CD-RW "},
      {2, 1000, false, true, "Blank CD-R CD-RW"},
      {5, 400000, false, false, "Blank CD-R CD-RW"},
      {6, 1000, false, false, "Blank CD-R CD-RW"},
      {257, 1000, false, false, "Blank CD-R CD-RW"},
  };
  for (const Project& p : projects) {
    DiscCheckInfo info;
    info.writableMask = everything;
    info.projectKind = p.kind;
    info.projectSectors = p.sectors;
    info.dvdWritingOff = p.dvdOff;
    info.writesBluRay = p.bluRay;
    // The comparison is exact, so the doubled and trailing spaces in the expected texts count too.
    EXPECT_EQ(MediaRequiredText(info), p.text) << p.kind << " " << p.sectors;
  }
}

// Follows one dialog from opening to a disc change and a second one to Cancel; both must leave the
// source without a registered window.
TEST_F(SmallDialogsTest, CheckDiscEjectsRegistersAndEndsOnADiscChange) {
  FakeRecorder recorder;
  recorder.info.projectKind = 2;
  recorder.info.discPresent = true;
  recorder.info.mediaType = 8;
  recorder.info.discState = 2;
  {
    CCheckDiscDLg dialog(recorder);
    ModalDriver<QDialog> driver([&](QDialog&) {
      EXPECT_EQ(dialog.GetDlgItemText(IDC_MEDIA_IN_DRIVE), "Complete DVD-ROM");
      EXPECT_EQ(dialog.GetDlgItemText(IDC_MEDIA_REQUIRED), "Blank CD-R CD-RW");
      EXPECT_EQ(recorder.registered, &dialog);
      // Posted, not sent: the message waits in the queue until this callback has returned, and the
      // dialog then ends from its own loop.
      dialog.PostMessage(kDiscChangedMessage, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Checked while the dialog object still exists, so signing off is tied to the end of the modal
    // run and not to the destructor.
    EXPECT_EQ(recorder.registered, nullptr);
  }
  // The disc is ejected before the window is registered for disc changes.
  EXPECT_EQ(recorder.log[0], "eject");
  EXPECT_EQ(recorder.log[1], "register");
  EXPECT_EQ(recorder.log[2], "unregister");
  CCheckDiscDLg dialog(recorder);
  ModalDriver<QDialog> driver([&](QDialog&) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // Cancel has to sign off as well, or the source would keep a pointer to a dialog that is about
  // to go.
  EXPECT_EQ(recorder.registered, nullptr);
}

}  // namespace
