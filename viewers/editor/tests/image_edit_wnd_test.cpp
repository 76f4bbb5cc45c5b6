// The picture editor page on the packed skin and a real library: creation
// and its required skin elements, tools and panels, the strip, the
// browsing bar in editor mode, application commands, deleting the last
// picture, a picture that cannot be decoded, and the layout.

#include <gtest/gtest.h>

#include <QDialog>

#include <filesystem>
#include <fstream>

#include "browser/dialogs/delete_media_dlg.h"
#include "platform/ui/window/window_qt.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_edit.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/package/wui_writer.h"
#include "testing/ui/modal_driver.h"
#include "viewers/editor/crop_tracker.h"
#include "viewers/editor/edit_operations.h"
#include "viewers/editor/image_edit_view.h"
#include "viewers/editor/image_edit_wnd.h"
#include "viewers/editor/tool_panels.h"
#include "viewers/editor/tests/editor_test_support.h"
#include "viewers/picture/picture_tool_bars.h"
#include "viewers/picture/tests/viewer_test_support.h"
#include "viewers/picture/thumbnail_strip.h"

namespace {

namespace fs = std::filesystem;
using viewer_test::Grab;
using viewer_test::Near;

// The channels differ widely between the pictures, so one pixel compared with a tolerance of 12 is
// enough to tell which picture the canvas shows.
const QColor kColours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 40, 220)};

// WM_APPCOMMAND carries its command in the high word of lParam, so command 11 becomes 0x000B0000.
// The shift is done on an unsigned value and the low word stays zero.
LPARAM AppCommand(int command) { return static_cast<LPARAM>(static_cast<std::uint32_t>(command) << 16); }

// Starts each test with three library pictures and a host that lists them in the same order. The
// page itself is not made here, so a test can still change the host's list before it calls Open.
class ImageEditWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    for (int i = 0; i < 3; ++i) m_ids.push_back(m_library.Add("e" + std::to_string(i) + ".jpg", 640, 480, kColours[i]));
    m_host.nodeIds = m_ids;
  }
  // The page goes first, while the host and library it was given still exist. The default skin is
  // put back because a test may have pointed the skin folder somewhere else, and that setting
  // outlives the fixture.
  void TearDown() override {
    m_page.reset();
    viewer_test::UseDefaultSkin();
  }

  // The index counts in m_ids, not in the host's list, so a test that shortens the list must pick
  // an id still in it. The media id is set before Create, which builds the page around it. A
  // failed ASSERT here leaves this helper but does not stop the calling test.
  void Open(int index) {
    m_page = std::make_unique<CImageEditWnd>(m_host);
    m_page->SetMediaId(m_ids[static_cast<std::size_t>(index)]);
    ASSERT_TRUE(m_page->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
    PumpPending();
  }
  // SendMessage returns after the page has handled the command, so the checks can follow at once.
  // A command that opens a modal dialog therefore blocks here until something closes the dialog.
  void Command(UINT id) { m_page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  CImageEditView& Canvas() { return *m_page->GetCanvas(); }
  // Reads the painted widget rather than an image held by the canvas, so the result covers
  // whatever is really shown, a preview included.
  QColor CanvasCentre() {
    const QImage shot = Grab(Canvas());
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
  }
  // Command does not return while the delete dialog is open, so the driver must be in place before
  // it is sent. The driver then presses the given button from inside the dialog's own loop, and
  // Acted() proves that a dialog did come up.
  int DeleteAnswering(UINT button) {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      if (auto* dialog = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(&widget))) {
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      }
    });
    Command(kEditDelete);
    EXPECT_TRUE(driver.Acted());
    return 0;
  }

  // The page is declared after the library and the host it works with, and members are destroyed
  // in reverse order, so it could not outlive them even without TearDown.
  viewer_test::PictureLibrary m_library;
  viewer_test::FakeViewerHost m_host;
  std::vector<std::int32_t> m_ids;
  std::unique_ptr<CImageEditWnd> m_page;
};

