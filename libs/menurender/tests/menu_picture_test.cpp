// Rendered pictures: pixel probes of the composed page.

#include <gtest/gtest.h>

#include <memory>

#include "components/menutemplate/qmt_builder.h"
#include "libs/menurender/menu_page_renderer.h"
#include "libs/menurender/tests/menu_dib.h"
#include "libs/menurender/tests/menu_fixtures.h"

// What the test and AnswerPictures share through the callback's user pointer: the test sets
// `picture` and `result`, the callback reads them and counts in `asked`. The picture is borrowed;
// the test keeps ownership.
struct MenuPictures {
  K32Buffer* picture = nullptr;
  int result = 0;  // what kind 1 answers
  int asked = 0;
};

namespace {


// The answer arrives as an integer holding an address: of a std::string for a scene text, of a
// K32Buffer pointer for a picture. Returning 0 leaves it unwritten, which is also what happens
// while no picture is set.
int AnswerPictures(int kind, unsigned long, unsigned long answer, void* user) {
  auto* p = static_cast<MenuPictures*>(user);
  if (kind == kMenuSceneText) {
    *reinterpret_cast<std::string*>(answer) = "Scene";
    return 1;
  }
  if (kind != kMenuScenePicture || !p->picture) return 0;
  ++p->asked;
  *reinterpret_cast<K32Buffer**>(answer) = p->picture;
  return p->result;
}

// Pixels of a rectangle near a colour.
int CountNear(const BITMAPINFOHEADER* dib, int x0, int y0, int x1, int y1, std::uint32_t color, int tolerance) {
  // The right and bottom limits are excluded, so callers can pass x + width and y + height
  // directly.
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += NearColor(DibPixel(dib, x, y), color, tolerance);
  }
  return n;
}

}  // namespace

class MenuPicture : public ::testing::Test {
 protected:
  // The checks here are EXPECT because gtest's ASSERT needs a void function. A failed step
  // therefore still returns, possibly with a null picture, and each test must check the pointer
  // before reading it.
  BITMAPINFOHEADER* Render(const MenuFixture& fixture, int scenes = 3) {
    renderer.SetCallback(AnswerPictures, &pictures);
    EXPECT_TRUE(renderer.Load(WriteMenu(BuildMenu(fixture), "picture.qmt"), scenes, "Title Text", true));
    EXPECT_TRUE(renderer.PreparePage(0, true, true, true));
    BITMAPINFOHEADER* dib = nullptr;
    EXPECT_TRUE(renderer.RenderPicture(&dib));
    return dib;
  }
  // Declared before the renderer, which is given its address: members are destroyed in reverse
  // order, so this outlives the renderer.
  MenuPictures pictures;
  CMenuPageRenderer renderer;
};


TEST_F(MenuPicture, HeaderTitleColourAndHiddenObjects) {
  MenuFixture fixture;
  fixture.sceneHighlights = true;  // magenta HLI_ objects, hidden on every page
  const BITMAPINFOHEADER* dib = Render(fixture);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biSize, 40u);
  EXPECT_EQ(dib->biWidth, 720);
  EXPECT_EQ(dib->biHeight, 480);
  EXPECT_EQ(dib->biPlanes, 1);
  EXPECT_EQ(dib->biBitCount, 32);
  EXPECT_EQ(dib->biCompression, BI_RGB);
  // 720 x 480 pixels of 4 bytes.
  EXPECT_EQ(dib->biSizeImage, 1382400u);
  // The template marker (red, 40 x 40 at the corner) is hidden.
  EXPECT_TRUE(NearColor(DibPixel(dib, 10, 10), kFixtureBackground, 2));
  // No highlight image shows: nothing magenta anywhere.
  EXPECT_EQ(CountNear(dib, 0, 0, 720, 480, 0x00FF00FF, 40), 0);
  // The title, yellow, in its rectangle.
  const auto& title = renderer.Title();
  ASSERT_TRUE(title);
  EXPECT_GT(CountNear(dib, title->x, title->y, title->x + title->width, title->y + title->height, kFixtureTitle, 30),
            40);
  // Starts 2 pixels under the title's rectangle and spans the whole width, so text spilling
  // downwards would be caught.
  EXPECT_EQ(CountNear(dib, 0, title->y + title->height + 2, 720, 110, kFixtureTitle, 30), 0);
  // A slot keeps the template's grey.
  EXPECT_TRUE(NearColor(DibPixel(dib, kSlotX0 + 80, kSlotY + 50), kFixtureSlot, 8));
}

