// The editor's tool panels by synthetic clicks and slider moves, against a
// recording page: what each control asks of the page, the neutral states
// after Apply and reset, and the texts painted over the skin.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "resources/strings/string_table.h"
#include "skin/controls/graph_edit.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "viewers/editor/edit_panel_host.h"
#include "viewers/editor/tool_panels.h"

namespace {

// Drives the editor's tool panels through window messages and checks what they ask of their host.
// FakePanelHost turns each request into a line of text in its log, apart from the size query, and
// the fixture hands this one host to the panels a test makes. Click and Slide stand in for the
// mouse, and Take hands over the logged lines and empties the log. A check therefore sees only the
// requests made since the previous Take, so a test must drain the log before a step whose exact
// output it compares. Other checks read the controls' state or the pixels of a grabbed panel.
class FakePanelHost : public IImageEditPanelHost {
 public:
  void PreviewTool(int operation, int a, int b) override { Log("preview", operation, a, b); }
  void ApplyTool(int operation, int a, int b) override { Log("apply", operation, a, b); }
  void SetSelectionMode(int lock, int w, int h, int redEye) override {
    log.push_back("select " + std::to_string(lock) + " " + std::to_string(w) + ":" + std::to_string(h) + " " +
                  std::to_string(redEye));
  }
  void DiscardPending(bool dropAll) override { log.push_back(dropAll ? "discard all" : "discard"); }
  // Logs nothing, so a panel reading the size never shows up in the expected lists.
  bool GetPictureSize(int* width, int* height) override {
    *width = pictureWidth;
    *height = pictureHeight;
    return true;
  }
  void RefreshCanvas() override { log.push_back("refresh"); }

  // The line is the request's word, then operation, a and b: "apply 0 128 -128" is operation 0
  // with the values 128 and -128. Inside this class the name means this method; outside it, the
  // vector alias.
  void Log(const char* what, int operation, int a, int b) {
    log.push_back(std::string(what) + " " + std::to_string(operation) + " " + std::to_string(a) + " " +
                  std::to_string(b));
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  // The default picture is portrait, and the crop test relies on that. Tests change the two
  // numbers to stand for another picture being loaded.
  int pictureWidth = 3000;
  int pictureHeight = 4000;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// The host and the parent window are members, while the panels are locals of the test bodies, so
// the panels are destroyed first and never outlive what they were given.
class ToolPanelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
  }
  // A fatal failure here keeps the test body from running, so no panel is created on a missing
  // parent.
  void SetUp() override { ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300})); }

  template <class Panel>
  std::unique_ptr<Panel> Make() {
    auto panel = std::make_unique<Panel>(m_host);
    // Right and bottom are 0, so the rectangle only gives the corner and the panel's size has to
    // come from elsewhere. EXPECT is used because ASSERT cannot return from a function that has a
    // result.
    EXPECT_TRUE(panel->CreateIn(&m_parent, RECT{10, 10, 0, 0}));
    panel->ShowWindow(SW_SHOW);
    return panel;
  }
  // A press and release on the button, as the mouse does it.
  static void Click(CEditToolPanel& panel, const char* name) {
    CGraphButton* button = panel.GetButton(name);
    // Leaves only this helper on failure; the test goes on and fails again at its next log check.
    ASSERT_NE(button, nullptr) << name;
    button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    // Lets queued work finish, so the caller can check the log and button states straight away.
    PumpPending();
  }
  static void Slide(CSliderToolPanel& panel, int index, int position) {
    CGraphScrollBar* bar = panel.GetSlider(index);
    ASSERT_NE(bar, nullptr);
    // The bar is moved before the message goes out, so the panel finds the same position in both.
    // As a WORD, -128 travels as 65408; the tests expect -128 to come out again.
    bar->SetPos(position, TRUE);
    panel.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(position)),
                      reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
  }
  static QImage Grab(CWindow& window) {
    // Pending changes are handled before the picture is taken, so the grab shows the current
    // state.
    PumpPending();
    return window.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  FakePanelHost m_host;
  CWindow m_parent;
};

