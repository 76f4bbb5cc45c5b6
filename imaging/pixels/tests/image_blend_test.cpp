// Colour, mask and picture blends.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/pixels/image_blend.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/yuv_image.h"

namespace {

// A one-pixel rectangle fill, so the colour lands in the image's own format whatever its depth.
void Set(CBaseImage& image, int x, int y, DWORD color) { FillImageRect(image, x, y, 1, 1, color); }
DWORD Get(CBaseImage& image, int x, int y) { return GetPixelColor(image, x, y); }
BYTE* Pixel(CImageBuffer& image, int x, int y) {
  return image.GetBits() + image.GetPitch() * y + x * image.GetBytesPerPixel();
}

// Clear runs first, so that bytes outside the pixels, such as row padding, do not depend on what
// the memory held before.
std::unique_ptr<CImageBuffer> Filled(int w, int h, int bits, DWORD color) {
  auto image = std::make_unique<CImageBuffer>(w, h, bits);
  image->Clear();
  FillImageRect(*image, 0, 0, w, h, color);
  return image;
}

// The byte at (x, y) of an 8-bit mask image.
void SetMask(CImageBuffer& mask, int x, int y, BYTE value) { mask.GetBits()[mask.GetPitch() * y + x] = value; }

}  // namespace

// ---- colour blends -------------------------------------------------------------------------

TEST(BlendTest, BlendColorRectRoundsTowardMinusInfinity) {
  struct Case {
    int p, c, alpha, expected;
  };
  // The result is p + ((c - p) x alpha >> 8), and the shift rounds down for negative values as
  // well. From 201 to 100 at 128 the step is -50.5, taken as -51, which gives 150. A tiny alpha of
  // 1 leaves 10 unchanged on the way up but moves 20 to 19 on the way down. Alpha 256, not 255,
  // replaces the pixel completely.
  const Case cases[] = {
      {100, 200, 128, 150}, {200, 100, 128, 150}, {201, 100, 128, 150}, {1, 0, 128, 0},
      {0, 255, 256, 255},   {255, 0, 256, 0},     {37, 255, 0, 37},     {10, 20, 1, 10},
      {20, 10, 1, 19},
  };
  for (const Case& c : cases) {
    for (int depth : {24, 32}) {
      // Multiplying by 0x010101 repeats the value in all three channels, so one comparison checks
      // them together.
      auto image = Filled(1, 1, depth, static_cast<DWORD>(c.p) * 0x010101u);
      BlendColorRect(*image, 0, 0, 1, 1, static_cast<DWORD>(c.c) * 0x010101u, c.alpha);
      EXPECT_EQ(Get(*image, 0, 0), static_cast<DWORD>(c.expected) * 0x010101u)
          << c.p << " " << c.c << " " << c.alpha << " at " << depth;
    }
  }
  // The colour's bytes land in pixel order: 0x00RRGGBB.
  auto image = Filled(3, 3, 24, 0);
  // The 5 x 5 rectangle sticks out of the 3 x 3 picture and has to be cut to its last two columns
  // and rows.
  BlendColorRect(*image, 1, 1, 5, 5, 0x123456, 256);
  // Pixel (1, 1) starts at byte 3 of row 1, and its first byte is the lowest byte of the colour.
  EXPECT_EQ(image->GetBits()[image->GetPitch() + 3], 0x56);
  EXPECT_EQ(Get(*image, 2, 2), 0x123456u);
  EXPECT_EQ(Get(*image, 0, 1), 0u);
}

TEST(BlendTest, OutsideRectOnUnalignedRows) {
  // Width 5 at 24 bits: rows of 15 bytes padded to 16.
  auto image = Filled(5, 4, 24, 0x646464);
  // Five pixels end at byte 14, so byte 15 is padding. It is marked because a kernel working in
  // whole words could easily run over it.
  for (int y = 0; y < 4; ++y) image->GetBits()[image->GetPitch() * y + 15] = 0xEE;
  // The rectangle is given as position and size: columns 1 to 3, rows 1 and 2. Everything else
  // goes halfway to black, 100 + (-100 x 128 >> 8) = 50, which is 0x32.
  BlendColorOutsideRect(*image, 1, 1, 3, 2, 0, 128);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(Get(*image, x, y), inside ? 0x646464u : 0x323232u) << x << "," << y;
    }
    EXPECT_EQ(image->GetBits()[image->GetPitch() * y + 15], 0xEE);  // padding untouched
  }
}

