// The title styles drawn with the fake text engine (solid boxes) onto black
// frames with white text: where the lines land and how strong they are,
// read back from the pixels; every style over odd durations and times;
// order independence; and golden CRCs over time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "imaging/model/image_fill.h"
#include "playback/titles/tests/fake_text_rasterizer.h"
#include "playback/titles/title_renderer.h"
#include "testing/build_paths.h"

namespace {

// The strength of a full white line on black: 255 x 255 x 0x10000 >> 24.
constexpr int kFull = 254;
constexpr int kHalf = 127;

struct StyleFixture {
  std::shared_ptr<CFakeTitleRasterizer> fake = std::make_shared<CFakeTitleRasterizer>();
  std::unique_ptr<CTitleRenderer> renderer;

  // Lines "L0", "L1", ... with the given box sizes.
  StyleFixture(int style, const std::vector<std::pair<int, int>>& boxes) {
    renderer = MakeFakeTitle(fake, style);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const std::string text = "L" + std::to_string(i);
      fake->SetBox(text, boxes[i].first, boxes[i].second);
      renderer->SetTextLine(text.c_str(), static_cast<int>(i));
    }
  }

  std::unique_ptr<CImageBuffer> Draw(int t, int d, int w = 720, int h = 576, int bits = 32) {
    auto frame = MakeBlackFrame(w, h, bits);
    renderer->DrawOnFrame(*frame, t, d);
    return frame;
  }
};

int RedAt(CBaseImage& frame, int x, int y) { return static_cast<int>((GetPixelColor(frame, x, y) >> 16) & 0xFF); }

}  // namespace

TEST(TitleStyleGeometry, StaticPlacements) {
  struct Case {
    int style, lw, lh;
    DrawnBox expected;
  };
  const Case cases[] = {
      {8, 300, 40, {210, 508, 300, 40, kFull}},
      {8, 300, 600, {210, 0, 300, 576, kFull}},  // taller than the frame: fitted, placed by its own size
      {0, 40, 300, {0, 276, 40, 300, kFull}},
      {1, 40, 300, {0, 0, 40, 300, kFull}},
      {2, 40, 300, {680, 0, 40, 300, kFull}},
      {3, 100, 20, {0, 0, 100, 20, kFull}},
      {4, 100, 20, {620, 0, 100, 20, kFull}},
      {5, 100, 20, {620, 556, 100, 20, kFull}},
      {6, 100, 20, {0, 556, 100, 20, kFull}},
      {7, 100, 20, {310, 0, 100, 20, kFull}},
      {36, 100, 20, {310, 0, 100, 20, kFull}},
      {7, 1000, 20, {0, 0, 720, 20, kFull}},
  };
  for (const Case& c : cases) {
    StyleFixture f(c.style, {{c.lw, c.lh}});
    auto frame = f.Draw(500, 4000);
    const DrawnBox box = FindDrawnBox(*frame);
    EXPECT_EQ(box.x, c.expected.x) << "style " << c.style;
    EXPECT_EQ(box.y, c.expected.y) << "style " << c.style;
    EXPECT_EQ(box.w, c.expected.w) << "style " << c.style;
    EXPECT_EQ(box.h, c.expected.h) << "style " << c.style;
    EXPECT_EQ(box.peak, c.expected.peak) << "style " << c.style;
  }
}

TEST(TitleStyleGeometry, StyleAbove35DrawsAsCaption) {
  StyleFixture caption(7, {{150, 30}});
  StyleFixture high(36, {{150, 30}});
  auto a = caption.Draw(100, 1000);
  auto b = high.Draw(100, 1000);
  EXPECT_EQ(FrameCrc(*a), FrameCrc(*b));
}