// Opens the middle one of the three pictures, so both neighbours exist and the previous and next
// buttons can both be expected on.
TEST_F(ImageEditWndTest, CreationShowsThePictureTheStripTheBrightnessPanelAndTheBarInEditorMode) {
  Open(1);
  EXPECT_EQ(m_page->GetMediaId(), m_ids[1]);
  EXPECT_EQ(Canvas().GetPath(), *m_library.Get()->GetMediaPath(m_ids[1]));
  EXPECT_TRUE(Near(CanvasCentre(), kColours[1], 12));
  EXPECT_EQ(m_page->GetStrip()->GetCount(), 3);
  EXPECT_EQ(m_page->GetStrip()->GetCurrent(), 1);
  EXPECT_EQ(m_page->GetToolCode(), 0);
  EXPECT_TRUE(m_page->GetPanel(kEditBrightness)->IsWindowVisible());
  // These six codes and 0 for brightness are the seven panels. The code 1 is not among them, so a
  // loop over a plain range of numbers would not do.
  for (int tool : {2, 3, 4, -1, -2, -3}) EXPECT_FALSE(m_page->GetPanel(tool)->IsWindowVisible()) << tool;
  EXPECT_FALSE(m_page->IsButtonEnabled("SlideShow"));
  for (const char* name : {"Back", "Preview", "Delete", "Save", "Cancel", "Crop"}) {
    EXPECT_TRUE(m_page->IsButtonEnabled(name)) << name;
  }
  struct Caption {
    const char* button;
    int id;
    const char* text;
  } captions[] = {{"BlurSaturation", 12350, "Blur & Sharpen"}, {"Save", 12114, "OK"}, {"Cancel", 12449, "Reset"},
                  {"BrightContrast", 12346, "Brightness & Contrast"}, {"Back", 12440, "Back"}};
  // Two separate things are compared: the caption id the button carries, and the text the string
  // table holds for that id. A wrong id and a changed string thus fail on different lines.
  for (const Caption& c : captions) {
    EXPECT_EQ(m_page->GetButton(c.button)->GetCaptionId(), c.id) << c.button;
    EXPECT_EQ(LoadResString(static_cast<UINT>(c.id)), c.text);
  }
  EXPECT_EQ(m_page->GetButton("Preview")->GetToolTipId(), 12448);
  CPictureBrowseTool* bar = m_page->GetBrowseTool();
  // In editor mode the bar keeps its four zoom buttons off, while stepping between pictures stays
  // possible.
  for (UINT id : {kBrowseZoomOut, kBrowseZoomIn, kBrowseFitIn, kBrowseActualSize}) EXPECT_FALSE(bar->IsButtonEnabled(id));
  EXPECT_TRUE(bar->IsButtonEnabled(kBrowsePrev));
  EXPECT_TRUE(bar->IsButtonEnabled(kBrowseNext));
  // The canvas fills the picture place; the panel sits in "Rect_Panel".
  const RECT canvas = ChildRectInParent(m_page->GetCanvas());
  // At the window size of 800 x 520 the place is 592 x 420. The layout test below starts from the
  // same numbers and adds the growth of the window.
  EXPECT_EQ(canvas.right - canvas.left, 592);
  EXPECT_EQ(canvas.bottom - canvas.top, 420);
}

