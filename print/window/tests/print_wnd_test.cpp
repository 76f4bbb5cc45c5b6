// The print window offscreen on capture printers: creation, the number
// boxes, mode switches, orientation, Crop To Match, an empty collection,
// resizing, the focus order, a missing skin element; the size panels' fit
// rule and Customize; the template menu; printing and its failure message.

#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/window_qt.h"
#include "browser/tags/icon_set.h"
#include "imaging/model/image_buffer.h"
#include "print/album/tests/album_draw_test_support.h"
#include "platform/ui/print/print_system.h"
#include "platform/win/message_box.h"
#include "print/album/album_template.h"
#include "print/printing/tests/print_test_support.h"
#include "print/views/album_thumbnail_view.h"
#include "print/window/art_album_control.h"
#include "print/window/print_count_edits.h"
#include "print/window/print_settings_panels.h"
#include "print/window/print_window_host.h"
#include "print/window/print_wnd.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/package/wui_package.h"
#include "skin/package/wui_writer.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "testing/build_paths.h"
#include "testing/ui/capture_printer.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"
#include "testing/ui/program_look.h"

namespace {

namespace fs = std::filesystem;
using print_test::PrintFixture;

// Gives the window a host with no program around it. PopTaskPage and CancelTask are logged in call
// order, so a test can check both which way the page was left and that nothing else was asked. The
// configuration comes from the program's own Config folder, while user data goes to a temporary
// folder.
class FakeWindowHost : public IPrintWindowHost {
 public:
  bool HasMainFrame() const override { return true; }
  void PopTaskPage() override { calls.push_back("PopTaskPage"); }
  void CancelTask() override { calls.push_back("CancelTask"); }
  std::string GetUserDataFolder() const override { return dataFolder; }
  std::string GetConfigFolder() const override { return std::string(CORVALA_PROGRAM_FOLDER) + "/Config"; }