TEST(TitleStyleGeometry, RunningTitleAtTheMiddle) {
  StyleFixture f(9, {{300, 40}});
  auto frame = f.Draw(5000, 10000);  // P = 0x8000
  const DrawnBox box = FindDrawnBox(*frame);
  EXPECT_EQ(box.x, 210);
  EXPECT_EQ(box.w, 300) << "the whole line shows";
  EXPECT_EQ(box.y, 508);
  EXPECT_EQ(box.peak, kFull);
  // The band of the back colour (red) runs across the frame at the line's rows.
  EXPECT_EQ(RedAt(*frame, 0, 508), 255);
  EXPECT_EQ(RedAt(*frame, 719, 547), 255);
  EXPECT_EQ(RedAt(*frame, 0, 507), 0);
  // Entering and leaving: a part at each edge; the band alone at the ends.
  auto entering = f.Draw(1000, 10000);  // P = 6553, a = 101
  EXPECT_EQ(FindDrawnBox(*entering).x, 619);
  EXPECT_EQ(FindDrawnBox(*entering).w, 101);
  auto leaving = f.Draw(9000, 10000);  // P = 58982, a = 917: columns 197..299 at x 0
  EXPECT_EQ(FindDrawnBox(*leaving).x, 0);
  EXPECT_EQ(FindDrawnBox(*leaving).w, 103);
  auto end = f.Draw(10000, 10000);
  EXPECT_EQ(FindDrawnBox(*end).w, 0);
  EXPECT_EQ(RedAt(*end, 5, 520), 255);
}

TEST(TitleStyleGeometry, NewsBanner) {
  StyleFixture f(11, {{200, 40}});
  auto frame = f.Draw(0, 0);
  const DrawnBox box = FindDrawnBox(*frame);
  EXPECT_EQ(box.x, 280);
  EXPECT_EQ(box.y, 508);
  EXPECT_EQ(box.w, 200);
  EXPECT_EQ(box.h, 40);
  EXPECT_EQ(RedAt(*frame, 0, 508), 255);
  EXPECT_EQ(RedAt(*frame, 279, 547), 255);
  EXPECT_EQ(RedAt(*frame, 480, 508), 0) << "the band is 480 wide";
  EXPECT_EQ(RedAt(*frame, 0, 548), 0) << "and 40 high";
}

TEST(TitleStyleGeometry, FadeRamps) {
  struct Case {
    int style, t, d, peak;
  };
  const Case cases[] = {
      {17, 0, 2000, 0},       {17, 500, 2000, kHalf}, {17, 1000, 2000, kFull}, {17, 1500, 2000, kHalf},
      {17, 2000, 2000, 0},    {17, 750, 6000, kHalf}, {17, 3000, 6000, kFull}, {17, 5250, 6000, kHalf},
      {13, 750, 6000, kHalf}, {13, 3000, 6000, kFull}, {14, 750, 6000, kFull}, {10, 750, 6000, kHalf},
      {10, 3000, 6000, kFull}, {15, 750, 6000, kHalf}, {15, 3000, 6000, kFull},
  };
  for (const Case& c : cases) {
    StyleFixture f(c.style, {{100, 30}});
    auto frame = f.Draw(c.t, c.d);
    EXPECT_EQ(FindDrawnBox(*frame).peak, c.peak) << "style " << c.style << " at " << c.t;
  }
}

TEST(TitleStyleGeometry, TwoLineFadeInLowerLine) {
  StyleFixture f(20, {{200, 40}, {100, 30}});
  struct Case {
    int t, lowerPeak;
  };
  const Case cases[] = {{500, 0},     {1000, 0},     {1500, kHalf}, {2000, kFull}, {4000, kFull},
                        {6000, kFull}, {6500, kHalf}, {7000, 0},     {7500, 0}};
  for (const Case& c : cases) {
    auto frame = f.Draw(c.t, 8000);
    EXPECT_EQ(TitlePixel(*frame, 360, 384 + 15), c.lowerPeak) << c.t;
    EXPECT_EQ(TitlePixel(*frame, 309, 384 + 15), 0) << c.t;
  }
  // The upper line stands on row 3H/5 = 345.
  auto frame = f.Draw(4000, 8000);
  EXPECT_EQ(TitlePixel(*frame, 360, 345 - 1), kFull);
  EXPECT_EQ(TitlePixel(*frame, 360, 345), 0);
  EXPECT_EQ(TitlePixel(*frame, 360, 345 - 40), kFull);
  EXPECT_EQ(TitlePixel(*frame, 360, 345 - 41), 0);
}

