// The colour swatch's pixels and the held and disabled states an
// owner-drawn button hands its parent.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "libs/overlay/pages/color_swatch.h"
#include "platform/ui/controls/menu.h"  // WM_DRAWITEM
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/gui_test_environment.h"

namespace overlay {
namespace {

// Draws the swatch into memory once for each state. A held swatch looks the same as an idle one; a
// disabled one turns grey in both its fill and its left and top edge.
TEST(ColorSwatchTest, EdgeAtTwoFillAtThreeGreyWhenDisabled) {
  struct Case {
    UINT state;
    COLORREF edge, fill;
  };
  const std::vector<Case> cases = {{0, 0x000000, 0x0000FF},
                                   {ODS_SELECTED, 0x000000, 0x0000FF},
                                   {ODS_DISABLED, kSwatchDisabledGrey, kSwatchDisabledGrey}};
  for (const Case& c : cases) {
    // A new buffer for each state, so that no pixel can be left over from the case before.
    std::vector<std::uint8_t> bits(30 * 20 * 4, 0);
    auto dc = CDC::CreateOnBits(bits.data(), 30, 20, 30 * 4, 32);
    ASSERT_NE(dc, nullptr);
    DRAWITEMSTRUCT item;
    item.hDC = dc.get();
    item.rcItem = RECT{0, 0, 30, 20};
    item.itemState = c.state;
    DrawColorSwatch(item, 0x0000FF);  // red
    SCOPED_TRACE(c.state);
    EXPECT_EQ(dc->GetPixel(2, 2), c.edge);
    EXPECT_EQ(dc->GetPixel(2, 10), c.edge);
    // The right and bottom edges are expected white in all three states, disabled included.
    EXPECT_EQ(dc->GetPixel(27, 17), 0xFFFFFFu);  // bottom-right edge, 2 in
    EXPECT_EQ(dc->GetPixel(15, 17), 0xFFFFFFu);
    EXPECT_EQ(dc->GetPixel(3, 3), c.fill);
    // The fill ends one pixel inside the white edge: 30 - 1 - 3 = 26 across and 20 - 1 - 3 = 16
    // down.
    EXPECT_EQ(dc->GetPixel(26, 16), c.fill);
  }
}

// Plays the dialog that owns the button: Windows asks the parent to draw an owner-drawn button
// through WM_DRAWITEM. The state is masked to the held and disabled bits, so that others, such as
// focus, cannot upset the comparisons.
class SwatchParent : public CWindow {
 public:
  std::vector<UINT> states;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DRAWITEM && wParam == 219) {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      states.push_back(item->itemState & (ODS_SELECTED | ODS_DISABLED));
      DrawColorSwatch(*item, 0x00FF00);
      return TRUE;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

TEST(ColorSwatchTest, AnOwnerDrawnButtonIsDrawnHeldAndDisabledByItsParent) {
  SwatchParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 120, 60}, 0));
  CButton button;
  ASSERT_TRUE(button.Create(&parent, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{10, 10, 40, 30}, 219));
  parent.ShowWindow(SW_SHOW);
  QImage picture;
  // Grabbing the picture makes the button paint, and the state of the latest request is returned.
  // 0xFFFF means that the parent was never asked, a value the mask cannot let through.
  auto paint = [&] {
    picture = GrabWindowImage(button);
    return parent.states.empty() ? 0xFFFFu : parent.states.back();
  };
  auto rgb = [&](int x, int y) { return static_cast<unsigned>(picture.pixel(x, y) & 0xFFFFFF); };
  EXPECT_EQ(paint(), 0u);
  EXPECT_EQ(rgb(2, 2), 0x000000u);
  // Green sits in the middle byte, so it reads the same as a COLORREF and as a QImage pixel.
  EXPECT_EQ(rgb(3, 3), 0x00FF00u);
  EXPECT_EQ(rgb(27, 17), 0xFFFFFFu);
  button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(5, 5));
  EXPECT_EQ(paint(), static_cast<UINT>(ODS_SELECTED));
  // The button is 30 pixels wide, so x = 50 lies outside. It has to look released there although
  // the mouse button is still down.
  button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(50, 5));  // off the button
  EXPECT_EQ(paint(), 0u);
  button.SendMessage(WM_LBUTTONUP, 0, MakePointLParam(50, 5));
  // A release outside the button must end the mouse capture too.
  EXPECT_EQ(GetCapture(), nullptr);
  button.EnableWindow(FALSE);
  EXPECT_EQ(paint(), static_cast<UINT>(ODS_DISABLED));
  EXPECT_EQ(rgb(2, 2), 0x808080u);
  EXPECT_EQ(rgb(3, 3), 0x808080u);
}

}  // namespace
}  // namespace overlay
