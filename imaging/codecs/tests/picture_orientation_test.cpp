// The loaders every view of a picture goes through show a JPEG upright,
// whatever its Exif Orientation: a picture of four flat quadrants, stored
// as the camera read it, comes out with the quadrants where the
// orientation puts them, at its own size, fitted into a box and fitted
// into an aspect box.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_metadata.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/codecs/tests/exif_builder.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/yuv_convert.h"
#include "testing/test_support.h"

namespace upright_load_test {

using Bytes = std::vector<BYTE>;
using Quadrants = std::array<int, 4>;

// Writes one picture of four flat colours under each of the eight Exif orientations and checks
// where the colours land once it is loaded upright. WriteQuadrantJpeg stores the same pixels each
// time and varies only the tag, kCases says which stored quadrant belongs in which corner, and
// Seen turns a loaded image back into quadrant numbers to compare with that row. The same table
// then judges planar images turned in memory, after conversion to RGB. A last test covers a file
// without the tag and paths that cannot be loaded.
struct Colour {
  int r, g, b;
};
// The stored picture's top-left, top-right, bottom-left and bottom-right
// quadrants.
constexpr Colour kColours[4] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 220}, {230, 220, 40}};

struct OrientationCase {
  int orientation;
  // The stored quadrant shown top-left, top-right, bottom-left and
  // bottom-right.
  Quadrants shown;
};
// Quadrant numbers follow kColours: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
// Orientation 6 is a quarter turn clockwise, so the stored bottom-left comes to the top-left and
// the row reads 2, 0, 3, 1. Rows 5 to 8 exchange width and height, which the tests rely on when
// they compute swap.
constexpr OrientationCase kCases[] = {
    {1, {0, 1, 2, 3}}, {2, {1, 0, 3, 2}}, {3, {3, 2, 1, 0}}, {4, {2, 3, 0, 1}},
    {5, {0, 2, 1, 3}}, {6, {2, 0, 3, 1}}, {7, {3, 1, 2, 0}}, {8, {1, 3, 0, 2}},
};

// Unequal sides make a missed quarter turn show up in the size, and even halves of 60 and 40 keep
// a 2 x 2 chroma block inside one quadrant.
constexpr int kStoredWidth = 120;
constexpr int kStoredHeight = 80;