TEST_F(ToolPanelsTest, SlidersPreviewLiveAndApplyCommitsOnlyNonZeroValues) {
  auto bright = Make<CBrightnessPanel>();
  ASSERT_NE(bright->GetSlider(1), nullptr);
  EXPECT_EQ(bright->GetSlider(0)->GetRangeMin(), -128);
  EXPECT_EQ(bright->GetSlider(0)->GetRangeMax(), 128);
  EXPECT_EQ(bright->GetValue(0), 0);

  Slide(*bright, 0, 128);
  Slide(*bright, 1, -128);
  // Each preview carries both sliders, not just the moved one: the second line still has the 128
  // from the first move.
  EXPECT_EQ(m_host.Take(), (Log{"preview 0 128 0", "preview 0 128 -128"}));
  Click(*bright, "Apply");
  EXPECT_EQ(m_host.Take(), (Log{"apply 0 128 -128"}));
  // Going back to 0 sends no preview of its own, as the log above held the apply line alone.
  EXPECT_EQ(bright->GetValue(0), 0);
  EXPECT_EQ(bright->GetValue(1), 0);

  // Moved and brought back to 0 before Apply: nothing is committed.
  Slide(*bright, 0, 40);
  Slide(*bright, 0, 0);
  // Drops the previews of the two moves, so the check below concerns Apply alone.
  m_host.Take();
  Click(*bright, "Apply");
  EXPECT_TRUE(m_host.Take().empty());

  auto saturation = Make<CSaturationPanel>();
  Slide(*saturation, 0, -77);
  Click(*saturation, "Apply");
  EXPECT_EQ(m_host.Take(), (Log{"preview 2 -77 0", "apply 2 -77 0"}));

  auto blur = Make<CBlurSharpenPanel>();
  Slide(*blur, 0, 64);
  blur->ResetControls();
  EXPECT_EQ(blur->GetValue(0), 0);
  Click(*blur, "Apply");
  // One line for three steps: neither the reset nor the Apply on a zero slider asked anything of
  // the host.
  EXPECT_EQ(m_host.Take(), (Log{"preview 3 64 0"}));
}

TEST_F(ToolPanelsTest, SliderPanelsPaintTheirLabelsAndValues) {
  auto blur = Make<CBlurSharpenPanel>();
  auto bright = Make<CBrightnessPanel>();
  Slide(*bright, 0, -5);
  // The texts are dark pixels over the light panel: the label row and the
  // value box.
  const auto darkIn = [](const QImage& image, QRect box) {
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      // QRect's bottom and right are the last row and column inside the box, hence the inclusive
      // bounds.
      for (int x = box.left(); x <= box.right(); ++x) dark += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    }
    return dark;
  };
  QImage shot = Grab(*bright);
  EXPECT_GT(darkIn(shot, QRect(8, 6, 120, 18)), 10);   // "Brightness"
  // A lower threshold than for the labels, since "-5" is only two small glyphs.
  EXPECT_GT(darkIn(shot, QRect(148, 6, 40, 18)), 3);   // "-5"
  EXPECT_GT(darkIn(shot, QRect(8, 46, 120, 18)), 10);  // "Contrast"
  EXPECT_EQ(LoadResString(12369), "Blue/Sharpen");
  EXPECT_EQ(LoadResString(12350), "Blur & Sharpen");
  shot = Grab(*blur);
  EXPECT_GT(darkIn(shot, QRect(8, 6, 120, 18)), 10);
}

// The fake picture is 3000 by 4000, upright, yet "4x3" must still send 4:3 and "10x8" 10:8. Ratios
// are whole numbers and are not reduced: 3.5 x 5 is doubled to 7:10, while 4x6 stays 4:6.
TEST_F(ToolPanelsTest, CropRatiosSetTheSelectionModeAndAreNeverTurned) {
  auto crop = Make<CCropPanel>();
  EXPECT_EQ(crop->GetMarked(), kCropFree);
  EXPECT_TRUE(crop->GetButton("Free")->GetCheck());
  struct Case {
    const char* name;
    const char* mode;
  } cases[] = {{"35x5", "select 1 7:10 0"}, {"4x3", "select 1 4:3 0"},   {"4x6", "select 1 4:6 0"},
               {"5x7", "select 1 5:7 0"},   {"6x8", "select 1 6:8 0"},   {"10x8", "select 1 10:8 0"},
               {"12x10", "select 1 12:10 0"}, {"Free", "select 0 0:0 0"}};
  for (const Case& c : cases) {
    Click(*crop, c.name);
    EXPECT_EQ(m_host.Take(), (Log{c.mode})) << c.name;
    EXPECT_TRUE(crop->GetButton(c.name)->GetCheck()) << c.name;
  }
  EXPECT_EQ(crop->GetButton("Free")->GetCaption(), "Free");
  EXPECT_EQ(crop->GetButton("35x5")->GetCaption(), "3.5 x 5");
  Click(*crop, "10x8");
  m_host.Take();
  EXPECT_FALSE(crop->GetButton("Free")->GetCheck());
  crop->ResendRatio();
  // The ratio still marked is sent again without a click.
  EXPECT_EQ(m_host.Take(), (Log{"select 1 10:8 0"}));
  // Entering the tool again: Free, a free selection.
  crop->EnterTool();
  EXPECT_EQ(m_host.Take(), (Log{"select 0 0:0 0"}));
  EXPECT_TRUE(crop->GetButton("Free")->GetCheck());
  EXPECT_FALSE(crop->GetButton("10x8")->GetCheck());
  // Other ids of the range count as Free.
  crop->SendMessage(WM_COMMAND, MAKEWPARAM(1251, BN_CLICKED), 0);
  EXPECT_EQ(m_host.Take(), (Log{"select 0 0:0 0"}));
  Click(*crop, "Apply");
  // The panel passes no rectangle, only the operation.
  EXPECT_EQ(m_host.Take(), (Log{"apply -1 0 0"}));
}

