// The thumbnail and frame readers: scale choice, decoding into RGB images of
// the chosen size, duration and audio queries, and the frame at a time.

#include "mpeg/readers/mpeg_thumbnail_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/cpu_info.h"
#include "imaging/model/image_buffer.h"
#include "mpeg/readers/mpeg_file_reader.h"
#include "mpeg/readers/mpeg_frame_reader.h"
#include "mpeg/readers/tests/reader_test_files.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/picture_conversion.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// The B, G, R bytes of every pixel.
std::vector<std::uint8_t> Pixels(CBaseImage& image) {
  // The lock is held for the whole copy, since the rows are read through its Bits(). Rows are
  // stepped by the pitch, so any bytes beyond the last pixel of a row stay out of the result.
  CImageLock lock(image);
  std::vector<std::uint8_t> out;
  const int bytes = image.GetBitsPerPixel() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    const std::uint8_t* row = lock.Bits() + y * image.GetPitch();
    // Pixels are bytes apart, 4 at 32 bits and 3 at 24, but three are copied from each, so the
    // fourth byte of a 32-bit pixel cannot make a comparison fail.
    for (int x = 0; x < image.GetWidth(); ++x) out.insert(out.end(), row + x * bytes, row + x * bytes + 3);
  }
  return out;
}

// The streams are made once for the suite, as each costs a run of ffmpeg, and the tests only read
// them. A null path means that ffmpeg was not found, an empty one that its run failed.
class ThumbnailReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves both pointers null, so that SetUp skips each test and the deletes at the end do
    // nothing.
    if (!corvala::testing::HaveTool("ffmpeg")) return;
    s_program = new fs::path(readertest::MakeStream("program.vob", 352, 288, 3.0));
    s_large = new fs::path(readertest::MakeStream("large.m2v", 720, 576, 0.2, true, true));
  }
  static void TearDownTestSuite() {
    delete s_program;
    delete s_large;
    s_program = s_large = nullptr;
  }
  void SetUp() override {
    if (s_program == nullptr || s_program->empty()) GTEST_SKIP() << "no ffmpeg";
  }
  static fs::path* s_program;
  static fs::path* s_large;
};

fs::path* ThumbnailReaderTest::s_program = nullptr;
fs::path* ThumbnailReaderTest::s_large = nullptr;

TEST_F(ThumbnailReaderTest, ChoosesTheScaleThatCoversTheBox) {
  CMpegThumbnailReader reader;
  ASSERT_TRUE(reader.Open(s_large->string().c_str(), 0, nullptr));
  EXPECT_EQ(reader.GetWidth(), 720);
  EXPECT_EQ(reader.GetHeight(), 576);
  EXPECT_EQ(reader.GetBitsPerPixel(), 24);
  int w = 160, h = 120;
  // ChooseScale takes the box in w and h and overwrites them with the decoded size. The scale is a
  // power of two: 720 x 576 at scale 2 is 180 x 144, which still covers 160 x 120, where scale 3
  // would not.
  EXPECT_EQ(reader.ChooseScale(w, h, true), 2);
  EXPECT_EQ(w, 180);
  EXPECT_EQ(h, 144);
  // The previous call replaced the box, so it is set again. With false the size has to fit inside
  // the box: 180 x 144 is too large, so scale 3 gives 90 x 72.
  w = 160;
  h = 120;
  EXPECT_EQ(reader.ChooseScale(w, h, false), 3);
  EXPECT_EQ(w, 90);
  EXPECT_EQ(h, 72);
  // The image of the chosen size decodes.
  CImageBuffer image(90, 72, 24);
  EXPECT_TRUE(reader.Decode(image));
}