TEST(BlendTest, AlphaMaskOnRgbImages) {
  // p + (((c - p) m opacity) >> 24) with p = 100, c = 200.
  for (int maskDepth : {8, 24}) {
    SCOPED_TRACE(maskDepth);
    CImageBuffer mask(4, 1, maskDepth);
    mask.Clear();
    const BYTE values[4] = {255, 128, 0, 255};
    // A 24-bit mask gets the same value in all three bytes, so the expected result does not depend
    // on which byte is read.
    for (int x = 0; x < 4; ++x) std::memset(Pixel(mask, x, 0), values[x], static_cast<std::size_t>(maskDepth / 8));
    auto image = Filled(4, 1, 32, 0x646464);
    DrawAlphaMask(*image, 0, 0, mask, 0xC8C8C8, kFullOpacity);
    EXPECT_EQ(Get(*image, 0, 0), 0xC7C7C7u);  // 100 + 99
    EXPECT_EQ(Get(*image, 1, 0), 0x969696u);  // 100 + 50
    EXPECT_EQ(Get(*image, 2, 0), 0x646464u);
    auto half = Filled(1, 1, 24, 0x646464);
    // Half opacity: 100 x 255 x 0x8000 >> 24 is 49.8, truncated to 49. The mask is four pixels
    // wide and the image one, so the rest of the mask has to be dropped.
    DrawAlphaMask(*half, 0, 0, mask, 0xC8C8C8, 0x8000);
    EXPECT_EQ(Get(*half, 0, 0), 0x959595u);  // 100 + 49
  }
  // Toward a darker colour: 255 + floor(-254.004) = 0.
  CImageBuffer mask(1, 1, 8);
  SetMask(mask, 0, 0, 255);
  auto white = Filled(1, 1, 24, 0xFFFFFF);
  DrawAlphaMask(*white, 0, 0, mask, 0x000000, kFullOpacity);
  EXPECT_EQ(Get(*white, 0, 0), 0u);
  // A mask reaching past the image's edges is cut.
  CImageBuffer big(3, 3, 8);
  std::memset(big.GetBits(), 255, static_cast<std::size_t>(big.GetImageSize()));
  auto image = Filled(4, 4, 24, 0);
  // At (-1, -1) a 3 x 3 mask covers 2 x 2 image pixels, at (3, 3) a single one, which gives the 4
  // + 1 counted below.
  DrawAlphaMask(*image, -1, -1, big, 0xFFFFFF, kFullOpacity);
  DrawAlphaMask(*image, 3, 3, big, 0xFFFFFF, kFullOpacity);
  int changed = 0;
  for (int y = 0; y < 4; ++y) {
    // The image starts black and the mask paints white, so a pixel that is not 0 was touched.
    for (int x = 0; x < 4; ++x) changed += Get(*image, x, y) != 0;
  }
  EXPECT_EQ(changed, 4 + 1);
}

