#include "playback/effects/transition.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/model/image_buffer.h"

namespace {

void FillBytes(CImageBuffer& image, BYTE value) {
  std::memset(image.GetBits(), value, static_cast<std::size_t>(image.GetImageSize()));
}

struct FadeRow {
  int from;
  int to;
  int progress;
  int expected;
};

TEST(FadeTransitionTest, BlendsEachColourByte) {
  const FadeRow rows[] = {
      {0, 255, 0, 0},         {0, 255, 0x8000, 127},   {255, 0, 0x8000, 127},  {10, 20, 0x10000, 20},
      {10, 20, 0xFFFF, 20},   {200, 100, 0x4000, 175}, {100, 200, 0xFFFE, 199},
  };
  for (int bits : {24, 32}) {
    for (const FadeRow& row : rows) {
      CImageBuffer from(5, 2, bits), to(5, 2, bits), destination(5, 2, bits);
      FillBytes(from, static_cast<BYTE>(row.from));
      FillBytes(to, static_cast<BYTE>(row.to));
      FillBytes(destination, 77);
      auto transition = CreateTransition(20);
      transition->Apply(&from, &to, &destination, row.progress);
      const BYTE* pixel = destination.GetBits() + destination.GetPitch() + 4 * (bits / 8);
      EXPECT_EQ(pixel[0], row.expected) << bits << " " << row.progress;
      EXPECT_EQ(pixel[2], row.expected);
      if (bits == 32 && row.progress < 0xFFFF) {
        EXPECT_EQ(pixel[3], 77) << "the fourth byte is left alone";
      }
    }
  }
}

TEST(FadeTransitionTest, EveryTypeNumberFades) {
  for (int type : {-1, 0, 20, 58, 59}) {
    auto transition = CreateTransition(type);
    ASSERT_NE(transition, nullptr);
    EXPECT_NE(dynamic_cast<CFadeTransition*>(transition.get()), nullptr);
    EXPECT_TRUE(transition->Begin());
    CImageBuffer image(2, 2, 32);
    transition->Apply(nullptr, &image, &image, 0x8000);  // nothing happens
  }
}

}  // namespace