  std::vector<std::string> calls;
  // Made with the host object, and the fixture makes a new host for every test, so user data
  // written by one test does not depend on another's folder name.
  std::string dataFolder = corvala::testing::MakeTempDir("print_window_data").string();
};

// The PDF printer's A4 page at 600 dpi, and US Letter with the same margins.
QRect A4Printable() { return QRect(83, 83, 4792, 6851); }

// Opens a real CPrintWnd on a capture printer and drives it by window messages, as a user's clicks
// and keys would. A test calls Open once, then sends commands and reads the state back through the
// window's getters. PrintFixture supplies the collection and album host; as a base class it
// outlives the window, which CPrintWnd requires.
class PrintWndTest : public ::testing::Test, public PrintFixture {
 protected:
  // The skin folder is shared by the whole process and set once for the suite. A test that points
  // it elsewhere has to put it back, or the tests after it load the wrong skin.
  static void SetUpTestSuite() {
    SetSkinFolder(CORVALA_UI_DIR);
    InstallGraphButtonMakers();
  }
  void SetUp() override {
    // Message boxes are turned into entries of m_messages and answered with OK at once, so no test
    // waits for a user. The handler captures this fixture, which is why TearDown must put the
    // previous one back before the fixture goes away.
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      m_messages.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The window goes first, while the handler is still installed: a message shown during its
    // destruction then lands in m_messages instead of opening a box.
    m_window.reset();
    SetMessageBoxHandler(m_previousBox);
  }
  // The pictures must be in the collection before SelectSavedMode, which builds the first pages
  // from it. The client size of 800 x 520 is the size the skin coordinates in the tests below
  // refer to; the resize tests count their offsets from it.
  void Open(int pictures) {
    AddPictures(pictures);
    m_window = std::make_unique<CPrintWnd>(m_host, &host, &collection);
    ASSERT_TRUE(m_window->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
    m_window->SelectSavedMode();
  }
  CGraphButton* Button(const char* name) const { return m_window->GetButton(name); }
  // A name without a button counts as disabled, the same as a button that is there but switched
  // off.
  bool Enabled(const char* name) const {
    CGraphButton* button = Button(name);
    return button != nullptr && button->IsWindowEnabled() != FALSE;
  }
  // SendMessage returns after the window has handled the command, so the next line of a test can
  // check the result without pumping events.
  void Command(UINT id) { m_window->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  // Returns the frame count of every page in page order. {9, 1} therefore means two pages, with
  // nine frames on the first and one on the second.
  std::vector<int> PageSizes() const {
    std::vector<int> sizes;
    const CAlbumPageList* list = m_window->GetPreview()->GetPageList();
    for (int i = 0; i < list->GetPageCount(); ++i) sizes.push_back(list->GetPage(i)->GetFrameCount());
    return sizes;
  }
  // Sends WM_CHAR alone, without key-down messages, so keys such as Delete have to be sent
  // separately. The cast through unsigned char keeps a byte above 127 from turning into a huge,
  // sign-extended WPARAM.
  void Type(CWindow& edit, const std::string& characters) {
    for (char c : characters) edit.SendMessage(WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
  }

  // At 600 dpi the printable area is 4792 / 600 = 7.99 by 6851 / 600 = 11.42 inches, with 83
  // pixels left on each side (83 + 4792 + 83 = 4958). The fit tests rest on that width being just
  // under 8 inches. Declared before m_window, so the printer is destroyed after it.
  CapturePrinter m_a4{"A4 capture", QSize(4958, 7017), A4Printable(), 600};
  FakeWindowHost m_host;
  std::unique_ptr<CPrintWnd> m_window;
  MessageBoxHandler m_previousBox;
  std::vector<std::string> m_messages;
};

TEST_F(PrintWndTest, CreationStartsInSingleWithTheFirstSizeAndOneCopy) {
  Open(3);
  EXPECT_EQ(m_window->GetLayoutMode(), 2);
  EXPECT_TRUE(Button("Single")->GetCheck());
  EXPECT_FALSE(Button("Contact")->GetCheck());
  EXPECT_TRUE(Button("Portrait")->GetCheck());
  EXPECT_FALSE(Button("CropToMatch")->GetCheck());
  // The picture size is in printer pixels: the first preset is 2.1 x 2.8 inches, which at 600 dpi
  // gives 1260 x 1680.
  EXPECT_EQ(m_window->GetPictureSize().cx, 1260);
  EXPECT_EQ(m_window->GetPictureSize().cy, 1680);
  EXPECT_EQ(m_window->GetCopiesEdit()->GetText(), "1");
  EXPECT_EQ(m_window->GetPerImageEdit()->GetText(), "1");
  EXPECT_FALSE(m_window->GetPerImageEdit()->IsWindowEnabled());
  EXPECT_FALSE(Enabled("NumberAdd"));
  EXPECT_FALSE(Enabled("ShowInfo"));
  EXPECT_TRUE(Enabled("Print"));
  EXPECT_EQ(PageSizes(), (std::vector<int>{1, 1, 1}));
  EXPECT_TRUE(m_window->GetSinglePanel()->IsWindowVisible());
  EXPECT_FALSE(m_window->GetContactPanel()->IsWindowVisible());
  EXPECT_FALSE(m_window->GetArtAlbumControl()->IsWindowVisible());
  // The printer list: the capture printer first and chosen, the PDF printer last.
  CGraphCombo* printers = m_window->GetPrinterCombo();
  ASSERT_GE(printers->GetCount(), 2);
  EXPECT_EQ(printers->GetLBText(printers->GetCurSel()), "A4 capture");
  EXPECT_EQ(printers->GetLBText(printers->GetCount() - 1), kPdfPrinterName);
  EXPECT_EQ(m_window->GetPageInfoText(), LoadResString(IDS_ALBUM_PAGE) + " 1/3");
}

TEST_F(PrintWndTest, NumberBoxesHoldOneToNinetyNineWithTheCaretAfterTheDigits) {
  Open(4);
  CCopiesEdit& copies = *m_window->GetCopiesEdit();
  struct Case {
    const char* start;
    const char* typed;
    const char* shown;
  };
  // An empty box with 0 typed holds 0 and is raised to 1; 1 and 5 give 15, which is in range; 15
  // and 0 give 150, which is cut to 99; a letter is refused and leaves 7.
  for (const Case& c : {Case{"", "0", "1"}, Case{"1", "5", "15"}, Case{"15", "0", "99"}, Case{"7", "x", "7"}}) {
    SCOPED_TRACE(std::string(c.start) + "+" + c.typed);
    copies.SetText(c.start);
    // Puts the caret behind the last digit, so the typed character is appended and not inserted in
    // front or written over a selection.
    copies.SetSel(static_cast<int>(std::string(c.start).size()), static_cast<int>(std::string(c.start).size()));
    Type(copies, c.typed);
    EXPECT_EQ(copies.GetText(), c.shown);
    int start = -1, end = -1;
    copies.GetSel(&start, &end);
    // Measured against the text shown, not the text typed. When 150 becomes 99 the caret has to
    // end at 2, or the next digit would go to the wrong place.
    EXPECT_EQ(start, static_cast<int>(std::string(c.shown).size()));
    EXPECT_EQ(end, start);
  }
  // Clearing shows 1 at once.
  copies.SetSel(0, -1);
  // The whole text is selected, so this one key empties the box; the limit of at least 1 has to
  // hold here too, although no digit was typed.
  copies.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(copies.GetText(), "1");
  // The DEVMODE copies follow.
  copies.SetText("4");
  copies.SetSel(1, 1);
  Type(copies, "2");
  EXPECT_EQ(m_window->GetPrinterHelper().GetCopies(), 42);
  // The step buttons stop at the ends.
  Command(kPrintCopyMinus);
  EXPECT_EQ(copies.GetText(), "41");
  copies.SetValue(99, 0);
  Command(kPrintCopyAdd);
  EXPECT_EQ(copies.GetText(), "99");

  // A new prints-per-image number switches to Contact with that number.
  CPrintsPerImageEdit& perImage = *m_window->GetPerImageEdit();
  // The box is disabled in Single, but setting its value from code still notifies the window. The
  // four pictures at two prints each then give 8 frames.
  perImage.SetValue(2, 0);
  EXPECT_EQ(m_window->GetLayoutMode(), 1);
  EXPECT_TRUE(Button("Contact")->GetCheck());
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetFrameCount(), 4 * 2);
  // Typed in Contact, it builds the pages again.
  perImage.SetSel(1, 1);
  // The caret stands after the 2, so typing 1 makes 21 and the pages are built again with 4 * 21 =
  // 84 frames. The step button below goes on from there to 22.
  Type(perImage, "1");
  EXPECT_EQ(perImage.GetText(), "21");
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetFrameCount(), 4 * 21);
  Command(kPrintNumberAdd);
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetFrameCount(), 4 * 22);
}

TEST_F(PrintWndTest, ModeSwitchesShowTheirPanelsAndBuildTheirPages) {
  Open(10);
  Command(kPrintContact);
  EXPECT_EQ(m_window->GetLayoutMode(), 1);
  EXPECT_TRUE(m_window->GetContactPanel()->IsWindowVisible());
  EXPECT_FALSE(m_window->GetSinglePanel()->IsWindowVisible());
  EXPECT_TRUE(m_window->GetPerImageEdit()->IsWindowEnabled());
  EXPECT_EQ(m_window->GetPerImageEdit()->GetTextColor(), kPrintNumberColor);
  EXPECT_TRUE(Enabled("ShowInfo"));
  // At the first size one A4 sheet takes nine frames, so the tenth picture starts a second page.
  EXPECT_EQ(PageSizes(), (std::vector<int>{9, 1}));
  EXPECT_EQ(m_window->GetPreview()->GetViewType(), 1);

  // Three prints each, then back to Single: one print each.
  m_window->GetPerImageEdit()->SetValue(3, 0);
  // Ten pictures times three prints. The 3 stays in the box through the switch to Single, which
  // itself builds ten pages; the next orientation change reads the box again and so comes back to
  // 30 frames.
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetFrameCount(), 30);
  Command(kPrintSingle);
  EXPECT_EQ(PageSizes().size(), 10u);
  EXPECT_FALSE(m_window->GetPerImageEdit()->IsWindowEnabled());
  EXPECT_EQ(m_window->GetPerImageEdit()->GetTextColor(), GetSysColor(COLOR_GRAYTEXT));
  // A later orientation change builds Single with the number still shown.
  Command(kPrintLandscape);
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetFrameCount(), 30);

  Command(kPrintArtAlbum);
  EXPECT_EQ(m_window->GetLayoutMode(), 0);
  EXPECT_TRUE(m_window->GetArtPanel()->IsWindowVisible());
  EXPECT_TRUE(m_window->GetArtAlbumControl()->IsWindowVisible());
  EXPECT_FALSE(m_window->GetContactPanel()->IsWindowVisible());
  // The number of prints per image can be changed in Contact; in Single and in Art Album its
  // controls are off.
  EXPECT_FALSE(Enabled("NumberAdd"));
  // No template set here: no art album pages.
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetPageCount(), 0);
}

