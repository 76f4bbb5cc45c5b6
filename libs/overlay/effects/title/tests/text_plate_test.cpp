// The title effect apart from the server: macros and the byte limit, the
// put rules, the relayout tables, the pixels it composes and its stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "libs/overlay/effects/effect_stream.h"
#include "libs/overlay/effects/tests/stream_bytes.h"
#include "libs/overlay/effects/title/text_macros.h"
#include "libs/overlay/effects/title/text_plate.h"

namespace overlay {
namespace {

using testing::Concat;
using testing::Le32;
using testing::SavedBytes;
using testing::StreamOf;

// A plate on its own track, with a DejaVu Sans font and a fixed clock.
struct Plate {
  CTextPlate plate;
  // The track points at the block inside plate, so plate must be declared first and this object
  // must not be copied: the copy's track and hooks would still refer to the original.
  CTextPlateKeyTrack track{&plate.block()};
  std::string profile;
  int position = 0;
  int notices = 0;
  Plate() {
    plate.AttachTrack(&track);
    // The hooks read profile and position when they are called, so a test can set them after
    // construction. The fixed clock makes {now} predictable.
    plate.SetHooks({nullptr, [] { return std::string("Mon Jan  5 10:00:00 2026\n"); }, [this] { return profile; },
                    [this] { return position; }, [this] { ++notices; }});
    LOGFONTA font = plate.Font();
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    plate.PutFont(font);
  }
};

TEST(TextMacros, EveryMacroIsReplacedInItsOrder) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"{yourtitle}", "Your Title"},
      {"{yourname}/{yourname}", "Your Name/Your Name"},
      {"{date}", "Jan. 1, 2002"},
      {"{logo}", "Logo"},
      {"{yoursubtitle}", "Your Subtitle"},
      {"{subtitle}", "Subtitle"},
      {"a{SP}b{ESC}", "a b\x1b"},
      {"{YourTitle}", "{YourTitle}"},  // case sensitive
      {"at {now}", "at Mon Jan  5 10:00:00 2026\n"},
  };
  // The empty lookup supplies no texts of its own, so the macros fall back to the built-in English
  // ones expected above.
  const TextLookup none;
  for (const auto& c : kCases) {
    EXPECT_EQ(ExpandTextMacros(c.in, none, [] { return std::string("Mon Jan  5 10:00:00 2026\n"); }), c.out) << c.in;
  }
}

TEST(TextMacros, NowIsAsctimeOfTheLocalTimeWithANewline) {
  const std::time_t before = std::time(nullptr);
  // An empty clock function makes {now} use the real time. The second may change during the call,
  // so every second from before to after is accepted.
  const std::string now = ExpandTextMacros("{now}", {}, {});
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(now.size(), 25u);
  EXPECT_EQ(now.back(), '\n');
  bool matches = false;
  for (std::time_t t = before; t <= after; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char expected[64];
    asctime_r(&local, expected);
    matches = matches || now == expected;
  }
  EXPECT_TRUE(matches) << now;
}

TEST(TextMacros, CutsEndAtACharacterBoundary) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  std::string text(1021, 'a');
  text += euro;  // bytes 1021-1023
  // A plain cut at 1023 would keep two of the three bytes of the last character. The cut steps
  // back to byte 1021, where that character begins.
  EXPECT_EQ(CutAtCharacterBoundary(text, 1023), std::string(1021, 'a'));
  EXPECT_EQ(CutAtCharacterBoundary(std::string(1024, 'b'), 1023), std::string(1023, 'b'));
  EXPECT_EQ(CutAtCharacterBoundary("short", 1023), "short");
}

TEST(TextPlate, PutRules) {
  Plate p;
  // An odd width is rounded down to an even one, while an odd height is kept. The refused negative
  // values below must leave the block as it was.
  EXPECT_EQ(p.plate.PutWidth(101), S_OK);
  EXPECT_EQ(p.plate.block().width, 100);
  EXPECT_EQ(p.plate.PutHeight(101), S_OK);
  EXPECT_EQ(p.plate.block().height, 101);
  EXPECT_EQ(p.plate.PutWidth(-1), E_INVALIDARG);
  EXPECT_EQ(p.plate.PutHeight(-1), E_INVALIDARG);
  EXPECT_EQ(p.plate.PutSoft(-1), E_INVALIDARG);
  EXPECT_EQ(p.plate.block().soft, 2);
  EXPECT_EQ(p.plate.block().width, 100);
}

