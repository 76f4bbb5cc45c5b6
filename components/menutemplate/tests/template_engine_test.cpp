/*
 * Templates are built in memory, written to a temporary file and read into a component, after
 * which the tests query or edit objects and inspect the composed picture pixel by pixel. Engine
 * calls return zero on refusal, so success is tested as nonzero. Objects are addressed in two
 * ways: by their index in a component's list, which shifts on insertion and deletion, and by an
 * id, which keeps naming the same object. Composed pictures are handed out as raw pointers and
 * owned here through `Buffer`.
 */
#include "components/menutemplate/template_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/menutemplate/qmt_builder.h"
#include "components/menutemplate/text_raster.h"
#include "imaging/model/image_buffer.h"
#include "testing/test_support.h"

namespace {

// Lets the unique_ptr release components with the engine's own call, also when an ASSERT leaves
// the test early.
struct ComponentDeleter {
  void operator()(WcComponent* c) const { wcDeleteComponent(c); }
};
using Component = std::unique_ptr<WcComponent, ComponentDeleter>;
using Buffer = std::unique_ptr<K32Buffer>;

Component Load(const QmtTemplate& qmt, const char* name) {
  std::string error;
  const auto path = corvala::testing::MakeTempDir("engine") / name;
  EXPECT_TRUE(WriteQmtFile(path.string(), qmt, error)) << error;
  Component component(wcCreateComponent());
  // EXPECT is used since gtest's ASSERT macros cannot return from a function with a result; after
  // a failed load the component is still handed back.
  EXPECT_NE(wcReadQmtToComp(component.get(), path.string().c_str(), 0, 0, nullptr), 0);
  return component;
}

// Blue, green, red of a pixel.
std::uint32_t Pixel(const K32Buffer& b, int x, int y) {
  const std::uint8_t* p = b.Row(y) + x * 4;
  // Memory holds blue first, but the result holds red in the low byte, so it has the same layout
  // as colours such as 0x000000FF for red.
  return static_cast<std::uint32_t>(p[2]) | (p[1] << 8) | (p[0] << 16);
}

// Pixels of a rectangle whose red channel is above 128.
int RedPixels(const K32Buffer& b, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += (Pixel(b, x, y) & 0xFF) > 128;
  }
  return count;
}

QmtTemplate TextTemplate(int anchorFlagsAlignment) {
  QmtTemplate qmt;
  qmt.width = 360;
  qmt.height = 240;
  // A black background, so that pixels with high red can come from the text alone.
  qmt.objects.push_back(QmtPicture("IMG_BG", 0, 0, 360, 240, SolidPng(2, 2, 0x00000000)));
  qmt.objects.push_back(QmtText("TEXT_1", "HHHH", "DejaVu Sans", 20, 0x000000FF, anchorFlagsAlignment, 180, 100));
  return qmt;
}

}  // namespace

TEST(TemplateEngine, PositionsAreReportedAndTakenInOutputPixels) {
  QmtTemplate qmt;
  qmt.width = 360;
  qmt.height = 240;
  qmt.objects.push_back(QmtPicture("SCENE_1", 10, 20, 100, 50, SolidPng(2, 2, 0x000000FF)));
  Component c = Load(qmt, "scale.qmt");
  int w = 0, h = 0;
  ASSERT_NE(wcGetOriginalSize(c.get(), &w, &h), 0);
  EXPECT_EQ(w, 360);
  EXPECT_EQ(h, 240);
  // At 200 percent the stored 10, 20, 100 and 50 are reported as 20, 40, 200 and 100.
  ASSERT_NE(wcSetPercent2(c.get(), 200, 200), 0);
  WcObjectInfo info;
  ASSERT_NE(wcGetObjInfo(c.get(), 0, &info), 0);
  EXPECT_STREQ(info.name, "SCENE_1");
  EXPECT_EQ(info.x, 20);
  EXPECT_EQ(info.y, 40);
  EXPECT_EQ(info.width, 200);
  EXPECT_EQ(info.height, 100);
  // Positions and sizes are taken at the same scale they are reported in: 100 stays 100 and is not
  // doubled.
  ASSERT_NE(wcMoveObject(c.get(), 0, 100, 60), 0);
  ASSERT_NE(wcResizeObject(c.get(), 0, 50, 30), 0);
  ASSERT_NE(wcGetObjInfo(c.get(), 0, &info), 0);
  EXPECT_EQ(info.x, 100);
  EXPECT_EQ(info.y, 60);
  EXPECT_EQ(info.width, 50);
  EXPECT_EQ(info.height, 30);
  // A zero scale and an index one past the last object are both refused.
  EXPECT_EQ(wcSetPercent2(c.get(), 0, 100), 0);
  EXPECT_EQ(wcGetObjInfo(c.get(), 1, &info), 0);
}