TEST_F(PrintWndTest, ShowImageInfoAddsTheFileNameLineOnContactSheets) {
  Open(3);
  Command(kPrintContact);
  Command(kPrintShowInfo);
  EXPECT_TRUE(Button("ShowInfo")->GetCheck());
  const CAlbumTemplate* sheet = m_window->GetPreview()->GetTemplate();
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->GetFrame(0)->GetLineCount(), 1);
  // The info line is part of the sheet's template, not something painted over the finished page,
  // so switching it changes the template's frame. After the second switch the template is fetched
  // from the preview again instead of using the old pointer, since a rebuild may have replaced it.
  EXPECT_EQ(sheet->GetFrame(0)->GetLine(0)->fieldId, kPrintFileNameField);
  Command(kPrintShowInfo);
  EXPECT_FALSE(Button("ShowInfo")->GetCheck());
  EXPECT_EQ(m_window->GetPreview()->GetTemplate()->GetFrame(0)->GetLineCount(), 0);
}

TEST_F(PrintWndTest, PortraitTwiceChangesNothingAndLandscapeTurnsThePage) {
  Open(2);
  // Two witnesses that nothing happened: the printer's count of openings stays the same, and page
  // 0 is still the same object. After Landscape the old page pointer is not used again, because
  // the rebuild may have freed it.
  const std::size_t opened = m_a4.GetLog().opened.size();
  const CAlbumPageLayout* first = m_window->GetPreview()->GetPageList()->GetPage(0);
  Command(kPrintPortrait);
  EXPECT_EQ(m_a4.GetLog().opened.size(), opened);
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetPage(0), first);
  Command(kPrintLandscape);
  EXPECT_GT(m_a4.GetLog().opened.size(), opened);
  EXPECT_TRUE(Button("Landscape")->GetCheck());
  EXPECT_FALSE(Button("Portrait")->GetCheck());
  // Turning the page swaps the sides of the printable area, so the portrait height of 6851 is now
  // the width.
  EXPECT_EQ(m_window->GetPrintableSize().cx, 6851);
  EXPECT_EQ(m_window->GetPrinterHelper().IsPortrait(), 0);
}