TEST(TextPlate, TheSameTextAgainChangesNothingAndLongTextsAreCut) {
  Plate p;
  // PutText answers whether the text changed. "Title" is what a new plate already holds, so this
  // call reports false.
  EXPECT_FALSE(p.plate.PutText("Title"));
  const int renders = p.plate.RenderCount();
  EXPECT_TRUE(p.plate.PutText(std::string(1024, 'x')));
  // PutText cuts the source as well as the block. A text that comes in through Load keeps its full
  // length in the source, as the stream tests show.
  EXPECT_EQ(p.plate.SourceText(), std::string(1023, 'x'));
  EXPECT_EQ(std::strlen(p.plate.block().text), 1023u);
  EXPECT_EQ(p.notices, 0);  // the plate itself does not notify; its class does
  (void)renders;
  // A multibyte character across the limit is left out whole.
  EXPECT_TRUE(p.plate.PutText(std::string(1022, 'y') + "\xC3\xA9"));
  // 1022 bytes and a two-byte character make 1024. The limit of 1023 falls between its two bytes,
  // so both are dropped.
  EXPECT_EQ(std::strlen(p.plate.block().text), 1022u);
}

TEST(TextPlate, ANewTitlesTextIsTheServersOrTITLE) {
  CTextPlate plate;
  plate.SetInitialText("Titel");
  EXPECT_EQ(plate.SourceText(), "Titel");
  EXPECT_STREQ(plate.block().text, "Titel");
  plate.SetInitialText("");
  EXPECT_STREQ(plate.block().text, "TITLE");
}

TEST(TextPlate, MacrosAreExpandedInTheBlockNotInTheSource) {
  Plate p;
  p.plate.PutText("{yourtitle}{SP}{now}");
  // The source has to keep the macros because it is what Save writes. Storing the expanded text
  // would freeze {now} at the time of the first expansion.
  EXPECT_EQ(p.plate.SourceText(), "{yourtitle}{SP}{now}");
  EXPECT_STREQ(p.plate.block().text, "Your Title Mon Jan  5 10:00:00 2026\n");
}

TEST(TextPlate, InkBoxParityMarginAndEvenEdges) {
  const struct {
    int x0, y0, x1, y1;  // inked rectangle, inclusive
    int w, h;
  } kCases[] = {
      {4, 4, 9, 9, 10, 10},     // even start: 2..12
      {5, 5, 9, 9, 8, 8},       // odd start moves by one: 4..12
      {5, 4, 10, 9, 10, 10},    // 4..14 across, 2..12 down
      {10, 10, 19, 19, 12, 12}, // clipped at the right and bottom (20)
  };
  for (const auto& c : kCases) {
    std::vector<std::uint8_t> pixels(20 * 20, 0);
    for (int y = c.y0; y <= c.y1; ++y)
      for (int x = c.x0; x <= c.x1; ++x) pixels[y * 20 + x] = 200;
    const InkBox box = InkBoxOf(pixels.data(), 20, 20);
    EXPECT_EQ(box.width, c.w) << c.x0 << "," << c.y0;
    EXPECT_EQ(box.height, c.h) << c.x0 << "," << c.y0;
  }
}

TEST(TextPlate, RelayoutWithoutKeysPlacesByTheProfileName) {
  const struct {
    const char* name;
    bool right, bottom, centred;
  } kCases[] = {
      {"RYX Logo NW", false, false, false}, {"RYX Banner Up", false, false, true},
      {"RYX Logo NE", true, false, false},  {"RYX Logo SW", false, true, false},
      {"RYX Subtitle", false, true, true},  {"RYX Logo SE", true, true, false},
  };
  for (const auto& c : kCases) {
    Plate p;
    p.plate.SetFrameSize(720, 576);
    p.profile = c.name;
    p.plate.RelayoutKeys();  // font and raster height -16: r = 1, m = 20
    const TextPlateBlock& b = p.plate.block();
    // The position depends on the measured size, so this makes sure that a text was really
    // measured. A box of almost no width would make the checks below meaningless.
    ASSERT_GT(b.width, 2);
    const int m = 20;
    const int x = c.centred ? 720 / 2 - b.width / 2 : c.right ? 720 - b.width - m : m;
    const int y = c.bottom ? 576 - b.height - m : m;
    EXPECT_EQ(b.posX, x) << c.name;
    EXPECT_EQ(b.posY, y) << c.name;
  }
  // A font twice the raster height: the box and the margin double.
  Plate twice;
  twice.plate.SetFrameSize(720, 576);
  twice.profile = "RYX Logo SE";
  twice.plate.RelayoutKeys();
  // This has to be a copy. block() returns a reference, and the second relayout would overwrite
  // the values to compare with.
  const TextPlateBlock single = twice.plate.block();
  // -32 over a raster height of -16 gives a ratio of 2, so the margin grows from 20 to 40. The
  // doubled width may be off by one through rounding.
  twice.plate.block().fontHeight = -32;
  twice.plate.RelayoutKeys();
  const TextPlateBlock& b2 = twice.plate.block();
  EXPECT_NEAR(b2.width, 2 * single.width, 1);
  EXPECT_EQ(b2.posX, 720 - b2.width - 40);
  EXPECT_EQ(b2.posY, 576 - b2.height - 40);

  Plate other;
  other.plate.SetFrameSize(720, 576);
  // A profile name outside the table gives no corner to place by, so a new text leaves x where it
  // was.
  other.profile = "Mine";
  const int x = other.plate.block().posX;
  other.plate.PutText("Other");
  EXPECT_EQ(other.plate.block().posX, x);
}

