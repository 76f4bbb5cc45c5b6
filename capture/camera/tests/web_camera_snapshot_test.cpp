/*
 * Builds small device-independent bitmaps in memory, saves them as snapshots and reads the files
 * back to check size, colours and orientation. A frame from MakeTwoBandDib goes with
 * SnapshotSettings into SaveSnapshotDib, then LoadImageFile decodes the result and PixelAt samples
 * it. Red above blue makes a flipped picture or swapped colour channels show up at once. Other
 * tests cover the size, extension, interval and naming helpers, and the frames and paths that must
 * be refused. Each test that writes asks for its own temporary folder.
 */
#include "capture/camera/web_camera_wnd_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "capture/base/capture_settings.h"
#include "imaging/codecs/image_files.h"
#include "imaging/model/base_image.h"
#include "testing/test_support.h"

namespace {

// A packed 24-bit DIB: the top half red, the bottom half blue, rows stored
// bottom-up (a positive height) unless topDown.
std::vector<std::uint8_t> MakeTwoBandDib(int width, int height, bool topDown = false, std::uint32_t sizeImage = 0) {
  // DIB rows are padded to a multiple of 4 bytes: a width of 10 needs 30 bytes and takes 32.
  const int row = (width * 3 + 3) & ~3;
  std::vector<std::uint8_t> dib(40 + static_cast<std::size_t>(row) * height, 0);
  // Writes a 32-bit header field at a byte offset: 4 is the width, 8 the height and 20 the image
  // size. memcpy avoids casting the byte buffer to an integer pointer.
  auto put32 = [&](std::size_t at, std::int32_t v) { std::memcpy(dib.data() + at, &v, 4); };
  put32(0, 40);
  put32(4, width);
  put32(8, topDown ? -height : height);
  dib[12] = 1;
  dib[14] = 24;
  put32(20, static_cast<std::int32_t>(sizeImage));
  for (int y = 0; y < height; ++y) {
    const bool top = y < height / 2;  // picture row y, counted from the top
    // Maps a picture row to its place in the buffer. With height 48 stored bottom-up, picture row
    // 0 goes to stored row 47; top-down it stays at 0.
    const int stored = topDown ? y : height - 1 - y;
    std::uint8_t* line = dib.data() + 40 + static_cast<std::size_t>(stored) * row;
    for (int x = 0; x < width; ++x) {
      line[x * 3 + 0] = top ? 0 : 255;  // blue
      line[x * 3 + 1] = 0;
      line[x * 3 + 2] = top ? 255 : 0;  // red
    }
  }
  return dib;
}

struct Rgb {
  int r, g, b;
};

// Reads one pixel, with x and y counted from the top left. Bytes lie in blue, green, red order, so
// the image needs at least 24 bits per pixel; callers load at 32. Coordinates are not checked. The
// values are copied out before UnlockBits, after which the pointer must not be used.
Rgb PixelAt(CBaseImage& image, int x, int y) {
  BYTE* bits = nullptr;
  image.LockBits(&bits);
  const int bytes = image.GetBitsPerPixel() / 8;
  const BYTE* p = bits + y * image.GetPitch() + x * bytes;
  Rgb rgb{p[2], p[1], p[0]};
  image.UnlockBits();
  return rgb;
}

CCaptureSettings SnapshotSettings(int size, int format, int bmpType = 0) {
  CCaptureSettings settings(0x100, 0);
  settings.ImageSizeIndex = size;
  settings.ImageFormatIndex = format;
  settings.ImageBMPType = bmpType;
  // Top JPG quality keeps the decoded colours close to pure red and blue, which the thresholds in
  // the tests rely on.
  settings.ImageJPGQuality = 100;
  return settings;
}

TEST(WebCameraSnapshotTest, SizesExtensionsAndIntervals) {
  const SIZE sizes[] = {{160, 120}, {176, 144}, {320, 240},  {352, 288},  {640, 480},
                        {800, 600}, {1024, 768}, {1280, 960}, {2400, 1800}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(GetSnapshotSize(i).cx, sizes[i].cx) << i;
    EXPECT_EQ(GetSnapshotSize(i).cy, sizes[i].cy) << i;
  }
  // An index outside 0 to 8 gives 640x480, the same as index 4.
  for (int other : {-1, 9, 100}) {
    EXPECT_EQ(GetSnapshotSize(other).cx, 640);
    EXPECT_EQ(GetSnapshotSize(other).cy, 480);
  }
  EXPECT_STREQ(GetSnapshotExtension(0), "bmp");
  EXPECT_STREQ(GetSnapshotExtension(1), "jpg");
  EXPECT_STREQ(GetSnapshotExtension(2), "tiff");
  EXPECT_STREQ(GetSnapshotExtension(3), "bmp");
  EXPECT_STREQ(GetSnapshotExtension(-1), "bmp");

  struct IntervalCase {
    int unit, count;
    UINT expected;
  };
  // Units 0, 1 and 2 are seconds, minutes and hours, and the result is in milliseconds: 3 hours is
  // 3 * 3600000 = 10800000. Other units count as seconds. 600 hours would be 2160000000, so it is
  // capped at 2147483647, and a count of 0 is raised to 1.
  const IntervalCase cases[] = {{0, 10, 10000},      {1, 2, 120000},      {2, 3, 10800000},
                                {5, 7, 7000},        {-1, 4, 4000},       {2, 600, 2147483647u},
                                {0, 0, 1}};
  for (const IntervalCase& c : cases) {
    CCaptureSettings settings(0x100, 0);
    settings.ImageTimeIndex = c.unit;
    settings.ImageCaptureTime = c.count;
    EXPECT_EQ(GetSnapshotInterval(settings), c.expected) << c.unit << " " << c.count;
  }
}

TEST(WebCameraSnapshotTest, NamesFillTheFirstGap) {
  const std::string folder = corvala::testing::MakeTempDir("snap_names").string();
  for (const char* name : {"Frame1.jpg", "Frame3.jpg"}) std::ofstream(folder + "/" + name) << "x";
  const std::string second = NextSnapshotName(folder, "Frame", "jpg");
  EXPECT_EQ(second, folder + "/Frame2.jpg");
  // The name is only taken once its file exists. With 1, 2 and 3 present, the next free number is
  // 4.
  std::ofstream(second) << "x";
  EXPECT_EQ(NextSnapshotName(folder, "Frame", "jpg"), folder + "/Frame4.jpg");
  // Another extension counts apart.
  EXPECT_EQ(NextSnapshotName(folder, "Frame", "bmp"), folder + "/Frame1.bmp");
}

TEST(WebCameraSnapshotTest, EverySizeAndFormatDecodesUprightAtItsSize) {
  const std::string folder = corvala::testing::MakeTempDir("snap_sizes").string();
  // The source is 4:3, but sizes 1 and 3 are not, so the picture must still fill the exact target
  // size there.
  const std::vector<std::uint8_t> dib = MakeTwoBandDib(64, 48);
  struct FormatCase {
    int format;
    int bmpType;
    const char* extension;
  };
  const FormatCase formats[] = {{0, 0, "bmp"}, {0, 1, "bmp"}, {1, 0, "jpg"}, {2, 0, "tiff"}};
  for (int size = 0; size <= 8; ++size) {
    for (const FormatCase& f : formats) {
      SCOPED_TRACE(testing::Message() << "size " << size << " format " << f.format << " type " << f.bmpType);
      const std::string path = folder + "/s" + std::to_string(size) + "_" + std::to_string(f.format) +
                               std::to_string(f.bmpType) + "." + f.extension;
      // ASSERT ends the test here, since loading a file that was not written would tell nothing
      // more.
      ASSERT_EQ(SaveSnapshotDib(dib, path, SnapshotSettings(size, f.format, f.bmpType)),
                SnapshotWriteResult::kWritten);
      auto image = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->GetWidth(), GetSnapshotSize(size).cx);
      EXPECT_EQ(image->GetHeight(), GetSnapshotSize(size).cy);
      // Samples lie far from the edge between the bands, where scaling may blend colours. At
      // 160x120 they are rows 15 and 105, with the edge at row 60. The limits of 200 and 60 leave
      // room for JPG loss.
      const Rgb top = PixelAt(*image, image->GetWidth() / 2, image->GetHeight() / 8);
      const Rgb bottom = PixelAt(*image, image->GetWidth() / 2, image->GetHeight() * 7 / 8);
      EXPECT_GT(top.r, 200);
      EXPECT_LT(top.b, 60);
      EXPECT_GT(bottom.b, 200);
      EXPECT_LT(bottom.r, 60);
    }
  }
}

