// The colours of decoded MPEG pictures: a picture of black, white and colour
// bars made by ffmpeg, decoded by the file reader (the display path of the
// video page, the preview and the movie) and by the frame reader (the
// thumbnail path) into 24- and 32-bit images at every CPU level, or into a
// planar picture converted at every level, shows the
// pixels of ffmpeg's own RGB decode: video black (16) as 0, white (235) as
// 255, the bars within a few levels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/yuv_convert.h"
#include "mpeg/readers/mpeg_file_reader.h"
#include "mpeg/readers/mpeg_frame_reader.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 352;  // a multiple of 16: the widest vector paths
constexpr int kBand = 96;    // black, white and the bars, top to bottom
constexpr int kHeight = 3 * kBand;

struct SBarsFile {
  fs::path path;
  std::vector<std::uint8_t> rgb;  // ffmpeg's decode, R, G, B a pixel
};

const SBarsFile& BarsFile() {
  static const SBarsFile file = [] {
    SBarsFile made;
    if (!corvala::testing::HaveTool("ffmpeg")) return made;
    const fs::path folder = corvala::testing::MakeTempDir("levels");
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kBand);
    const fs::path video = folder / "bars.mpg";
    if (corvala::testing::RunProcess(
            "/usr/bin/ffmpeg",
            {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-filter_complex",
             "color=c=black:s=" + size + ":r=25[a];color=c=white:s=" + size + ":r=25[b];smptebars=s=" + size +
                 ":r=25[c];[a][b][c]vstack=inputs=3,format=yuv420p",
             "-t", "1", "-c:v", "mpeg2video", "-q:v", "2", "-g", "12", "-bf", "2", "-f", "vob", video.string()}) != 0) {
      return made;
    }
    const fs::path raw = folder / "bars.rgb";
    if (corvala::testing::RunProcess("/usr/bin/ffmpeg",
                                     {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", video.string(),
                                      "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()}) != 0) {
      return made;
    }
    made.rgb = corvala::testing::ReadFileBytes(raw);
    if (made.rgb.size() != static_cast<std::size_t>(kWidth) * kHeight * 3) made.rgb.clear();
    made.path = video;
    return made;
  }();
  return file;
}

// ffmpeg's channel c (0 red, 1 green, 2 blue) at (x, y).
int Reference(const SBarsFile& file, int x, int y, int c) {
  return file.rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3 + static_cast<std::size_t>(c)];
}

// Whether ffmpeg's picture is flat (every channel within 4) over the 7 x 7
// square around (x, y): the inside of a band or a bar, where the chroma
// upsampling of the two decoders cannot differ.
bool Flat(const SBarsFile& file, int x, int y) {
  if (x < 3 || y < 3 || x + 3 >= kWidth || y + 3 >= kHeight) return false;
  for (int c = 0; c < 3; ++c) {
    int low = 255;
    int high = 0;
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3; dx <= 3; ++dx) {
        const int v = Reference(file, x + dx, y + dy, c);
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
    if (high - low > 4) return false;
  }
  return true;
}

// Compares an image of ours (B, G, R order) with ffmpeg's decode: every
// flat pixel within 4 levels, the black band at 0 and the white band at 255
// (within 1).
void ExpectLikeFfmpeg(const SBarsFile& file, CImageBuffer& image) {
  ASSERT_EQ(image.GetWidth(), kWidth);
  ASSERT_GE(image.GetHeight(), kHeight);
  const int bytes = image.GetBitsPerPixel() / 8;
  int flat = 0;
  int worst = 0;
  for (int y = 0; y < kHeight; ++y) {
    const BYTE* row = image.GetBits() + static_cast<std::int64_t>(y) * image.GetPitch();
    for (int x = 0; x < kWidth; ++x) {
      if (!Flat(file, x, y)) continue;
      ++flat;
      for (int c = 0; c < 3; ++c) {
        const int ours = row[x * bytes + 2 - c];
        worst = std::max(worst, std::abs(ours - Reference(file, x, y, c)));
      }
    }
  }
  EXPECT_GT(flat, kWidth * kHeight / 2);
  EXPECT_LE(worst, 4);
  // The middle of the black and the white band.
  const BYTE* black = image.GetBits() + static_cast<std::int64_t>(kBand / 2) * image.GetPitch();
  const BYTE* white = image.GetBits() + static_cast<std::int64_t>(kBand + kBand / 2) * image.GetPitch();
  for (int c = 0; c < 3; ++c) {
    EXPECT_LE(black[(kWidth / 2) * bytes + c], 1) << "black, channel " << c;
    EXPECT_GE(white[(kWidth / 2) * bytes + c], 254) << "white, channel " << c;
  }
}