TEST(TextPlate, RelayoutWithKeysFollowsTheNineRows) {
  const int fw = 720, fh = 576;
  // Previous box (X, Y, W, H) with Offset_X 3; the expected position in
  // terms of the new half sizes w2 and h2.
  struct Row {
    int x, y, w, h;
    int (*nx)(int X, int Y, int W, int H, int w2);
    int (*ny)(int X, int Y, int W, int H, int h2);
  };
  // A box beyond a side of the frame keeps the edge nearest the frame, so a longer text does not
  // slide into view. Left of the frame that is the right edge, moved by twice Offset_X: with X
  // -100 and W 50 it goes from -50 to -44, whatever the new width. Inside the frame across, the
  // centre stays. For boxes off to the side, y keeps the top near the upper border, the bottom
  // near the lower one, and the centre in between.
  const Row kRows[] = {
      {-100, 10, 50, 40, [](int X, int, int W, int, int w2) { return X + W + 2 * (3 - w2); },
       [](int, int Y, int, int, int) { return Y; }},
      {fw, 10, 50, 40, [](int X, int, int, int, int) { return X; }, [](int, int Y, int, int, int) { return Y; }},
      {-100, fh - 30, 50, 40, [](int X, int, int W, int, int w2) { return X + W + 2 * (3 - w2); },
       [](int, int Y, int, int H, int h2) { return Y + H - 2 * h2; }},
      {fw + 5, fh - 30, 50, 40, [](int X, int, int, int, int) { return X; },
       [](int, int Y, int, int H, int h2) { return Y + H - 2 * h2; }},
      {-100, 200, 50, 40, [](int X, int, int W, int, int w2) { return X + W + 2 * (3 - w2); },
       [](int, int Y, int, int H, int h2) { return Y + H / 2 - h2; }},
      {fw, 200, 50, 40, [](int X, int, int, int, int) { return X; },
       [](int, int Y, int, int H, int h2) { return Y + H / 2 - h2; }},
      {100, -60, 50, 40, [](int X, int, int W, int, int w2) { return X + W / 2 - w2; },
       [](int, int Y, int, int H, int h2) { return Y + H - 2 * h2; }},
      {100, fh, 50, 40, [](int X, int, int W, int, int w2) { return X + W / 2 - w2; },
       [](int, int Y, int, int, int) { return Y; }},
      {100, 100, 50, 40, [](int X, int, int W, int, int w2) { return X + W / 2 - w2; },
       [](int, int Y, int, int H, int h2) { return Y + H / 2 - h2; }},
  };
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    Plate p;
    p.plate.SetFrameSize(fw, fh);
    TextPlateBlock& b = p.plate.block();
    b.posX = row.x;
    b.posY = row.y;
    b.width = row.w;
    b.height = row.h;
    b.offsetX = 3;
    // The key takes its values from the current block, so the previous box must be filled in
    // before this call.
    ASSERT_EQ(p.track.AddKey(0), S_OK);
    p.plate.RelayoutKeys();
    // With keys present the new position is read from the key's record, which holds the block's
    // bytes, and not from the current block.
    const auto* key = reinterpret_cast<const TextPlateBlock*>(p.track.Keys()[0].record);
    const int w2 = key->width / 2, h2 = key->height / 2;
    // The formulas use the new half sizes, so they only prove something once the text has been
    // measured.
    EXPECT_GT(w2, 1);
    EXPECT_EQ(key->posX, row.nx(row.x, row.y, row.w, row.h, w2)) << "row " << i + 1;
    EXPECT_EQ(key->posY, row.ny(row.x, row.y, row.w, row.h, h2)) << "row " << i + 1;
  }
}