TEST(WebCameraSnapshotTest, BothBmpTypesHoldTheSamePixels) {
  const std::string folder = corvala::testing::MakeTempDir("snap_bmp").string();
  // The frame is top-down here, so this test also covers the negative height.
  const std::vector<std::uint8_t> dib = MakeTwoBandDib(40, 30, true);
  const std::string a = folder + "/a.bmp";
  const std::string b = folder + "/b.bmp";
  ASSERT_EQ(SaveSnapshotDib(dib, a, SnapshotSettings(2, 0, 0)), SnapshotWriteResult::kWritten);
  ASSERT_EQ(SaveSnapshotDib(dib, b, SnapshotSettings(2, 0, 1)), SnapshotWriteResult::kWritten);
  auto first = LoadImageFile(a.c_str(), -1, -1, 0, 32, false);
  auto second = LoadImageFile(b.c_str(), -1, -1, 0, 32, false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->GetWidth(), 320);
  ASSERT_EQ(second->GetHeight(), 240);
  // Steps of 17 and 23 compare a grid of 15 by 14 points instead of all 76800 pixels, as each
  // PixelAt call locks the image again.
  for (int y = 0; y < 240; y += 17) {
    for (int x = 0; x < 320; x += 23) {
      const Rgb p = PixelAt(*first, x, y);
      const Rgb q = PixelAt(*second, x, y);
      EXPECT_EQ(p.r, q.r) << x << "," << y;
      EXPECT_EQ(p.g, q.g) << x << "," << y;
      EXPECT_EQ(p.b, q.b) << x << "," << y;
    }
  }
  // A top-down frame stays upright too.
  EXPECT_GT(PixelAt(*first, 10, 10).r, 200);
  EXPECT_GT(PixelAt(*first, 10, 230).b, 200);
}

