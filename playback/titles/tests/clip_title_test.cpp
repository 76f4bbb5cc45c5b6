// The clip title: timing, the temporary at the destination's depth, the
// last frames held at the duration, and the forwarders.

#include <gtest/gtest.h>

#include "imaging/model/image_fill.h"
#include "playback/titles/clip_title.h"
#include "playback/titles/tests/fake_text_rasterizer.h"

namespace {

// Runs CClipTitle on small frames and judges it by the pixels it leaves and by what its renderer
// holds. The helper hands the title's renderer a shared fake engine, so line "L0" becomes a solid
// 100 x 30 box and positions and strengths can be worked out by hand. Each test then sets the
// timing, draws from a source image to a target image at a time in milliseconds, and reads back
// the target.
std::unique_ptr<CClipTitle> MakeClipTitle(const std::shared_ptr<CFakeTitleRasterizer>& fake, int style) {
  auto title = std::make_unique<CClipTitle>(style);
  title->GetRenderer()->SetRasterizer(fake);
  title->SetTextLine("L0", 0);
  fake->SetBox("L0", 100, 30);
  return title;
}

}  // namespace

// A missing source or target gives 0 rather than a fault, and the timing of a new title is zero.
TEST(ClipTitle, NullImagesDrawNothing) {
  CClipTitle title(8);
  auto frame = MakeBlackFrame(32, 24);
  EXPECT_EQ(title.DrawOnFrame(nullptr, frame.get(), 0), 0);
  EXPECT_EQ(title.DrawOnFrame(frame.get(), nullptr, 0), 0);
  EXPECT_EQ(title.GetStyle(), 8);
  EXPECT_EQ(title.GetDuration(), 0);
  EXPECT_EQ(title.GetFrameInterval(), 0);
}

TEST(ClipTitle, LastFramesAreHeldAtTheDuration) {
  auto fake = std::make_shared<CFakeTitleRasterizer>();
  auto title = MakeClipTitle(fake, 17);
  title->SetTiming(2000, 40);
  struct Case {
    int ms, peak;
  };
  // Style 17 fades in over the first second and out over the second; from
  // 1960 ms on (ms + 40 >= 2000) the title is drawn at 2000 ms: gone.
  const Case cases[] = {{500, 127}, {1000, 254}, {1959, 10}, {1960, 0}, {1999, 0}, {5000, 0}};
  // At 1959 ms 41 of the last 1000 ms remain, so the peak is 254 x 0.041, cut to 10; one
  // millisecond later the hold applies and it is 0.
  for (const Case& c : cases) {
    auto source = MakeBlackFrame(320, 240, 24);
    auto target = MakeBlackFrame(320, 240, 32);
    EXPECT_EQ(title->DrawOnFrame(source.get(), target.get(), c.ms), 1);
    EXPECT_EQ(FindDrawnBox(*target).peak, c.peak) << c.ms;
  }
}

TEST(ClipTitle, StillElementsDrawInPlace) {
  auto fake = std::make_shared<CFakeTitleRasterizer>();
  auto title = MakeClipTitle(fake, 8);
  title->SetTiming(1000, 40);
  auto frame = MakeBlackFrame(320, 240, 24);
  FillImageRect(*frame, 0, 0, 320, 240, 0x404040);
  // Source and target are the same image here, so the grey outside the line must survive the draw.
  title->DrawOnFrame(*frame, *frame, 0);
  // The 30 rows of the line start at 240 - 12 - 30 = 198, so row 213 is in its middle.
  EXPECT_GE(TitlePixel(*frame, 160, 240 - 12 - 15), 0xFE);
  EXPECT_EQ(GetPixelColor(*frame, 5, 5), 0x404040u);
}

TEST(ClipTitle, ForwardersAndRelease) {
  auto fake = std::make_shared<CFakeTitleRasterizer>();
  auto title = MakeClipTitle(fake, 20);
  EXPECT_FALSE(title->SetTextLine(nullptr, 1));
  EXPECT_TRUE(title->SetTextLine("second", 1));
  EXPECT_STREQ(title->GetTextLine(1), "second");
  title->SetTextColor(0x0000FF);
  COLORREF color = 0;
  title->GetTextColor(&color);
  EXPECT_EQ(color, 0x0000FFu);
  title->SetBackColor(0x00FF00);
  EXPECT_EQ(title->GetBackColor(), 0x00FF00u);
  title->SetFontFamily("Serif");
  EXPECT_EQ(title->GetFontFamily(), "Serif");
  title->SetFontStyle(kTitleFontBold);
  EXPECT_EQ(title->GetFontStyle(), kTitleFontBold);
  title->SetAlignment(kTitleAlignFar);
  EXPECT_EQ(title->GetAlignment(), kTitleAlignFar);
  title->SetFontSize(24.0f);
  EXPECT_FLOAT_EQ(title->GetFontSize(), 24.0f);

  title->SetTiming(4000, 40);
  auto frame = MakeBlackFrame(320, 240);
  title->DrawOnFrame(*frame, *frame, 2000);
  // Drawing creates the line image, so this must be checked before the release.
  EXPECT_NE(title->GetRenderer()->GetLineImage(0), nullptr);
  title->ReleaseCache();
  EXPECT_EQ(title->GetRenderer()->GetLineImage(0), nullptr);
  title->Destroy();
  EXPECT_EQ(title->GetTextLine(0), nullptr);
  // With its text gone the title still reports a successful draw, because both images are present.
  EXPECT_EQ(title->DrawOnFrame(frame.get(), frame.get(), 0), 1);
}
