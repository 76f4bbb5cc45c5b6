// The colour key's page: its controls from the effect, the exclusive
// Erode and Dilate, the automatic key enabling the swatch, the colour
// dialog (answered by the modal driver), the swatch's pixels and the
// trackbar's release.
#include <gtest/gtest.h>

#include <QColorDialog>

#include <vector>

#include "libs/overlay/pages/color_key_page.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace overlay {
namespace {

// Runs the page over a real CColorKey inside a popup host, with updates_ counting the page's
// callbacks. page_ is declared last so that it is destroyed first, while the host window and the
// key it was built with still exist.
class ColorKeyPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 160}, 0));
    ASSERT_TRUE(page_.CreatePage(&host_, RECT{0, 0, 260, 130}));
    host_.ShowWindow(SW_SHOW);
  }
  void Click(UINT id) { page_.Button(id).Click(); }

  CColorKey key_;
  int updates_ = 0;
  CWindow host_;
  CColorKeyPage page_{key_, [this] { ++updates_; }};
};

TEST_F(ColorKeyPageTest, ControlsStartFromTheEffect) {
  EXPECT_EQ(page_.Trackbar().GetPos(), 60);
  EXPECT_EQ(page_.Edit().GetWindowText(), "60");
  EXPECT_EQ(page_.Spin().GetPos(), 60);
  EXPECT_TRUE(page_.Button(CColorKeyPage::kDefault).GetCheck());
  EXPECT_TRUE(page_.Button(CColorKeyPage::kBlur).GetCheck());
  EXPECT_FALSE(page_.Button(CColorKeyPage::kErode).GetCheck());
  EXPECT_FALSE(page_.Button(CColorKeyPage::kSwatch).IsWindowEnabled());
}

TEST_F(ColorKeyPageTest, ErodeAndDilateExcludeEachOther) {
  Click(CColorKeyPage::kErode);
  EXPECT_EQ(key_.Erode(), 1);
  Click(CColorKeyPage::kDilate);
  EXPECT_EQ(key_.Dilate(), 1);
  EXPECT_EQ(key_.Erode(), 0);
  EXPECT_FALSE(page_.Button(CColorKeyPage::kErode).GetCheck());
  Click(CColorKeyPage::kDilate);  // cleared: nothing else changes
  EXPECT_EQ(key_.Dilate(), 0);
  Click(CColorKeyPage::kShape);
  EXPECT_EQ(key_.Shape(), 1);
  // One update for each of the four clicks: switching Dilate on also clears Erode, but within the
  // same update.
  EXPECT_EQ(updates_, 4);
}

TEST_F(ColorKeyPageTest, TheManualKeyColourComesFromTheColourDialog) {
  // The swatch starts disabled, so the automatic key has to be switched off before the swatch can
  // be clicked.
  Click(CColorKeyPage::kDefault);
  EXPECT_EQ(key_.Default(), 0);
  ASSERT_TRUE(page_.Button(CColorKeyPage::kSwatch).IsWindowEnabled());
  {
    // The driver has to exist before the click, because the dialog is modal and the click returns
    // only once it is closed.
    ModalDriver<QColorDialog> driver([](QColorDialog& dialog) {
      dialog.setCurrentColor(QColor(255, 0, 0));
      dialog.accept();
    });
    Click(CColorKeyPage::kSwatch);
    ASSERT_TRUE(driver.Acted());
  }
  std::uint32_t color = 0;
  key_.get_Color(&color);
  EXPECT_EQ(color, 0x0000FFu);  // red, low byte
  // One update came from the cleared check box, the other from the chosen colour.
  EXPECT_EQ(updates_, 2);
  // The key holds red in the low byte (0x0000FF above), while a QImage pixel holds it in the third
  // byte, so the same red reads 0xFF0000 here. The mask drops the alpha byte.
  const QImage swatch = GrabWindowImage(page_.Button(CColorKeyPage::kSwatch));
  EXPECT_EQ(swatch.pixel(2, 2) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(swatch.pixel(3, 3) & 0xFFFFFF, 0xFF0000u);  // red as the picture stores it

  page_.EnablePage(false);
  const QImage grey = GrabWindowImage(page_.Button(CColorKeyPage::kSwatch));
  EXPECT_EQ(grey.pixel(3, 3) & 0xFFFFFF, 0x808080u);
  EXPECT_FALSE(page_.Trackbar().IsWindowEnabled());
}

TEST_F(ColorKeyPageTest, TheTrackbarAppliesItsPositionWhenReleased) {
  CSliderCtrl& bar = page_.Trackbar();
  RECT thumb = bar.GetThumbRect();
  // The press has to land on the thumb for the next move to drag it, so it aims at the middle.
  const int x = (thumb.left + thumb.right) / 2;
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(x, 12));
  bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(x + 40, 12));
  EXPECT_EQ(updates_, 0);  // not while dragging
  bar.SendMessage(WM_LBUTTONUP, 0, MakePointLParam(x + 40, 12));
  std::int32_t br = 0;
  key_.get_BR(&br);
  // Compared with the bar's own position, since the value that 40 pixels amount to depends on the
  // bar's size. The check against the starting 60 then proves that the thumb moved at all.
  EXPECT_EQ(br, bar.GetPos());
  EXPECT_GT(br, 60);
  EXPECT_EQ(updates_, 1);
}

}  // namespace
}  // namespace overlay