// Goes through the seven tools on one page without opening it again, so every round also checks
// the change from the tool before it.
TEST_F(ImageEditWndTest, EachToolButtonShowsItsPanelAndDropsWhatWasPending) {
  Open(0);
  struct Case {
    UINT command;
    int code;
  } cases[] = {{1201, 0}, {1202, 2}, {1203, -1}, {1204, -2}, {1205, 3}, {1206, -3}, {1207, 4}};
  for (const Case& c : cases) {
    // Something pending: a slider preview.
    m_page->PreviewTool(kEditBrightness, 60, 0);
    // Without this check the later null previews would prove nothing. The preview has to be made
    // again in every round, because changing the tool throws it away.
    ASSERT_NE(Canvas().GetPreviewImage(), nullptr);
    Command(c.command);
    EXPECT_EQ(m_page->GetToolCode(), c.code);
    // The free function and the page must agree on which command means which code, for example
    // 1203 for -1.
    EXPECT_EQ(EditToolCodeOf(c.command), c.code);
    for (int tool : {0, 2, 3, 4, -1, -2, -3}) {
      // The comparison covers both directions: the panel of the chosen tool is visible and the six
      // others are hidden.
      EXPECT_EQ(m_page->GetPanel(tool)->IsWindowVisible() != FALSE, tool == c.code) << c.command << " " << tool;
    }
    if (c.code == kEditCrop) {
      // A free selection on the central half, shaded around.
      ASSERT_NE(Canvas().GetTracker(), nullptr);
      EXPECT_FALSE(IsRectEmptyArea(Canvas().GetTracker()->m_rect));
      // Crop shows its shading through a preview image of its own, so here a preview is right,
      // although the pending slider preview was dropped as for the other tools.
      EXPECT_NE(Canvas().GetPreviewImage(), nullptr);
    } else if (c.code == kEditRedEye) {
      // Red eye also works with a tracker but shades nothing, so unlike crop it leaves no preview
      // image.
      ASSERT_NE(Canvas().GetTracker(), nullptr);
      EXPECT_EQ(Canvas().GetRedEyeMode(), 1);
      EXPECT_EQ(Canvas().GetPreviewImage(), nullptr);
    } else {
      EXPECT_EQ(Canvas().GetTracker(), nullptr);
      EXPECT_EQ(Canvas().GetPreviewImage(), nullptr);
    }
  }
  // Entering the resize tool fills the boxes with the picture's size.
  Command(1204);
  // The cast is unchecked and relies on the page keeping a CResizePanel under this code. The
  // expected texts are the 640 x 480 that SetUp gave the pictures.
  auto* resize = static_cast<CResizePanel*>(m_page->GetPanel(kEditResize));
  EXPECT_EQ(resize->GetWidthBox()->GetText(), "640");
  EXPECT_EQ(resize->GetHeightBox()->GetText(), "480");
}

// Follows one edit through its stages: a preview, the preview taken over by Apply, and Reset back
// to the picture as it was loaded.
TEST_F(ImageEditWndTest, EffectsApplyThenResetReturnsToTheFile) {
  Open(0);
  Command(1207);
  CEditToolPanel* effects = m_page->GetPanel(kEditGray);
  effects->SendMessage(WM_COMMAND, MAKEWPARAM(1273, BN_CLICKED), 0);
  // Command 1273 inverts each channel, so the red picture (220, 30, 30) has to come out as (35,
  // 225, 225).
  const QColor negative(255 - kColours[0].red(), 255 - kColours[0].green(), 255 - kColours[0].blue());
  EXPECT_TRUE(Near(CanvasCentre(), negative, 12));
  effects->SendMessage(WM_COMMAND, MAKEWPARAM(kEffectApply, BN_CLICKED), 0);
  // After Apply there is no preview left, yet the colour stays. That shows the effect went into
  // the working image and is not just drawn over it.
  EXPECT_EQ(Canvas().GetPreviewImage(), nullptr);
  EXPECT_TRUE(Near(CanvasCentre(), negative, 12));
  Command(kEditReset);
  EXPECT_TRUE(Near(CanvasCentre(), kColours[0], 12));
  // The browsing bar's turn reaches the canvas.
  m_page->GetBrowseTool()->SendMessage(WM_COMMAND, MAKEWPARAM(kBrowseRotateLeft, BN_CLICKED), 0);
  int w = 0, h = 0;
  ASSERT_TRUE(Canvas().GetPictureSize(&w, &h));
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 640);
}

