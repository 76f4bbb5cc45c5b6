// Every transition type against the rules written out pixel by pixel
// (transition_reference.cpp), byte for byte, on 24- and 32-bit pictures
// whose pitches carry bytes beyond their rows, each picture its own amount.

#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/cpu_info.h"
#include "playback/effects/tests/effect_pictures.h"
#include "playback/effects/tests/transition_reference.h"
#include "playback/effects/transition.h"

namespace effects_test {
namespace {

// Both ends, their nearest neighbours and the quarter points; at 1 and 0xFFFF a slip in rounding
// or in the handling of an end would show.
const std::vector<int> kAllProgress = {0, 1, 0x4000, 0x8000, 0xC000, 0xFFFF, 0x10000};

struct Size {
  int width;
  int height;
};

void CheckEveryType(const Size& size, const std::vector<int>& progressValues) {
  for (int bits : {24, 32}) {
    CPaddedPicture from(size.width, size.height, bits, 1);
    CPaddedPicture to(size.width, size.height, bits, 3);
    CPaddedPicture destination(size.width, size.height, bits, 2);
    from.FillPattern(1);
    to.FillPattern(2);
    destination.FillPattern(3);
    const Picture fromPicture = PictureOf(from);
    const Picture toPicture = PictureOf(to);
    // Both sides start from these same bytes at each step, because a transition may leave bytes
    // unwritten, such as the fourth of a pixel. Without the reset, leftovers of the previous frame
    // would be compared.
    const std::vector<BYTE> before = destination.Pixels();
    Picture expected = PictureOf(destination);
    Picture actual = expected;
    // One number past each end of 0..58 takes in the fallback to the fade.
    for (int type = -1; type <= 59; ++type) {
      // One object serves all the progress values, so whatever it keeps between calls must not
      // alter a later frame.
      auto transition = CreateTransition(type);
      ASSERT_NE(transition, nullptr);
      for (int p : progressValues) {
        destination.SetPixels(before);
        transition->Apply(&from.Image(), &to.Image(), &destination.Image(), p);
        expected.pixels = before;
        ReferenceTransition(type, fromPicture, toPicture, expected, p);
        destination.ReadPixels(actual.pixels);
        const std::string difference = FirstDifference(expected, actual);
        // A fatal assertion leaves only this function, so the caller still goes on to its next
        // size.
        ASSERT_EQ(difference, "") << "type " << type << " progress 0x" << std::hex << p << std::dec << " at "
                                  << size.width << " x " << size.height << " x " << bits;
      }
    }
  }
}

TEST(TransitionReferenceTest, SmallPicturesAtEveryProgressAndCpuLevel) {
  for (int level = 0; level < kCpuLevelCount; ++level) {
    // Lives for one pass of the loop, so all five sizes run at one level before the next is
    // forced.
    CScopedCpuLevel forced(level);
    for (const Size& size : {Size{1, 1}, Size{3, 2}, Size{2, 3}, Size{17, 16}, Size{101, 67}})
      CheckEveryType(size, kAllProgress);
  }
}

TEST(TransitionReferenceTest, QuarterVgaAtEveryProgress) { CheckEveryType(Size{320, 240}, kAllProgress); }

TEST(TransitionReferenceTest, FullFrameAtEveryProgress) { CheckEveryType(Size{720, 480}, kAllProgress); }

}  // namespace
}  // namespace effects_test
