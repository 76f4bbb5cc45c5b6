// A page of skinned buttons built from a package through the layout's
// button makers and rendered offscreen: the screenshot is checked by pixel
// probes at the places the package puts each button and group, in the
// colours of the state pictures the buttons should show.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "imaging/model/image_buffer.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_layout.h"
#include "skin/pages/graph_wnd.h"
#include "skin/pages/transparent_graph_button.h"
#include "skin/package/wui_package.h"
#include "skin/package/wui_writer.h"
#include "testing/test_support.h"

namespace {

constexpr COLORREF kPanelLeft = RGB(30, 30, 40);
constexpr COLORREF kPanelRight = RGB(60, 90, 120);

// State colours of the buttons; every button gets its own normal colour so
// that the probes tell them apart.
constexpr COLORREF kHighlight = RGB(0, 220, 0);
constexpr COLORREF kDown = RGB(220, 0, 0);
constexpr COLORREF kDisabled = RGB(128, 128, 128);
constexpr COLORREF kChecked = RGB(220, 220, 0);

std::shared_ptr<CImageBuffer> SolidPicture(int w, int h, COLORREF colour) {
  auto image = std::make_shared<CImageBuffer>(w, h, 24);
  for (int y = 0; y < h; ++y) {
    BYTE* p = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = GetBValue(colour);
      p[1] = GetGValue(colour);
      p[2] = GetRValue(colour);
    }
  }
  return image;
}

QRgb PageRgb(COLORREF c) { return (QRgb{GetRValue(c)} << 16) | (QRgb{GetGValue(c)} << 8) | GetBValue(c); }
QRgb PagePixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

WuiElementSpec ButtonRecord(const std::string& name, int x, int y, COLORREF normal, std::int32_t anchor = 0) {
  WuiElementSpec e;
  e.name = name;
  e.kind = kWuiKindButton;
  e.x = x;
  e.y = y;
  e.width = 40;
  e.height = 20;
  e.anchor = anchor;
  // normal, highlight, down, disabled, checked; the checked states fall
  // back to the down and disabled pictures.
  e.pictures = {SolidPicture(40, 20, normal), SolidPicture(40, 20, kHighlight), SolidPicture(40, 20, kDown),
                SolidPicture(40, 20, kDisabled), SolidPicture(40, 20, kChecked)};
  return e;
}