TEST(TemplateEngine, TextIsDrawnAtItsAnchorInItsColour) {
  // Right, centre and left anchors at x = 180 of the 360-pixel frame.
  for (const int alignment : {0, 1, 2}) {
    Component c = Load(TextTemplate(alignment), "text.qmt");
    WcObjectInfo info;
    ASSERT_NE(wcGetObjInfo(c.get(), 1, &info), 0);
    ASSERT_GT(info.width, 20);
    EXPECT_EQ(info.y, 100);
    // With a text 60 pixels wide the left edge is at 120 for right, 150 for centre and 180 for
    // left alignment.
    const int expectedLeft = alignment == 1 ? 180 - info.width : alignment == 2 ? 180 - info.width / 2 : 180;
    EXPECT_NEAR(info.x, expectedLeft, 1) << alignment;
    K32Buffer* raw = nullptr;
    ASSERT_NE(wcGetComponentImage(c.get(), &raw, nullptr), 0);
    Buffer image(raw);
    EXPECT_EQ(image->width, 360);
    EXPECT_EQ(image->height, 240);
    EXPECT_GT(RedPixels(*image, info.x, info.y, info.x + info.width, info.y + info.height), 50);
    // No ink may stray above or below the reported rectangle; one row of tolerance is left below.
    EXPECT_EQ(RedPixels(*image, 0, 0, 360, info.y), 0);
    EXPECT_EQ(RedPixels(*image, 0, info.y + info.height + 1, 360, 240), 0);
  }
}

TEST(TemplateEngine, BoundBoxWrapsAtBlanksThenLowersTheSize) {
  Component c = Load(TextTemplate(0), "box.qmt");
  WcObjectInfo info;
  // Wide enough for one word a line.
  const WcSize narrow{90, 200};
  ASSERT_NE(wcSetTextBoundBox(c.get(), 1, "AAAA BBBB CCCC", &narrow), 0);
  ASSERT_NE(wcGetObjInfo(c.get(), 1, &info), 0);
  EXPECT_LE(info.width, 90);
  int size = 0;
  ASSERT_NE(wcGetObjFontSize(c.get(), 1, &size), 0);
  EXPECT_EQ(size, 20);
  // Half of this height holds one such line but not two, so the flat box below cannot take the
  // wrapped text at size 20.
  const int threeLines = info.height;
  // The same text in a box one line high: smaller until it fits.
  const WcSize flat{90, threeLines / 2};
  ASSERT_NE(wcSetTextBoundBox(c.get(), 1, "AAAA BBBB CCCC", &flat), 0);
  ASSERT_NE(wcGetObjFontSize(c.get(), 1, &size), 0);
  EXPECT_LT(size, 20);
  ASSERT_NE(wcGetObjInfo(c.get(), 1, &info), 0);
  EXPECT_LE(info.height, threeLines / 2);
  // A word that does not fit even at 6 points: the object keeps its text.
  const WcSize tiny{10, 10};
  EXPECT_EQ(wcSetTextBoundBox(c.get(), 1, "Unbreakable", &tiny), 0);
  std::string text;
  ASSERT_NE(wcGetTextString(c.get(), 1, &text), 0);
  EXPECT_EQ(text, "AAAA BBBB CCCC");
  // Without a box the text is set as it is.
  ASSERT_NE(wcSetTextBoundBox(c.get(), 1, "Unbreakable", nullptr), 0);
  ASSERT_NE(wcGetTextString(c.get(), 1, &text), 0);
  EXPECT_EQ(text, "Unbreakable");
}

TEST(TemplateEngine, MissingFaceResolvesToDejaVuSans) {
  const std::string dejavu = ResolveFontFile("DejaVu Sans");
  ASSERT_FALSE(dejavu.empty());
  EXPECT_NE(dejavu.find("DejaVuSans"), std::string::npos);
  EXPECT_EQ(ResolveFontFile("No Such Face Anywhere"), dejavu);
}