TEST(BlendTest, AlphaMaskOnPlanarYuv) {
  // White is Y 235, U 128, V 128; the planes start at 100.
  auto run = [](int subType, int x, int y) {
    // Every plane starts at 100, a value that differs from the blend results, so touched and
    // untouched samples can be told apart in each of them.
    auto image = std::make_unique<CYuvImage>(4, 4, subType);
    std::memset(image->GetBlock(), 100, static_cast<std::size_t>(image->GetImageSize()));
    CImageBuffer mask(2, 2, 8);
    std::memset(mask.GetBits(), 255, static_cast<std::size_t>(mask.GetImageSize()));
    DrawAlphaMask(*image, x, y, mask, 0xFFFFFF, kFullOpacity);
    return image;
  };
  {
    auto image = run(kLayoutYuv444, 1, 1);
    EXPECT_EQ(image->GetYPlane()[1 * 4 + 1], 234);  // 100 + (135 x 255 >> 8)
    EXPECT_EQ(image->GetYPlane()[2 * 4 + 2], 234);
    EXPECT_EQ(image->GetYPlane()[0], 100);
    EXPECT_EQ(image->GetUPlane()[1 * 4 + 1], 127);  // 100 + (28 x 255 >> 8)
    EXPECT_EQ(image->GetVPlane()[2 * 4 + 2], 127);
    EXPECT_EQ(image->GetUPlane()[3 * 4 + 3], 100);
  }
  {
    // The luminance area (2, 2)-(4, 4) halves to the single chroma sample (1, 1); a mask position
    // that was not halved would fall outside the 2 x 2 plane.
    auto image = run(kLayoutYuv420, 2, 2);
    EXPECT_EQ(image->GetYPlane()[3 * 4 + 3], 234);
    EXPECT_EQ(image->GetYPlane()[1 * 4 + 1], 100);
    // The chroma planes are 2 x 2: the mask lands on (1, 1) only.
    EXPECT_EQ(image->GetUPlane()[1 * 2 + 1], 127);
    EXPECT_EQ(image->GetVPlane()[1 * 2 + 1], 127);
    EXPECT_EQ(image->GetUPlane()[0], 100);
    EXPECT_EQ(image->GetVPlane()[1], 100);
  }
  {
    // Luminance only: the chroma stays neutral.
    auto image = std::make_unique<CYuvImage>(4, 4, kLayoutGrey420);
    CImageBuffer mask(2, 2, 8);
    std::memset(mask.GetBits(), 255, static_cast<std::size_t>(mask.GetImageSize()));
    // Just the 16 luminance bytes are set here. The U and V planes were not written by the test
    // and still have to read 128 after a red mask.
    std::memset(image->GetYPlane(), 100, 16);
    DrawAlphaMask(*image, 0, 0, mask, 0xFF0000, kFullOpacity);
    EXPECT_NE(image->GetYPlane()[0], 100);
    EXPECT_EQ(image->GetUPlane()[0], 128);
    EXPECT_EQ(image->GetVPlane()[0], 128);
  }
}

// ---- masked picture blend ----------------------------------------------------------------

TEST(BlendTest, MaskedBlendTouchesExactlyTheMaskWidthAtEveryLevel) {
  // A mask 10 pixels wide at x = 5 on 24-pixel rows: two whole groups of
  // four and two more pixels.
  CImageBuffer mask(10, 3, 8);
  std::memset(mask.GetBits(), 255, static_cast<std::size_t>(mask.GetImageSize()));
  CImageBuffer source(10, 3, 32);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      BYTE* p = Pixel(source, x, y);
      // The source's fourth byte differs from the destination's 77, so copying it along with the
      // colour would be noticed.
      p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 9;
    }
  }
  for (int level = 0; level < kCpuLevelCount; ++level) {
    SCOPED_TRACE(level);
    CScopedCpuLevel forced(level);
    CImageBuffer image(24, 3, 32);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 24; ++x) {
        BYTE* p = Pixel(image, x, y);
        p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 77;
      }
    }
    // With no background given, the image's own pixels are the background, so the blend works in
    // place.
    DrawAlphaMaskImage(image, 5, 0, source, mask, nullptr, nullptr);
    for (int y = 0; y < 3; ++y) {
      int changed = 0;
      for (int x = 0; x < 24; ++x) {
        const BYTE* p = Pixel(image, x, y);
        EXPECT_EQ(p[3], 77);  // the fourth byte is kept
        // Counting changed pixels catches a kernel that stops before the last two pixels of the
        // row as well as one that writes a whole group of four past them.
        if (p[0] == 10 && p[1] == 20 && p[2] == 30) continue;
        ++changed;
        EXPECT_TRUE(x >= 5 && x < 15) << x;
        // b + ((s - b) x 255 >> 8): 10 + 189, 20 + 79, 30 + 19.
        EXPECT_EQ(p[0], 199);
        EXPECT_EQ(p[1], 99);
        EXPECT_EQ(p[2], 49);
      }
      EXPECT_EQ(changed, 10);
    }
  }
}