TEST_F(ImageEditWndTest, AppCommandsStepBackAndOthersAreNotHandled) {
  Open(1);
  // Command 11 is the next-track key and 12 the previous-track key. A result of 1 means the page
  // handled the command and 0 that it did not, which lets the system pass it on.
  EXPECT_EQ(m_page->SendMessage(WM_APPCOMMAND, 0, AppCommand(11)), 1);
  EXPECT_EQ(m_page->GetMediaId(), m_ids[2]);
  EXPECT_TRUE(Near(CanvasCentre(), kColours[2], 12));
  EXPECT_FALSE(m_page->GetBrowseTool()->IsButtonEnabled(kBrowseNext));
  EXPECT_EQ(m_page->SendMessage(WM_APPCOMMAND, 0, AppCommand(12)), 1);
  // Two steps back lead from the last picture to the first, where the previous button must go off
  // just as the next button did at the other end.
  EXPECT_EQ(m_page->SendMessage(WM_APPCOMMAND, 0, AppCommand(12)), 1);
  EXPECT_EQ(m_page->GetMediaId(), m_ids[0]);
  EXPECT_FALSE(m_page->GetBrowseTool()->IsButtonEnabled(kBrowsePrev));
  for (int command : {2, 13, 14, 46, 0}) EXPECT_EQ(m_page->SendMessage(WM_APPCOMMAND, 0, AppCommand(command)), 0);
  // The empty log shows that neither the steps nor the unhandled commands reached the host. It has
  // to be checked before command 1, which makes the page ask the host to close it.
  EXPECT_TRUE(m_host.log.empty());
  EXPECT_EQ(m_page->SendMessage(WM_APPCOMMAND, 0, AppCommand(1)), 1);
  EXPECT_TRUE(m_host.Logged("close page"));
  Command(kEditPreview);
  EXPECT_TRUE(m_host.Logged("preview " + std::to_string(m_ids[0])));
}

// Tab moves the ring through the page's buttons in their order, the strip's
// scroll bar when it can be used, the strip, the browsing bar's usable
// buttons and the shown panel's controls; disabled controls (SlideShow,
// the zoom buttons in editor mode, Prev on the first picture) are passed
// over. Each case registers a fresh page once, as the pages that are shown
// are registered.
TEST_F(ImageEditWndTest, TheFocusRingGoesThroughThePageTheStripTheBarAndTheShownPanel) {
  struct Case {
    UINT tool;  // 0: the brightness panel the page opens with
    int panel;
    int sliders;
  };
  // The number of sliders differs between the panels: two for brightness, one for the others. A
  // tool of 0 sends no command and so tests the page just as it opens.
  for (const Case& c : {Case{0, kEditBrightness, 2}, Case{1205, kEditBlurSharpen, 1}, Case{1202, kEditSaturation, 1}}) {
    Open(0);
    if (c.tool != 0) Command(c.tool);
    CGraphFocusManager& focus = GetGraphFocusManager();
    m_page->RegisterFocus();
    // Gives the walk a known start, since the expected list begins with Back.
    ASSERT_TRUE(focus.SetFocusControl(m_page.get(), m_page->GetButton("Back")));
    std::vector<CWindow*> expected;
    for (const char* name : {"Back", "Preview", "Delete", "BrightContrast", "HueSaturation", "BlurSaturation",
                             "RedEye", "Effects", "Crop", "Resize", "Save", "Cancel"}) {
      expected.push_back(m_page->GetButton(name));
    }
    CGraphScrollBar* scroll = m_page->GetScrollBar();
    // Whether the bar can be used depends on how the thumbnails fit, so the test asks the control
    // itself instead of assuming an answer.
    if (scroll->IsWindowVisible() && scroll->IsWindowEnabled()) expected.push_back(scroll);
    expected.push_back(m_page->GetStrip());
    CGraphLayout& bar = m_page->GetBrowseTool()->GetLayout();
    // Prev is left out because the page shows the first picture, and the zoom buttons because of
    // the editor mode.
    for (const char* name : {"Next", "RotateLeft", "RotateRight"}) expected.push_back(bar.FindButton(name));
    auto* panel = dynamic_cast<CSliderToolPanel*>(m_page->GetPanel(c.panel));
    ASSERT_NE(panel, nullptr) << c.tool;
    for (int i = 0; i < c.sliders; ++i) expected.push_back(panel->GetSlider(i));
    expected.push_back(panel->GetButton("Apply"));

    std::vector<CWindow*> ring{focus.GetFocusControl()};
    // The walk stops at the expected length. For the brightness panel that is 12 page buttons, the
    // strip, 3 bar buttons, 2 sliders and Apply, 19 in all, or 20 with the scroll bar. A step that
    // went wrong shows as a different pointer in the comparison.
    while (ring.size() < expected.size()) {
      focus.FocusNext(FALSE);
      ring.push_back(focus.GetFocusControl());
    }
    EXPECT_EQ(ring, expected) << c.tool;
    m_page.reset();
  }
}