TEST_F(PrintWndTest, TheConfirmedSetupDialogSetsTheListOrientationAndCopies) {
  Open(2);
  // Replaces the setup dialog by a function that edits the printer name and the DEVMODE and
  // returns true, which stands for OK. The window must then carry all three changes back to its
  // own controls: list, orientation buttons and copies box.
  PrinterSetupDialog previous = SetPrinterSetupDialog([](HWND, std::string& printer, DEVMODEA& devmode) {
    printer = kPdfPrinterName;
    devmode.dmOrientation = DMORIENT_LANDSCAPE;
    devmode.dmCopies = 3;
    return true;
  });
  Command(kPrintOption);
  CGraphCombo* printers = m_window->GetPrinterCombo();
  EXPECT_EQ(printers->GetLBText(printers->GetCurSel()), kPdfPrinterName);
  EXPECT_TRUE(Button("Landscape")->GetCheck());
  EXPECT_FALSE(Button("Portrait")->GetCheck());
  EXPECT_EQ(m_window->GetCopiesEdit()->GetText(), "3");
  EXPECT_EQ(m_window->GetPrintableSize().cx, 6851);
  // A cancelled dialog changes nothing.
  SetPrinterSetupDialog([](HWND, std::string& printer, DEVMODEA&) {
    // The name is changed before false is returned, so the check below shows that edits made in a
    // cancelled dialog are thrown away and not merely that none were made.
    printer = "A4 capture";
    return false;
  });
  Command(kPrintOption);
  // The dialog function is shared by the process; putting the previous one back keeps this one
  // from answering in later tests.
  SetPrinterSetupDialog(std::move(previous));
  EXPECT_EQ(printers->GetLBText(printers->GetCurSel()), kPdfPrinterName);
  EXPECT_EQ(m_window->GetCopiesEdit()->GetText(), "3");
  // The view's colour, and the size panels' inch captions.
  EXPECT_EQ(m_window->GetPreview()->GetView()->GetBackColor(), kPrintViewColor);
  auto* first = dynamic_cast<CGraphButton*>(m_window->GetSinglePanel()->GetLayout().FindButton("21x28"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetCaption(), "2.1\" * 2.8\"");
}

TEST_F(PrintWndTest, CropToMatchRedrawsWithoutRebuilding) {
  Open(2);
  const CAlbumPageLayout* first = m_window->GetPreview()->GetPageList()->GetPage(0);
  Command(kPrintCropToMatch);
  EXPECT_TRUE(Button("CropToMatch")->GetCheck());
  EXPECT_EQ(m_window->GetPreview()->GetView()->GetCropToFit(), 1);
  // The same page object before and after shows that cropping is a flag of the view and leaves the
  // page list alone.
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetPage(0), first);
  Command(kPrintCropToMatch);
  EXPECT_EQ(m_window->GetPreview()->GetView()->GetCropToFit(), 0);
}

TEST_F(PrintWndTest, AnEmptyCollectionLeavesOnlyBackAndCancel) {
  Open(0);
  EXPECT_EQ(m_window->HasPictures(), 0);
  for (const char* name : {"Option", "Single", "Contact", "ArtAlbum", "CropToMatch", "Portrait", "Landscape", "Print",
                           "CopyAdd", "CopyMinus", "NumberAdd", "NumberMinus", "ShowInfo"}) {
    EXPECT_FALSE(Enabled(name)) << name;
  }
  EXPECT_FALSE(m_window->GetCopiesEdit()->IsWindowEnabled());
  EXPECT_FALSE(m_window->GetPerImageEdit()->IsWindowEnabled());
  EXPECT_FALSE(m_window->GetPrinterCombo()->IsWindowEnabled());
  EXPECT_TRUE(Enabled("Back"));
  EXPECT_TRUE(Enabled("Cancel"));
  Command(kPrintBack);
  Command(kPrintCancel);
  // Back and Cancel go to different host calls. Comparing the whole list also shows that opening
  // the page with no pictures asked the host for neither.
  EXPECT_EQ(m_host.calls,
            (std::vector<std::string>{"PopTaskPage", "CancelTask"}));
}

TEST_F(PrintWndTest, WideningMovesTheColumnAndGrowsThePreviewAtTheSameScale) {
  Open(3);
  Command(kPrintContact);
  const RECT comboBefore = ChildRectInParent(m_window->GetPrinterCombo());
  const RECT viewBefore = ChildRectInParent(m_window->GetPreview()->GetView());
  // The frame rectangle is copied, not referenced, because SelectMode further down builds the
  // pages anew.
  const RECT frameBefore = m_window->GetPreview()->GetPageList()->GetPage(0)->GetFrame(0)->frameRect;
  m_window->MoveWindow(0, 0, 900, 570, TRUE);
  // Lets pending resize events reach the children before their rectangles are read.
  PumpPending();
  const RECT comboAfter = ChildRectInParent(m_window->GetPrinterCombo());
  EXPECT_EQ(comboAfter.left, comboBefore.left + 100);
  EXPECT_EQ(comboAfter.top, comboBefore.top);
  const RECT panel = ChildRectInParent(m_window->GetContactPanel());
  // 600 is the left edge of the size panel at the design width of 800. The column keeps its
  // distance to the right edge, so 100 more pixels of width move it by 100.
  EXPECT_EQ(panel.left, 600 + 100);
  const RECT viewAfter = ChildRectInParent(m_window->GetPreview()->GetView());
  EXPECT_EQ(viewAfter.right - viewAfter.left, viewBefore.right - viewBefore.left + 100);
  EXPECT_EQ(viewAfter.bottom - viewAfter.top, viewBefore.bottom - viewBefore.top + 50);
  EXPECT_EQ(viewAfter.left, viewBefore.left);
  EXPECT_EQ(m_window->GetPreview()->GetPreviewRect().right, 592 + 100);
  // Builds the pages again in the enlarged preview. The frame width must come out as before: a
  // larger window shows more of the pages and does not zoom them.
  m_window->SelectMode(kPrintContact, 0);
  const RECT frameAfter = m_window->GetPreview()->GetPageList()->GetPage(0)->GetFrame(0)->frameRect;
  EXPECT_EQ(frameAfter.right - frameAfter.left, frameBefore.right - frameBefore.left);
}