// Section "button_page" (package coordinates start at (10, 20)): group
// "Panel" 200 x 100 whose picture is dark on the left half and blue on the
// right; buttons "Play" (20, 30), "Stop" (70, 30, anchored right), "Next"
// (120, 30, a linked button); a record the table does not name.
void WritePage() {
  const std::filesystem::path folder = corvala::testing::MakeTempDir("button-page");
  SetSkinFolder(folder.string());
  FlushWuiPackageCache();
  auto panel = std::make_shared<CImageBuffer>(200, 100, 24);
  for (int y = 0; y < 100; ++y) {
    BYTE* p = panel->GetBits() + y * panel->GetPitch();
    for (int x = 0; x < 200; ++x, p += 3) {
      const COLORREF c = x < 100 ? kPanelLeft : kPanelRight;
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  }
  WuiElementSpec group;
  group.name = "Panel";
  group.kind = kWuiKindGroup;
  group.x = 10;
  group.y = 20;
  group.width = 200;
  group.height = 100;
  group.orientation = 1;
  group.pictures = {panel};
  group.children = {ButtonRecord("Play", 20, 30, RGB(0, 0, 200)), ButtonRecord("Stop", 70, 30, RGB(0, 100, 200), 1),
                    ButtonRecord("Next", 120, 30, RGB(100, 0, 200)), ButtonRecord("Unused", 20, 80, RGB(1, 1, 1))};
  WuiPackageSpec spec;
  spec.header = {200, 100, 0, 0};
  spec.records = {group};
  std::string error;
  ASSERT_TRUE(WriteWuiPackage(spec, (folder / "button_page.WUI").string(), &error)) << error;
}

const GraphControlRow kButtonPageTable[] = {
    {"Panel", 3, 0, 0, 0, 0, 0},
    {"Play", 0, 100, 500, 501, 3, -1},
    {"Stop", 0, 101, -1, -1, 0, 0},
    {"Next", kGraphKindLinkedButton, 102, 0, 0, 20, 2},
    {"", 0, 0, 0, 0, 0, 0},
};

// The layout's button makers for one test, and the ones before them back.
class ButtonMakersScope {
 public:
  ButtonMakersScope()
      : m_button(SetGraphControlMaker(0, nullptr)), m_linked(SetGraphControlMaker(kGraphKindLinkedButton, nullptr)) {
    InstallGraphButtonMakers();
  }
  ~ButtonMakersScope() {
    SetGraphControlMaker(0, m_button);
    SetGraphControlMaker(kGraphKindLinkedButton, m_linked);
  }

 private:
  GraphControlMaker m_button;
  GraphControlMaker m_linked;
};

void MoveMouse(CWindow& w, QPoint p) {
  QMouseEvent event(QEvent::MouseMove, QPointF(p), QPointF(w.GetWidget()->mapToGlobal(p)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.GetWidget(), &event);
}
void PressMouse(CWindow& w, QPoint p) {
  QMouseEvent event(QEvent::MouseButtonPress, QPointF(p), QPointF(w.GetWidget()->mapToGlobal(p)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.GetWidget(), &event);
}

// Every pixel of the rectangle has the colour.
::testing::AssertionResult Filled(const QImage& shot, const RECT& r, COLORREF colour) {
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      if (PagePixel(shot, x, y) != PageRgb(colour)) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                             << PagePixel(shot, x, y) << ", want " << PageRgb(colour);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class ButtonPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WritePage();
    SetGraphToolTipControl(&m_tips, [](UINT id, std::string* text) {
      static const std::map<UINT, std::string> strings = {{500, "Play the show"}, {501, "Play"}};
      auto found = strings.find(id);
      if (found == strings.end()) return false;
      *text = found->second;
      return true;
    });
  }
  void TearDown() override {
    SetGraphToolTipControl(nullptr, {});
    PumpPending();
  }

  ButtonMakersScope m_makers;
  CToolTipCtrl m_tips;
};

TEST_F(ButtonPageTest, APageOfButtonsShowsEachButtonWhereThePackagePutsItInItsStatePicture) {
  CGraphWnd page("button_page", kButtonPageTable);
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr));
  page.GetWidget()->activateWindow();
  PumpUntil([&] { return QApplication::activeWindow() == page.GetWidget(); }, 3000);
  CGraphLayout& layout = page.GetLayout();

  auto* play = dynamic_cast<CGraphButton*>(layout.FindButton("Play"));
  auto* stop = dynamic_cast<CGraphButton*>(layout.FindButton("Stop"));
  auto* next = dynamic_cast<CGraphLinkedButton*>(layout.FindButton("Next"));
  ASSERT_NE(play, nullptr);
  ASSERT_NE(stop, nullptr);
  ASSERT_NE(next, nullptr);  // kind hint 5 made a linked button
  EXPECT_EQ(layout.FindButton("Unused"), nullptr);
  EXPECT_EQ(play->GetGroup(), layout.FindGroup("Panel"));
  // The row's control id, tool tip, caption and caption offsets.
  EXPECT_EQ(play->GetDlgCtrlID(), 100u);
  EXPECT_EQ(play->GetToolTipAt(POINT{1, 1}), "Play the show");
  EXPECT_EQ(play->GetCaption(), "Play");
  EXPECT_EQ(play->GetTextOffset().x, 3);
  EXPECT_EQ(play->GetTextOffset().y, -1);
  EXPECT_EQ(stop->GetToolTipId(), -1);
  EXPECT_EQ(stop->GetCaption(), "");
  // A row without a caption still places the caption its page sets later.
  EXPECT_EQ(next->GetCaption(), "");
  EXPECT_EQ(next->GetTextOffset().x, 20);
  EXPECT_EQ(next->GetTextOffset().y, 2);

  // The elements start at (0, 0): Play at (10, 10), Stop at (60, 10), Next
  // at (110, 10), each 40 x 20, over the panel's picture.
  QImage shot = page.GetWidget()->grab().toImage();
  ASSERT_EQ(shot.width(), 200);
  ASSERT_EQ(shot.height(), 100);
  EXPECT_TRUE(Filled(shot, RECT{0, 0, 100, 10}, kPanelLeft));
  EXPECT_TRUE(Filled(shot, RECT{150, 0, 200, 100}, kPanelRight));
  EXPECT_TRUE(Filled(shot, RECT{50, 10, 60, 30}, kPanelLeft));  // between Play and Stop
  EXPECT_TRUE(Filled(shot, RECT{0, 30, 100, 100}, kPanelLeft));
  EXPECT_TRUE(Filled(shot, RECT{60, 10, 100, 30}, RGB(0, 100, 200)));
  EXPECT_TRUE(Filled(shot, RECT{110, 10, 150, 30}, RGB(100, 0, 200)));
  // Play's corners are its normal picture; its caption lies inside it.
  EXPECT_EQ(PagePixel(shot, 10, 10), PageRgb(RGB(0, 0, 200)));
  EXPECT_EQ(PagePixel(shot, 49, 29), PageRgb(RGB(0, 0, 200)));
  EXPECT_EQ(PagePixel(shot, 9, 10), PageRgb(kPanelLeft));
  EXPECT_EQ(PagePixel(shot, 10, 30), PageRgb(kPanelLeft));

  // Hover over Play, disable Stop, check Next: each shows its picture.
  MoveMouse(*play, QPoint(35, 18));
  stop->SetEnabled(FALSE, TRUE);
  next->SetCheck(TRUE);
  shot = page.GetWidget()->grab().toImage();
  EXPECT_EQ(PagePixel(shot, 10, 10), PageRgb(kHighlight));
  EXPECT_EQ(PagePixel(shot, 49, 29), PageRgb(kHighlight));
  EXPECT_TRUE(Filled(shot, RECT{60, 10, 100, 30}, kDisabled));
  EXPECT_TRUE(Filled(shot, RECT{110, 10, 150, 30}, kChecked));
  EXPECT_TRUE(Filled(shot, RECT{50, 10, 60, 30}, kPanelLeft));

  // Pressed: the down picture; a checked, disabled button falls back to
  // the disabled picture.
  PressMouse(*play, QPoint(35, 18));
  next->SetEnabled(FALSE, TRUE);
  shot = page.GetWidget()->grab().toImage();
  EXPECT_EQ(PagePixel(shot, 10, 10), PageRgb(kDown));
  EXPECT_TRUE(Filled(shot, RECT{110, 10, 150, 30}, kDisabled));
  ReleaseCapture();

  // Growing the page by 41 pixels moves Stop (anchored right) along.
  page.MoveWindow(0, 0, 241, 100);
  shot = page.GetWidget()->grab().toImage();
  EXPECT_TRUE(Filled(shot, RECT{101, 10, 141, 30}, kDisabled));
  EXPECT_EQ(PagePixel(shot, 60, 15), PageRgb(kPanelLeft));
}