TEST_F(ImageEditWndTest, DeletingTheLastPictureLeavesAnEmptyCanvasWithEverythingOff) {
  // The list is shortened before the page is created, so the picture deleted below is the only one
  // the strip has.
  m_host.nodeIds = {m_ids[0]};
  Open(0);
  DeleteAnswering(IDOK);
  EXPECT_EQ(m_page->GetStrip()->GetCount(), 0);
  // With no picture left the page reports -1 as its media id, and the canvas has no image to
  // display.
  EXPECT_EQ(m_page->GetMediaId(), -1);
  EXPECT_EQ(Canvas().GetDisplayImage(), nullptr);
  for (const char* name : {"BrightContrast", "HueSaturation", "Crop", "Resize", "BlurSaturation", "RedEye", "Effects",
                           "Save", "Cancel", "Preview", "Delete"}) {
    EXPECT_FALSE(m_page->IsButtonEnabled(name)) << name;
  }
  EXPECT_TRUE(m_page->IsButtonEnabled("Back"));
  for (int tool : {0, 2, 3, 4, -1, -2, -3}) EXPECT_FALSE(m_page->GetPanel(tool)->IsWindowEnabled()) << tool;
  // The loop relies on the ids of the bar's buttons being consecutive from kBrowsePrev to
  // kBrowseActualSize.
  for (UINT id = kBrowsePrev; id <= kBrowseActualSize; ++id) EXPECT_FALSE(m_page->GetBrowseTool()->IsButtonEnabled(id));
  // Commands and turns do nothing now; Back still works.
  Command(1203);
  // With a picture, command 1203 would have changed the code to -1. It stays 0, so the page
  // ignores the command itself and does not just grey out the button.
  EXPECT_EQ(m_page->GetToolCode(), 0);
  m_page->RotatePicture(1);
  Command(kEditBack);
  EXPECT_TRUE(m_host.Logged("close page"));
  EXPECT_TRUE(Near(Grab(Canvas()).pixelColor(100, 100), QColor(236, 240, 244), 1));
}

TEST_F(ImageEditWndTest, AnUndecodablePictureLeavesTheCanvasEmptyWhileStripBackAndDeleteWork) {
  const std::string path = m_library.MediaPath("broken.jpg");
  // The file exists and gets a library entry with a claimed size of 100 x 100, but its bytes are
  // no image. The failure thus comes at decoding, not at finding the file.
  std::ofstream(path, std::ios::binary) << "not a picture";
  const std::int32_t broken = m_library.AddFile(path, 100, 100);
  m_ids.push_back(broken);
  m_host.nodeIds = m_ids;
  Open(3);
  EXPECT_EQ(Canvas().GetDisplayImage(), nullptr);
  // A tool, an effect and Save are tried with nothing loaded. None of them may produce a working
  // image, and no driver is waiting here to answer a dialog.
  Command(1207);
  m_page->GetPanel(kEditGray)->SendMessage(WM_COMMAND, MAKEWPARAM(1273, BN_CLICKED), 0);
  Command(kEditSave);
  EXPECT_EQ(Canvas().GetWorkingImage(), nullptr);
  // Stepping away must still work and show the picture before it, at index 2. The step forward
  // below returns to the broken one so that it is the one deleted, which brings the strip from
  // four entries to three.
  EXPECT_EQ(m_page->SendMessage(WM_APPCOMMAND, 0, AppCommand(12)), 1);
  EXPECT_TRUE(Near(CanvasCentre(), kColours[2], 12));
  m_page->SendMessage(WM_APPCOMMAND, 0, AppCommand(11));
  DeleteAnswering(IDOK);
  EXPECT_EQ(m_page->GetStrip()->GetCount(), 3);
  EXPECT_TRUE(m_host.Logged("delete " + std::to_string(broken)));
}