// Dark (text) pixels of the window's picture inside a rectangle.
int DarkPixels(const QImage& image, int x, int y, int w, int h) {
  // A pixel counts as text when its grey value is below 90. The loops stop at the right and bottom
  // edges of the image, so a rectangle may reach past those, but x and y must not be negative.
  int dark = 0;
  for (int yy = y; yy < y + h && yy < image.height(); ++yy) {
    for (int xx = x; xx < x + w && xx < image.width(); ++xx) {
      if (qGray(image.pixel(xx, yy)) < 90) ++dark;
    }
  }
  return dark;
}

TEST_F(PrintWndTest, TheLabelsFollowTheWidthAndThePageCounterStays) {
  Open(3);
  QImage before = m_window->GetWidget()->grab().toImage();
  // "Printer:" at the left of its rectangle; the counter in "Rect_Info".
  EXPECT_GT(DarkPixels(before, 604, 40, 60, 18), 0);
  EXPECT_GT(DarkPixels(before, 12, 6, 120, 24), 0);
  m_window->MoveWindow(0, 0, 900, 520, TRUE);
  PumpPending();
  QImage after = m_window->GetWidget()->grab().toImage();
  EXPECT_GT(DarkPixels(after, 704, 40, 60, 18), 0);
  EXPECT_GT(DarkPixels(after, 12, 6, 120, 24), 0);
  // The same number of dark pixels 100 further right means the label was moved whole, neither cut
  // nor left painted at its old place in part. The counter is checked at the same spot both times,
  // as it belongs to the left side.
  EXPECT_EQ(DarkPixels(after, 704, 40, 60, 18), DarkPixels(before, 604, 40, 60, 18));
}

TEST_F(PrintWndTest, TheFocusRingFollowsTheSettingsColumnOrder) {
  Open(2);
  CGraphFocusManager& focus = GetGraphFocusManager();
  // The ring holds the controls as they are at this call, so it is registered after Open has
  // settled which ones are enabled. Setting the focus to the printer list gives the walk a fixed
  // start.
  m_window->RegisterFocus();
  focus.SetFocusControl(m_window.get(), m_window->GetPrinterCombo());
  std::vector<CWindow*> ring;
  // The control is noted before the step, so ring[0] is the printer list. Eighteen steps are more
  // than the 14 controls expected, so the comparison below stays inside the vector.
  for (int i = 0; i < 18; ++i) {
    ring.push_back(focus.GetFocusControl());
    focus.FocusNext(FALSE);
  }
  const std::vector<CWindow*> expected = {
      m_window->GetPrinterCombo(), Button("Option"),   Button("Portrait"), Button("Landscape"),
      m_window->GetCopiesEdit(),   Button("CopyAdd"),  Button("CopyMinus"), Button("Single"),
      Button("Contact"),           // the prints-per-image box and its buttons are disabled in Single
      Button("ArtAlbum"),          Button("CropToMatch"), Button("Back"),  Button("Print"),
      Button("Cancel")};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ring[i], expected[i]) << i;
}