// The length counts its own two bytes but not the marker, so a payload of 10 bytes is written as
// 00 0C. Payloads over 65533 bytes do not fit the field.
Bytes Segment(BYTE marker, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes out = {0xFF, marker, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::string WriteQuadrantJpeg(const std::string& name, int orientation) {
  // Made on the first call and shared by later ones, so each picture needs its own name or it
  // replaces an earlier file.
  static const std::filesystem::path folder = corvala::testing::MakeTempDir("upright");
  CImageBuffer image(kStoredWidth, kStoredHeight, 32);
  for (int y = 0; y < kStoredHeight; ++y) {
    BYTE* row = image.GetBits() + static_cast<std::int64_t>(y) * image.GetPitch();
    for (int x = 0; x < kStoredWidth; ++x) {
      // The row picks 0 or 2 and the column adds 0 or 1: x = 70, y = 10 gives 1, the green
      // quadrant.
      const Colour& c = kColours[(y < kStoredHeight / 2 ? 0 : 2) + (x < kStoredWidth / 2 ? 0 : 1)];
      row[x * 4] = static_cast<BYTE>(c.b);
      row[x * 4 + 1] = static_cast<BYTE>(c.g);
      row[x * 4 + 2] = static_cast<BYTE>(c.r);
      row[x * 4 + 3] = 255;
    }
  }
  Bytes encoded;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_GT(EncodeJpegToMemory(&image, 95, &encoded), 0);
  corvala::testing::CExifBuilder exif;
  exif.Ascii(EXIF_IFD_0, 271, "ACME");
  exif.Short(EXIF_IFD_0, 274, static_cast<unsigned>(orientation));
  const Bytes file = InsertJpegMetadata(encoded, Segment(0xE1, exif.Save()));
  const std::string path = (folder / name).string();
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  return path;
}

// The stored quadrant seen at the centre of each quarter of the area; -1
// where no quadrant's colour is near.
Quadrants Seen(CBaseImage& image, const RECT& area) {
  Quadrants seen{-1, -1, -1, -1};
  CImageLock lock(image);
  // A failed lock leaves four times -1, which matches no row of kCases and so fails the
  // comparison.
  if (!lock) return seen;
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  const int bytes = image.GetBytesPerPixel();
  for (int q = 0; q < 4; ++q) {
    // For a 120 x 80 area the samples fall at x = 30 or 90 and y = 20 or 60, well away from the
    // edges where compression and scaling mix colours.
    const int x = area.left + (q % 2 == 0 ? w / 4 : w * 3 / 4);
    const int y = area.top + (q < 2 ? h / 4 : h * 3 / 4);
    const BYTE* p = lock.Bits() + static_cast<std::int64_t>(y) * image.GetPitch() + x * bytes;
    for (int c = 0; c < 4; ++c) {
      // Any two of the colours differ by at least 160 in some channel, so with a tolerance of 32 a
      // pixel can match one of them at most.
      if (std::abs(p[2] - kColours[c].r) <= 32 && std::abs(p[1] - kColours[c].g) <= 32 &&
          std::abs(p[0] - kColours[c].b) <= 32) {
        seen[q] = c;
      }
    }
  }
  return seen;
}

bool IsBlack(CBaseImage& image, int x, int y) {
  CImageLock lock(image);
  const BYTE* p = lock.Bits() + static_cast<std::int64_t>(y) * image.GetPitch() + x * image.GetBytesPerPixel();
  return p[0] < 16 && p[1] < 16 && p[2] < 16;
}

TEST(UprightPictureLoad, EveryOrientationComesOutUprightWholeFittedAndInAnAspectBox) {
  for (const OrientationCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
    const std::string path = WriteQuadrantJpeg("o" + std::to_string(c.orientation) + ".jpg", c.orientation);
    // Settles that the tag reached the file and is read back, so a later mismatch points to the
    // turning or fitting.
    ASSERT_EQ(ReadPictureOrientation(path), c.orientation);
    const bool swap = c.orientation >= 5;
    const int shownWidth = swap ? kStoredHeight : kStoredWidth;
    const int shownHeight = swap ? kStoredWidth : kStoredHeight;

    // At its own size.
    const std::unique_ptr<CBaseImage> whole = LoadUprightImageFile(path.c_str(), -1, -1, 32, true);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetWidth(), shownWidth);
    EXPECT_EQ(whole->GetHeight(), shownHeight);
    EXPECT_EQ(Seen(*whole, RECT{0, 0, shownWidth, shownHeight}), c.shown);

    // Fitted into a box as the upright picture: 60 x 60 holds 60 x 40 or
    // 40 x 60.
    const std::unique_ptr<CBaseImage> fitted = LoadUprightImageFile(path.c_str(), 60, 60, 32, true);
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->GetWidth(), swap ? 40 : 60);
    EXPECT_EQ(fitted->GetHeight(), swap ? 60 : 40);
    EXPECT_EQ(Seen(*fitted, RECT{0, 0, fitted->GetWidth(), fitted->GetHeight()}), c.shown);

    // Into a 4:3 target of 240 x 180, enlarged to fit as the slide show
    // asks: 240 x 160 at (0, 10), or 120 x 180 at (60, 0), black bands
    // beside.
    CImageBuffer target(240, 180, 32);
    ASSERT_TRUE(LoadUprightImageFileScaled(path.c_str(), target, 4, 3, 0, true));
    // 120 x 80 doubled is 240 x 160, leaving (180 - 160) / 2 = 10 rows above and below. 80 x 120
    // times 1.5 is 120 x 180, leaving 60 columns on each side.
    const RECT picture = swap ? RECT{60, 0, 180, 180} : RECT{0, 10, 240, 170};
    EXPECT_EQ(Seen(target, picture), c.shown);
    if (swap) {
      EXPECT_TRUE(IsBlack(target, 20, 90));
      EXPECT_TRUE(IsBlack(target, 220, 90));
    } else {
      EXPECT_TRUE(IsBlack(target, 120, 3));
      EXPECT_TRUE(IsBlack(target, 120, 176));
    }
  }
}

