// Size fitting, the decode scale choice, the aspect box and the stream
// handling of the codec base.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_codec.h"
#include "imaging/model/image_geometry.h"
#include "testing/test_support.h"

namespace {

TEST(FitSizeCentered, ShrinksOnlyAndCentres) {
  struct Case {
    // The box starts at (0, 0), and an odd remainder goes to the far side: 1000 x 1 in 10 x 10
    // scales to a height of 0, is raised to 1, and gets top (10 - 1) / 2 = 4.
    LONG w, h, boxW, boxH;
    RECT rect;
  } cases[] = {
      {100, 50, 200, 200, {50, 75, 150, 125}},   // fits: keeps its size
      {1000, 1, 10, 10, {0, 4, 10, 5}},          // at least 1 pixel high
      {400, 300, 200, 200, {0, 25, 200, 175}},   // wide
      {300, 400, 200, 200, {25, 0, 175, 200}},   // tall
      {400, 400, 200, 100, {50, 0, 150, 100}},
      {200, 100, 100, 50, {0, 0, 100, 50}},      // same aspect
      {5, 3, 4, 4, {0, 1, 4, 3}},                // (3 * 4 + 2) / 5 = 2
      {0, 0, 10, 10, {4, 4, 5, 5}},              // sides below 1 taken as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH);
    RECT rect{};
    // The return value is the right edge of the rectangle, not its width: 150 for the first case.
    EXPECT_EQ(FitSizeCentered(c.w, c.h, c.boxW, c.boxH, &rect), c.rect.right);
    EXPECT_EQ(rect, c.rect);
  }
}

TEST(FitSizeScaled, EnlargesToo) {
  struct Case {
    // Small pictures grow to the box: 50 x 100 in 300 x 300 becomes 150 x 300 with 75 free on
    // either side.
    LONG w, h, boxW, boxH;
    RECT rect;
  } cases[] = {
      {100, 50, 200, 200, {0, 50, 200, 150}},
      {50, 100, 300, 300, {75, 0, 225, 300}},
      {400, 300, 200, 200, {0, 25, 200, 175}},
      {640, 480, 4, 4, {0, 0, 4, 3}},
      {10, 10, 30, 30, {0, 0, 30, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH);
    RECT rect{};
    const POINT corner = FitSizeScaled(c.w, c.h, c.boxW, c.boxH, &rect);
    EXPECT_EQ(rect, c.rect);
    EXPECT_EQ(corner, (POINT{c.rect.right, c.rect.bottom}));
  }
}

TEST(CoverSizeCropped, CoversTheBoxAndCropsThePicture) {
  struct Case {
    LONG w, h, boxW, boxH;
    // Position of the scaled picture relative to the box, so left and top can be negative. 400 x
    // 300 over 100 x 100 becomes 133 x 100; the 33 surplus columns are split 17 to the left and 16
    // to the right.
    RECT rect;
    // The part of the source that stays visible, in source pixels: 50 x 50 over 100 x 200 keeps 50
    // * 100 / 200 = 25 columns, starting at (50 - 25) / 2 = 12.
    RECT crop;
  } cases[] = {
      {400, 300, 100, 100, {-17, 0, 116, 100}, {50, 0, 350, 300}},
      {300, 400, 100, 100, {0, -17, 100, 116}, {0, 50, 300, 350}},
      {200, 100, 200, 100, {0, 0, 200, 100}, {0, 0, 200, 100}},
      {50, 50, 100, 200, {-50, 0, 150, 200}, {12, 0, 37, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " over " << c.boxW << "x" << c.boxH);
    RECT rect{}, crop{};
    CoverSizeCropped(c.w, c.h, c.boxW, c.boxH, &rect, &crop);
    EXPECT_EQ(rect, c.rect);
    EXPECT_EQ(crop, c.crop);
    RECT only{};
    CoverSizeCropped(c.w, c.h, c.boxW, c.boxH, &only, nullptr);
    EXPECT_EQ(only, c.rect);
  }
}

TEST(ChooseScaleDenominator, PicksTheLargestReductionThatCoversTheBox) {
  struct Case {
    LONG w, h, boxW, boxH;
    // Power of two by which both sides are divided: 0 keeps the size and 3 gives an eighth, the
    // highest used here. 15 x 9 becomes 2 x 2, as (15 + 7) / 8 and (9 + 7) / 8 are both 2.
    int index;
    LONG outW, outH;
  } cases[] = {
      {1600, 1200, 160, 160, 3, 200, 150},  // box first becomes 160 x 120
      {1600, 1200, 800, 600, 1, 800, 600},
      {1600, 1200, 400, 300, 2, 400, 300},
      {100, 100, 200, 200, 0, 100, 100},    // smaller than the box
      {1000, 1000, 300, 100, 3, 125, 125},  // box becomes 100 x 100
      {1001, 601, 250, 150, 2, 251, 151},   // halves rounded up
      {15, 9, 1, 1, 3, 2, 2},
      {640, 480, 639, 479, 0, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " box " << c.boxW << "x" << c.boxH);
    // The box is passed in and the reduced size comes back through the same variables, so each
    // case needs copies.
    LONG boxW = c.boxW, boxH = c.boxH;
    EXPECT_EQ(ChooseScaleDenominator(c.w, c.h, &boxW, &boxH), c.index);
    EXPECT_EQ(boxW, c.outW);
    EXPECT_EQ(boxH, c.outH);
  }
}

// ---- aspect box -------------------------------------------------------------------

DWORD PixelAt(CImageBuffer& image, int x, int y) {
  DWORD value = 0;
  // Reads four bytes, so the image must have 32 bits a pixel; memcpy avoids an unaligned or
  // wrongly typed access.
  std::memcpy(&value, image.GetBits() + y * image.GetPitch() + x * 4, 4);
  return value;
}

TEST(AspectBox, FitsThePictureIntoTheDisplayAspect) {
  struct Case {
    const char* name;
    int w, h, aspectX, aspectY, fill;
    bool stretch;
    // In the 200 x 100 target, aspect 4:3 gives the virtual height 200 * 3 / 4 = 150. The
    // stretched picture covers rows 25 to 125 there, and 25 * 100 / 150 and 125 * 100 / 150 are
    // cut to 16 and 83.
    RECT rect;
    bool view;
  } cases[] = {
      // H' = 150; 100 x 50 centred at (50, 50); rows mapped by 100 / 150.
      {"centred", 100, 50, 4, 3, 0x112233, false, {50, 33, 150, 66}, true},
      // Scaled to 200 x 100 at (0, 25) in H' = 150.
      {"stretched", 100, 50, 4, 3, 0x112233, true, {0, 16, 200, 83}, true},
      {"no fill", 100, 50, 4, 3, -1, true, {0, 16, 200, 83}, true},
      {"no aspect", 100, 50, 0, 3, 0x112233, false, {0, 0, 200, 100}, false},
      // 2:1 into a 2:1 target: the whole target.
      {"whole", 400, 200, 2, 1, 0x112233, true, {0, 0, 200, 100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageBuffer target(200, 100, 32);
    target.Clear();
    CAspectBox box(target, c.w, c.h, c.aspectX, c.aspectY, c.fill, c.stretch);
    EXPECT_EQ(box.GetRect(), c.rect);
    EXPECT_EQ(box.UsesView(), c.view);
    CBaseImage& image = box.GetImage();
    EXPECT_EQ(image.GetWidth(), c.rect.right - c.rect.left);
    EXPECT_EQ(image.GetHeight(), c.rect.bottom - c.rect.top);
    if (!c.view) {
      EXPECT_EQ(&image, &target);
    } else {
      BYTE* bits = nullptr;
      ASSERT_EQ(image.LockBits(&bits), S_OK);
      // The view's bits point into the target itself, so what is drawn into the box needs no copy
      // afterwards.
      EXPECT_EQ(bits, target.GetBits() + c.rect.top * target.GetPitch() + c.rect.left * 4);
      image.UnlockBits();
    }
    // A negative fill leaves the bars alone, and without a view there are no bars to fill.
    const bool filled = c.view && c.fill >= 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 200; ++x) {
        const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
        // ASSERT ends the test at the first wrong pixel, where EXPECT could report up to 200 * 100
        // of them.
        ASSERT_EQ(PixelAt(target, x, y), filled && !inside ? 0x112233u : 0u) << x << "," << y;
      }
    }
  }
}

// ---- codec base -------------------------------------------------------------------

// A codec of a toy format: a u16 width and a u16 height.
class CToyCodec : public CImageCodec {
 public:
  bool Open(const char* path, int mode, CStream* stream) override {
    // m_stream may be used once this succeeds; a failed attach returns at once, before the header
    // is read.
    if (!AttachStream(path, mode, stream)) return false;
    if (mode == kCodecRead) {
      m_width = m_stream->ReadWord();
      m_height = m_stream->ReadWord();
      m_bitsPerPixel = 24;
    }
    return true;
  }
  bool Decode(CBaseImage&) override { return false; }
  std::int64_t Encode(CBaseImage& image, int) override {
    return m_stream->WriteWord(static_cast<std::uint16_t>(image.GetWidth())) +
           m_stream->WriteWord(static_cast<std::uint16_t>(image.GetHeight()));
  }
};

TEST(ImageCodec, UsesAGivenStreamOrOwnsTheFileItOpens) {
  const auto folder = corvala::testing::MakeTempDir("codec");
  const std::string path = (folder / "toy.bin").string();
  {
    CToyCodec writer;
    // With no stream given, the codec opens the path itself and owns the result.
    ASSERT_TRUE(writer.Open(path.c_str(), kCodecWrite, nullptr));
    EXPECT_TRUE(writer.OwnsStream());
    CImageBuffer image(321, 123, 24);
    EXPECT_EQ(writer.Encode(image, 0), 4);
  }  // the owned stream is closed with the codec
  // 321 is 0x0141 and 123 is 0x7B; each word is stored low byte first.
  EXPECT_EQ(corvala::testing::ReadFileBytes(path), (std::vector<std::uint8_t>{0x41, 0x01, 0x7B, 0x00}));

  CToyCodec reader;
  ASSERT_TRUE(reader.Open(path.c_str(), kCodecRead, nullptr));
  EXPECT_EQ(reader.GetWidth(), 321);
  EXPECT_EQ(reader.GetHeight(), 123);
  EXPECT_EQ(reader.GetYuvSubType(), 0);

  BYTE bytes[4] = {0x02, 0x00, 0x03, 0x00};
  // Declared before the codec and so destroyed after it, which matters because the codec borrows
  // the stream.
  CMemoryStream memory(bytes, 4);
  CToyCodec onStream;
  ASSERT_TRUE(onStream.Open(nullptr, kCodecRead, &memory));
  EXPECT_FALSE(onStream.OwnsStream());
  EXPECT_EQ(onStream.GetStream(), &memory);
  EXPECT_EQ(onStream.GetWidth(), 2);
  EXPECT_EQ(onStream.GetHeight(), 3);

  CToyCodec failing;
  EXPECT_FALSE(failing.Open((folder / "missing.bin").string().c_str(), kCodecRead, nullptr));
  EXPECT_FALSE(failing.Open(nullptr, kCodecRead, nullptr));
  // The file exists here, so the unknown mode 7 is what makes the call fail.
  EXPECT_FALSE(failing.Open(path.c_str(), 7, nullptr));
  // After three failed opens on the same object no stream is left attached.
  EXPECT_EQ(failing.GetStream(), nullptr);
}

}  // namespace