TEST_F(PrintWndTest, CreationFailsWithoutARequiredElement) {
  const fs::path folder = corvala::testing::MakeTempDir("print_skin");
  // The whole skin is copied and its Print.WUI alone is rewritten, so a failed creation can be put
  // down to the dropped element and not to some other file.
  fs::copy(CORVALA_UI_DIR, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const auto element = [](const char* name, std::int32_t kind, int x, int y, int w, int h) {
    WuiElementSpec spec;
    spec.name = name;
    spec.kind = kind;
    spec.x = x;
    spec.y = y;
    spec.width = w;
    spec.height = h;
    return spec;
  };
  AddPictures(1);
  for (const char* missing : {"", "PreviewRect", "RightMargin", "Rect_PrinterCombo", "Rect_ArtTool",
                              "Rect_SizeSettingWnd", "Rect_CopiesEditor", "Rect_PerImageEditor"}) {
    SCOPED_TRACE(missing);
    WuiPackageSpec package;
    package.header = {800, 520, 0, 0};
    std::vector<WuiElementSpec> records = {
        element("RightMargin", kWuiKindGroup, 592, 36, 4, 420),
        element("Rect_PrinterCombo", kWuiKindRect, 604, 60, 188, 20),
        element("Rect_ArtTool", kWuiKindRect, 480, 4, 100, 28),
        element("Rect_SizeSettingWnd", kWuiKindRect, 600, 208, 196, 112),
        element("Rect_CopiesEditor", kWuiKindRect, 668, 131, 40, 20),
        element("Rect_PerImageEditor", kWuiKindRect, 604, 368, 40, 20),
        element("PreviewRect", kWuiKindRect, 4, 36, 588, 420)};
    for (WuiElementSpec& record : records) {
      // One element is left out per pass. The first pass names none of them, keeps all seven and
      // is the one expected to succeed, which shows that the others fail because of the gap. The
      // records are built anew in every pass, so they may be moved out here.
      if (record.name != missing) package.records.push_back(std::move(record));
    }
    std::string error;
    ASSERT_TRUE(WriteWuiPackage(package, (folder / "Print.WUI").string(), &error)) << error;
    SetSkinFolder(folder.string());
    // The package was written to the same path as in the pass before; without the flush the window
    // could be created from the cached one.
    FlushWuiPackageCache();
    auto window = std::make_unique<CPrintWnd>(m_host, &host, &collection);
    const BOOL made = window->Create(nullptr, WS_POPUP, RECT{0, 0, 800, 520});
    EXPECT_EQ(made != FALSE, missing[0] == 0);
    window.reset();
  }
  // Both steps are needed for the tests that follow: the suite's skin folder comes back, and the
  // cut-down package leaves the cache.
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
}

TEST_F(PrintWndTest, TheArtAlbumChooserChoosesTemplatesFramesAndDeletes) {
  print_test::TemplateSetFixture templates;
  // The template set has to be in the host before Open, since the window and its art album chooser
  // get their templates through it.
  host.set = templates.set.get();
  Open(4);
  Command(kPrintArtAlbum);
  ASSERT_EQ(m_window->GetPreview()->GetViewType(), 0);
  ASSERT_EQ(m_window->GetPreview()->GetPageList()->GetPageCount(), 4);
  CArtAlbumControl& art = *m_window->GetArtAlbumControl();
  // A template from the menu: the set's current one, the pages cut from it.
  const int frames = templates.set->GetTemplate(3)->MediaNumber;
  // The command id carries the template's index: first id + 3 selects template 3.
  art.SendMessage(WM_COMMAND, MAKEWPARAM(kArtTemplateFirst + 3, 0), 0);
  EXPECT_EQ(templates.set->CurrentTemplate, 3);
  ASSERT_GT(frames, 1);
  // A page has no more frames than there are pictures left to fill them, so with four pictures a
  // template of six frames would give four.
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetPage(0)->GetFrameCount(), std::min(frames, 4));
  // A frame style goes to every frame when none is marked.
  art.SendMessage(WM_COMMAND, MAKEWPARAM(6000 + 2, 0), 0);
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetPage(0)->GetFrame(0)->edgeStyle, 2);
  // Customize theme cancelled: nothing changes.
  {
    // The driver must exist before the command is sent, because SendMessage does not return until
    // the dialog is closed. Acted proves that the dialog did open; without it the unchanged
    // template would say nothing.
    ModalDriver<QDialog> driver([](QDialog& dialog) {
      if (CWindow* window = WindowFromWidget(&dialog)) {
        window->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
    });
    art.SendMessage(WM_COMMAND, MAKEWPARAM(kArtCustomizeTheme, 0), 0);
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_EQ(templates.set->CurrentTemplate, 3);
  // Delete hands the key to the view, which asks, then deletes the page.
  const int pages = m_window->GetPreview()->GetPageList()->GetPageCount();
  // Deleting needs a Yes, which the fixture's handler does not give. The returned handler is
  // dropped on purpose of order: m_previousBox still holds the one from before SetUp, and TearDown
  // restores that.
  SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
    m_messages.push_back(text);
    return IDYES;
  });
  art.SendMessage(WM_COMMAND, MAKEWPARAM(kArtDelete, 0), 0);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetPageCount(), pages - 1);
}

// ---- the size panels ----------------------------------------------------------------------------

TEST(PrintSizeFit, TheLongerSideMayEqualTheShorterMustBeSmaller) {
  struct Case {
    double w, h, pw, ph;
    bool fits;
  };
  // The first three pages are A4's 7.9867 x 11.4183 inches: 8 x 10 fails on the width, 5 x 7 fits.
  // The sixth shows that a size is not turned to make it fit. The last four bracket a tolerance of
  // 0.0001 inch: the shorter side needs more than that to spare (8.00011 fits, 8.00009 does not),
  // the longer may fall short by less than that (9.99991 fits, 9.99989 does not).
  for (const Case& c : {Case{8, 10, 7.9867, 11.4183, false}, Case{5, 7, 7.9867, 11.4183, true},
                        Case{10, 8, 11.4183, 7.9867, false}, Case{8, 10, 8.2222, 10.7222, true},
                        Case{10, 8, 10.7222, 8.2222, true}, Case{8, 10, 10.5, 8, false},
                        Case{8, 10, 8.00011, 10.0, true}, Case{8, 10, 8.00009, 10.0, false},
                        Case{8, 10, 8.5, 9.99991, true}, Case{8, 10, 8.5, 9.99989, false}}) {
    EXPECT_EQ(PrintSizeFits(c.w, c.h, c.pw, c.ph), c.fits) << c.w << "x" << c.h << " on " << c.pw << "x" << c.ph;
  }
}

