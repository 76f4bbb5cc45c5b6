// The colour plate: geometry setters, first placement, the painted pixels
// of each mode, clipping, and the undoable mode change.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/overlay/effects/color_plate.h"

namespace overlay {
namespace {

// None of the cases expects this value as a painted sample, so a pixel still holding it was not
// written.
constexpr std::uint32_t kUntouched = 0x5A5A5A5A;

struct Frame {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Frame(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, kUntouched) {}
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // The target points into pixels, so it must not outlive the frame or a resize of the vector.
  ArgbTarget Target() { return {pixels.data(), width, height, width}; }
};

TEST(ColorPlateProperties, WidthAndHeightKeepTheCentre) {
  CColorPlate plate;
  ASSERT_EQ(plate.put_Width(8), S_OK);  // from 360: Pos_X 50 + 180 - 4
  EXPECT_EQ(plate.block().posX, 226);
  // The odd 7 is stored as 6. The centre stays at 226 + 4 = 230, so the left edge becomes 230 - 3
  // = 227.
  ASSERT_EQ(plate.put_Width(7), S_OK);
  EXPECT_EQ(plate.block().width, 6);
  EXPECT_EQ(plate.block().posX, 227);
  ASSERT_EQ(plate.put_Height(5), S_OK);  // from 240: Pos_Y 50 + 120 - 2
  EXPECT_EQ(plate.block().height, 4);
  EXPECT_EQ(plate.block().posY, 168);
  EXPECT_EQ(plate.put_Width(-1), E_INVALIDARG);
  EXPECT_EQ(plate.put_Height(-2), E_INVALIDARG);
  EXPECT_EQ(plate.block().width, 6);

  std::int32_t v = 0;
  ASSERT_EQ(plate.get_Center(&v), S_OK);
  EXPECT_EQ(v, 230);
  // Moving the centre keeps the size: 100 less half of 6 gives 97, and below -10 less half of 4
  // gives -12.
  ASSERT_EQ(plate.put_Center(100), S_OK);
  EXPECT_EQ(plate.block().posX, 97);
  ASSERT_EQ(plate.put_CenterY(-10), S_OK);
  EXPECT_EQ(plate.block().posY, -12);
  EXPECT_EQ(plate.get_CenterY(nullptr), E_POINTER);
  EXPECT_EQ(plate.get_Width(nullptr), E_POINTER);
  ASSERT_EQ(plate.get_Enable_Pos_Change(&v), S_OK);
  EXPECT_EQ(v, 1);
}

TEST(ColorPlateProperties, ANewPlatePlacesItselfAtItsFirstSetupOnly) {
  CColorPlate plate;
  // The first setup centres a plate of half the frame's size: 720 / 4 = 180 for the left edge and
  // 720 / 2 = 360 for the width.
  plate.Setup(720, 576);
  EXPECT_EQ(plate.block().posX, 180);
  EXPECT_EQ(plate.block().width, 360);
  EXPECT_EQ(plate.block().posY, 144);
  EXPECT_EQ(plate.block().height, 288);
  EXPECT_TRUE(plate.SizeChanged());
  plate.Setup(720, 576);
  EXPECT_FALSE(plate.SizeChanged());
  // The plate was placed already, so it stays at 180 even though this frame is only 101 wide; just
  // the size flag reacts.
  plate.Setup(101, 51);  // odd sizes are not rounded here
  EXPECT_EQ(plate.block().posX, 180);
  EXPECT_TRUE(plate.SizeChanged());

  CColorPlate odd;
  odd.Setup(101, 51);
  EXPECT_EQ(odd.block().width, 50);
  EXPECT_EQ(odd.block().height, 25);
  EXPECT_EQ(odd.block().posX, 25);
}

// The frame given to Setup and the region given to Work are separate, so a case can ask for a
// region larger than the frame.
struct PaintCase {
  std::string name;
  int frameW, frameH;        // set-up frame
  int regionW, regionH;      // requested region
  int x, y, w, h;            // plate
  std::uint32_t color1, color2;
  std::int32_t alpha1, alpha2, direction;
  std::vector<std::string> expected;  // rows; '.' untouched, else index into samples
  std::vector<std::uint32_t> samples;
};

// Colours go in with red in the low byte and come out as premultiplied ARGB. Alpha1 150 gives 150
// * 255 / 100 = 382, whose low byte is 126 (0x7E), while red 100 becomes 150 (0x96). Gradients
// include both end colours: five pixels make four steps, so the middle is 255 * 2 / 4 = 127. A
// plate at -2 with width 6 shows four pixels, hence steps of 85.
TEST(ColorPlatePixels, PaintsEachModeInsideTheClippedPlate) {
  const std::vector<PaintCase> cases = {
      {"uniform, Alpha1 150 wraps the alpha to 126", 4, 3, 4, 3, 1, 1, 2, 1, 0x000064, 0, 150, 100, 0,
       {"....", ".00.", "...."}, {0x7E960000}},
      {"uniform opaque blue", 3, 2, 3, 2, 0, 0, 3, 2, 0xFF0000, 0, 100, 100, 0, {"000", "000"}, {0xFF0000FF}},
      {"horizontal red to blue", 5, 1, 5, 1, 0, 0, 5, 1, 0x0000FF, 0xFF0000, 100, 100, 1, {"01234"},
       {0xFFFF0000, 0xFFBF003F, 0xFF7F007F, 0xFF3F00BF, 0xFF0000FF}},
      {"vertical white fading out", 2, 3, 2, 3, 0, 0, 2, 3, 0xFFFFFF, 0xFFFFFF, 100, 0, 2, {"00", "11", "22"},
       {0xFFFFFFFF, 0x7F7F7F7F, 0x00000000}},
      {"partly outside: the gradient spans the visible part", 4, 1, 4, 1, -2, 0, 6, 1, 0x0000FF, 0xFF0000, 100, 100,
       1, {"0123"}, {0xFFFF0000, 0xFFAA0055, 0xFF5500AA, 0xFF0000FF}},
      {"wholly outside", 4, 2, 4, 2, 4, 0, 3, 2, 0xFFFFFF, 0, 100, 100, 0, {"....", "...."}, {}},
      {"one pixel along a horizontal gradient takes the first colour", 3, 2, 3, 2, 1, 0, 1, 2, 0x0000FF, 0xFF0000,
       100, 100, 1, {".0.", ".0."}, {0xFFFF0000}},
      {"one pixel along a vertical gradient", 3, 1, 3, 1, 0, 0, 3, 1, 0x0000FF, 0xFF0000, 100, 100, 2, {"000"},
       {0xFFFF0000}},
      {"a region larger than the frame draws only inside the frame", 2, 2, 4, 3, 0, 0, 10, 10, 0xFFFFFF, 0, 100, 100,
       0, {"00..", "00..", "...."}, {0xFFFFFFFF}},
  };
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.name);
    CColorPlate plate;
    plate.Setup(c.frameW, c.frameH);
    // Setup placed the new plate; put the case's geometry back.
    auto& b = plate.block();
    b.posX = c.x;
    b.posY = c.y;
    b.width = c.w;
    b.height = c.h;
    b.color1 = c.color1;
    b.color2 = c.color2;
    b.alpha1 = c.alpha1;
    b.alpha2 = c.alpha2;
    b.gradientDirection = c.direction;
    Frame out(c.regionW, c.regionH);
    ASSERT_EQ(plate.Work(out.Target()), S_OK);
    for (int y = 0; y < c.regionH; ++y) {
      for (int x = 0; x < c.regionW; ++x) {
        const char e = c.expected[y][x];
        // A digit is the index into samples, which limits a case to ten distinct colours.
        const std::uint32_t want = e == '.' ? kUntouched : c.samples[static_cast<std::size_t>(e - '0')];
        EXPECT_EQ(out.at(x, y), want) << std::hex << x << "," << y;
      }
    }
  }
}