TEST(TemplateEngine, PictureReachesPastTheFrameAndTheBackgroundPositionFollows) {
  QmtTemplate qmt;
  qmt.width = 200;
  qmt.height = 100;
  qmt.objects.push_back(QmtPicture("IMG_BG", 0, 0, 200, 100, SolidPng(2, 2, 0x0000FF00)));
  qmt.objects.push_back(QmtPicture("DECOR", -30, -10, 40, 20, SolidPng(2, 2, 0x000000FF)));
  Component c = Load(qmt, "past.qmt");
  K32Buffer* raw = nullptr;
  ASSERT_NE(wcGetComponentImage(c.get(), &raw, nullptr), 0);
  Buffer image(raw);
  // The decoration starts 30 left of and 10 above the frame, so the picture grows to 200 + 30 by
  // 100 + 10 and the frame's origin moves to (30, 10).
  EXPECT_EQ(image->width, 230);
  EXPECT_EQ(image->height, 110);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_NE(wcGetBackgroundPosition(c.get(), &x, &y, &w, &h), 0);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  EXPECT_GT(Pixel(*image, 31, 11) & 0xFF, 240u);  // under the decoration: red
  EXPECT_GT((Pixel(*image, 100, 50) >> 8) & 0xFF, 240u);  // the background: green
  EXPECT_EQ(Pixel(*image, 100, 50) & 0xFF, 0u);
  // Hidden objects do not widen the picture.
  ASSERT_NE(wcSetObjShow(c.get(), 1, 0), 0);
  // The call stores a new buffer in `raw`; the old one is still owned by `image` and is freed by
  // the reset.
  ASSERT_NE(wcGetComponentImage(c.get(), &raw, nullptr), 0);
  image.reset(raw);
  EXPECT_EQ(image->width, 200);
}

