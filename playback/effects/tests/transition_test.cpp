/*
 * Checks the transitions through their public calls: the factory's choice of class and variant,
 * hand-worked frames, and the handling of unusual input. Most tests create an object by type
 * number, apply it to two source pictures at a progress from 0 to 0x10000, and read the
 * destination's bytes back. The sources are mostly flat, 10 and 200, so a byte tells which picture
 * it came from or how far it is blended, but not which row or column was copied. Destinations are
 * often filled with 77 first, so that an unwritten byte can be told apart. The expected classes
 * come from the type table in the reference, the expected colours from arithmetic written out
 * here.
 */
#include "playback/effects/transition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <typeinfo>

#include "imaging/model/image_buffer.h"
#include "playback/effects/tests/effect_pictures.h"
#include "playback/effects/tests/transition_reference.h"
#include "playback/effects/transitions/blended_transitions.h"
#include "playback/effects/transitions/blit_transitions.h"
#include "playback/effects/transitions/mask_transitions.h"
#include "playback/effects/transitions/span_transitions.h"

namespace effects_test {
namespace {

// Covers the whole buffer, with the fourth byte of 32-bit pixels and any bytes between rows. The
// picture must have a buffer, so callers with a possibly empty picture test GetBits() first.
void FillBytes(CImageBuffer& image, BYTE value) {
  std::memset(image.GetBits(), value, static_cast<std::size_t>(image.GetImageSize()));
}

// Two flat pictures, `from` all 10 and `to` all 200, and a destination.
struct Flat {
  CImageBuffer from;
  CImageBuffer to;
  CImageBuffer out;