TEST(TextPlate, KeysOfTheSameTextTakeTheLargestRasterHeight) {
  Plate p;
  p.plate.SetFrameSize(720, 576);
  TextPlateBlock& b = p.plate.block();
  // Each AddKey stores the block as it stands, so the three keys differ in what was set just
  // before. The first two share the default text and both end at -40, the larger magnitude. The
  // -60 belongs to another text and does not spread to them.
  b.rasterHeight = -16;
  p.track.AddKey(0);
  b.rasterHeight = -40;
  p.track.AddKey(10);
  std::strcpy(b.text, "Other");
  b.rasterHeight = -60;
  p.track.AddKey(20);
  p.plate.RelayoutKeys();
  const auto key = [&](int i) { return reinterpret_cast<const TextPlateBlock*>(p.track.Keys()[i].record); };
  EXPECT_EQ(key(0)->rasterHeight, -40);
  EXPECT_EQ(key(1)->rasterHeight, -40);
  EXPECT_EQ(key(2)->rasterHeight, -60);
}

// ---- record class

TEST(TextPlateKeys, BlendCompareAndScale) {
  TextPlateBlock current;
  CTextPlateKeyTrack track(&current);
  TextPlateBlock a;  // earlier key
  // Colours keep red in the lowest byte, so 0x0000FF below is full red.
  a.posX = 100, a.posY = 100, a.width = 40, a.height = 20, a.color1 = 0x000000, a.alpha1 = 0, a.fontHeight = -10;
  a.rasterHeight = -20;
  TextPlateBlock b = a;  // later key: twice as tall, same aspect
  b.posX = 200, b.posY = 200, b.width = 80, b.height = 40, b.color1 = 0x0000FF, b.alpha1 = 100, b.fontHeight = -21;
  b.rasterHeight = -30;
  TextPlateBlock out;
  track.Interpolate(&out, &a, &b, 0.5f);
  // Centres (120, 110) and (240, 220) meet at (180, 165); half height 15,
  // half width from the taller key's aspect 15 x 80 / 40 = 30.
  EXPECT_EQ(out.posX, 150);
  EXPECT_EQ(out.posY, 150);
  EXPECT_EQ(out.width, 60);
  EXPECT_EQ(out.height, 30);
  // Half of 255 is 127.5, which rounds up to 0x80.
  EXPECT_EQ(out.color1, 0x000080);
  EXPECT_EQ(out.alpha1, 50);
  EXPECT_EQ(out.fontHeight, -16);    // trunc(-15.5 - 0.5)
  EXPECT_EQ(out.rasterHeight, -30);  // the larger magnitude
  EXPECT_STREQ(out.text, "Title");
  // Different texts: the earlier key holds.
  std::strcpy(b.text, "Other");
  track.Interpolate(&out, &a, &b, 0.25f);
  // The comparison covers the whole record, including the bytes behind the end of the text, so no
  // field may be blended when the texts differ.
  EXPECT_EQ(std::memcmp(&out, &a, sizeof out), 0);

  // Compare: equal words 0, 1 and 4-11 are equal whatever the size and text.
  TextPlateBlock c = a;
  c.width = 999;
  std::strcpy(c.text, "Else");
  EXPECT_EQ(track.CompareRecords(&a, &c), 0);
  c = a;
  c.alpha2 += 1;
  EXPECT_EQ(track.CompareRecords(&a, &c), 1);
  c.alpha2 += 5;
  EXPECT_EQ(track.CompareRecords(&a, &c), 2);

  // Scaling: x, width and Offset_X by the width ratio, the rest by the height's.
  TextPlateBlock s = a;
  s.offsetX = 4, s.offsetY = 4, s.soft = 2;
  // The new size comes before the old one. Going from 720 x 576 to 1440 x 1152 makes both ratios
  // 2, so x goes from 100 to 200 and the font height from -10 to -20.
  track.ScaleRecord(&s, 1440, 1152, 720, 576);
  EXPECT_EQ(s.posX, 200);
  EXPECT_EQ(s.width, 80);
  EXPECT_EQ(s.offsetX, 8);
  EXPECT_EQ(s.offsetY, 8);
  EXPECT_EQ(s.soft, 4);
  EXPECT_EQ(s.fontHeight, -20);
  EXPECT_EQ(s.rasterHeight, -40);
  EXPECT_EQ(current.posX, 200);  // written into the current block too
}