TEST(BlendTest, MaskedBlendLevelsGiveTheSameBytes) {
  // The fixed seed makes a run repeatable, so a difference between levels can be reproduced.
  std::srand(7);
  const int w = 37, h = 5;
  CImageBuffer mask(w, h, 8);
  CImageBuffer source(w, h, 32);
  CImageBuffer start(w + 3, h + 1, 32);
  for (std::int64_t i = 0; i < mask.GetImageSize(); ++i) mask.GetBits()[i] = static_cast<BYTE>(std::rand());
  for (std::int64_t i = 0; i < source.GetImageSize(); ++i) source.GetBits()[i] = static_cast<BYTE>(std::rand());
  for (std::int64_t i = 0; i < start.GetImageSize(); ++i) start.GetBits()[i] = static_cast<BYTE>(std::rand());
  // Row kernels directly, every count from 0 to 13.
  for (int count = 0; count <= 13; ++count) {
    // Counts 0 to 13 cover every remainder after whole groups of four, and 0, for which a kernel
    // has to return without touching its pointers.
    std::vector<BYTE> plain(start.GetBits(), start.GetBits() + count * 4);
    std::vector<BYTE> fast = plain;
    // The output doubles as the background, as in an in-place blend, so a kernel must read its
    // background pixels before it overwrites them. Level 0 sets the reference.
    MaskBlendRow32Table[0](plain.data(), source.GetBits(), plain.data(), mask.GetBits(), count);
    for (int level = 1; level < kCpuLevelCount; ++level) {
      // Each level starts from the unblended bytes. Reusing the previous output would blend twice
      // and hide which level went wrong.
      std::vector<BYTE> out = fast;
      MaskBlendRow32Table[static_cast<std::size_t>(level)](out.data(), source.GetBits(), out.data(),
                                                           mask.GetBits(), count);
      EXPECT_EQ(out, plain) << "level " << level << " count " << count;
    }
  }
  // The whole image with a separate background at an offset.
  CImageBuffer background(w + 5, h + 5, 32);
  for (std::int64_t i = 0; i < background.GetImageSize(); ++i) background.GetBits()[i] = static_cast<BYTE>(std::rand());
  const POINT at{4, 3};
  std::vector<BYTE> reference;
  for (int level = 0; level < kCpuLevelCount; ++level) {
    CScopedCpuLevel forced(level);
    CImageBuffer image(w + 3, h + 1, 32);
    std::memcpy(image.GetBits(), start.GetBits(), static_cast<std::size_t>(start.GetImageSize()));
    DrawAlphaMaskImage(image, 2, 1, source, mask, &background, &at);
    // The whole buffer is compared, so writes outside the blended rectangle count as differences
    // too.
    std::vector<BYTE> bytes(image.GetBits(), image.GetBits() + image.GetImageSize());
    if (level == 0) {
      // Level 0 runs first and leaves the bytes to which later levels are compared.
      reference = bytes;
      // Spot check: destination (2, 1) = background (4, 3) blended.
      const BYTE m = mask.GetBits()[0];
      const BYTE s = source.GetBits()[0];
      const BYTE b = Pixel(background, 4, 3)[0];
      // The difference may be negative, so this relies on the same downward rounding shift as the
      // kernels.
      EXPECT_EQ(Pixel(image, 2, 1)[0], static_cast<BYTE>(b + (((s - b) * m) >> 8)));
    } else {
      EXPECT_EQ(bytes, reference) << level;
    }
  }
}

TEST(BlendTest, MaskedBlendOfThreeBytePixels) {
  CImageBuffer mask(2, 1, 8);
  SetMask(mask, 0, 0, 128);
  SetMask(mask, 1, 0, 0);
  auto source = Filled(2, 1, 24, 0xC8C8C8);
  auto image = Filled(3, 1, 24, 0x646464);
  // Mask 128 moves pixel 1 from 100 halfway to 200, 150 or 0x96. Mask 0 has to leave pixel 2
  // exactly as it was, and pixel 0 lies left of the picture.
  DrawAlphaMaskImage(*image, 1, 0, *source, mask, nullptr, nullptr);
  EXPECT_EQ(Get(*image, 0, 0), 0x646464u);
  EXPECT_EQ(Get(*image, 1, 0), 0x969696u);
  EXPECT_EQ(Get(*image, 2, 0), 0x646464u);
}

