// The title renderer: its defaults, colours, line store and limits, style
// flags, render size and line images.

#include <gtest/gtest.h>

#include <string>

#include "playback/titles/tests/fake_text_rasterizer.h"
#include "playback/titles/title_renderer.h"

namespace {

// Checks CTitleRenderer from its plain setters up to whole draws. The store tests need no engine;
// the drawing tests use the fake one, whose call counts, last text and last format show what the
// renderer asked for, while the frame shows where the line landed. Line images are made on drawing
// or by an explicit line window and are kept until the size or the window changes or they are
// released. The screen size and the default engine are shared by the whole program, so tests that
// depend on them set them first.
std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

}  // namespace

TEST(TitleRenderer, Defaults) {
  CTitleRenderer renderer;
  EXPECT_EQ(renderer.GetTextColor(), 0xFFFFFFu);
  EXPECT_EQ(renderer.GetBackColor(), 0x0000FFu) << "red, as a Windows colour value";
  EXPECT_EQ(renderer.GetBackRgb(), 0xFF0000u);
  EXPECT_EQ(renderer.GetStyle(), 0);
  EXPECT_EQ(renderer.GetFontFamily(), "Arial");
  EXPECT_FLOAT_EQ(renderer.GetFontSize(), 30.0f);
  EXPECT_EQ(renderer.GetFontStyle(), 0);
  EXPECT_EQ(renderer.GetAlignment(), 1);
  EXPECT_EQ(renderer.GetLineCount(), 0);
  EXPECT_EQ(renderer.GetTextLine(0), nullptr);
}

// Callers pass colours with red in the low byte, and the renderer stores them with red in the high
// byte. 0x123456 becomes 0x563412 and must come back unchanged; pure green looks the same either
// way, so the other cases are what prove the swap.
TEST(TitleRenderer, ColoursAreSwappedBothWays) {
  struct Case {
    COLORREF in;
    DWORD stored;
  };
  const Case cases[] = {{0x0000FF, 0xFF0000}, {0xFF0000, 0x0000FF}, {0x00FF00, 0x00FF00}, {0x123456, 0x563412}};
  for (const Case& c : cases) {
    CTitleRenderer renderer;
    renderer.SetTextColor(c.in);
    renderer.SetBackColor(c.in);
    EXPECT_EQ(renderer.GetTextRgb(), c.stored);
    EXPECT_EQ(renderer.GetBackRgb(), c.stored);
    EXPECT_EQ(renderer.GetTextColor(), c.in);
    EXPECT_EQ(renderer.GetBackColor(), c.in);
  }
}

TEST(TitleRenderer, RenderSizeFollowsTheFrameWidth) {
  SetTitleScreenSize(1280, 1024);
  CTitleRenderer renderer;
  struct Case {
    int w, h;
    float size, expected;
  };
  // The size grows with width / 320: 720 gives 30 x 2.25 = 67.5, and the height plays no part for
  // 1280 x 720, which gives 120. Two cases keep the plain font size: a frame equal to the screen
  // size set above, and a width of 0.
  const Case cases[] = {
      {640, 480, 30.0f, 60.0f},   {320, 240, 30.0f, 30.0f}, {1280, 1024, 30.0f, 30.0f},
      {720, 576, 30.0f, 67.5f},   {1280, 720, 30.0f, 120.0f}, {320, 200, 30.0f, 30.0f},
      {640, 480, 0.0f, 0.0f},     {0, 480, 30.0f, 30.0f},
  };
  for (const Case& c : cases) {
    renderer.SetFontSize(c.size);
    EXPECT_FLOAT_EQ(renderer.ComputeRenderSize(c.w, c.h), c.expected) << c.w << "x" << c.h;
  }
  // Clears the shared screen size so that later tests do not inherit 1280 x 1024.
  SetTitleScreenSize(0, 0);
}

TEST(TitleRenderer, DrawRendersAtTheRenderSize) {
  auto fake = std::make_shared<CFakeTitleRasterizer>();
  auto renderer = MakeFakeTitle(fake, 8);
  renderer->SetTextLine("Title", 0);
  auto frame = MakeBlackFrame(640, 480);
  EXPECT_TRUE(renderer->DrawOnFrame(*frame, 0, 1000));
  EXPECT_FLOAT_EQ(fake->lastFormat.size, 60.0f);
  EXPECT_EQ(fake->lastFormat.formatFlags, kTitleFormatNoFitBlackBox);
  // The count is taken after the first draw, so the checks below measure only what further frames
  // add.
  const int draws = fake->drawCalls;
  renderer->DrawOnFrame(*frame, 40, 1000);
  EXPECT_EQ(fake->drawCalls, draws) << "the line image is kept between frames";
  auto small = MakeBlackFrame(320, 240);
  renderer->DrawOnFrame(*small, 80, 1000);
  EXPECT_EQ(fake->drawCalls, draws + 1) << "a new size renders again";
  EXPECT_FLOAT_EQ(fake->lastFormat.size, 30.0f);
}