// ---- pixels

struct Frame {
  // The default fill of 0 is fully transparent, so a test can take any sample that is not 0 as
  // drawn. Target points into pixels and is valid only while the frame lives.
  std::vector<std::uint32_t> pixels;
  int width, height;
  Frame(int w, int h, std::uint32_t fill = 0) : pixels(static_cast<std::size_t>(w) * h, fill), width(w), height(h) {}
  ArgbTarget Target() { return {pixels.data(), width, height, width}; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A plate placed in a 320 x 240 frame, shadow off unless asked.
void Place(Plate& p, int fw = 320, int fh = 240) {
  p.plate.Setup(fw, fh);
  p.plate.block().posX = 20;
  p.plate.block().posY = 30;
}

TEST(TextPlatePixels, TextCarriesItsColourAtTheMaskTimesItsOpacity) {
  for (int alpha1 : {100, 60}) {
    Plate p;
    Place(p);
    p.plate.block().color1 = 0x0000FF;  // red
    p.plate.block().alpha1 = alpha1;
    Frame frame(320, 240);
    ASSERT_EQ(p.plate.Work(frame.Target()), S_OK);
    // The box is read after Work, because the size is measured while the text is rendered.
    const TextPlateBlock& b = p.plate.block();
    ASSERT_GT(b.width, 10);
    int inked = 0;
    int maxAlpha = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::uint32_t s = frame.At(x, y);
        if (s == 0) continue;
        const bool inside = x >= b.posX && x < b.posX + b.width && y >= b.posY && y < b.posY + b.height;
        ASSERT_TRUE(inside) << x << "," << y;
        EXPECT_EQ(SampleBlue(s), 0u);
        EXPECT_EQ(SampleGreen(s), 0u);
        // Samples are premultiplied by their alpha. Pure red at alpha 153 therefore has a red
        // value of about 153 and not 255.
        EXPECT_NEAR(static_cast<int>(SampleRed(s)), static_cast<int>(SampleAlpha(s)), 1);
        maxAlpha = std::max(maxAlpha, static_cast<int>(SampleAlpha(s)));
        ++inked;
      }
    }
    EXPECT_GT(inked, 50);
    // The fullest ink reaches 255 times the opacity: 255 at 100 percent and 153 at 60.
    EXPECT_NEAR(maxAlpha, 255 * alpha1 / 100, 2) << alpha1;
  }
}

TEST(TextPlatePixels, EachSampleIsTheColourAtTheMaskLevelTimesTheOpacity) {
  const struct {
    std::int32_t color, alpha1;
  } kCases[] = {{0x0000FF, 100}, {0x00FF00, 37}, {0x336699, 80}, {0xFFFFFF, 1}};
  for (const auto& c : kCases) {
    Plate p;
    Place(p);
    p.plate.block().color1 = c.color;
    p.plate.block().alpha1 = c.alpha1;
    Frame frame(320, 240);
    ASSERT_EQ(p.plate.Work(frame.Target()), S_OK);
    const std::vector<std::uint32_t>& mask = p.plate.GrayMask();
    const std::vector<std::uint32_t>& text = p.plate.TextSurface();
    ASSERT_EQ(mask.size(), text.size());
    ASSERT_FALSE(mask.empty());
    int inked = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
      const int g = static_cast<int>(SampleAlpha(mask[i]));
      // The mask level is scaled by the opacity and rounded to the nearest: level 255 at 80
      // percent gives 204, and at 1 percent (255 + 50) / 100 = 3. Each colour byte is then
      // multiplied by that alpha, again rounded: 0x99 at alpha 204 gives 31339 / 255 = 122.
      const int a = (g * c.alpha1 + 50) / 100;
      const auto channel = [&](int shift) { return static_cast<std::uint32_t>(((c.color >> shift) & 0xFF) * a + 127) / 255; };
      // The blue byte sits highest in the colour and the red byte lowest, so the shifts run 16, 8,
      // 0 for the blue, green and red arguments.
      ASSERT_EQ(text[i], MakeSample(channel(16), channel(8), channel(0), static_cast<std::uint32_t>(a))) << i;
      inked += g > 0;
    }
    EXPECT_GT(inked, 50);
  }
}