TEST_F(ButtonPageTest, ATransparentButtonBlendsOverTheGroupPictureUnderIt) {
  CGraphWnd page("button_page", kButtonPageTable);
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr));
  CGraphGroup* panel = page.GetLayout().FindGroup("Panel");
  ASSERT_NE(panel, nullptr);

  // Half-covering white, 20 x 10 at (160, 60) of the page: over the blue half.
  CTransparentGraphButton glass(200);
  auto picture = std::make_unique<CImageBuffer>(20, 10, 32);
  for (int i = 0; i < 20 * 10; ++i) {
    BYTE* p = picture->GetBits() + i * 4;
    p[0] = p[1] = p[2] = 255;
    p[3] = 128;
  }
  glass.SetPicture(kButtonNormal, std::move(picture));
  glass.SetSize(20, 10);
  glass.SetGroup(panel);
  ASSERT_TRUE(glass.CreateAt(&page, 160, 60));
  const QImage shot = page.GetWidget()->grab().toImage();
  // d + ((128 (255 - d)) >> 8) for each channel of the panel's blue.
  auto blend = [](int d) { return d + ((128 * (255 - d)) >> 8); };
  const COLORREF expected = RGB(blend(GetRValue(kPanelRight)), blend(GetGValue(kPanelRight)),
                                blend(GetBValue(kPanelRight)));
  EXPECT_TRUE(Filled(shot, RECT{160, 60, 180, 70}, expected));
  EXPECT_EQ(PagePixel(shot, 159, 60), PageRgb(kPanelRight));
}

}  // namespace