// Frames shown at 4:3: a line is rendered at the size the shown picture
// gives (its height x 4 / 3 as the width) and its mask widened or narrowed
// to the frame's pixels; square pixels (no shape set) as they are.
TEST(TitleRenderer, FramesShownAtAShapeGetLinesOfThatShape) {
  struct Case {
    int aspectX, aspectY;
    int w, h;
    float size;
    int boxWidth;
  };
  // For 720 x 576 at 4:3 the shown width is 576 x 4 / 3 = 768, so the size is 30 x 768 / 320 = 72
  // and the 200 wide mask shrinks to 200 x 720 / 768 = 187.5, rounded to 188. For 352 x 240 the
  // shown width is 320, which keeps size 30 and widens the mask to 220. The height stays 40
  // throughout.
  const Case cases[] = {
      {4, 3, 640, 480, 60.0f, 200},  {4, 3, 720, 480, 60.0f, 225},  {4, 3, 720, 576, 72.0f, 188},
      {4, 3, 480, 480, 60.0f, 150},  {4, 3, 352, 240, 30.0f, 220},  {4, 3, 768, 576, 72.0f, 200},
      {0, 0, 720, 480, 67.5f, 200},  {0, 0, 720, 576, 67.5f, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " shown at " << c.aspectX << ":" << c.aspectY);
    auto fake = std::make_shared<CFakeTitleRasterizer>();
    fake->SetBox("Title", 200, 40);
    auto renderer = MakeFakeTitle(fake, 7);
    renderer->SetFrameDisplayAspect(c.aspectX, c.aspectY);
    renderer->SetTextLine("Title", 0);
    auto frame = MakeBlackFrame(c.w, c.h);
    EXPECT_TRUE(renderer->DrawOnFrame(*frame, 0, 1000));
    EXPECT_FLOAT_EQ(fake->lastFormat.size, c.size);
    const DrawnBox box = FindDrawnBox(*frame);
    EXPECT_EQ(box.w, c.boxWidth);
    EXPECT_EQ(box.h, 40);
    // An odd width such as 225 cannot be centred exactly on 720 columns, hence the tolerance of
    // one pixel.
    EXPECT_NEAR(box.x + box.w / 2.0, c.w / 2.0, 1.0) << "the caption stays centred";
  }
}

TEST(TitleRenderer, LineStore) {
  CTitleRenderer renderer;
  EXPECT_TRUE(renderer.SetTextLine("five", 5));
  EXPECT_EQ(renderer.GetLineCount(), 6);
  EXPECT_EQ(renderer.GetTextLine(4), nullptr);
  EXPECT_STREQ(renderer.GetTextLine(5), "five");
  EXPECT_TRUE(renderer.SetTextLine("", 5));
  EXPECT_EQ(renderer.GetLineCount(), 5);
  EXPECT_EQ(renderer.GetTextLine(5), nullptr);
  // Clearing a line that is not the last keeps the count.
  EXPECT_TRUE(renderer.SetTextLine("two", 2));
  EXPECT_TRUE(renderer.SetTextLine("", 2));
  EXPECT_EQ(renderer.GetLineCount(), 5);
  // Appending.
  EXPECT_TRUE(renderer.SetTextLine("appended", -1));
  // Appending goes to the index equal to the count, here 5, and does not fill the gaps below it.
  EXPECT_EQ(renderer.GetLineCount(), 6);
  EXPECT_STREQ(renderer.GetTextLine(5), "appended");
  EXPECT_FALSE(renderer.SetTextLine(nullptr, 0));
}

TEST(TitleRenderer, IndexLimits) {
  CTitleRenderer renderer;
  // Index 100 is the highest accepted, which makes 101 lines; an append would need index 101 and
  // is refused as well.
  EXPECT_TRUE(renderer.SetTextLine("last", 100));
  EXPECT_EQ(renderer.GetLineCount(), 101);
  EXPECT_FALSE(renderer.SetTextLine("past", 101));
  EXPECT_FALSE(renderer.SetTextLine("past", 5000));
  EXPECT_FALSE(renderer.SetTextLine("full", -1)) << "no room to append";
  EXPECT_EQ(renderer.GetLineCount(), 101);
  EXPECT_EQ(renderer.GetTextLine(101), nullptr);
  EXPECT_EQ(renderer.GetTextLine(-1), nullptr);
}