TEST_F(MenuPicture, Kind1PictureIsFittedAndCentred) {
  std::unique_ptr<K32Buffer> red(NewBuf32(32, 100, 25));  // 4:1 into a 160 x 100 slot: 160 x 40
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 100; ++x) {
      std::uint8_t* p = red->Row(y) + x * 4;
      // The buffer holds red in the third byte, while the colours compared below hold it in the
      // lowest: this fill reads as 0x000000FF.
      p[0] = 0;
      p[1] = 0;
      p[2] = 255;
      p[3] = 255;
    }
  }
  pictures.picture = red.get();
  pictures.result = 2;
  MenuFixture fixture;
  fixture.numbers = true;
  const BITMAPINFOHEADER* dib = Render(fixture, 1);
  ASSERT_NE(dib, nullptr);
  // Only one scene was loaded, yet all three slots ask for a picture.
  EXPECT_EQ(pictures.asked, 3);  // every shown slot of the preview
  // The fitted height is 40, so (100 - 40) / 2 = 30 rows stay free above and below. The probes
  // keep a pixel or more away from these borders, where scaling may blend colours.
  const int cx = kSlotX0 + 100, top = kSlotY + 30, bottom = kSlotY + 70;
  EXPECT_TRUE(NearColor(DibPixel(dib, cx, kSlotY + 50), 0x000000FF, 8));
  EXPECT_TRUE(NearColor(DibPixel(dib, cx, top + 1), 0x000000FF, 8));
  EXPECT_TRUE(NearColor(DibPixel(dib, cx, bottom - 2), 0x000000FF, 8));
  // The bands above and below are the blank picture's black.
  EXPECT_TRUE(NearColor(DibPixel(dib, cx, top - 3), 0, 8));
  EXPECT_TRUE(NearColor(DibPixel(dib, cx, bottom + 3), 0, 8));
  // Any other answer replaces the picture unchanged (stretched to the slot).
  pictures.result = 1;
  BITMAPINFOHEADER* second = nullptr;
  // No new PreparePage: the callback is asked again by each render, so the changed result takes
  // effect. Row 5 lay in the black band before and is red now.
  ASSERT_TRUE(renderer.RenderPicture(&second));
  EXPECT_TRUE(NearColor(DibPixel(second, cx, kSlotY + 5), 0x000000FF, 8));
}

TEST_F(MenuPicture, SoftEdgeTransformWhenTheHighWordIsSet) {
  std::unique_ptr<K32Buffer> white(NewBuf32(32, 160, 100));
  // The picture has exactly the slot's size, so fitting leaves no bands and a dark edge can only
  // come from the transform.
  for (int y = 0; y < 100; ++y) std::memset(white->Row(y), 0xFF, 160 * 4);
  pictures.picture = white.get();
  pictures.result = 2 | (10 << 16);
  const BITMAPINFOHEADER* dib = Render(MenuFixture{}, 1);
  ASSERT_NE(dib, nullptr);
  const std::uint32_t edge = DibPixel(dib, kSlotX0 + 80, kSlotY);
  const std::uint32_t middle = DibPixel(dib, kSlotX0 + 80, kSlotY + 50);
  // White has equal channels, so the lowest byte alone tells the brightness.
  EXPECT_LT(edge & 0xFF, 64u);
  EXPECT_GT(middle & 0xFF, 240u);
}

TEST_F(MenuPicture, PictureLargerThanTheFrameIsCutAtTheBackground) {
  MenuFixture fixture;
  // A green strip hanging 50 pixels off the left edge, and one 30 above.
  fixture.extra.push_back(QmtPicture("DECOR_LEFT", -50, 300, 100, 20, SolidPng(2, 2, 0x0000FF00)));
  fixture.extra.push_back(QmtPicture("DECOR_TOP", 600, -30, 40, 60, SolidPng(2, 2, 0x0000FF00)));
  const BITMAPINFOHEADER* dib = Render(fixture);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biWidth, 720);
  EXPECT_EQ(dib->biHeight, 480);
  EXPECT_TRUE(NearColor(DibPixel(dib, 0, 310), 0x0000FF00, 4));   // the strip's visible half
  EXPECT_TRUE(NearColor(DibPixel(dib, 49, 310), 0x0000FF00, 4));
  // The strip spans x from -50 up to but not including 50, so column 49 is its last and 50 is
  // background again.
  EXPECT_TRUE(NearColor(DibPixel(dib, 50, 310), kFixtureBackground, 4));
  EXPECT_TRUE(NearColor(DibPixel(dib, 620, 0), 0x0000FF00, 4));
  EXPECT_TRUE(NearColor(DibPixel(dib, 620, 29), 0x0000FF00, 4));
  // Likewise -30 + 60 = 30 is the first row below the second strip.
  EXPECT_TRUE(NearColor(DibPixel(dib, 620, 30), kFixtureBackground, 4));
}

TEST_F(MenuPicture, RenderWithoutCallbackFailsAndKeepsThePreviousPicture) {
  BITMAPINFOHEADER* dib = Render(MenuFixture{});
  ASSERT_NE(dib, nullptr);
  BITMAPINFOHEADER* kept = dib;
  renderer.SetCallback(nullptr, nullptr);
  // A failed render must neither write the output pointer nor release the picture handed out
  // earlier, which is read again below.
  EXPECT_FALSE(renderer.RenderPicture(&dib));
  EXPECT_EQ(dib, kept);
  EXPECT_EQ(dib->biWidth, 720);  // still valid
}