TEST(TextPlatePixels, AlignmentMovesShortLinesInsideTheBox) {
  // Column of the first inked sample of the second (short) line, per Align.
  int firstColumn[3] = {};
  for (int align = 0; align < 3; ++align) {
    Plate p;
    p.plate.align = align;
    // The long first line sets the width of the box, which leaves the single letter below it room
    // to move.
    p.plate.PutText("WWWWWWWW\ni");
    Place(p);
    Frame frame(320, 240);
    p.plate.Work(frame.Target());
    const TextPlateBlock& b = p.plate.block();
    int first = 320;
    // The lower third of the box belongs to the second line alone. The level of 128 passes over
    // faint smoothed edges, and subtracting posX makes the column relative to the box.
    for (int y = b.posY + b.height * 2 / 3; y < b.posY + b.height; ++y)
      for (int x = 0; x < 320; ++x)
        if (SampleAlpha(frame.At(x, y)) > 128) first = std::min(first, x - b.posX);
    firstColumn[align] = first;
  }
  EXPECT_LT(firstColumn[1], firstColumn[0]);  // left before centre
  EXPECT_LT(firstColumn[0], firstColumn[2]);  // centre before right
}

TEST(TextPlatePixels, ANarrowFrameSqueezesTheTextToHalfItsWidth) {
  Plate wide, narrow;
  Place(wide, 320, 240);
  Place(narrow, 240, 320);
  Frame a(320, 240), b(240, 320);
  wide.plate.Work(a.Target());
  narrow.plate.Work(b.Target());
  EXPECT_NEAR(narrow.plate.block().width, wide.plate.block().width / 2, 2);
  // Only the width is squeezed, so the same font has to give the same height in both frames.
  EXPECT_EQ(narrow.plate.block().height, wide.plate.block().height);
}

TEST(TextPlatePixels, ShadowLiesAtItsOffsetWithItsOpacity) {
  Plate p;
  Place(p);
  TextPlateBlock& b = p.plate.block();
  b.alpha1 = 100;
  b.alpha2 = 50;
  b.soft = 0;
  b.offsetX = 40;
  b.offsetY = 50;
  // The text keeps its default colour and the shadow is pure green, so a red value of 0 outside
  // the text's box shows that only the shadow was drawn there.
  b.color2 = 0x00FF00;
  Frame frame(320, 240);
  ASSERT_EQ(p.plate.Work(frame.Target()), S_OK);
  int maxShadow = 0;
  for (int y = b.posY + 50; y < b.posY + 50 + b.height; ++y) {
    for (int x = b.posX + 40; x < b.posX + 40 + b.width; ++x) {
      if (x < b.posX + b.width && y < b.posY + b.height) continue;  // under the text
      const std::uint32_t s = frame.At(x, y);
      EXPECT_EQ(SampleRed(s), 0u);
      maxShadow = std::max(maxShadow, static_cast<int>(SampleAlpha(s)));
    }
  }
  // Half of 255 is 127.5, so the densest shadow sample is expected near 128.
  EXPECT_NEAR(maxShadow, 128, 2);
  // A soft shadow reaches Soft pixels further, no more.
  b.soft = 3;
  // The same plate is used again with only Soft changed, so Work has to notice the new value and
  // build the shadow anew.
  Frame soft(320, 240);
  p.plate.Work(soft.Target());
  bool beyond = false;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if (soft.At(x, y) != 0 && (x >= b.posX + 40 + b.width + 3 || y >= b.posY + 50 + b.height + 3)) beyond = true;
  EXPECT_FALSE(beyond);
}

TEST(TextPlatePixels, NothingIsDrawnWithoutOpacityOrText) {
  const std::uint32_t kBackground = 0xFF336699;
  {
    Plate p;
    Place(p);
    p.plate.block().alpha1 = 0;
    // The shadow is fully opaque here and still must not appear: a text opacity of 0 switches off
    // the whole title, not only its letters.
    p.plate.block().alpha2 = 100;
    Frame frame(320, 240, kBackground);
    p.plate.Work(frame.Target());
    for (std::uint32_t s : frame.pixels) ASSERT_EQ(s, kBackground);
  }
  {
    Plate p;
    Place(p);
    p.plate.PutText("");
    Frame frame(320, 240, kBackground);
    // An empty text is no error. Work succeeds and leaves every background sample as it was.
    EXPECT_EQ(p.plate.Work(frame.Target()), S_OK);
    for (std::uint32_t s : frame.pixels) ASSERT_EQ(s, kBackground);
  }
}