TEST(TitleRenderer, LineLengthLimitsCountCharacters) {
  struct Case {
    int style, index;
    std::string text;
    std::string expected;
  };
  const std::string a1100 = Repeat("a", 1100);
  const Case cases[] = {
      {30, 1, a1100, Repeat("a", 259)},
      {10, 1, a1100, Repeat("a", 1023)},
      {30, 0, a1100, Repeat("a", 1023)},
      {10, 2, a1100, Repeat("a", 259)},
      {25, 1, a1100, Repeat("a", 1023)},
      {26, 1, a1100, Repeat("a", 259)},
      // 256 letters and "Grüße": the cut falls after "Grü", never inside "ü" or "ß".
      {30, 1, Repeat("a", 256) + "Grüße", Repeat("a", 256) + "Grü"},
      {30, 1, Repeat("ü", 300), Repeat("ü", 259)},
      {30, 1, Repeat("a", 254) + "Grüße", Repeat("a", 254) + "Grüße"},
  };
  for (const Case& c : cases) {
    CTitleRenderer renderer;
    renderer.SetStyle(c.style);
    renderer.SetTextLine(c.text.c_str(), c.index);
    // Must stop the test on null, because building a std::string from a null pointer is undefined.
    ASSERT_NE(renderer.GetTextLine(c.index), nullptr);
    EXPECT_EQ(std::string(renderer.GetTextLine(c.index)), c.expected) << c.style << " line " << c.index;
  }
}

TEST(TitleRenderer, StylesSetTheFormat) {
  struct Case {
    int style, flags, alignment, fontStyle;
  };
  // Styles 0 to 2 take format flags 3 and alignment 0; from style 3 on the cases expect 4 and 1.
  const Case cases[] = {
      {0, 3, 0, 0}, {1, 3, 0, 4}, {2, 3, 0, 4}, {3, 4, 1, 0}, {30, 4, 1, 0}, {36, 4, 1, 0},
  };
  for (const Case& c : cases) {
    CTitleRenderer renderer;
    renderer.SetStyle(c.style);
    EXPECT_EQ(renderer.GetStyle(), c.style);
    EXPECT_EQ(renderer.GetFormatFlags(), c.flags) << c.style;
    EXPECT_EQ(renderer.GetAlignment(), c.alignment) << c.style;
    EXPECT_EQ(renderer.GetFontStyle(), c.fontStyle) << c.style;
  }
  CTitleRenderer renderer;
  renderer.SetStyle(12);
  renderer.SetFontStyle(kTitleFontBold);
  // 36 is the highest style, so 37 is the first one refused.
  for (int bad : {37, -1, 1000}) {
    renderer.SetStyle(bad);
    EXPECT_EQ(renderer.GetStyle(), 12);
    EXPECT_EQ(renderer.GetFontStyle(), kTitleFontBold) << "a refused style changes nothing";
  }
  renderer.SetStyle(1);
  renderer.SetFontStyle(kTitleFontBold);
  // Style 1 brings its own underline, which stays when the caller asks for bold alone.
  EXPECT_EQ(renderer.GetFontStyle(), kTitleFontBold | kTitleFontUnderline);
}

TEST(TitleRenderer, StyleGroups) {
  // The cases sit on both sides of each border: 17 and 18, 25 and 26. Numbers outside the style
  // range fall into group 2.
  const std::pair<int, int> cases[] = {{0, 0}, {17, 0}, {18, 1}, {25, 1}, {26, 2}, {36, 2}, {-1, 2}, {99, 2}};
  for (const auto& [style, group] : cases) EXPECT_EQ(GetTitleStyleGroup(style), group) << style;
}