class MpegColourLevels : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (BarsFile().rgb.empty()) GTEST_SKIP() << "no ffmpeg";
  }
};

// The display path: pictures decoded for display into the reader's images,
// as the video page, the editor's preview and the movie renderer take them.
TEST_P(MpegColourLevels, TheDisplayPathShowsFfmpegsColours) {
  const CScopedCpuLevel level(GetParam());
  for (const int bits : {32, 24}) {
    SCOPED_TRACE("level " + std::to_string(GetParam()) + ", " + std::to_string(bits) + " bits");
    CMpegFileReader reader;
    ASSERT_EQ(reader.Open(BarsFile().path.string()), S_OK);
    ASSERT_EQ(reader.SetOutputScale(0, 0, 0), S_OK);
    reader.SetAudioEnabled(false);
    ASSERT_FALSE(FAILED(reader.SeekTo(0, true)));
    int width = 0;
    int height = 0;
    ASSERT_EQ(reader.GetVideoSize(width, height), S_OK);
    CImageBuffer image(width, height, bits);
    int shown = 0;
    int end = 0;
    for (int i = 0; i < 6 && !end; ++i) {
      int decoded = 0;
      if (reader.DecodeAudioVideo(&decoded, &image, nullptr, CMpegFileReader::kVideoOnly, &end) == S_OK) ++shown;
    }
    ASSERT_GE(shown, 4);
    ExpectLikeFfmpeg(BarsFile(), image);
  }
}

// The frame reader (thumbnails, chapter pictures, the authoring frames).
TEST_P(MpegColourLevels, TheFrameReaderShowsFfmpegsColours) {
  const CScopedCpuLevel level(GetParam());
  for (const int bits : {32, 24}) {
    SCOPED_TRACE("level " + std::to_string(GetParam()) + ", " + std::to_string(bits) + " bits");
    CMpegFrameReader reader;
    ASSERT_TRUE(reader.Open(BarsFile().path.c_str(), 0, nullptr));
    CImageBuffer image(kWidth, kHeight, bits);
    ASSERT_TRUE(reader.SetPositionMs(400));
    ASSERT_TRUE(reader.Decode(image));
    ExpectLikeFfmpeg(BarsFile(), image);
  }
}

// Planar pictures (the library's scene pictures) keep the video's levels
// and say so: their RGB conversion expands them.
TEST_P(MpegColourLevels, PlanarPicturesConvertToFfmpegsColours) {
  CMpegFileReader reader;
  ASSERT_EQ(reader.Open(BarsFile().path.string()), S_OK);
  // Planar output (format 3) at the luma row's pitch, as the scene source
  // asks for it.
  ASSERT_EQ(reader.SetOutputScale(0, 3, kWidth), S_OK);
  ASSERT_EQ(reader.SeekToByte(0), S_OK);
  CYuvImage picture(kWidth, kHeight, kLayoutYuv420);
  ASSERT_EQ(reader.DecodeNextIFrame(&picture), S_OK);
  EXPECT_TRUE(picture.IsStudioRange());
  for (const int bits : {32, 24}) {
    SCOPED_TRACE("level " + std::to_string(GetParam()) + ", " + std::to_string(bits) + " bits");
    CImageBuffer image(kWidth, kHeight, bits);
    ConvertYuvToRgb(GetParam(), image, picture);
    ExpectLikeFfmpeg(BarsFile(), image);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCpuLevel, MpegColourLevels, ::testing::Range(0, kCpuLevelCount));

}  // namespace