// Planar pictures (as the JPEG decoder gives them for analysis) turn the
// same way in every layout: each quadrant where the orientation puts it,
// with its colour, once converted to RGB.
TEST(UprightPictureLoad, PlanarPicturesOfEveryLayoutTurnLikeRgbOnes) {
  auto clampByte = [](double v) { return static_cast<BYTE>(std::lround(std::min(255.0, std::max(0.0, v)))); };
  for (const int layout : {kLayoutYuv420, kLayoutYuv422, kLayoutYuv444}) {
    CYuvImage stored(kStoredWidth, kStoredHeight, layout);
    ASSERT_NE(stored.GetBlock(), nullptr);
    const bool halfAcross = layout != kLayoutYuv444;
    const bool halfDown = layout == kLayoutYuv420;
    for (int y = 0; y < kStoredHeight; ++y) {
      for (int x = 0; x < kStoredWidth; ++x) {
        const Colour& c = kColours[(y < kStoredHeight / 2 ? 0 : 2) + (x < kStoredWidth / 2 ? 0 : 1)];
        // Full-range JPEG weights: red 220, 30, 30 becomes Y 87, U 96, V 223.
        stored.GetYPlane()[y * stored.GetYPitch() + x] = clampByte(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
        // With both directions halved, pixel (61, 41) writes chroma row 20, column 30. Its block
        // is written four times with the same value, as no quadrant edge crosses it.
        const std::int64_t at = (halfDown ? y / 2 : y) * stored.GetUPitch() + (halfAcross ? x / 2 : x);
        stored.GetUPlane()[at] = clampByte(128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b);
        stored.GetVPlane()[at] = clampByte(128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b);
      }
    }
    for (const OrientationCase& c : kCases) {
      SCOPED_TRACE(testing::Message() << "layout " << layout << " orientation " << c.orientation);
      // OrientImage takes over the image it is given, so each orientation gets a fresh copy and
      // stored stays intact.
      auto copy = std::make_unique<CYuvImage>(kStoredWidth, kStoredHeight, layout);
      ASSERT_TRUE(copy->CopyFrom(stored));
      const std::unique_ptr<CBaseImage> shown = OrientImage(std::move(copy), c.orientation);
      auto* planar = dynamic_cast<CYuvImage*>(shown.get());
      ASSERT_NE(planar, nullptr);
      const bool swap = c.orientation >= 5;
      EXPECT_EQ(planar->GetWidth(), swap ? kStoredHeight : kStoredWidth);
      EXPECT_EQ(planar->GetHeight(), swap ? kStoredWidth : kStoredHeight);
      // A quarter turn of 4:2:2 would leave chroma halved down instead of across, so 4:4:4 is
      // expected there. 4:2:0 is halved both ways and keeps its layout.
      EXPECT_EQ(planar->GetSubType(), swap && layout == kLayoutYuv422 ? kLayoutYuv444 : layout);
      CImageBuffer rgb(planar->GetWidth(), planar->GetHeight(), 32);
      ConvertYuvToRgb(0, rgb, *planar);
      EXPECT_EQ(Seen(rgb, RECT{0, 0, rgb.GetWidth(), rgb.GetHeight()}), c.shown);
    }
  }
}

TEST(UprightPictureLoad, FilesWithoutAnOrientationLoadAsBeforeAndMissingFilesGiveNothing) {
  const std::filesystem::path folder = corvala::testing::MakeTempDir("upright-other");
  CImageBuffer image(40, 30, 32);
  for (int i = 0; i < 40 * 30 * 4; ++i) image.GetBits()[i] = static_cast<BYTE>(i * 7);
  const std::string png = (folder / "a.png").string();
  ASSERT_TRUE(SaveImageFile(png.c_str(), image, 0));
  const std::unique_ptr<CBaseImage> plain = LoadImageFile(png.c_str(), 20, 20, 0, 32, true);
  // Same box and depth as the plain load, so the two results can be compared byte for byte.
  const std::unique_ptr<CBaseImage> upright = LoadUprightImageFile(png.c_str(), 20, 20, 32, true);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(upright, nullptr);
  EXPECT_EQ(upright->GetWidth(), plain->GetWidth());
  EXPECT_EQ(upright->GetHeight(), plain->GetHeight());
  {
    CImageLock a(*plain);
    CImageLock b(*upright);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::memcmp(a.Bits(), b.Bits(), static_cast<std::size_t>(plain->GetImageSize())), 0);
  }
  EXPECT_EQ(LoadUprightImageFile((folder / "none.jpg").c_str(), -1, -1, 32, true), nullptr);
  CImageBuffer target(40, 30, 32);
  EXPECT_FALSE(LoadUprightImageFileScaled((folder / "none.jpg").c_str(), target, 4, 3, 0, true));
  EXPECT_EQ(LoadUprightImageFile(nullptr, -1, -1, 32, true), nullptr);
}

}  // namespace upright_load_test