TEST_F(ToolPanelsTest, ResizeChoicesBoxesAndTheirEdgeCases) {
  auto resize = Make<CResizePanel>();
  resize->EnterTool();
  EXPECT_EQ(resize->GetWidthBox()->GetText(), "3000");
  EXPECT_EQ(resize->GetHeightBox()->GetText(), "4000");
  EXPECT_TRUE(resize->GetButton("Manual")->GetCheck());

  Click(*resize, "640x480");
  EXPECT_FALSE(resize->GetWidthBox()->IsWindowEnabled());
  Click(*resize, "Apply");
  // The numbers come from the marked choice, not from the boxes, which still belong to the 3000 by
  // 4000 picture.
  EXPECT_EQ(m_host.Take(), (Log{"apply -2 640 480", "refresh"}));

  // "800x600", another tool, back: Manual again and the boxes' numbers.
  Click(*resize, "800x600");
  EXPECT_TRUE(resize->GetButton("800x600")->GetCheck());
  // A new size before entering again, so refilled boxes can be told from ones left alone.
  m_host.pictureWidth = 1200;
  m_host.pictureHeight = 900;
  resize->EnterTool();
  EXPECT_TRUE(resize->GetButton("Manual")->GetCheck());
  EXPECT_FALSE(resize->GetButton("800x600")->GetCheck());
  EXPECT_TRUE(resize->GetWidthBox()->IsWindowEnabled());
  resize->GetHeightBox()->SetText("450");
  Click(*resize, "Apply");
  // Width and height are independent: halving the height to 450 leaves 1200 as it was.
  EXPECT_EQ(m_host.Take(), (Log{"apply -2 1200 450", "refresh"}));
  // The fake still reports a height of 900, so a refill after Apply would show here.
  EXPECT_EQ(resize->GetHeightBox()->GetText(), "450");

  // An empty width box resizes to width 1 and shows "1"; so does 0.
  resize->GetWidthBox()->SetText("");
  Click(*resize, "Apply");
  EXPECT_EQ(m_host.Take(), (Log{"apply -2 1 450", "refresh"}));
  EXPECT_EQ(resize->GetWidthBox()->GetText(), "1");
  resize->GetHeightBox()->SetText("0");
  Click(*resize, "Apply");
  EXPECT_EQ(m_host.Take(), (Log{"apply -2 1 1", "refresh"}));

  // The editor's Reset refills the boxes only while Manual is marked.
  resize->RefillIfManual();
  // The box held "1" before, so 1200 can only come from asking the host again.
  EXPECT_EQ(resize->GetWidthBox()->GetText(), "1200");
  Click(*resize, "1024x768");
  // 77 matches no size in this test, so it survives only if the refill is skipped.
  resize->GetWidthBox()->SetText("77");
  resize->RefillIfManual();
  EXPECT_EQ(resize->GetWidthBox()->GetText(), "77");
}

