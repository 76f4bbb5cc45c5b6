/*
 * Tests the image effects by running them on patterned pictures and checking the bytes.
 * CheckEveryEffectType sets each type against ReferenceEffect, with one seed for both sides;
 * smaller tests check worked pixel values, the class behind each type number and that unsuitable
 * pictures are refused. The animated effects keep state from frame to frame, so their tests hold
 * one object over many Apply calls and look at its frames, at Begin and End, at a change of size
 * and at a kept list of checksums.
 */
#include "playback/effects/image_effect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <typeinfo>

#include "imaging/core/cpu_info.h"
#include "imaging/model/image_buffer.h"
#include "playback/effects/image_effects/colour_effects.h"
#include "playback/effects/image_effects/fire_effect.h"
#include "playback/effects/image_effects/plasma_effect.h"
#include "playback/effects/image_effects/row_effects.h"
#include "playback/effects/image_effects/water_wave_effect.h"
#include "playback/effects/image_effects/zoom_effects.h"
#include "playback/effects/tests/effect_pictures.h"
#include "playback/effects/tests/effect_reference.h"
#include "testing/build_paths.h"

namespace effects_test {
namespace {

constexpr std::uint32_t kSeed = 1234;

// A new effect of the type with the seeded generator where it draws random
// numbers.
std::unique_ptr<CImageEffect> SeededEffect(int type, std::uint32_t seed) {
  // A type of -1 becomes the largest unsigned number and still yields an effect, the plasma. The
  // casts give null for an effect of another class, so only the fire and the water wave get the
  // seeded generator.
  auto effect = CreateImageEffect(static_cast<unsigned>(type));
  if (auto* fire = dynamic_cast<CFireEffect*>(effect.get())) fire->SetRandom(CSeededRandom(seed));
  if (auto* water = dynamic_cast<CWaterWaveEffect*>(effect.get())) water->SetRandom(CSeededRandom(seed));
  return effect;
}

struct EffectSize {
  int width;
  int height;
};

// Covers both depths, each type number and one beyond either end of the list. A failed ASSERT
// leaves this helper only, so the calling test goes on with its next size.
void CheckEveryEffectType(const EffectSize& size, const std::vector<int>& progressValues) {
  for (int bits : {24, 32}) {
    CPaddedPicture source(size.width, size.height, bits, 1);
    CPaddedPicture destination(size.width, size.height, bits, 2);
    source.FillPattern(7);
    destination.FillPattern(8);
    const Picture sourcePicture = PictureOf(source);
    const std::vector<BYTE> before = destination.Pixels();
    Picture expected = PictureOf(destination);
    Picture actual = expected;
    for (int type = -1; type <= 27; ++type) {
      for (int p : progressValues) {
        // Some effects leave destination bytes unwritten, so both sides must start each case from
        // the same old pixels, not from the last case's result.
        destination.SetPixels(before);
        // The reference gives the first frame of a fresh object, so an effect must not be carried
        // over to the next case.
        SeededEffect(type, kSeed)->Apply(&source.Image(), &destination.Image(), p);
        expected.pixels = before;
        ReferenceEffect(type, sourcePicture, expected, p, kSeed);
        destination.ReadPixels(actual.pixels);
        ASSERT_EQ(FirstDifference(expected, actual), "")
            << "type " << type << " progress 0x" << std::hex << p << std::dec << " at " << size.width << " x "
            << size.height << " x " << bits;
      }
    }
  }
}

// Both ends and their direct neighbours are in the list, since some rules treat the exact end
// apart: the fade to black has its own branch for 0x10000, and Run In copies only at 0.
const std::vector<int> kEffectProgress = {0, 1, 0x4000, 0x8000, 0xC000, 0xFFFF, 0x10000};

TEST(ImageEffectReferenceTest, SmallPicturesAtEveryProgressAndCpuLevel) {
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    // The sizes sit around the limits in the reference: below 8 an eighth of the side is 0, below
    // 9 and below 16 smoothing and sharpening fall back on a copy of the source, 17 x 16 is just
    // past these limits, and 101 x 67 is a multiple of none of them.
    for (const EffectSize& size :
         {EffectSize{1, 1}, EffectSize{3, 2}, EffectSize{2, 3}, EffectSize{17, 16}, EffectSize{101, 67}})
      CheckEveryEffectType(size, kEffectProgress);
  }
}

TEST(ImageEffectReferenceTest, QuarterVgaAtEveryProgress) { CheckEveryEffectType(EffectSize{320, 240}, kEffectProgress); }

TEST(ImageEffectReferenceTest, FullFrameAtEveryProgress) { CheckEveryEffectType(EffectSize{720, 480}, kEffectProgress); }

TEST(ImageEffectFactoryTest, EveryTypeHasItsClass) {
  // The index is the type number, so the order of this list is what the test checks.
  const std::type_info* classes[27] = {
      &typeid(CRunInEffect),           &typeid(CRunOutEffect),          &typeid(CDarkenEffect),
      &typeid(CBrightenEffect),        &typeid(CThresholdEffect),       &typeid(CGrayEffect),
      &typeid(CWaterWaveEffect),       &typeid(CFireEffect),            &typeid(CPlasmaEffect),
      &typeid(CFadeInFromBlackEffect), &typeid(CFadeInFromWhiteEffect), &typeid(CFadeOutToBlackEffect),
      &typeid(CFadeOutToWhiteEffect),  &typeid(CMirrorHorizontalEffect), &typeid(CMirrorVerticalEffect),
      &typeid(CRotate180Effect),       &typeid(CRotate90Effect),        &typeid(CRotate270Effect),
      &typeid(CEmbossEffect),          &typeid(CBlurEffect),            &typeid(CNegativeEffect),
      &typeid(CSepiaEffect),           &typeid(CSharpenEffect),         &typeid(CPanRightEffect),
      &typeid(CPanDownEffect),         &typeid(CPanLeftEffect),         &typeid(CPanUpEffect),
  };
  for (unsigned type = 0; type < 27; ++type) {
    auto effect = CreateImageEffect(type);
    ASSERT_NE(effect, nullptr);
    // typeid on a reference to a polymorphic object names the class it was made as; on the pointer
    // it would name the pointer's type.
    CImageEffect& object = *effect;
    EXPECT_EQ(typeid(object), *classes[type]) << type;
  }
  // 8 is the plasma's own number; the others lie past the list and must fall back to it.
  for (unsigned type : {8u, 27u, 28u, 1000u, static_cast<unsigned>(-1)}) {
    auto effect = CreateImageEffect(type);
    CImageEffect& object = *effect;
    EXPECT_EQ(typeid(object), typeid(CPlasmaEffect)) << type;
  }
}

void Fill(CImageBuffer& image, BYTE value) {
  std::memset(image.GetBits(), value, static_cast<std::size_t>(image.GetImageSize()));
}

int ByteAt(const CImageBuffer& image, int x, int y, int c = 0) {
  return image.GetBits()[y * image.GetPitch() + x * image.GetBytesPerPixel() + c];
}

TEST(ImageEffectExamplesTest, RunInShowsTheMiddleOfTheFrame) {
  // Columns of x / 2: at 0x8000 the frame 320 wide shows x = 20 to 300.
  CImageBuffer source(320, 8, 32), out(320, 8, 32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 320; ++x) std::memset(source.GetBits() + y * source.GetPitch() + x * 4, x / 2, 4);
  CreateImageEffect(0)->Apply(&source, &out, 0x8000);
  // Column 0 shows source x = 20, and 20 / 2 = 10. Column 319 lands at about 20 + 319 * 280 / 320
  // = 299, which is 149, or 150 if the scaler mixes in the next column.
  EXPECT_EQ(ByteAt(out, 0, 4), 10);
  EXPECT_GE(ByteAt(out, 319, 4), 149);
  EXPECT_LE(ByteAt(out, 319, 4), 150);
  // Run In at 0 and Run Out at 0x10000 copy the source.
  CImageBuffer copy(320, 8, 32);
  CreateImageEffect(0)->Apply(&source, &copy, 0);
  EXPECT_EQ(std::memcmp(copy.GetBits(), source.GetBits(), static_cast<std::size_t>(source.GetImageSize())), 0);
  // Cleared so that the second comparison cannot pass on the bytes of the first copy.
  Fill(copy, 0);
  CreateImageEffect(1)->Apply(&source, &copy, 0x10000);
  EXPECT_EQ(std::memcmp(copy.GetBits(), source.GetBits(), static_cast<std::size_t>(source.GetImageSize())), 0);
}

TEST(ImageEffectExamplesTest, QuarterTurnsFitOnBlack) {
  // 640 x 480 turned is 480 x 640, fitted into 640 x 480 at 360 x 480.
  for (int type : {16, 17}) {
    CImageBuffer source(640, 480, 32), out(640, 480, 32);
    Fill(source, 255);
    Fill(out, 77);
    CreateImageEffect(static_cast<unsigned>(type))->Apply(&source, &out, 0x8000);
    // The 360 columns are centred: (640 - 360) / 2 = 140, so they run from 140 to 499 with black
    // on both sides.
    EXPECT_EQ(ByteAt(out, 139, 240), 0) << type;
    // The scaler may lose one step of white on the way.
    EXPECT_GE(ByteAt(out, 140, 240), 254) << type;
    EXPECT_GE(ByteAt(out, 499, 0), 254) << type;
    EXPECT_EQ(ByteAt(out, 500, 479), 0) << type;
  }
}

TEST(ImageEffectExamplesTest, TheFirstPlasmaFrameStartsWithIndex120OnTheLastRow) {
  CImageBuffer source(40, 30, 32), out(40, 30, 32);
  Fill(source, 0);
  // Progress must not be 0, which copies the source. Row 29 is pattern row 0, where at column 0
  // all four cosines are 30 and add up to 120.
  CreateImageEffect(8)->Apply(&source, &out, 0x100);
  // Entry 120 is yellow: (100 x 255) >> 8 = 99 in red and green, 0 in blue.
  EXPECT_EQ(ByteAt(out, 0, 29, 0), 0);
  EXPECT_EQ(ByteAt(out, 0, 29, 1), 99);
  EXPECT_EQ(ByteAt(out, 0, 29, 2), 99);
}

TEST(ImageEffectExamplesTest, AFreshFireDarkensTheSource) {
  // No heat yet: every pixel the planted runs have not reached is 156/256
  // of the source.
  CImageBuffer source(64, 40, 32), out(64, 40, 32);
  Fill(source, 200);
  auto fire = SeededEffect(7, 5);
  fire->Apply(&source, &out, 0x100);
  // Row 0 lies farthest from the planted row. Heat below 50 is black in the palette, which leaves
  // (156 * 200) >> 8 = 121.
  EXPECT_EQ(ByteAt(out, 10, 0), (156 * 200) >> 8);
}

// 50 frames of each animated effect with a seeded generator, their CRCs
// against the kept list.
TEST(AnimatedEffectsTest, FiftyFramesMatchTheGoldenCrcs) {
  std::ostringstream text;
  for (int type : {6, 7, 8}) {
    for (int bits : {24, 32}) {
      CPaddedPicture source(96, 64, bits, 3), out(96, 64, bits, 1);
      source.FillPattern(9);
      // One object runs through all 50 frames, so an error in its state spreads into the later
      // checksums. Each depth starts again from the same seed.
      auto effect = SeededEffect(type, 42);
      for (int frame = 0; frame < 50; ++frame) {
        // Runs from 0x400 to 0xC800 and never hits 0, which would copy the source.
        effect->Apply(&source.Image(), &out.Image(), 0x400 * (frame + 1));
        const std::vector<BYTE> pixels = out.Pixels();
        text << "type " << type << " bits " << bits << " frame " << frame << " " << std::hex
             << Crc32(pixels.data(), pixels.size()) << std::dec << "\n";
      }
    }
  }
  const std::string path = std::string(CORVALA_GOLDEN_DIR) + "/animated_effects.txt";
  // With the variable set, the list is written from the present output and the test is skipped, so
  // a run that makes the list does not count as one that checked it.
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

// Frames of an effect object over a list of (width, progress) steps.
std::vector<std::vector<BYTE>> RunFrames(CImageEffect& effect, const std::vector<std::pair<int, int>>& steps) {
  std::vector<std::vector<BYTE>> frames;
  for (const auto& [width, progress] : steps) {
    // New pictures with the same patterns at each step, so frames of equal width and progress
    // differ only through the state inside the effect.
    CPaddedPicture source(width, 20, 32, 1), out(width, 20, 32, 2);
    source.FillPattern(3);
    effect.Apply(&source.Image(), &out.Image(), progress);
    frames.push_back(out.Pixels());
  }
  return frames;
}

TEST(AnimatedEffectsTest, ProgressZeroCopiesAndKeepsTheAnimationWhereItWas) {
  for (int type : {6, 7, 8}) {
    auto plain = SeededEffect(type, 8);
    auto paused = SeededEffect(type, 8);
    const auto expected = RunFrames(*plain, {{30, 0x100}, {30, 0x200}, {30, 0x300}});
    const auto frames = RunFrames(*paused, {{30, 0x100}, {30, 0x200}, {30, 0}, {30, 0x300}});
    // The pause is an extra third step, so the fourth frame must equal the third of the unpaused
    // run.
    EXPECT_EQ(frames[3], expected[2]) << type;
    CPaddedPicture source(30, 20, 32, 1);
    source.FillPattern(3);
    EXPECT_EQ(frames[2], source.Pixels()) << type;
  }
}

TEST(AnimatedEffectsTest, ASizeChangeRebuildsTheState) {
  for (int type : {6, 7, 8}) {
    auto effect = SeededEffect(type, 8);
    auto fresh = SeededEffect(type, 8);
    const auto frames = RunFrames(*effect, {{30, 0x100}, {30, 0x200}, {18, 0x300}});
    // The generator has moved on in the first object; the plasma does not
    // draw on it, the fire and the water wave do.
    if (type == 8) {
      EXPECT_EQ(frames[2], RunFrames(*fresh, {{18, 0x300}})[0]);
    }
    if (type == 7) {
      auto* fire = dynamic_cast<CFireEffect*>(effect.get());
      // Column 17 is the last of the new width, and -1 is the answer for a cell outside the map.
      EXPECT_EQ(fire->HeatAt(0, 17), 0);
      EXPECT_EQ(fire->HeatAt(0, 18), -1) << "the map is 18 wide now";
    }
    if (type == 6) {
      // Three frames were drawn, but the count began again with the new size.
      EXPECT_EQ(dynamic_cast<CWaterWaveEffect*>(effect.get())->GetFrameCount(), 1);
    }
  }
}

TEST(AnimatedEffectsTest, BeginBuildsForTheLastPictureAndEndReleases) {
  for (int type : {6, 7, 8}) {
    auto effect = SeededEffect(type, 8);
    EXPECT_FALSE(effect->Begin()) << "no picture seen yet";
    RunFrames(*effect, {{12, 0x100}});
    EXPECT_TRUE(effect->Begin());
    effect->End();
    EXPECT_TRUE(effect->Begin()) << "built again for the last picture";
    effect->End();
    RunFrames(*effect, {{12, 0x100}});  // builds again on its own
  }
  for (int type : {0, 5, 20}) EXPECT_TRUE(CreateImageEffect(static_cast<unsigned>(type))->Begin());
}

TEST(AnimatedEffectsTest, NarrowFiresStayInsideTheirHeatMap) {
  // The spread reaches two cells to either side; at widths below 3 the last
  // rows would read past the map without its guard cells.
  for (int width : {1, 2, 3}) {
    for (int height : {1, 2, 5}) {
      auto effect = SeededEffect(7, 99);
      CPaddedPicture source(width, height, 24, 1), out(width, height, 24, 1);
      source.FillPattern(1);
      for (int frame = 0; frame < 60; ++frame) effect->Apply(&source.Image(), &out.Image(), 0x8000);
      auto* fire = dynamic_cast<CFireEffect*>(effect.get());
      // The map has three rows more than the picture. Planted heat is 254 and each spread step
      // averages seven cells, so nothing may rise above that.
      for (int row = 0; row < height + 3; ++row)
        for (int x = 0; x < width; ++x) EXPECT_LE(fire->HeatAt(row, x), 254);
    }
  }
}

TEST(AnimatedEffectsTest, AGeneratorOutsideItsRangeIsHeldToIt) {
  // A negative value would make an empty run of heat and stall the planting.
  for (int value : {-7, -1, 40000}) {
    CFireEffect fire;
    CWaterWaveEffect water;
    fire.SetRandom([value] { return value; });
    water.SetRandom([value] { return value; });
    CPaddedPicture source(20, 12, 32, 1), out(20, 12, 32, 2);
    source.FillPattern(2);
    for (int frame = 0; frame < 3; ++frame) {
      fire.Apply(&source.Image(), &out.Image(), 0x8000);
      water.Apply(&source.Image(), &out.Image(), 0x8000);
    }
    EXPECT_TRUE(fire.IsReady());
    EXPECT_EQ(water.GetFrameCount(), 3);
  }
}

// The fire and the water wave show the same frames at every play of their
// clip (each play ends with End): a movie rendered twice shows the same
// flames and drops, whatever drew random numbers in between. Before, they
// drew from the C library's rand(), which goes on from play to play.
TEST(AnimatedEffectsTest, EveryPlayShowsTheSameFrames) {
  for (const int type : {6, 7}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    // No SetRandom here: the generator the effect brings along is the one that must give the same
    // numbers at each play.
    auto effect = CreateImageEffect(static_cast<unsigned>(type));
    CPaddedPicture source(64, 48, 32, 1), out(64, 48, 32, 2);
    source.FillPattern(3);
    const auto play = [&] {
      std::vector<std::vector<BYTE>> frames;
      for (int frame = 0; frame < 45; ++frame) {
        effect->Apply(&source.Image(), &out.Image(), 0x8000);
        frames.push_back(out.Pixels());
      }
      effect->End();
      return frames;
    };
    const auto first = play();
    // Moves the C library's generator on, so that an effect drawing from it would differ in the
    // second play.
    std::srand(99);
    for (int k = 0; k < 1000; ++k) (void)std::rand();
    const auto second = play();
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t frame = 0; frame < first.size(); ++frame) EXPECT_EQ(second[frame], first[frame]) << "frame " << frame;
    // The effect moves: its frames are not all the same.
    EXPECT_NE(first.front(), first.back());
  }
}

TEST(ImageEffectMendTest, PicturesThatDoNotMatchAreLeftAlone) {
  struct Case {
    const char* what;
    int width, height, bits;
  };
  // Each row fails to fit the 8 x 6 destination in its own way. For 16 bits the destination gets
  // the same depth, so there it is the depth itself that is refused.
  const Case cases[] = {{"narrower", 7, 6, 32}, {"shorter", 8, 5, 32}, {"other depth", 8, 6, 24},
                        {"16 bits", 8, 6, 16},  {"empty", 0, 0, 32}};
  for (const Case& c : cases) {
    CImageBuffer source(c.width, c.height, c.bits);
    if (source.GetBits()) Fill(source, 10);
    CImageBuffer out(8, 6, c.bits == 16 ? 16 : 32);
    Fill(out, 77);
    for (int type = -1; type <= 27; ++type)
      for (int p : {0, 0x8000, 0x10000}) CreateImageEffect(static_cast<unsigned>(type))->Apply(&source, &out, p);
    for (std::int64_t i = 0; i < out.GetImageSize(); ++i) ASSERT_EQ(out.GetBits()[i], 77) << c.what;
  }
  CImageBuffer image(4, 4, 32);
  Fill(image, 33);
  for (int type = -1; type <= 27; ++type) {
    auto effect = CreateImageEffect(static_cast<unsigned>(type));
    // A null picture on either side, or one picture as both, must leave the bytes as they were.
    effect->Apply(nullptr, &image, 0x8000);
    effect->Apply(&image, nullptr, 0x8000);
    effect->Apply(&image, &image, 0x8000);
  }
  EXPECT_EQ(image.GetBits()[5], 33);
}

}  // namespace
}  // namespace effects_test