TEST(BlendTest, BlendAlphaImageAt) {
  CImageBuffer source(2, 2, 32);
  // In row order: (0, 0) has 128, (1, 0) has 0, (0, 1) has 255 and (1, 1) has 128. The alpha is
  // taken from each source pixel's fourth byte; no separate mask is involved.
  const BYTE alphas[4] = {128, 0, 255, 128};
  for (int i = 0; i < 4; ++i) {
    BYTE* p = Pixel(source, i % 2, i / 2);
    p[0] = p[1] = p[2] = 200;
    p[3] = alphas[i];
  }
  auto image = Filled(4, 4, 24, 0x646464);
  BlendAlphaImageAt(*image, 1, 1, source);
  EXPECT_EQ(Get(*image, 1, 1), 0x969696u);  // 100 + (128 x 100 >> 8)
  EXPECT_EQ(Get(*image, 2, 1), 0x646464u);
  EXPECT_EQ(Get(*image, 1, 2), 0xC7C7C7u);  // 100 + 99
  EXPECT_EQ(Get(*image, 0, 0), 0x646464u);
  // Cut at the destination's edges.
  BlendAlphaImageAt(*image, 3, 3, source);
  EXPECT_EQ(Get(*image, 3, 3), 0x969696u);
  // Source (1, 1), alpha 128, lands on (0, 0).
  BlendAlphaImageAt(*image, -1, -1, source);
  EXPECT_EQ(Get(*image, 0, 0), 0x969696u);
}

TEST(BlendTest, CopyImageChannel) {
  // Byte 1 of a 24-bit picture into the fourth byte of a 32-bit one.
  CImageBuffer grey(3, 2, 24);
  // Shifting by 8 puts i x 10 into byte 1 and leaves the others 0, so reading a wrong channel
  // would give 0. Pixel (2, 1) is number 5 and holds 50.
  for (int i = 0; i < 6; ++i) Set(grey, i % 3, i / 3, static_cast<DWORD>(i * 10) << 8);
  CImageBuffer target(4, 3, 32);
  // The target is one column and one row larger than the source, and its preset value shows that
  // the copy stops at the source's edges.
  std::memset(target.GetBits(), 0xAB, static_cast<std::size_t>(target.GetImageSize()));
  CopyImageChannel(target, grey, 3, 1);
  EXPECT_EQ(Pixel(target, 2, 1)[3], 50);
  EXPECT_EQ(Pixel(target, 2, 1)[0], 0xAB);
  EXPECT_EQ(Pixel(target, 3, 0)[3], 0xAB);  // past the source: untouched
  EXPECT_EQ(Pixel(target, 0, 2)[3], 0xAB);

  // From the planes of a 4:2:0 image: U at half resolution.
  CYuvImage yuv(4, 4, kLayoutYuv420);
  for (int i = 0; i < 16; ++i) yuv.GetYPlane()[i] = static_cast<BYTE>(i);
  for (int i = 0; i < 4; ++i) yuv.GetUPlane()[i] = static_cast<BYTE>(100 + i);
  CImageBuffer out(4, 4, 32);
  out.Clear();
  // The last two arguments are the byte offset in the target pixel and the channel of the source.
  // Channel 0 of a planar image is luminance, so (3, 2) gives 2 x 4 + 3 = 11.
  CopyImageChannel(out, yuv, 3, 0);
  EXPECT_EQ(Pixel(out, 3, 2)[3], 11);
  // Channel 1 reads U, where each sample serves 2 x 2 pixels: (3, 0) falls on sample (1, 0) and
  // (1, 3) on sample (0, 1), that is 101 and 102.
  CopyImageChannel(out, yuv, 0, 1);
  EXPECT_EQ(Pixel(out, 0, 0)[0], 100);
  EXPECT_EQ(Pixel(out, 3, 0)[0], 101);
  EXPECT_EQ(Pixel(out, 1, 3)[0], 102);
  EXPECT_EQ(Pixel(out, 3, 3)[0], 103);
  // Offsets and channels outside the pixel do nothing.
  CopyImageChannel(out, yuv, 4, 0);
  // A 24-bit source has channels 0 to 2, so 3 is out of range just as byte offset 4 is in a 32-bit
  // pixel. The earlier 100 has to survive both calls.
  CopyImageChannel(out, grey, 0, 3);
  EXPECT_EQ(Pixel(out, 0, 0)[0], 100);
}