// The window grows by 200 x 180 from the 800 x 520 of Open. The canvas takes up both, from 592 x
// 420 to 792 x 600. The panel moves right by 200 and keeps its top, the bar moves by both amounts,
// and the strip moves down by 180 and widens by 200.
TEST_F(ImageEditWndTest, TheLayoutFollowsTheWindowSize) {
  Open(0);
  Command(1203);
  m_page->MoveWindow(0, 0, 1000, 700, TRUE);
  PumpPending();
  const RECT canvas = ChildRectInParent(m_page->GetCanvas());
  EXPECT_EQ(canvas.right - canvas.left, 792);
  EXPECT_EQ(canvas.bottom - canvas.top, 600);
  const RECT panel = ChildRectInParent(m_page->GetPanel(kEditCrop));
  EXPECT_EQ(panel.left, 800);
  EXPECT_EQ(panel.top, 242);
  const RECT bar = ChildRectInParent(m_page->GetBrowseTool());
  EXPECT_EQ(bar.left, 780);
  EXPECT_EQ(bar.top, 648);
  const RECT strip = ChildRectInParent(m_page->GetStrip());
  EXPECT_EQ(strip.top, 640);
  EXPECT_EQ(strip.right - strip.left, 684);
  // The crop selection is made again on the new central half.
  const RECT shown = Canvas().GetShownRect();
  const RECT sel = Canvas().GetTracker()->m_rect;
  // The selection starts a quarter of the way in and ends at three quarters. For a shown rectangle
  // from 0, 0 to 400, 300 that gives a left of 100 and a bottom of 225.
  EXPECT_EQ(sel.left, (shown.right + 3 * shown.left) / 4);
  EXPECT_EQ(sel.bottom, (shown.top + 3 * shown.bottom) / 4);
}

// A page package like the default one with one element left out.
void WritePageWithout(const std::string& folder, const std::string& missing) {
  // Child positions are given in page coordinates, not relative to their group: Rect_Thumb has y
  // 460 inside a group that itself starts at 456.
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
  const auto group = [&](const char* name, int x, int y, int w, int h, std::vector<WuiElementSpec> children) {
    WuiElementSpec spec = element(name, kWuiKindGroup, x, y, w, h);
    for (WuiElementSpec& child : children) {
      if (child.name != missing) spec.children.push_back(std::move(child));
    }
    return spec;
  };
  WuiPackageSpec package;
  package.header = {800, 520, 0, 0};
  package.records.push_back(group("Top", 0, 0, 800, 36, {element("Back", kWuiKindButton, 6, 6, 80, 24)}));
  package.records.push_back(group("EditOpArea", 596, 36, 204, 420, {element("Rect_Panel", kWuiKindRect, 600, 242, 196, 150)}));
  package.records.push_back(group("Bottom", 0, 456, 800, 64,
                                  {element("Rect_Thumb", kWuiKindRect, 8, 460, 484, 42),
                                   element("Rect_Tool", kWuiKindRect, 580, 468, 216, 28)}));
  package.records.push_back(element("ImgViewRect", kWuiKindRect, 4, 36, 592, 420));
  // The groups filter only their own children, so the top-level records need this second pass, for
  // "Bottom" and "ImgViewRect".
  std::vector<WuiElementSpec> kept;
  for (WuiElementSpec& record : package.records) {
    if (record.name != missing) kept.push_back(std::move(record));
  }
  package.records = std::move(kept);
  std::string error;
  ASSERT_TRUE(WriteWuiPackage(package, folder + "/ImageEdit.WUI", &error)) << error;
}

TEST_F(ImageEditWndTest, CreationFailsWithoutAnyOfItsFiveRequiredElements) {
  const fs::path folder = corvala::testing::MakeTempDir("skin");
  // The whole skin is copied so that everything else the page loads is present. A failure to
  // create can then only come from the page package rewritten in each round.
  fs::copy(CORVALA_UI_DIR, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // The empty first round is the control: it proves that the reduced package is enough to create
  // the page, so the five failures after it are due to the element left out.
  for (const char* missing : {"", "ImgViewRect", "Rect_Thumb", "Bottom", "Rect_Panel", "Rect_Tool"}) {
    SCOPED_TRACE(missing);
    WritePageWithout(folder.string(), missing);
    SetSkinFolder(folder.string());
    // The package is rewritten under the same path in every round, so without the flush a cached
    // copy from the round before could be used.
    FlushWuiPackageCache();
    m_page = std::make_unique<CImageEditWnd>(m_host);
    m_page->SetMediaId(m_ids[0]);
    const BOOL made = m_page->Create(nullptr, WS_POPUP, RECT{0, 0, 800, 520});
    EXPECT_EQ(made != FALSE, missing[0] == 0);
    m_page.reset();
  }
}

}  // namespace