TEST_F(PrintWndTest, PresetsThatDoNotFitAreRefusedOnA4AndLetterInBothOrientations) {
  // US Letter at 600 dpi with 10-point margins: 8.22 x 10.72 inches.
  CapturePrinter letter("Letter capture", QSize(5100, 6600), QRect(83, 83, 4933, 6433), 600, DMPAPER_LETTER, false);
  Open(2);
  CPrintSinglePanel& single = *m_window->GetSinglePanel();
  struct Case {
    const char* printer;
    UINT orientation;
    bool eightByTenFits;
  };
  for (const Case& c : {Case{"A4 capture", kPrintPortrait, false}, Case{"A4 capture", kPrintLandscape, false},
                        Case{"Letter capture", kPrintPortrait, true}, Case{"Letter capture", kPrintLandscape, true}}) {
    SCOPED_TRACE(std::string(c.printer) + (c.orientation == kPrintPortrait ? " portrait" : " landscape"));
    m_window->GetPrinterHelper().SelectPrinter(c.printer);
    Command(c.orientation);
    m_messages.clear();
    // Starts every pass from the first size, so a refused choice has a known button, index 0, and
    // a known size to stay on.
    single.SendMessage(WM_COMMAND, MAKEWPARAM(kPrintSingleFirstSize, BN_CLICKED), 0);
    const SIZE before = m_window->GetPictureSize();
    // Index 4 is 8 x 10 inches. A4 offers 7.99 inches and refuses it with one message; Letter
    // offers 4933 / 600 = 8.22 and takes it as 8 * 600 = 4800 pixels.
    single.SendMessage(WM_COMMAND, MAKEWPARAM(kPrintSingleFirstSize + 4, BN_CLICKED), 0);
    if (c.eightByTenFits) {
      EXPECT_TRUE(m_messages.empty());
      EXPECT_EQ(m_window->GetPictureSize().cx, 4800);
      EXPECT_EQ(single.GetCheckedIndex(), 4);
    } else {
      ASSERT_EQ(m_messages.size(), 1u);
      EXPECT_EQ(m_messages[0], LoadResString(IDS_PRINT_SIZE_TOO_LARGE));
      EXPECT_EQ(m_window->GetPictureSize().cx, before.cx);
      EXPECT_EQ(single.GetCheckedIndex(), 0);
    }
    m_messages.clear();
    single.SendMessage(WM_COMMAND, MAKEWPARAM(kPrintSingleFirstSize + 3, BN_CLICKED), 0);
    EXPECT_TRUE(m_messages.empty());
    // 5 x 7 inches fits on both papers. Width and height stay 3000 and 4200 in landscape too:
    // turning the page does not turn the picture size.
    EXPECT_EQ(m_window->GetPictureSize().cx, 3000);
    EXPECT_EQ(m_window->GetPictureSize().cy, 4200);
  }
  // Fit To Page: 0 x 0, one picture a page.
  single.SendMessage(WM_COMMAND, MAKEWPARAM(kPrintSingleFitToPage, BN_CLICKED), 0);
  EXPECT_EQ(m_window->GetPictureSize().cx, 0);
  EXPECT_EQ(m_window->GetPictureSize().cy, 0);
  EXPECT_EQ(PageSizes(), (std::vector<int>{1, 1}));
}