TEST(TemplateEngine, InsertDuplicateDeleteAndSpareCopies) {
  QmtTemplate qmt;
  qmt.width = 100;
  qmt.height = 100;
  qmt.objects.push_back(QmtPicture("A", 0, 0, 10, 10, SolidPng(1, 1, 0)));
  qmt.objects.push_back(QmtPicture("B", 20, 0, 10, 10, SolidPng(1, 1, 0)));
  Component c = Load(qmt, "list.qmt");
  Component other = Load(qmt, "list2.qmt");
  const int idA = wcFindIndex(c.get(), 0);
  const int idB = wcFindIndex(c.get(), 1);
  EXPECT_NE(idA, idB);
  // Ids differ between components too, which is what lets an object be copied in from another one.
  EXPECT_NE(wcFindIndex(other.get(), 0), idA);
  EXPECT_EQ(wcFindIndex(c.get(), 2), -1);
  // A copy of another component's object, at the start.
  const WcPoint at{50, 60};
  // The new object goes after the given index, so -1 puts it first and A moves from 0 to 1.
  ASSERT_NE(wcInsertObject(c.get(), -1, wcFindIndex(other.get(), 1), 0, 0, 0, &at, "C"), 0);
  EXPECT_EQ(wcFindObject(c.get(), idA), 1);
  WcObjectInfo info;
  ASSERT_NE(wcGetObjInfo(c.get(), 0, &info), 0);
  EXPECT_STREQ(info.name, "C");
  EXPECT_EQ(info.x, 50);
  EXPECT_EQ(info.y, 60);
  // The list is now C, A, B: index 2 is B, its copy D lands at 3 and, without a point, keeps B's x
  // of 20.
  ASSERT_NE(wcDuplicateAfter(c.get(), 2, nullptr, "D"), 0);
  ASSERT_NE(wcGetObjInfo(c.get(), 3, &info), 0);
  EXPECT_STREQ(info.name, "D");
  EXPECT_EQ(info.x, 20);
  // A spare copy outlives its source.
  const int spare = wcDuplicateObject(idA, 0);
  ASSERT_NE(spare, 0);
  ASSERT_NE(wcDeleteObjectAt(c.get(), wcFindObject(c.get(), idA)), 0);
  EXPECT_EQ(wcFindObject(c.get(), idA), -1);
  // After the deletion the list is C, B, D; inserting after 0 puts the copy at 1, with the
  // source's name since none is given.
  ASSERT_NE(wcInsertObject(c.get(), 0, spare, 0, 0, 0, nullptr, nullptr), 0);
  ASSERT_NE(wcGetObjInfo(c.get(), 1, &info), 0);
  EXPECT_STREQ(info.name, "A");
  wcDeleteObject(spare);
  // A deleted spare's id no longer resolves, and index 9 below is outside the four objects.
  EXPECT_EQ(wcInsertObject(c.get(), 0, spare, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(wcInsertObject(c.get(), 9, idB, 0, 0, 0, nullptr, nullptr), 0);
  // Names are cut to 127 bytes at a character.
  std::string longName(126, 'N');
  longName += "\xC3\xA9";  // two bytes: the 127th and 128th
  // A cut at 127 bytes would keep half of the two-byte character, so both of its bytes go and 126
  // remain.
  ASSERT_NE(wcSetObjName(c.get(), 0, longName.c_str()), 0);
  ASSERT_NE(wcGetObjInfo(c.get(), 0, &info), 0);
  EXPECT_EQ(std::string(info.name), std::string(126, 'N'));
}

TEST(TemplateEngine, TextAttributesAndColourBlock) {
  Component c = Load(TextTemplate(2), "attrs.qmt");
  WcColorBlock block;
  ASSERT_NE(wcGetObjColor(c.get(), 1, &block), 0);
  // Word 2 carries the text colour, with red in the low byte.
  EXPECT_EQ(block.words[2], 0x000000FFu);
  block.words[2] = 0x00123456;
  ASSERT_NE(wcSetObjColor(c.get(), 1, &block), 0);
  WcColorBlock again;
  ASSERT_NE(wcGetObjColor(c.get(), 1, &again), 0);
  EXPECT_EQ(again.words[2], 0x00123456u);
  WcColorBlock wrongSize;
  // Word 0 has to keep the value the block is constructed with; 100 makes the call fail.
  wrongSize.words[0] = 100;
  EXPECT_EQ(wcGetObjColor(c.get(), 1, &wrongSize), 0);
  EXPECT_EQ(wcGetObjColor(c.get(), 0, &block), 0);  // a picture has no colour
  char font[32] = {};
  ASSERT_NE(wcGetObjFontName(c.get(), 1, font), 0);
  EXPECT_STREQ(font, "DejaVu Sans");
  int flags = 0;
  WcPoint point;
  ASSERT_NE(wcGetObjAnchor(c.get(), 1, &flags, &point), 0);
  EXPECT_EQ(flags, kWcAnchorCenter);
  EXPECT_EQ(point.x, 180);
  EXPECT_EQ(point.y, 100);
  int alignment = 0;
  ASSERT_NE(wcGetTextObjAlign(c.get(), 1, &alignment), 0);
  EXPECT_EQ(alignment, 2);
}

TEST(TemplateEngine, StyleBitsBoldItalicUnderline) {
  // The same text drawn with each style: ink, extent and the line under it.
  struct Drawn {
    int ink = 0;
    int width = 0;
    int lowestInkRow = 0;
    int slant = 0;  // leftmost ink of the top row minus that of the bottom row of the letters
  };
  const auto draw = [](int style) {
    QmtTemplate qmt;
    qmt.width = 360;
    qmt.height = 240;
    qmt.objects.push_back(QmtPicture("IMG_BG", 0, 0, 360, 240, SolidPng(2, 2, 0)));
    qmt.objects.push_back(QmtText("TEXT_1", "IIII", "DejaVu Sans", 30, 0x000000FF, 0, 20, 50, style));
    Component c = Load(qmt, "style.qmt");
    WcObjectInfo info;
    EXPECT_NE(wcGetObjInfo(c.get(), 1, &info), 0);
    K32Buffer* raw = nullptr;
    EXPECT_NE(wcGetComponentImage(c.get(), &raw, nullptr), 0);
    Buffer image(raw);
    Drawn d;
    d.width = info.width;
    int topRow = -1;
    for (int y = 0; y < 240; ++y) {
      // Counting one row at a time gives the ink total and the first and last inked rows in one
      // pass.
      const int n = RedPixels(*image, 0, y, 360, y + 1);
      d.ink += n;
      if (n > 0) {
        if (topRow < 0) topRow = y;
        d.lowestInkRow = y;
      }
    }
    const auto leftmost = [&](int y) {
      for (int x = 0; x < 360; ++x) {
        if (RedPixels(*image, x, y, x + 1, y + 1)) return x;
      }
      return -1;
    };
    // Rows a little inside the letters, clear of anti-aliased ends.
    if (topRow >= 0) d.slant = leftmost(topRow + 3) - leftmost(topRow + 18);
    return d;
  };
  const Drawn regular = draw(0);
  const Drawn bold = draw(kTextBold);
  const Drawn italic = draw(kTextItalic);
  const Drawn underline = draw(kTextUnderline);
  EXPECT_GT(bold.ink, regular.ink * 5 / 4);
  EXPECT_GT(bold.width, regular.width);
  EXPECT_LE(std::abs(regular.slant), 1);
  // The rows compared are 15 apart and the shear is 0.2, so about 3 pixels are expected; 2 leaves
  // room for anti-aliasing.
  EXPECT_GE(italic.slant, 2);
  EXPECT_GT(underline.ink, regular.ink);
  // The line must lie below the letters, not merely add ink.
  EXPECT_GT(underline.lowestInkRow, regular.lowestInkRow);
  EXPECT_EQ(wcSetTextObjStyle(nullptr, 1, 0), 0);
}