TEST(TextPlatePixels, WorkRebuildsOnlyWhatAChangedValueFeeds) {
  Plate p;
  Place(p);
  // The shadow needs some opacity, because its default of 0 would leave nothing for the shadow
  // counter to follow.
  p.plate.block().alpha2 = 50;
  Frame frame(320, 240);
  p.plate.Work(frame.Target());
  const int renders = p.plate.RenderCount();
  const int texts = p.plate.TextBuildCount();
  const int shadows = p.plate.ShadowBuildCount();
  p.plate.Work(frame.Target());
  EXPECT_EQ(p.plate.RenderCount(), renders);
  EXPECT_EQ(p.plate.TextBuildCount(), texts);
  EXPECT_EQ(p.plate.ShadowBuildCount(), shadows);
  // The shadow's colour feeds only the shadow, so the text surface is kept and just one more
  // shadow is built.
  p.plate.block().color2 = 0x123456;
  p.plate.Work(frame.Target());
  EXPECT_EQ(p.plate.TextBuildCount(), texts);
  EXPECT_EQ(p.plate.ShadowBuildCount(), shadows + 1);
  // The text is written straight into the block, past PutText. Work has to compare the block with
  // what it last rendered to find the change.
  std::strcpy(p.plate.block().text, "Changed");
  p.plate.Work(frame.Target());
  EXPECT_EQ(p.plate.RenderCount(), renders + 1);
}

TEST(TextPlatePixels, AHugeSoftnessIsRefusedNotAllocated) {
  Plate p;
  Place(p);
  // A shadow reaching 1048576 pixels further on each side would need more than four million
  // million samples. Work must answer with an error code instead of trying to build it.
  p.plate.block().soft = 1 << 20;
  Frame frame(320, 240);
  EXPECT_EQ(p.plate.Work(frame.Target()), E_OUTOFMEMORY);
}

// ---- stream

std::vector<std::uint8_t> FontBytes(const LOGFONTA& font) {
  std::vector<std::uint8_t> bytes(font.lfFaceName, font.lfFaceName + 32);
  bytes = Concat(bytes, Le32({static_cast<std::uint32_t>(font.lfHeight)}));
  bytes.push_back(font.lfItalic);
  bytes = Concat(bytes, Le32({static_cast<std::uint32_t>(font.lfWeight)}));
  bytes.push_back(font.lfCharSet);
  return bytes;
}

// With header and reserved value the stream is 150 bytes plus the text: 12 for the header, 56 for
// fourteen words, 42 for the font, 4 for the text length, 32 for eight words and 4 for the
// reserved value. The text has no terminator, so its length word alone tells where it ends.
std::vector<std::uint8_t> Stream(bool header, std::uint16_t version, const std::string& text, bool withReserved) {
  std::vector<std::uint8_t> bytes;
  if (header) bytes = Le32({0x1F8D325F, 12, version});
  bytes = Concat(bytes, Le32({11, 12, 40, 20, 0xFF, 0xFF00, 90, 30, 4, 5, 1, 0xFFFFFFF0u, 0xFFFFFFF0u, 7}));
  LOGFONTA font = DefaultGuiFont();
  font.lfHeight = -16;
  font.lfWeight = 700;
  bytes = Concat(bytes, FontBytes(font));
  bytes = Concat(bytes, Le32({static_cast<std::uint32_t>(text.size())}));
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes = Concat(bytes, Le32({1, 2, 3, 4, 5, 6, 7, 8}));
  if (withReserved) bytes = Concat(bytes, Le32({99}));
  return bytes;
}

TEST(TextPlateStream, SavesTheVersion3Layout) {
  CTextPlate plate;
  const std::vector<std::uint8_t> bytes = SavedBytes(plate);
  ASSERT_EQ(bytes.size(), 150u + 5);
  const std::vector<std::uint8_t> head = Le32({0x1F8D325F, 12, 3, 10, 10, 0, 0, 0xFF0000, 0x00FF00, 100, 0, 2, 2, 2,
                                               0xFFFFFFF0u, 0xFFFFFFF0u, 0});
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  // The face name starts at 68, after 17 words. The text length follows the 42 font bytes at 110,
  // and the text itself starts at 114.
  EXPECT_EQ(std::string(bytes.begin() + 68, bytes.begin() + 72), "Sans");
  EXPECT_EQ(bytes[110], 5);
  EXPECT_EQ(std::string(bytes.begin() + 114, bytes.begin() + 119), "Title");
}