TEST(TitleRenderer, CopyFromTakesTextAndLook) {
  CTitleRenderer source;
  source.SetStyle(20);
  source.SetTextLine("upper", 0);
  source.SetTextLine("lower", 1);
  source.SetTextColor(0x00FF00);
  source.SetBackColor(0x112233);
  source.SetFontFamily("Serif");
  source.SetFontSize(42.0f);
  source.SetFontStyle(kTitleFontItalic);
  // Set after the style, which brings an alignment of its own. Every value given to the source
  // differs from the default, so a field left out of the copy would show.
  source.SetAlignment(2);
  CTitleRenderer copy;
  copy.CopyFrom(source);
  EXPECT_EQ(copy.GetLineCount(), 2);
  EXPECT_STREQ(copy.GetTextLine(1), "lower");
  EXPECT_EQ(copy.GetStyle(), 20);
  EXPECT_EQ(copy.GetTextColor(), 0x00FF00u);
  EXPECT_EQ(copy.GetBackColor(), 0x112233u);
  EXPECT_EQ(copy.GetFontFamily(), "Serif");
  EXPECT_FLOAT_EQ(copy.GetFontSize(), 42.0f);
  EXPECT_EQ(copy.GetFontStyle(), kTitleFontItalic);
  EXPECT_EQ(copy.GetAlignment(), 2);
}

TEST(TitleRenderer, LineWindowKeepsOnlyTheVisibleLines) {
  auto fake = std::make_shared<CFakeTitleRasterizer>();
  auto renderer = MakeFakeTitle(fake, 30);
  for (int i = 0; i < 10; ++i) renderer->SetTextLine(("line " + std::to_string(i)).c_str(), i);
  renderer->RenderLineWindow(3, 2, false);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(renderer->GetLineImage(i) != nullptr, i == 0 || i == 3 || i == 4) << i;
  }
  renderer->RenderLineWindow(8, 5, true);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(renderer->GetLineImage(i) != nullptr, i >= 8) << i;
  renderer->ReleaseLineImages();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(renderer->GetLineImage(i), nullptr);
}

TEST(TitleRenderer, AFailedLineFailsTheDrawButTheOthersStillDraw) {
  auto fake = std::make_shared<CFakeTitleRasterizer>();
  fake->SetFailing("bad");
  fake->SetBox("good", 100, 20);
  auto renderer = MakeFakeTitle(fake, 20);
  renderer->SetTextLine("bad", 0);
  renderer->SetTextLine("good", 1);
  auto frame = MakeBlackFrame(320, 240);
  // At 1500 ms the lower line is already visible, so the frame can show that it was drawn although
  // the call reports failure.
  EXPECT_FALSE(renderer->DrawOnFrame(*frame, 1500, 4000));
  EXPECT_EQ(renderer->GetLineImage(0), nullptr);
  const DrawnBox box = FindDrawnBox(*frame);
  EXPECT_EQ(box.w, 100);
  // The box starts at row 160, the top of the lower line; a drawn upper line would have pulled it
  // higher.
  EXPECT_EQ(box.y, (2 * 240) / 3);
}

TEST(TitleRenderer, NoEngineDrawsNothingAndReportsIt) {
  // This renderer gets no engine of its own, so the shared one is cleared to keep an engine left
  // by another test from drawing.
  SetTitleTextRasterizer(nullptr);
  CTitleRenderer renderer;
  renderer.SetStyle(8);
  renderer.SetTextLine("text", 0);
  auto frame = MakeBlackFrame(64, 48);
  EXPECT_FALSE(renderer.DrawOnFrame(*frame, 0, 100));
  EXPECT_EQ(FindDrawnBox(*frame).w, 0);
}

TEST(TitleRenderer, HugeMasksAreCut) {
  auto fake = std::make_shared<CFakeTitleRasterizer>();
  // Each box breaks one limit only, which shows that width and height are cut independently and
  // the other side stays 10.
  fake->SetBox("wide", 100000, 10);
  fake->SetBox("tall", 10, 9000);
  TitleTextFormat format;
  auto wide = RenderTextLine(fake.get(), "wide", format, nullptr);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->GetWidth(), kTitleMaskMaxWidth);
  EXPECT_EQ(wide->GetHeight(), 10);
  auto tall = RenderTextLine(fake.get(), "tall", format, nullptr);
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(tall->GetWidth(), 10);
  EXPECT_EQ(tall->GetHeight(), kTitleMaskMaxHeight);
  EXPECT_EQ(RenderTextLine(nullptr, "wide", format, nullptr), nullptr);
}

TEST(TitleRenderer, RenderedTextIsCutTo260Characters) {
  auto fake = std::make_shared<CFakeTitleRasterizer>();
  TitleTextFormat format;
  RenderTextLine(fake.get(), Repeat("ß", 300), format, nullptr);
  // This limit applies on rendering, apart from the limits of the line store, so a stored line of
  // 1023 characters reaches the engine as 260. Each "ß" takes two bytes in UTF-8, so a cut by
  // bytes would leave only 130 of them.
  EXPECT_EQ(fake->lastText, Repeat("ß", 260));
}