TEST(TitleStyleGeometry, TwoLineFlights) {
  // Style 22: the lower line flies in from the left over [c, 2c]; at the
  // middle of the phase it has come (W/2 + w/2) / 2 = 205 columns.
  StyleFixture f(22, {{200, 40}, {100, 30}});
  auto frame = f.Draw(1500, 8000);
  int right = -1;
  for (int x = 0; x < 720; ++x) {
    if (TitlePixel(*frame, x, 384 + 10) != 0) right = x;
  }
  EXPECT_EQ(right, 204);
  // Nothing at the very start or end of the two-line flights.
  EXPECT_EQ(FindDrawnBox(*f.Draw(0, 8000)).w, 0);
  EXPECT_EQ(FindDrawnBox(*f.Draw(8000, 8000)).w, 0);
}

TEST(TitleStyleGeometry, RollShowsTheMiddleOfTheContent) {
  // Five lines, d = 10000: three pages; at t = 5000 the frame shows content
  // rows 1.5 H to 2.5 H: the lower half of page 0 (lines 1 and 2 around row
  // 3H/4 = 432) and the upper half of page 1 (lines 3 and 4 around H/4).
  StyleFixture f(30, {{100, 40}, {110, 40}, {120, 40}, {130, 40}, {140, 40}});
  auto frame = f.Draw(5000, 10000);
  struct Row {
    int y, width;
  };
  const Row rows[] = {{104, 110}, {143, 110}, {144, 120}, {183, 120}, {392, 130}, {431, 130}, {432, 140}, {471, 140}};
  for (const Row& r : rows) {
    int count = 0;
    for (int x = 0; x < 720; ++x) count += TitlePixel(*frame, x, r.y) != 0 ? 1 : 0;
    EXPECT_EQ(count, r.width) << "row " << r.y;
  }
  const DrawnBox box = FindDrawnBox(*frame);
  EXPECT_EQ(box.y, 104);
  EXPECT_EQ(box.h, 471 - 104 + 1);
  // Only the lines of the pages in view keep images.
  EXPECT_NE(f.renderer->GetLineImage(0), nullptr);
  EXPECT_NE(f.renderer->GetLineImage(4), nullptr);
  f.renderer->DrawOnFrame(*frame, 9000, 10000);  // S = 2.7 H: pages 1 and 2
  EXPECT_EQ(f.renderer->GetLineImage(0), nullptr);
  EXPECT_EQ(f.renderer->GetLineImage(2), nullptr);
  EXPECT_NE(f.renderer->GetLineImage(3), nullptr);
}

TEST(TitleStyleGeometry, SegmentsShowLineZeroThenPairs) {
  // Five lines make three segments of 4000 ms: line 0; lines 1 and 2; 3 and 4.
  const std::vector<std::pair<int, int>> boxes = {{100, 30}, {200, 40}, {300, 50}, {210, 40}, {310, 50}};
  struct Case {
    int t;
    std::vector<int> imaged;
  };
  const Case cases[] = {{2000, {0}}, {6000, {1, 2}}, {10000, {3, 4}}};
  for (int style = 26; style <= 29; ++style) {
    StyleFixture f(style, boxes);
    for (const Case& c : cases) {
      auto frame = f.Draw(c.t, 12000);
      for (int i = 0; i < 5; ++i) {
        const bool expected = std::find(c.imaged.begin(), c.imaged.end(), i) != c.imaged.end();
        EXPECT_EQ(f.renderer->GetLineImage(i) != nullptr, expected) << style << " at " << c.t << " line " << i;
      }
      EXPECT_EQ(FindDrawnBox(*frame).peak, kFull) << style << " at " << c.t;
    }
  }
  // Style 27's block: A (200 x 40) in the middle half of gw x gh = 200 x 20,
  // B (300 x 50) scaled into 200 x 50 below it, the 200 x 70 block centred.
  StyleFixture f(27, boxes);
  const DrawnBox box = FindDrawnBox(*f.Draw(6000, 12000));
  EXPECT_EQ(box.x, 260);
  EXPECT_EQ(box.y, 253);
  EXPECT_EQ(box.w, 200);
  EXPECT_EQ(box.h, 70);
}