  // The 77 in the destination is neither source's value, so a pixel that a transition skips fails
  // a RowsAre check for 10 or 200.
  Flat(int width, int height, int bits = 32) : from(width, height, bits), to(width, height, bits), out(width, height, bits) {
    FillBytes(from, 10);
    FillBytes(to, 200);
    FillBytes(out, 77);
  }
  // Makes a new object for each call, so no state passes from one frame to the next; only `out`
  // keeps what was drawn.
  void Apply(int type, int progress) { CreateTransition(type)->Apply(&from, &to, &out, progress); }
  // Colour byte 0 of destination pixel (x, y).
  int At(int x, int y) const { return out.GetBits()[y * out.GetPitch() + x * out.GetBytesPerPixel()]; }
  // The rows [first, last) are all `value` in byte 0 of every pixel.
  bool RowsAre(int first, int last, int value) const {
    // An empty range of rows counts as true.
    for (int y = first; y < last; ++y)
      for (int x = 0; x < out.GetWidth(); ++x)
        if (At(x, y) != value) return false;
    return true;
  }
};

TEST(TransitionFactoryTest, EveryTypeHasItsClassAndVariant) {
  using K = TransitionKind;
  // Returning a reference is sound because type_info objects last until the program ends. The
  // switch has no default; a kind outside the enum reaches typeid(void), which equals no
  // transition's type, so the comparison fails.
  const auto classOf = [](K kind) -> const std::type_info& {
    switch (kind) {
      case K::kWipe: return typeid(CWipeTransition);
      case K::kSlide: return typeid(CSlideTransition);
      case K::kPush: return typeid(CPushTransition);
      case K::kSplitHorizontal: return typeid(CSplitHorizontalTransition);
      case K::kSplitVertical: return typeid(CSplitVerticalTransition);
      case K::kBlind: return typeid(CBlindTransition);
      case K::kStretch: return typeid(CStretchTransition);
      case K::kStretchDoor: return typeid(CStretchDoorTransition);
      case K::kDiagonal: return typeid(CDiagonalTransition);
      case K::kLens: return typeid(CLensTransition);
      case K::kLensSplit: return typeid(CLensSplitTransition);
      case K::kFade: return typeid(CFadeTransition);
      case K::kCircle: return typeid(CCircleTransition);
      case K::kCircles: return typeid(CCirclesTransition);
      case K::kRectangle: return typeid(CRectangleTransition);
      case K::kCross: return typeid(CCrossTransition);
      case K::kDiamond: return typeid(CDiamondTransition);
      case K::kRectangleFade: return typeid(CRectangleFadeTransition);
      case K::kFan: return typeid(CFanTransition);
      case K::kSweep: return typeid(CSweepTransition);
      case K::kSpin: return typeid(CSpinTransition);
    }
    return typeid(void);
  };
  // Three numbers beyond each end of 0..58 are included, where the table and the factory must both
  // fall back to the fade.
  for (int type = -3; type <= 61; ++type) {
    const TransitionType expected = TransitionTypeOf(type);
    auto transition = CreateTransition(type);
    ASSERT_NE(transition, nullptr) << type;
    // typeid gives the class of the actual object only when applied to the object itself; applied
    // to the pointer, it would name the pointer's type.
    CTransition& object = *transition;
    EXPECT_EQ(typeid(object), classOf(expected.kind)) << type;
    EXPECT_EQ(transition->GetVariant(), expected.variant) << type;
    // The cast gives null for the other classes, so the divisor is compared for wipes alone.
    if (auto* wipe = dynamic_cast<CWipeTransition*>(transition.get())) {
      EXPECT_EQ(wipe->GetEdgeDivisor(), expected.edgeDivisor);
    }
    // The other tests go straight to Apply, so this is where Begin and End are exercised.
    EXPECT_TRUE(transition->Begin());
    transition->End();
  }
  // States the fallback without the reference table, so an error shared by table and factory would
  // still show: 20 is the fade's own number, the rest lie outside the range.
  for (int type : {20, -1, 59, 1000}) {
    auto transition = CreateTransition(type);
    CTransition& object = *transition;
    EXPECT_EQ(typeid(object), typeid(CFadeTransition)) << type;
  }
}

struct FadeRow {
  int from;
  int to;
  int progress;
  int expected;
};

TEST(FadeTransitionTest, BlendsEachColourByte) {
  // The change is rounded down, also when negative: 255 to 0 at 0x8000 is -127.5, taken as -128,
  // which gives 127. At 0xFFFE, 100 to 200 gives 99.99, cut to 99, hence 199. At 0xFFFF the fade
  // already counts as complete: 10 to 20 must give 20, where plain rounding down would give 19.
  // Progress -5 is held to 0.
  const FadeRow rows[] = {
      {0, 255, 0, 0},         {0, 255, 0x8000, 127},   {255, 0, 0x8000, 127},  {10, 20, 0x10000, 20},
      {10, 20, 0xFFFF, 20},   {200, 100, 0x4000, 175}, {100, 200, 0xFFFE, 199}, {0, 255, -5, 0},
  };
  for (int bits : {24, 32}) {
    for (const FadeRow& row : rows) {
      CImageBuffer from(5, 2, bits), to(5, 2, bits), destination(5, 2, bits);
      FillBytes(from, static_cast<BYTE>(row.from));
      FillBytes(to, static_cast<BYTE>(row.to));
      FillBytes(destination, 77);
      CreateTransition(20)->Apply(&from, &to, &destination, row.progress);
      // Pixel (4, 1), the last of the 5 x 2 picture, so a blend that stops short of a row's end or
      // misses the second row is caught.
      const BYTE* pixel = destination.GetBits() + destination.GetPitch() + 4 * (bits / 8);
      EXPECT_EQ(pixel[0], row.expected) << bits << " " << row.progress;
      EXPECT_EQ(pixel[2], row.expected);
      // Below 0xFFFF only the colour bytes may change, even at progress 0. From 0xFFFF on, the
      // test asks nothing of the fourth byte.
      if (bits == 32 && row.progress < 0xFFFF) {
        EXPECT_EQ(pixel[3], 77) << "the fourth byte is left alone";
      }
    }
  }
}

// The examples of the rules as one table: a type, a picture size, a
// progress and what must hold of the frame.
struct Example {
  const char* what;
  int type;
  int width;
  int height;
  int progress;
  // Receives the pictures after the transition has been applied; `what` is printed when it returns
  // false.
  std::function<bool(const Flat&)> holds;
};

TEST(TransitionExamplesTest, FramesShowWhatTheRulesSay) {
  // At 0x8000 on 480 rows the slide has moved 240 rows, and the split's band is 240 rows high,
  // centred, hence 120..359. In the wide wipe a band row's weight is its distance from row 120
  // times 65536 / 240: row 240 weighs 32768 and gives 10 + 95 = 105, row 359 weighs 65262 and
  // gives 199.
  const Example examples[] = {
      {"slide up: rows 0..239 from, 240..479 to rows 0..239", 8, 16, 480, 0x8000,
       [](const Flat& f) { return f.RowsAre(0, 240, 10) && f.RowsAre(240, 480, 200); }},
      {"split horizontal: a band of to over rows 120..359", 12, 16, 480, 0x8000,
       [](const Flat& f) { return f.RowsAre(0, 120, 10) && f.RowsAre(120, 360, 200) && f.RowsAre(360, 480, 10); }},
      {"blind down on 720 x 480: 15 of each 30 rows from to", 23, 720, 480, 0x8000,
       [](const Flat& f) {
         // 480 rows make 16 stripes of 30, and half progress opens the first 15 rows of each.
         for (int stripe = 0; stripe < 16; ++stripe)
           if (!f.RowsAre(stripe * 30, stripe * 30 + 15, 200) || !f.RowsAre(stripe * 30 + 15, stripe * 30 + 30, 10))
             return false;
         return true;
       }},
      {"wipe wide up: from above row 120, band 120..359, to from row 360", 0, 8, 480, 0x8000,
       [](const Flat& f) {
         // Weight 0 at row 120 and (239 x 65536) / 240 at row 359.
         return f.RowsAre(0, 121, 10) && f.At(0, 359) == 10 + (((239 * 65536) / 240 * 190) >> 16) &&
                f.At(0, 240) == 10 + (((120 * 65536) / 240 * 190) >> 16) && f.RowsAre(360, 480, 200);
       }},
      {"wipe narrow right on 640: a band of 160 columns entering from the left", 6, 640, 4, 0x4000,
       [](const Flat& f) {
         // e = (0x4000 x 800) >> 16 = 200, s = 40: to left of 40, from from 200.
         return f.At(39, 0) == 200 && f.At(40, 0) == 200 && f.At(41, 0) < 200 && f.At(41, 0) > 10 &&
                f.At(199, 0) < 200 && f.At(199, 0) > 10 && f.At(200, 0) == 10 && f.At(639, 0) == 10;
       }},
      {"circle at 0: all from", 21, 64, 48, 0, [](const Flat& f) { return f.RowsAre(0, 48, 10); }},
      {"circle at 0x10000: all to", 21, 64, 48, 0x10000, [](const Flat& f) { return f.RowsAre(0, 48, 200); }},
      {"fan at 0: all from", 34, 64, 48, 0, [](const Flat& f) { return f.RowsAre(0, 48, 10); }},
      {"fan at 0xFFFF: all to", 31, 64, 48, 0xFFFF, [](const Flat& f) { return f.RowsAre(0, 48, 200); }},
      {"diamond out at 0x4000 on 640 x 480, row 240", 15, 640, 480, 0x4000,
       [](const Flat& f) {
         // An edge pixel is an even mix, 10 + 95 = 105. A quarter of 640 x 480 gives arms of 160
         // columns and 120 rows around pixel (319, 240), so row 240 has its edges at 319 - 160 =
         // 159 and 319 + 160 = 479, and the upper tip is at row 120.
         const int edge = 10 + ((200 - 10) >> 1);
         for (int x = 0; x < 640; ++x) {
           const int expected = (x >= 160 && x <= 478) ? 200 : (x == 159 || x == 479) ? edge : 10;
           if (f.At(x, 240) != expected) return false;
         }
         // Row 120 is the diamond's tip: only pixel 319 is an edge blend.
         return f.RowsAre(0, 120, 10) && f.RowsAre(361, 480, 10) && f.At(319, 120) == edge && f.At(320, 120) == 10;
       }},
  };
  for (const Example& example : examples) {
    // New pictures for each example, always 32-bit, so no frame depends on the one before.
    Flat flat(example.width, example.height);
    flat.Apply(example.type, example.progress);
    EXPECT_TRUE(example.holds(flat)) << example.what;
  }
}

// A picture whose left half is 10 and right half 200, to see a turn.
void FillHalves(CImageBuffer& image) {
  // Steps four bytes per pixel, so the picture must be 32-bit. At width 64, columns 0..31 become
  // 10 and 32..63 become 200; with an odd width the middle column goes to the right half.
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      std::memset(image.GetBits() + y * image.GetPitch() + x * 4, x < image.GetWidth() / 2 ? 10 : 200, 4);
}

TEST(TransitionExamplesTest, SpinTurnsShrinksAndFades) {
  const int W = 64;
  const int H = 64;
  CImageBuffer from(W, H, 32), to(W, H, 32), out(W, H, 32);
  FillHalves(from);
  FillBytes(to, 90);
  // Reads `out` as the latest Apply left it, so a value needed later must be saved before the next
  // call.
  auto at = [&](int x, int y) { return int{out.GetBits()[y * out.GetPitch() + x * 4]}; };
  // Half way: `from` at half size, turned half a turn, unblended: its left
  // half (10) now on the right of the centre; outside the square `to`.
  CreateTransition(36)->Apply(&from, &to, &out, 0x8000);
  EXPECT_EQ(at(40, 32), 10);
  EXPECT_EQ(at(24, 32), 200);
  EXPECT_EQ(at(2, 2), 90);
  // At 0xC000 blended half way into `to`: m + (((90 - m) x 0x4000) >> 15).
  CreateTransition(36)->Apply(&from, &to, &out, 0xC000);
  // The centre lies on the seam between the halves, so either colour is accepted there: 10 blends
  // to 50, 200 to 145.
  const int centre = at(32, 32);
  EXPECT_TRUE(centre == 10 + (((90 - 10) * 0x4000) >> 15) || centre == 200 + (((90 - 200) * 0x4000) >> 15))
      << centre;
  // Types 35 and 36 turn opposite ways: at a quarter turn the halves of
  // `from` stand above and below the centre, in opposite order.
  CreateTransition(36)->Apply(&from, &to, &out, 0x4000);
  // Saved now because type 35 draws into the same destination. Both points lie six rows from the
  // centre, well inside the turned picture.
  const int upper36 = at(32, 26);
  const int lower36 = at(32, 38);
  CreateTransition(35)->Apply(&from, &to, &out, 0x4000);
  // Without this check, two equal halves would satisfy the swapped comparisons below whichever way
  // the picture turned.
  EXPECT_NE(upper36, lower36);
  EXPECT_EQ(at(32, 26), lower36);
  EXPECT_EQ(at(32, 38), upper36);
}

TEST(TransitionStateTest, DecreasingProgressGivesTheFramesOfFreshObjects) {
  // `out` and `fresh` share size, depth and padding, so their bytes line up for a direct
  // comparison. Neither is reset between frames; both receive the same sequence.
  CPaddedPicture from(40, 30, 32, 1), to(40, 30, 32, 2), out(40, 30, 32, 3), fresh(40, 30, 32, 3);
  from.FillPattern(5);
  to.FillPattern(6);
  for (int type = 0; type < kTransitionTypeCount; ++type) {
    auto reused = CreateTransition(type);
    // The values fall, so an object that builds on its previous frame, as if progress could only
    // grow, would differ from a new one here.
    for (int p : {0xF000, 0xA000, 0x7000, 0x3000, 0x100, 0}) {
      reused->Apply(&from.Image(), &to.Image(), &out.Image(), p);
      CreateTransition(type)->Apply(&from.Image(), &to.Image(), &fresh.Image(), p);
      EXPECT_EQ(out.Pixels(), fresh.Pixels()) << "type " << type << " progress " << p;
    }
  }
}

TEST(TransitionMendTest, PicturesThatDoNotMatchAreLeftAlone) {
  struct Case {
    const char* what;
    int fromWidth, fromHeight, fromBits, toWidth, toHeight, toBits;
  };
  // Apart from the 16-bit row, the destination is 8 x 6 at 32 bits, so each row breaks the match
  // in size or depth.
  const Case cases[] = {
      {"narrower from", 7, 6, 32, 8, 6, 32}, {"shorter to", 8, 6, 32, 8, 5, 32},
      {"depths differ", 8, 6, 24, 8, 6, 32}, {"16 bits", 8, 6, 16, 8, 6, 16},
      {"zero size", 0, 0, 32, 0, 0, 32},
  };
  for (const Case& c : cases) {
    CImageBuffer from(c.fromWidth, c.fromHeight, c.fromBits), to(c.toWidth, c.toHeight, c.toBits);
    // Takes 16 bits along with its sources, so that in that row the three pictures agree and only
    // the depth itself is grounds for refusal.
    CImageBuffer out(8, 6, c.toBits == 16 ? 16 : 32);
    // A picture of zero size may have no buffer, and memset must not be given a null pointer.
    if (from.GetBits()) FillBytes(from, 10);
    if (to.GetBits()) FillBytes(to, 200);
    FillBytes(out, 77);
    for (int type = -1; type < kTransitionTypeCount; ++type)
      for (int p : {0, 0x8000, 0x10000}) CreateTransition(type)->Apply(&from, &to, &out, p);
    // Looks at each byte once, after all types and progress values have run, so a failure names
    // the case but not the type.
    for (std::int64_t i = 0; i < out.GetImageSize(); ++i) ASSERT_EQ(out.GetBits()[i], 77) << c.what;
  }
  // Null pictures and a destination that is one of its sources.
  CImageBuffer image(4, 4, 32);
  FillBytes(image, 33);
  for (int type = -1; type < kTransitionTypeCount; ++type) {
    // Each of these three calls has one null pointer; it must return without a crash and leave the
    // picture as it was.
    CreateTransition(type)->Apply(nullptr, &image, &image, 0x8000);
    CreateTransition(type)->Apply(&image, nullptr, &image, 0x8000);
    CreateTransition(type)->Apply(&image, &image, nullptr, 0x8000);
  }
  EXPECT_EQ(image.GetBits()[5], 33);
}

TEST(TransitionMendTest, ProgressBeyondItsRangeIsHeldToIt) {
  for (int type = -1; type < kTransitionTypeCount; ++type) {
    // Four separate sets, so each result can be compared whole: 24 x 16 pixels of four bytes.
    Flat below(24, 16), zero(24, 16), above(24, 16), full(24, 16);
    below.Apply(type, -0x30000);
    zero.Apply(type, 0);
    // The largest int; multiplied by a width or height before being limited, it would overflow.
    above.Apply(type, 0x7FFFFFFF);
    full.Apply(type, 0x10000);
    EXPECT_EQ(std::memcmp(below.out.GetBits(), zero.out.GetBits(), 24 * 16 * 4), 0) << type;
    EXPECT_EQ(std::memcmp(above.out.GetBits(), full.out.GetBits(), 24 * 16 * 4), 0) << type;
  }
}

TEST(TransitionMendTest, AWipeWithAnEmptyBandSwitchesBetweenThePictures) {
  // Three rows and edge divisor 4: L = 0, so no band line and no division.
  for (int type : {4, 5, 6, 7, 0}) {
    // Square, so the band is equally thin whether the wipe runs along rows or columns.
    Flat flat(3, 3, 24);
    flat.Apply(type, 0x8000);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_TRUE(flat.At(x, y) == 10 || flat.At(x, y) == 200) << type;
  }
}

}  // namespace
}  // namespace effects_test
