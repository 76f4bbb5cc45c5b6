// The position preview: the colour plate's rectangle dragged with the
// mouse at client 333 x 250 over a 720 x 576 frame, and what it draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "libs/overlay/pages/position_preview.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/gui_test_environment.h"

namespace overlay {
namespace {

class PositionPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plate_.Setup(720, 576);  // placed at (180, 144), 360 x 288
    ASSERT_TRUE(page_.Create(nullptr, WS_POPUP, RECT{0, 0, 400, 300}, 0));
    preview_.SetFrameSize(720, 576);
    ASSERT_TRUE(preview_.CreatePreview(&page_, RECT{0, 0, 333, 250}));
    page_.ShowWindow(SW_SHOW);
  }
  void Post(UINT message, WPARAM wParam, int x, int y) {
    preview_.PostMessage(message, wParam, MakePointLParam(x, y));
  }

  CColorPlate plate_;
  std::vector<unsigned> updates_;
  CWindow page_;
  CColorPlatePreview preview_{plate_, [this](unsigned id) { updates_.push_back(id); }};
};

TEST_F(PositionPreviewTest, DraggingThePlateKeepsItsFrameSizeExactly) {
  EXPECT_EQ(preview_.GetDlgCtrlID(), CPositionPreview::kControlId);
  const RECT start = preview_.TrackerRect();
  EXPECT_EQ((std::vector<LONG>{start.left, start.top, start.right, start.bottom}),
            (std::vector<LONG>{83, 63, 250, 188}));
  Post(WM_MOUSEMOVE, MK_LBUTTON, 157, 121);
  Post(WM_MOUSEMOVE, MK_LBUTTON, 101, 140);
  Post(WM_LBUTTONUP, 0, 101, 140);
  preview_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(150, 120));

  // Moved by (-49, +20) client pixels: the left and top edges scaled back,
  // the size as it was.
  const auto& b = plate_.block();
  EXPECT_EQ(b.posX, MulDiv(83 - 49, 720, 333));
  EXPECT_EQ(b.posY, MulDiv(63 + 20, 576, 250));
  EXPECT_EQ(b.width, 360);
  EXPECT_EQ(b.height, 288);
  EXPECT_EQ(updates_, (std::vector<unsigned>{15105, 15105}));
}

TEST_F(PositionPreviewTest, DrawsBlackOrThePictureAndTheTrackerUnlessHidden) {
  QImage picture = GrabWindowImage(preview_);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFF, 0x000000u);

  std::vector<std::uint32_t> white(720 * 576, 0xFFFFFFFF);
  const ArgbView frame{white.data(), 720, 576, 720};
  preview_.SetSurface(&frame);
  picture = GrabWindowImage(preview_);
  EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(picture.pixel(83 + 20, 63) & 0xFFFFFF, 0x000000u);  // the dotted outline
  EXPECT_FALSE(preview_.TrackerHidden());

  plate_.put_Enable_Pos_Change(0);
  preview_.UpdateTracker();
  EXPECT_TRUE(preview_.TrackerHidden());
  picture = GrabWindowImage(preview_);
  EXPECT_EQ(picture.pixel(83 + 20, 63) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace overlay