TEST(TitleStyleGeometry, SportsCardsHalfIn) {
  // d = 4000: c = 1000; at t = 500 half the card's 144 rows show, blended
  // half toward the red card.
  struct Case {
    int style, firstRow;
  };
  const Case cases[] = {{18, 0}, {19, 576 - 72}};
  for (const Case& c : cases) {
    StyleFixture f(c.style, {{200, 20}, {100, 20}});
    f.renderer->SetTextColor(0xFF0000);  // blue text: the red byte shows the card
    auto frame = f.Draw(500, 4000);
    EXPECT_EQ(RedAt(*frame, 0, c.firstRow), kHalf) << c.style;
    EXPECT_EQ(RedAt(*frame, 0, c.firstRow + 71), kHalf) << c.style;
    EXPECT_EQ(RedAt(*frame, 0, c.firstRow == 0 ? 72 : c.firstRow - 1), 0) << c.style;
    auto whole = f.Draw(2000, 4000);
    EXPECT_EQ(RedAt(*whole, 0, c.firstRow == 0 ? 143 : 576 - 144), 255) << c.style;
  }
}

TEST(TitleStyleGeometry, NewsVideoInTheMiddlePhase) {
  StyleFixture f(12, {{200, 40}});
  auto frame = MakeBlackFrame(720, 576);
  FillImageRect(*frame, 0, 0, 720, 576, 0x00FF00);
  f.renderer->DrawOnFrame(*frame, 3000, 6000);
  // w1 = 2W/3 + W/10 = 552, h1 = 2H/3 + H/10 = 441.
  // The video, scaled down (green within the scaler's rounding).
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{551, 440}}) {
    const DWORD video = GetPixelColor(*frame, x, y);
    EXPECT_EQ(video & 0xFF00FFu, 0u) << x << "," << y;
    EXPECT_GE((video >> 8) & 0xFF, 0xF0u) << x << "," << y;
  }
  EXPECT_EQ(GetPixelColor(*frame, 552, 0), 0x0000C8u);
  EXPECT_EQ(GetPixelColor(*frame, 0, 441), 0x0000C8u);
  // The black band and the line right-aligned in it at (280, 508).
  EXPECT_EQ(GetPixelColor(*frame, 0, 508), 0u);
  EXPECT_GE(TitlePixel(*frame, 300, 520), 0xFE);
  // Outside 0 < t < d the frame is left alone.
  auto untouched = MakeBlackFrame(720, 576);
  f.renderer->DrawOnFrame(*untouched, 6000, 6000);
  EXPECT_EQ(FindDrawnBox(*untouched).w, 0);
}

TEST(TitleStyleGeometry, BoxedLogoPeaksAtTheMiddle) {
  StyleFixture f(35, {{100, 30}});
  f.renderer->SetBackColor(0x000000);
  auto full = f.Draw(1000, 2000);
  const DrawnBox box = FindDrawnBox(*full);
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(box.y, 0);
  EXPECT_EQ(box.w, 100);
  EXPECT_EQ(box.h, 30);
  EXPECT_EQ(box.peak, kFull) << "the frame's corner becomes the box";
  EXPECT_EQ(FindDrawnBox(*f.Draw(500, 2000)).peak, 127);
  EXPECT_EQ(FindDrawnBox(*f.Draw(1500, 2000)).peak, 127);
  EXPECT_EQ(FindDrawnBox(*f.Draw(0, 0)).peak, 127) << "a zero duration blends half";
}

// Every style, every awkward duration and time, several frame shapes: no
// fault (the sanitizer builds run this), and styles that draw only inside
// the title draw nothing at d = 0.
// One test a style: each draws 140 frames, which under the sanitizers takes
// minutes, so the styles run side by side.
class TitleStyleAtOddTimes : public ::testing::TestWithParam<int> {};