TEST_F(PrintWndTest, CustomizeResetsASizeLargerThanThePageAndACancelChangesNothing) {
  Open(2);
  Command(kPrintContact);
  CPrintContactPanel& contact = *m_window->GetContactPanel();
  // 9 x 12 inches is larger than the printable A4 area on both sides. Confirming the dialog with
  // it falls back to the first preset, 2.1 x 2.8, while Customize stays the checked button.
  contact.SetCustomSize(9, 12);
  {
    ModalDriver<QDialog> driver([](QDialog& dialog) {
      if (CWindow* window = WindowFromWidget(&dialog)) window->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    contact.SendMessage(WM_COMMAND, MAKEWPARAM(kPrintContactFirstSize + kPrintCustomIndex, BN_CLICKED), 0);
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_DOUBLE_EQ(contact.GetCustomWidth(), 2.1);
  EXPECT_DOUBLE_EQ(contact.GetCustomHeight(), 2.8);
  EXPECT_EQ(m_window->GetPictureSize().cx, 1260);
  EXPECT_EQ(contact.GetCheckedIndex(), kPrintCustomIndex);
  // Moves the choice away from Customize first, so that the cancel has a different preset to
  // return to: index 3, 5 inches or 3000 pixels wide.
  contact.SendMessage(WM_COMMAND, MAKEWPARAM(kPrintContactFirstSize + 3, BN_CLICKED), 0);
  {
    ModalDriver<QDialog> driver([](QDialog& dialog) {
      if (CWindow* window = WindowFromWidget(&dialog)) {
        window->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
    });
    contact.SendMessage(WM_COMMAND, MAKEWPARAM(kPrintContactFirstSize + kPrintCustomIndex, BN_CLICKED), 0);
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_EQ(m_window->GetPictureSize().cx, 3000);
  EXPECT_EQ(contact.GetCheckedIndex(), 3);
}

TEST(PrintTemplateMenu, TwelveTemplatesOfWhichTenHaveIconsNameTheRestFromTheirSections) {
  const fs::path dir = corvala::testing::MakeTempDir("template_menu");
  // Ten theme icons: the first named by a built-in name, the others by their own.
  std::vector<std::unique_ptr<CIconSetEntry>> owned;
  // The writer takes plain pointers, so the entries have to stay alive in the owning vector until
  // the package is written.
  std::vector<CIconSetEntry*> entries;
  for (int i = 0; i < 10; ++i) {
    auto entry = std::make_unique<CIconSetEntry>();
    entry->m_order = i;
    entry->m_name = i == 0 ? "General" : "Theme " + std::to_string(i);
    entry->m_image = album_test::SolidImage(16, 12, 0x336699);
    entries.push_back(entry.get());
    owned.push_back(std::move(entry));
  }
  ASSERT_TRUE(WriteIconSetPackage(dir.string(), "Theme", entries));
  const std::string roreDoz = (dir / "RoreDoz.cfg").string();
  // No UserDefineStart: the icon count (10) starts the user's names, read
  // from the sections the template writer writes.
  std::ofstream(roreDoz) << "[Default]\nTemplateNumber=12\n[Template10]\nNAME=Mine\n[Template11]\nNAME=Ours\n";
  GraphPopupItems items = BuildTemplateMenuItems(dir.string(), 12, roreDoz);
  // Twelve templates, a separator and Customize theme. The first ten have icons; templates 10 and
  // 11 appear as text, with ids that go on by index, 9610 and 9611.
  ASSERT_EQ(items.size(), 14u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(items[i]->id, kArtTemplateFirst + i);
    EXPECT_TRUE(items[i]->picture) << i;
  }
  EXPECT_EQ(items[0]->text, LoadResString(17022));
  EXPECT_EQ(items[3]->text, "Theme 3");
  EXPECT_EQ(items[10]->id, 9610u);
  EXPECT_EQ(items[10]->text, "Mine");
  EXPECT_FALSE(items[10]->picture);
  EXPECT_EQ(items[11]->id, 9611u);
  EXPECT_EQ(items[11]->text, "Ours");
  EXPECT_TRUE(items[12]->separator);
  EXPECT_EQ(items[13]->id, kArtCustomizeTheme);
  EXPECT_EQ(items[13]->text, LoadResString(IDS_CUSTOMIZE_THEME));

  // A given UserDefineStart names from there, from the sections the
  // template writer writes ("Template5", not "Template05"); a missing
  // name is empty.
  std::ofstream(roreDoz) << "[Default]\nUserDefineStart=5\n[Template5]\nNAME=Five\n[Template05]\nNAME=Padded\n"
                            "[Template06]\nNAME=Padded too\n";
  // The file was written anew, so the sections of the first half are gone. The first template
  // after the ten icons now takes the name of section 5 and the next one that of section 6, which
  // exists only in its padded spelling and therefore gives an empty text.
  items = BuildTemplateMenuItems(dir.string(), 12, roreDoz);
  EXPECT_EQ(items[10]->text, "Five");
  EXPECT_EQ(items[11]->text, "");
}

// ---- printing ---------------------------------------------------------------------------------

TEST_F(PrintWndTest, PrintUsesTheDirectJobForSingleAndSaysOnceWhenAJobFails) {
  Open(3);
  // Opening the window may already have used the printer; clearing the log makes the count below
  // that of this one job.
  m_a4.GetLog().calls.clear();
  Command(kPrintPrint);
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(m_a4.GetLog().calls.size(), 8u);
  // A source width of 2148 is the mark of the contact sheet job checked next. Single must not
  // start with such a stretch, though it may have no stretches at all.
  EXPECT_TRUE(m_a4.GetLog().stretches.empty() || m_a4.GetLog().stretches[0].sourceWidth != 2148);

  Command(kPrintContact);
  m_a4.GetLog().stretches.clear();
  Command(kPrintPrint);
  // The contact sheet reaches the printer as one stretched picture for its single page, unlike the
  // direct job of Single.
  ASSERT_EQ(m_a4.GetLog().stretches.size(), 1u);
  EXPECT_EQ(m_a4.GetLog().stretches[0].sourceWidth, 2148);

  // Makes the start of a page fail in the next job. That must give exactly one message, with the
  // printer's name in it, and leave the pages and the mode as they were so the user can print
  // again.
  m_a4.FailStartPage(1);
  const int pages = m_window->GetPreview()->GetPageList()->GetPageCount();
  Command(kPrintPrint);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].find("A4 capture"), std::string::npos) << m_messages[0];
  EXPECT_EQ(m_window->GetPreview()->GetPageList()->GetPageCount(), pages);
  EXPECT_EQ(m_window->GetLayoutMode(), 1);
}

// The window as the user sees it, against a reviewed golden image: its
// design size over the program's look, three pictures in Single mode on the
// capture printer.
TEST_F(PrintWndTest, AsDrawn) {
  // The look has to be in place before Open, since the window is created and laid out under it.
  const ProgramLookScope look(CORVALA_UI_DIR);
  Open(3);
  EXPECT_TRUE(WindowMatchesGolden(*m_window, "print_window"));
}

}  // namespace
