// The blend deinterlacing of the display path: every byte is the rounded
// average of the rule's two source rows, whatever the width (whole blocks
// of 16 bytes and the bytes after them) and the pitch.

#include "mpeg/video/picture_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testing/lcg.h"

namespace {

TEST(BlendDeinterlacePlane, EveryByteIsTheRoundedAverageOfItsTwoSourceRows) {
  const struct {
    int width, height, pitch;
  } cases[] = {{1, 1, 1}, {15, 2, 15}, {16, 3, 16}, {17, 5, 20}, {33, 4, 48}, {720, 6, 720}, {360, 3, 368}};
  corvala::testing::Lcg lcg(57);
  for (const auto& c : cases) {
    std::vector<std::uint8_t> source(static_cast<std::size_t>(c.pitch) * static_cast<std::size_t>(c.height));
    for (auto& byte : source) byte = static_cast<std::uint8_t>(lcg.Next());
    std::vector<std::uint8_t> blended(source.size(), 0xEE);
    BlendDeinterlacePlane(0, blended.data(), source.data(), c.width, c.height, c.pitch);
    for (int row = 0; row < c.height; ++row) {
      const int a = row < 2 ? 0 : row - 1;
      const int b = row < 2 ? (c.height > 1 ? 1 : 0) : row;
      for (int x = 0; x < c.pitch; ++x) {
        const std::size_t at = static_cast<std::size_t>(row * c.pitch + x);
        const int expected = x < c.width ? (source[static_cast<std::size_t>(a * c.pitch + x)] +
                                            source[static_cast<std::size_t>(b * c.pitch + x)] + 1) >> 1
                                         : 0xEE;  // the padding after a row is left alone
        ASSERT_EQ(blended[at], expected) << c.width << "x" << c.height << " row " << row << " byte " << x;
      }
    }
  }
}

}  // namespace