// Work before Setup is not an error: it answers S_OK and leaves the target alone.
TEST(ColorPlatePixels, NothingIsDrawnBeforeSetup) {
  CColorPlate plate;
  Frame out(4, 4);
  EXPECT_EQ(plate.Work(out.Target()), S_OK);
  EXPECT_EQ(out.pixels, std::vector<std::uint32_t>(16, kUntouched));
}

TEST(ColorPlateUndo, AModeChangeIsUndoneAndRedone) {
  CColorPlate plate;
  std::vector<std::unique_ptr<CColorPlateUndoUnit>> undo;
  // The sink takes ownership of each unit, and the test keeps them alive in the vector to run them
  // later.
  plate.SetUndoSink([&](std::unique_ptr<CColorPlateUndoUnit> unit) { undo.push_back(std::move(unit)); });
  ASSERT_EQ(plate.put_Gradient_Direction(0), S_OK);  // unchanged: no step
  EXPECT_TRUE(undo.empty());
  ASSERT_EQ(plate.put_Gradient_Direction(2), S_OK);
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_STREQ(CColorPlateUndoUnit::kDescription, "Change Color Plate");
  EXPECT_EQ(undo[0]->kind, CColorPlateUndoUnit::kGradientModeChange);

  // Undo paints uniform again, redo the vertical gradient.
  auto paint = [&] {
    plate.Setup(1, 2);
    auto& b = plate.block();
    // Set after Setup, because the first Setup places a new plate and would overwrite this
    // geometry.
    b.posX = 0, b.posY = 0, b.width = 1, b.height = 2, b.color1 = 0xFFFFFF, b.color2 = 0, b.alpha1 = 100, b.alpha2 = 100;
    Frame out(1, 2);
    plate.Work(out.Target());
    return out.pixels;
  };
  ASSERT_EQ(undo[0]->Do(), S_OK);
  std::int32_t mode = -1;
  plate.get_Gradient_Direction(&mode);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(paint(), (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
  // The same unit is run again: each Do exchanges the stored mode with the current one, so the
  // second call acts as redo.
  ASSERT_EQ(undo[0]->Do(), S_OK);
  plate.get_Gradient_Direction(&mode);
  EXPECT_EQ(mode, 2);
  // Two rows make a single gradient step, so the first row is wholly color1 and the last wholly
  // color2.
  EXPECT_EQ(paint(), (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFF000000}));
}

}  // namespace
}  // namespace overlay