TEST(WebCameraSnapshotTest, FramesThatDoNotFitTheirBlockAreRefused) {
  const std::string folder = corvala::testing::MakeTempDir("snap_bad").string();
  const std::string path = folder + "/bad.bmp";
  const CCaptureSettings settings = SnapshotSettings(0, 0);
  std::vector<std::uint8_t> shortBlock = MakeTwoBandDib(64, 48);
  // One byte short: the 40-byte header plus 48 rows of 192 bytes need 9256, and 9255 are left.
  shortBlock.resize(shortBlock.size() - 1);
  std::vector<std::uint8_t> badHeader = MakeTwoBandDib(8, 8);
  // The first field is the header's own size, which is 40 in a valid frame from the builder.
  badHeader[0] = 12;
  std::vector<std::uint8_t> fourBits = MakeTwoBandDib(8, 8);
  fourBits[14] = 4;
  // The header claims 10 bytes of pixels, while 8 rows of 24 bytes need 192.
  const std::vector<std::uint8_t> smallSize = MakeTwoBandDib(8, 8, false, 10);
  // Shorter than the header itself, so there are not even complete fields to read.
  const std::vector<std::uint8_t> tiny(20, 0);
  const std::vector<const std::vector<std::uint8_t>*> bad = {&shortBlock, &badHeader, &fourBits, &smallSize, &tiny};
  for (const std::vector<std::uint8_t>* dib : bad) {
    EXPECT_EQ(SaveSnapshotDib(*dib, path, settings), SnapshotWriteResult::kBadFrame);
    // All bad frames share one path, so a file left by any of them would also fail the checks
    // after it.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // An image size of 0 is allowed for an uncompressed frame.
  EXPECT_EQ(SaveSnapshotDib(MakeTwoBandDib(8, 8, false, 0), path, settings), SnapshotWriteResult::kWritten);
}

TEST(WebCameraSnapshotTest, AWriteThatFailsLeavesNoFile) {
  const std::filesystem::path folder = corvala::testing::MakeTempDir("snap_fail");
  // A file where the folder should be: nothing can be written below it.
  const std::string blocker = (folder / "blocker").string();
  std::ofstream(blocker) << "x";
  const std::vector<std::uint8_t> dib = MakeTwoBandDib(16, 16);
  // Each format is tried, so a failed write must be reported for bmp, jpg and tiff alike.
  for (int format : {0, 1, 2}) {
    const std::string path = blocker + "/Frame1." + GetSnapshotExtension(format);
    EXPECT_EQ(SaveSnapshotDib(dib, path, SnapshotSettings(0, format)), SnapshotWriteResult::kWriteFailed) << format;
  }
  // The failed saves must not have removed the blocking file or replaced it with a folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(blocker));
}

}  // namespace