TEST(TextPlateStream, AVersion3StreamSavesBackByteForByte) {
  const std::vector<std::uint8_t> golden = Stream(true, 3, "Two\nlines {now}", true);
  CTextPlate plate;
  ASSERT_EQ(plate.Load(StreamOf(golden)), S_OK);
  // The text contains {now}, so equal bytes also prove that Save writes the source and not the
  // expanded text.
  EXPECT_EQ(SavedBytes(plate), golden);
  // Older forms are saved in the version 3 layout.
  CTextPlate old;
  ASSERT_EQ(old.Load(StreamOf(Stream(true, 1, "Old", false))), S_OK);
  std::vector<std::uint8_t> upgraded = Stream(true, 3, "Old", true);
  // The reserved value is the last word. 99 fits in its lowest byte, so clearing that one byte
  // makes the whole word 0.
  upgraded[upgraded.size() - 4] = 0;  // no reserved value was stored
  EXPECT_EQ(SavedBytes(old), upgraded);
}

TEST(TextPlateStream, LoadsEveryVersionAndKeyRecordSize) {
  const struct {
    bool header;
    std::uint16_t version;
    bool reserved;
    // A key record of 52 bytes holds the block's thirteen numbers alone. From version 2 on it also
    // has the 1024 bytes of text, which makes 1076.
    int recordSize;
  } kCases[] = {{true, 3, true, 1076}, {true, 2, false, 1076}, {true, 1, false, 52}, {false, 0, true, 52}};
  // Without a header the word at offset 8 (here Width, 40) decides the reserved value.
  for (const auto& c : kCases) {
    CTextPlate plate;
    ASSERT_EQ(plate.Load(StreamOf(Stream(c.header, c.version, "Hi {SP}there", c.reserved))), S_OK) << c.version;
    EXPECT_EQ(plate.LoadedKeyRecordSize(), c.recordSize);
    EXPECT_EQ(plate.block().posX, 11);
    EXPECT_EQ(plate.block().alpha1, 90);
    EXPECT_EQ(plate.gradientDirection, 7);
    EXPECT_EQ(plate.SourceText(), "Hi {SP}there");
    EXPECT_STREQ(plate.block().text, "Hi  there");
    EXPECT_EQ(plate.reserved, c.reserved ? 99 : 0);
    EXPECT_TRUE(plate.Placed());
  }
}

TEST(TextPlateStream, ALongLoadedTextStaysTheSourceAndTheBlockTakes1023Bytes) {
  CTextPlate plate;
  const std::string text(65535, 'z');
  ASSERT_EQ(plate.Load(StreamOf(Stream(true, 3, text, true))), S_OK);
  EXPECT_EQ(plate.SourceText().size(), 65535u);
  EXPECT_EQ(std::strlen(plate.block().text), 1023u);
  // Saved again whole.
  EXPECT_EQ(SavedBytes(plate).size(), 150u + 65535);

  std::vector<std::uint8_t> tooLong = Stream(true, 3, "", true);
  // The header, the thirteen numbers, the gradient direction and the font come before the length,
  // which puts it at byte 110.
  const std::size_t lengthAt = 12 + 52 + 4 + 42;
  tooLong[lengthAt] = 0;
  tooLong[lengthAt + 1] = 0;
  tooLong[lengthAt + 2] = 1;  // 65536
  CTextPlate other;
  // 65535 is the longest text loaded above. A length of 65536, with only 36 bytes left in the
  // stream, is answered as a short read.
  EXPECT_EQ(other.Load(StreamOf(tooLong)), E_EFFECT_STREAM_SHORT);
}

TEST(TextPlateStream, ACutAtEveryByteIsShort) {
  const std::vector<std::uint8_t> whole = Stream(true, 3, "Title", true);
  // The cuts run from 0 to 154 of the 155 bytes, so they also fall inside the header, the font and
  // the text. A new plate for each size keeps one partial load from affecting the next.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    CTextPlate plate;
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(plate.Load(StreamOf(cut)), E_EFFECT_STREAM_SHORT) << size;
  }
}

}  // namespace
}  // namespace overlay