TEST_F(ThumbnailReaderTest, DecodesTheFirstIPictureIntoRgb) {
  // Reference: the first I picture through the file reader at quarter size.
  CMpegFileReader file;
  ASSERT_EQ(file.Open(s_program->string()), S_OK);
  // Scale 2 divides 352 x 288 by four to 88 x 72, the size that the thumbnail reader is asked for
  // below.
  ASSERT_EQ(file.SetOutputScale(2, 0, 0), S_OK);
  ASSERT_EQ(file.SeekToByte(0), S_OK);
  ASSERT_EQ(file.SkipToPicture(1), S_OK);
  // The call fills in the three pointers; the test allocates and frees no plane memory itself.
  std::uint8_t* planes[3] = {};
  file.Decoder()->DecodeToPlanes(&planes[0], &planes[1], &planes[2]);

  for (int bits : {32, 24}) {
    CMpegThumbnailReader reader;
    ASSERT_TRUE(reader.Open(s_program->string().c_str(), 0, nullptr));
    EXPECT_EQ(reader.GetDurationMs(), 3000);
    int kind = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
    EXPECT_EQ(reader.GetStreamInfo(kind, rate, layer, bitRate, channels), S_OK);
    EXPECT_EQ(kind, 2);
    double fps = 0;
    reader.GetFrameRate(fps);
    EXPECT_DOUBLE_EQ(fps, 25.0);
    // The box is exactly the quarter size, so covering it leaves w and h as they are, and they can
    // serve as the size of both images.
    int w = 88, h = 72;
    EXPECT_EQ(reader.ChooseScale(w, h, true), 2);
    CImageBuffer image(w, h, bits);
    ASSERT_TRUE(reader.Decode(image)) << bits;
    // The same planes through the level's 24- or 32-bit routine.
    CImageBuffer expected(w, h, bits);
    {
      // The inner block ends this lock before Pixels takes its own on the same image.
      CImageLock lock(expected);
      const int level = CCpuInfo().GetLevel();
      if (bits == 24) {
        ConvertYuv420ToRgb24(level, planes, w, h, lock.Bits(), expected.GetPitch());
      } else {
        ConvertYuv420ToRgb32(level, planes, w, h, lock.Bits(), expected.GetPitch());
      }
    }
    EXPECT_EQ(Pixels(image), Pixels(expected)) << bits;
  }
}

TEST_F(ThumbnailReaderTest, RefusesImagesItCannotFill) {
  CMpegThumbnailReader reader;
  ASSERT_TRUE(reader.Open(s_program->string().c_str(), 0, nullptr));
  // Wider than any decoded size at its scale: refused, untouched.
  CImageBuffer wrong(100, 72, 32);
  // Halving 352 gives 176, 88 and 44, so no scale yields a width of 100, although 72 is the height
  // at scale 2.
  EXPECT_FALSE(reader.Decode(wrong));
  CMpegThumbnailReader palette;
  ASSERT_TRUE(palette.Open(s_program->string().c_str(), 0, nullptr));
  // A palette image of the right size: accepted and left as it is.
  CImageBuffer eight(176, 144, 8);
  {
    CImageLock lock(eight);
    // A known pattern in every row, so that a write to the first pixel by Decode would show below.
    std::memset(lock.Bits(), 0x5A, static_cast<std::size_t>(eight.GetPitch()) * 144);
  }
  EXPECT_TRUE(palette.Decode(eight));
  CImageLock lock(eight);
  EXPECT_EQ(lock.Bits()[0], 0x5A);
  EXPECT_EQ(reader.Encode(eight, 0), 1);

  CMpegThumbnailReader missing;
  // The directory exists and only the file is missing. After the failed Open the queries still
  // answer, with E_FAIL and a duration of 0.
  EXPECT_FALSE(missing.Open((s_program->parent_path() / "none.mpg").string().c_str(), 0, nullptr));
  int kind = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
  EXPECT_EQ(missing.GetStreamInfo(kind, rate, layer, bitRate, channels), E_FAIL);
  EXPECT_EQ(missing.GetDurationMs(), 0);
}

TEST_F(ThumbnailReaderTest, FrameReaderTakesThePictureAtATime) {
  CMpegThumbnailReader thumbnail;
  ASSERT_TRUE(thumbnail.Open(s_program->string().c_str(), 0, nullptr));
  CImageBuffer first(176, 144, 32);
  ASSERT_TRUE(thumbnail.Decode(first));

  CMpegFrameReader start;
  ASSERT_TRUE(start.Open(s_program->string().c_str(), 0, nullptr));
  EXPECT_EQ(start.GetWidth(), 352);
  EXPECT_EQ(start.GetHeight(), 288);
  ASSERT_TRUE(start.SetPositionMs(0));
  // The reader reports the full 352 x 288, yet fills an image of half that size. Size and depth
  // match the thumbnail's image, so the pixels can be compared directly.
  CImageBuffer atStart(176, 144, 32);
  ASSERT_TRUE(start.Decode(atStart));
  EXPECT_EQ(Pixels(atStart), Pixels(first));

  CMpegFrameReader later;
  ASSERT_TRUE(later.Open(s_program->string().c_str(), 0, nullptr));
  // At 25 frames a second this is 50 pictures into a stream of 75, where the moving test pattern
  // no longer looks like the first picture.
  ASSERT_TRUE(later.SetPositionMs(2000));
  CImageBuffer atTwo(176, 144, 32);
  ASSERT_TRUE(later.Decode(atTwo));
  EXPECT_NE(Pixels(atTwo), Pixels(first));

  CMpegFrameReader none;
  // Without an opened file there is nothing to position in, so the call has to fail.
  EXPECT_FALSE(none.SetPositionMs(5));
  EXPECT_FALSE(none.Open((s_program->parent_path() / "none.mpg").string().c_str(), 0, nullptr));
}

}  // namespace