TEST_F(ToolPanelsTest, EffectsPreviewOnceUnmarkOnASecondClickAndApplyTheMarkedOne) {
  auto effects = Make<CImgEffectsPanel>();
  EXPECT_EQ(effects->GetMarkedOperation(), -1);
  const char* names[] = {"Gray", "Equalization", "Sepia", "Negative", "OilPaint", "Emboss"};
  for (int i = 0; i < 6; ++i) {
    Click(*effects, names[i]);
    // The names are listed in operation order, from Gray as 4 to Emboss as 9.
    EXPECT_EQ(effects->GetMarkedOperation(), 4 + i);
    // Switching from one effect to another sends just the new preview, with no discard between
    // them.
    EXPECT_EQ(m_host.Take(), (Log{"preview " + std::to_string(4 + i) + " 0 0"}));
  }
  EXPECT_EQ(effects->GetButton("OilPaint")->GetCaption(), "Oil Paint");
  // The marked one clicked again: unmarked, the preview dropped; Apply then
  // does nothing.
  Click(*effects, "Emboss");
  EXPECT_EQ(m_host.Take(), (Log{"discard"}));
  EXPECT_EQ(effects->GetMarkedOperation(), -1);
  EXPECT_FALSE(effects->GetButton("Emboss")->GetCheck());
  Click(*effects, "Apply");
  EXPECT_TRUE(m_host.Take().empty());

  Click(*effects, "Negative");
  Click(*effects, "Apply");
  EXPECT_EQ(m_host.Take(), (Log{"preview 7 0 0", "apply 7 0 0"}));
  // Apply unmarks the effect without a discard, unlike a second click on it.
  EXPECT_EQ(effects->GetMarkedOperation(), -1);
  EXPECT_FALSE(effects->GetButton("Negative")->GetCheck());
}

TEST_F(ToolPanelsTest, RedEyeApplyKeepsTheRepairsAndTheHintIsWrapped) {
  auto redEye = Make<CRedEyePanel>();
  Click(*redEye, "Apply");
  EXPECT_EQ(m_host.Take(), (Log{"apply -3 0 0"}));
  // The hint takes several lines of its box.
  const QImage shot = Grab(*redEye);
  int rows = 0;
  for (int y = 26; y < 106; ++y) {
    bool dark = false;
    // Stops at the first dark pixel, so a row counts once however much text it holds.
    for (int x = 8; x < 188 && !dark; ++x) dark = shot.pixelColor(x, y).lightness() < 100;
    rows += dark ? 1 : 0;
  }
  EXPECT_GT(rows, 16);
}

// Each choice's caption stands at its row's offset, right of the box the
// skin draws at the button's left, and every Apply caption is centred.
TEST_F(ToolPanelsTest, ChoiceCaptionsStandRightOfTheirBoxesAndApplyIsCentred) {
  auto crop = Make<CCropPanel>();
  auto resize = Make<CResizePanel>();
  auto effects = Make<CImgEffectsPanel>();
  struct Case {
    CEditToolPanel* panel;
    const char* button;
    POINT offset;
  } cases[] = {{crop.get(), "Free", {20, 2}},      {crop.get(), "12x10", {20, 2}},
               {resize.get(), "Manual", {18, 1}},  {resize.get(), "1024x768", {18, 1}},
               {effects.get(), "Gray", {18, 0}},   {effects.get(), "Emboss", {18, 0}}};
  for (const Case& c : cases) {
    CGraphButton* button = c.panel->GetButton(c.button);
    ASSERT_NE(button, nullptr) << c.button;
    // Paints the panel before the caption's rectangle is read.
    Grab(*c.panel);
    const RECT caption = button->GetCaptionRect();
    EXPECT_EQ(caption.left, c.offset.x) << c.button;
    EXPECT_EQ(caption.top, c.offset.y) << c.button;
  }
  // The casts give the list one element type; three different pointer types would not deduce.
  for (CEditToolPanel* panel : {static_cast<CEditToolPanel*>(crop.get()), static_cast<CEditToolPanel*>(resize.get()),
                                static_cast<CEditToolPanel*>(effects.get())}) {
    CGraphButton* apply = panel->GetButton("Apply");
    ASSERT_NE(apply, nullptr);
    apply->SetCaption("Apply", TRUE);
    Grab(*panel);
    RECT client{};
    apply->GetClientRect(&client);
    const RECT caption = apply->GetCaptionRect();
    // Compares the gaps on both sides. The difference is twice the shift from the centre, so a
    // tolerance of 2 allows one pixel off.
    EXPECT_NEAR(caption.left, client.right - caption.right, 2);
    EXPECT_NEAR(caption.top, client.bottom - caption.bottom, 3);
  }
}

}  // namespace