TEST_P(TitleStyleAtOddTimes, DrawsAtEveryDurationTimeAndSize) {
  const std::vector<std::pair<int, int>> boxes = {{300, 40}, {2000, 60}, {5, 5}, {700, 600}, {1, 1}};
  const int sizes[][3] = {{360, 288, 32}, {64, 48, 24}, {1, 1, 32}, {3, 2, 24}};
  const int style = GetParam();
  StyleFixture f(style, boxes);
  for (int d : {0, 1, 40, 2000, 8000}) {
    for (int t : {0, 1, d / 2, d - 1, d, -5, d + 100}) {
      for (const auto& s : sizes) {
        auto frame = f.Draw(t, d, s[0], s[1], s[2]);
        if (d == 0 && style >= 18 && style <= 34 && style != 20) {
          EXPECT_EQ(FindDrawnBox(*frame).w, 0) << style;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, TitleStyleAtOddTimes, ::testing::Range(0, 37));

TEST(TitleStyleRobustness, FramesInAnyOrderEqualFramesInSequence) {
  const std::vector<std::pair<int, int>> boxes = {{160, 20}, {120, 16}, {90, 14}, {140, 18}, {100, 12}, {80, 10}};
  std::vector<int> times;
  for (int t = 0; t <= 6000; t += 150) times.push_back(t);
  std::mt19937 random(7);
  for (int style = 0; style <= 36; ++style) {
    StyleFixture sequence(style, boxes);
    std::vector<std::uint32_t> expected;
    for (int t : times) expected.push_back(FrameCrc(*sequence.Draw(t, 6000, 200, 150)));
    StyleFixture shuffled(style, boxes);
    std::vector<std::size_t> order(times.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t i : order) {
      EXPECT_EQ(FrameCrc(*shuffled.Draw(times[i], 6000, 200, 150)), expected[i]) << style << " at " << times[i];
    }
  }
}

// A few styles over time on a patterned frame, against the kept CRCs
// (CORVALA_WRITE_GOLDEN=1 rewrites them).
TEST(TitleStyleGolden, FramesOverTimeMatchTheKeptCrcs) {
  const std::vector<std::pair<int, int>> boxes = {{90, 14}, {70, 12}, {60, 10}, {80, 12}, {50, 10}};
  std::ostringstream text;
  for (int style : {8, 9, 10, 12, 15, 18, 20, 24, 27, 29, 30, 32, 34, 35}) {
    for (int bits : {24, 32}) {
      StyleFixture f(style, boxes);
      f.renderer->SetTextColor(0x20C0F0);
      f.renderer->SetBackColor(0x4020A0);
      for (int t = 0; t <= 5000; t += 500) {
        auto frame = MakeBlackFrame(160, 120, bits);
        for (int y = 0; y < 120; y += 8) FillImageRect(*frame, 0, y, 160, 4, 0x102030u * static_cast<DWORD>(y / 8 + 1));
        f.renderer->DrawOnFrame(*frame, t, 5000);
        text << "style " << style << " bits " << bits << " t " << t << " " << std::hex << FrameCrc(*frame) << std::dec
             << "\n";
      }
    }
  }
  const std::string path = std::string(CORVALA_GOLDEN_DIR) + "/title_styles.txt";
  if (std::getenv("CORVALA_WRITE_GOLDEN") != nullptr) {
    std::ofstream(path) << text.str();
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text.str(), golden.str());
}

TEST(TitleStyleGeometry, RollsWithTheVideo) {
  // Red text and a black banner: the red byte shows only the text. At the
  // middle of a 10 s title the video takes the top half (32, 33) or the
  // left half (34) of the blue picture.
  struct Case {
    int style;
    bool videoOnTop;
  };
  const Case cases[] = {{32, true}, {33, true}, {34, false}};
  const std::vector<std::pair<int, int>> boxes = {{200, 30}, {150, 30}, {160, 30}, {170, 30}, {180, 30},
                                                  {150, 30}, {160, 30}, {170, 30}, {180, 30}};
  for (const Case& c : cases) {
    StyleFixture f(c.style, boxes);
    f.renderer->SetTextColor(RGB(255, 0, 0));
    f.renderer->SetBackColor(RGB(0, 0, 0));
    for (int t : {2500, 5000, 7000}) {
      auto frame = MakeBlackFrame(720, 576);
      FillImageRect(*frame, 0, 0, 720, 576, 0x00FF00);
      f.renderer->DrawOnFrame(*frame, t, 10000);
      const DWORD video = GetPixelColor(*frame, 100, 30);
      EXPECT_EQ(video & 0xFF00FFu, 0u) << c.style << " at " << t << ": video";
      EXPECT_GE((video >> 8) & 0xFF, 0xF0u) << c.style << " at " << t << ": video";
      if (c.videoOnTop) {
        EXPECT_EQ(GetPixelColor(*frame, 100, 400) & 0x00FFFFu, 0x0000C8u) << c.style << " at " << t;
      } else {
        EXPECT_EQ(GetPixelColor(*frame, 380, 560) & 0x00FFFFu, 0x0000C8u) << c.style << " at " << t;
      }
      // Where the red text lies: the banner at rows H/10..2H/10 on the left
      // two thirds, and the roll below the middle (32, 33) or in the right
      // half (34).
      int rollText = 0;
      for (int y = 0; y < 576; ++y) {
        for (int x = 0; x < 720; ++x) {
          if (((GetPixelColor(*frame, x, y) >> 16) & 0xFF) == 0) continue;
          const bool banner = y >= 57 && y < 114 && x < 480;
          if (banner) continue;
          ++rollText;
          if (c.videoOnTop) {
            ASSERT_GE(y, 288) << c.style << " at " << t << " x " << x;
          } else {
            ASSERT_GE(x, 360) << c.style << " at " << t << " y " << y;
          }
        }
      }
      EXPECT_GT(rollText, 0) << c.style << " at " << t;
    }
  }
}

TEST(TitleStyleGeometry, TwoLineMovesTable) {
  // Upper line 200 x 40 on rows 305..344, lower line 100 x 30 on rows
  // 384..413, W = 720, d = 8000, c = 1000. Spans are the first and last
  // column drawn on a row (-1 when none) and the peak on it.
  struct Span {
    int first, last, peak;
  };
  struct Case {
    int style, t;
    Span upper, lower;
  };
  const Case cases[] = {
      {21, 500, {30, 229, kFull}, {-1, -1, 0}},      // upper flies in; lower not yet
      {21, 1500, {260, 459, kFull}, {310, 409, kHalf}},  // lower fades in place
      {22, 1500, {260, 459, kFull}, {105, 204, kFull}},  // lower flies in: 205 columns come
      {23, 7500, {490, 689, kFull}, {-1, -1, 0}},    // upper flies out right; lower gone after d - c
      {24, 6500, {490, 689, kFull}, {310, 409, kFull}},  // upper flies out over [d - 2c, d - c]
      {24, 7500, {-1, -1, 0}, {515, 614, kFull}},    // upper gone; lower flies out right
      {25, 7500, {30, 229, kFull}, {-1, -1, 0}},     // upper flies out left
      {25, 1500, {260, 459, kFull}, {515, 614, kFull}},  // lower flies in from the right
  };
  auto spanOf = [](CBaseImage& frame, int y) {
    Span s{-1, -1, 0};
    for (int x = 0; x < frame.GetWidth(); ++x) {
      const int v = TitlePixel(frame, x, y);
      if (v == 0) continue;
      if (s.first < 0) s.first = x;
      s.last = x;
      s.peak = std::max(s.peak, v);
    }
    return s;
  };
  for (const Case& c : cases) {
    StyleFixture f(c.style, {{200, 40}, {100, 30}});
    auto frame = f.Draw(c.t, 8000);
    const Span upper = spanOf(*frame, 320);
    const Span lower = spanOf(*frame, 395);
    EXPECT_EQ(upper.first, c.upper.first) << c.style << " at " << c.t;
    EXPECT_EQ(upper.last, c.upper.last) << c.style << " at " << c.t;
    EXPECT_EQ(upper.peak, c.upper.peak) << c.style << " at " << c.t;
    EXPECT_EQ(lower.first, c.lower.first) << c.style << " at " << c.t;
    EXPECT_EQ(lower.last, c.lower.last) << c.style << " at " << c.t;
    EXPECT_EQ(lower.peak, c.lower.peak) << c.style << " at " << c.t;
  }
}
