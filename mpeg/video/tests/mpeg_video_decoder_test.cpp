// The decoder object: sizes and stores, output layouts, reduced scales,
// DC-only pictures, the level-0 RGB path, refused streams, a new size in
// mid-stream and two decoders on two threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "imaging/core/my_error.h"
#include "mpeg/video/dc_picture_decoder.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/rgb_output.h"
#include "mpeg/video/tests/mpeg_video_test_support.h"
#include "testing/test_support.h"

namespace {

using mpegtest::CBitWriter;
using mpegtest::SFrame;

std::vector<std::uint8_t> HeaderOnly(int width, int height, bool mpeg2, int chromaFormat = 1, int rateCode = 3) {
  CBitWriter w;
  mpegtest::WriteSequenceHeader(w, width, height, mpeg2, chromaFormat, true, rateCode);
  w.StartCode(0x1B7);
  return w.Bytes();
}

TEST(MpegVideoDecoder, SizesFollowTheSequenceHeaderAndTheScale) {
  const auto bytes = HeaderOnly(352, 240, false);
  CMemoryVideoSource source(bytes);
  CMpegVideoDecoder decoder(source);
  EXPECT_EQ(decoder.mbWidth, 22);
  EXPECT_EQ(decoder.mbHeight, 15);
  EXPECT_EQ(decoder.codedWidth, 352);
  EXPECT_EQ(decoder.codedHeight, 240);
  EXPECT_EQ(decoder.scaledChromaWidth, 176);
  EXPECT_EQ(decoder.scaledChromaHeight, 120);
  EXPECT_FALSE(decoder.isSystemStream);
  decoder.SetOutputScale(1, kOutputRgb32, 0);
  EXPECT_EQ(decoder.outputWidth, 176);
  EXPECT_EQ(decoder.outputHeight, 120);
  EXPECT_EQ(decoder.scaledChromaWidth, 88);
  EXPECT_EQ(decoder.scaledChromaHeight, 60);
  EXPECT_EQ(decoder.outputPitch, 704);
  EXPECT_EQ(decoder.blockSize, 8);

  const auto tall = HeaderOnly(720, 578, true, 1, 8);
  CMemoryVideoSource tallSource(tall);
  CMpegVideoDecoder tallDecoder(tallSource);
  EXPECT_EQ(tallDecoder.mbHeight, 37);
  EXPECT_EQ(tallDecoder.codedHeight, 592);
  EXPECT_EQ(tallDecoder.frameRate1024, 61440);
  EXPECT_EQ(tallDecoder.isMpeg2, 1);
}

TEST(MpegVideoDecoder, RefusesStreamsItCannotHold) {
  struct SCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const SCase cases[] = {
      {"4:2:2", HeaderOnly(176, 144, true, 2)},
      {"4:4:4", HeaderOnly(176, 144, true, 3)},
      {"zero width", HeaderOnly(0, 144, false)},
      {"zero height", HeaderOnly(176, 0, true)},
  };
  for (const SCase& c : cases) {
    CMemoryVideoSource source(c.bytes);
    EXPECT_THROW(CMpegVideoDecoder decoder(source), EMyFileFormatError) << c.name;
  }
  // No sequence header at all: the end of the data.
  const std::vector<std::uint8_t> empty = {0, 0, 1, 0xB8, 0, 0, 0, 0};
  CMemoryVideoSource source(empty);
  EXPECT_THROW(CMpegVideoDecoder decoder(source), EMyFileEnd);
}

TEST(MpegVideoDecoder, CopyPlanesWritesContiguousAndSurfaceLayouts) {
  std::uint8_t y[256];
  std::uint8_t cb[64];
  std::uint8_t cr[64];
  std::memset(y, 1, sizeof(y));
  std::memset(cb, 2, sizeof(cb));
  std::memset(cr, 3, sizeof(cr));
  std::uint8_t* planes[3] = {y, cb, cr};
  std::vector<std::uint8_t> out(1024, 0);
  CMpegVideoDecoder::CopyPlanes(out.data(), planes, 16, 16, 16);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[255], 1);
  EXPECT_EQ(out[256], 2);  // Cb at 256
  EXPECT_EQ(out[319], 2);
  EXPECT_EQ(out[320], 3);  // Cr at 320
  EXPECT_EQ(out[383], 3);
  EXPECT_EQ(out[384], 0);

  std::fill(out.begin(), out.end(), 0);
  CMpegVideoDecoder::CopyPlanes(out.data(), planes, 16, 16, 32);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[16], 0);   // Y rows are 16 wide at pitch 32
  EXPECT_EQ(out[32 * 15], 1);
  // Cr first, rows of 8 at pitch 16 (two in each 32-byte row).
  const int chroma = 32 * 16;
  EXPECT_EQ(out[chroma], 3);
  EXPECT_EQ(out[chroma + 16], 3);
  EXPECT_EQ(out[chroma + 8], 0);
  EXPECT_EQ(out[chroma + 8 * 16], 2);  // then Cb
  EXPECT_EQ(out[chroma + 7 * 16 + 7], 3);  // last Cr row
  EXPECT_EQ(out[chroma + 7 * 16 + 8], 0);
}

TEST(MpegVideoDecoder, RgbPathOfLevelZero) {
  std::uint8_t pixel[4];
  // Video levels expanded: black 16 gives 0, white 235 gives 255.
  ConvertPixel13(16, 16, 128, pixel);
  EXPECT_EQ(pixel[0], 0);  // blue: the sum is negative
  EXPECT_EQ(pixel[1], 44);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_EQ(pixel[3], 0);
  ConvertPixel13(235, 128, 128, pixel);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(pixel[2], 255);
  // Vertical upsampling: the first output row is the first source row, the
  // last groups follow the edge rules.
  const int width = 2;
  const int rows = 6;
  std::uint8_t source[width * rows];
  for (int r = 0; r < rows; ++r) {
    source[r * width] = static_cast<std::uint8_t>(10 * r);
    source[r * width + 1] = static_cast<std::uint8_t>(200 - 10 * r);
  }
  std::uint8_t out[width * rows * 2];
  UpsampleChromaVertical(source, out, width, rows);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 200);
  // Last group (L = 4): rows 8..11 = (s2 + 7 s4 + 4) >> 3, (3 s3 + 5 s5 + 4) >> 3, s4, (s4 + 7 s5 + 4) >> 3.
  EXPECT_EQ(out[8 * width], (20 + 7 * 40 + 4) >> 3);
  EXPECT_EQ(out[9 * width], (3 * 30 + 5 * 50 + 4) >> 3);
  EXPECT_EQ(out[10 * width], 40);
  EXPECT_EQ(out[11 * width], (40 + 7 * 50 + 4) >> 3);
}

class MpegVideoStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!corvala::testing::HaveTool("ffmpeg")) {
      GTEST_SKIP() << "ffmpeg is not installed";
    }
    m_dir = corvala::testing::MakeTempDir("decoder");
  }

  // Makes a stream of the source and FFmpeg's decode of it.
  std::vector<std::uint8_t> Make(const std::string& name, int width, int height, int frames,
                                 std::vector<std::string> args, std::vector<SFrame>* reference = nullptr) {
    const auto source = m_dir / (name + ".yuv");
    const auto stream = m_dir / (name + ".mpv");
    EXPECT_TRUE(mpegtest::MakeSource(source, width, height, frames));
    std::vector<std::string> encode = {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                       std::to_string(width) + "x" + std::to_string(height), "-i", source.string()};
    encode.insert(encode.end(), args.begin(), args.end());
    encode.push_back(stream.string());
    EXPECT_TRUE(mpegtest::RunFfmpeg(encode));
    if (reference) {
      const auto decoded = m_dir / (name + "_ffmpeg.yuv");
      EXPECT_TRUE(mpegtest::RunFfmpeg({"-i", stream.string(), "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt",
                                       "yuv420p", decoded.string()}));
      *reference = mpegtest::ReadRawFrames(decoded, width, height);
    }
    return mpegtest::ReadBytes(stream);
  }

  std::filesystem::path m_dir;
};

SFrame BoxDown(const SFrame& frame, int shift) {
  SFrame out;
  out.width = frame.width >> shift;
  out.height = frame.height >> shift;
  const int n = 1 << shift;
  auto plane = [&](const std::vector<std::uint8_t>& in, int w, int h, std::vector<std::uint8_t>& dst) {
    for (int y = 0; y < (h >> shift); ++y) {
      for (int x = 0; x < (w >> shift); ++x) {
        int sum = 0;
        for (int j = 0; j < n; ++j) {
          for (int i = 0; i < n; ++i) {
            sum += in[(y * n + j) * w + x * n + i];
          }
        }
        dst.push_back(static_cast<std::uint8_t>((sum + n * n / 2) / (n * n)));
      }
    }
  };
  plane(frame.y, frame.width, frame.height, out.y);
  plane(frame.cb, frame.width / 2, frame.height / 2, out.cb);
  plane(frame.cr, frame.width / 2, frame.height / 2, out.cr);
  return out;
}

// Absolute differences summed by row of macroblocks (rowsPerMacroblock
// sample rows each), over any number of pictures.
class CRowErrors {
 public:
  void Add(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width,
           int rowsPerMacroblock) {
    const int rows = static_cast<int>(a.size()) / width;
    const int mbRows = (rows + rowsPerMacroblock - 1) / rowsPerMacroblock;
    if (m_sums.size() < static_cast<std::size_t>(mbRows)) {
      m_sums.resize(mbRows);
      m_counts.resize(mbRows);
    }
    for (int r = 0; r < rows; ++r) {
      for (int x = 0; x < width; ++x) {
        m_sums[r / rowsPerMacroblock] += std::abs(int(a[r * width + x]) - int(b[r * width + x]));
      }
      m_counts[r / rowsPerMacroblock] += width;
    }
  }
  // Mean over the rows of macroblocks of one parity (0 even, 1 odd).
  double ParityMean(int parity) const {
    double sum = 0;
    double count = 0;
    for (std::size_t row = parity; row < m_sums.size(); row += 2) {
      sum += m_sums[row];
      count += m_counts[row];
    }
    return count > 0 ? sum / count : 0;
  }
  // The worst row of macroblocks: its mean and index.
  double Worst(int* row) const {
    double worst = 0;
    for (std::size_t r = 0; r < m_sums.size(); ++r) {
      const double mean = double(m_sums[r]) / m_counts[r];
      if (mean >= worst) {
        worst = mean;
        *row = static_cast<int>(r);
      }
    }
    return worst;
  }

 private:
  std::vector<long> m_sums;
  std::vector<long> m_counts;
};

TEST_F(MpegVideoStreamTest, ReducedScalesFollowFfmpegRowByRow) {
  // Interlaced frame pictures with field prediction: every row of
  // macroblocks, at every scale, must stay close to FFmpeg's full-size
  // decode averaged down to that scale. A fault that leaves every second
  // row's chroma stale shows as a gap between the rows of the two parities
  // and as bad rows, which an overall PSNR would average away.
  struct SCase {
    const char* name;
    std::vector<std::string> args;
  };
  const SCase cases[] = {
      {"top_first", {"-c:v", "mpeg2video", "-b:v", "5M", "-bf", "2", "-g", "6", "-flags", "+ilme+ildct",
                     "-f", "mpeg2video"}},
      {"bottom_first", {"-c:v", "mpeg2video", "-b:v", "4M", "-bf", "1", "-g", "8", "-flags", "+ilme+ildct",
                        "-top", "0", "-f", "mpeg2video"}},
  };
  for (const SCase& c : cases) {
    std::vector<SFrame> reference;
    const auto bytes = Make(c.name, 720, 576, 8, c.args, &reference);
    for (int shift = 1; shift <= 3; ++shift) {
      int faults = 0;
      const auto plain = mpegtest::DecodeStream(bytes, 720, 576, 0, shift, &faults);
      const auto simd = mpegtest::DecodeStream(bytes, 720, 576, 1, shift);
      ASSERT_EQ(plain.size(), reference.size());
      ASSERT_EQ(simd.size(), reference.size());
      EXPECT_EQ(faults, 0);
      CRowErrors luma;
      CRowErrors chroma[2];
      for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].width, 720 >> shift);
        EXPECT_EQ(plain[i].height, 576 >> shift);
        EXPECT_EQ(plain[i].y, simd[i].y);  // every level gives the same pictures
        EXPECT_EQ(plain[i].cb, simd[i].cb);
        EXPECT_EQ(plain[i].cr, simd[i].cr);
        const SFrame expected = BoxDown(reference[i], shift);
        EXPECT_GT(mpegtest::Psnr(plain[i], expected), 24.0) << c.name << " shift " << shift << " picture " << i;
        luma.Add(plain[i].y, expected.y, plain[i].width, 16 >> shift);
        chroma[0].Add(plain[i].cb, expected.cb, plain[i].width / 2, 8 >> shift);
        chroma[1].Add(plain[i].cr, expected.cr, plain[i].width / 2, 8 >> shift);
      }
      for (int plane = 0; plane < 3; ++plane) {
        const CRowErrors& errors = plane == 0 ? luma : chroma[plane - 1];
        int worstRow = -1;
        const double worst = errors.Worst(&worstRow);
        const double even = errors.ParityMean(0);
        const double odd = errors.ParityMean(1);
        std::printf("[%s shift %d plane %d] mean error of even rows %.2f, odd rows %.2f, worst row %d: %.2f\n",
                    c.name, shift, plane, even, odd, worstRow, worst);
        // The reduced transforms and the scaled prediction are
        // approximations: a level or two off on average and a few levels in
        // the busiest row, on sharp-edged content. Rows of both parities
        // carry the same content, so their errors stay alike (stale chroma on
        // every second row doubled the error of those rows).
        EXPECT_LT(even, 2.5) << c.name << " shift " << shift << " plane " << plane;
        EXPECT_LT(odd, 2.5) << c.name << " shift " << shift << " plane " << plane;
        EXPECT_LT(std::max(even, odd), 1.4 * std::min(even, odd) + 0.05)
            << c.name << " shift " << shift << " plane " << plane;
        EXPECT_LT(worst, 6.0) << c.name << " shift " << shift << " plane " << plane << " row " << worstRow;
      }
    }
  }
}

TEST_F(MpegVideoStreamTest, DcImagesHoldTheBlockMeansOfIntraPictures) {
  for (const bool mpeg2 : {false, true}) {
    std::vector<SFrame> reference;
    const auto bytes =
        Make(mpeg2 ? "dc2" : "dc1", 176, 144, 3,
             mpeg2 ? std::vector<std::string>{"-c:v", "mpeg2video", "-q:v", "2", "-g", "1", "-dc", "10", "-f",
                                              "mpeg2video"}
                   : std::vector<std::string>{"-c:v", "mpeg1video", "-q:v", "2", "-g", "1", "-f", "mpeg1video"},
             &reference);
    CMemoryVideoSource source(bytes);
    CMpegVideoDecoder decoder(source);
    decoder.SetOutputScale(0, kOutputPlanar, 0);
    std::vector<std::int16_t> luma(DcLumaEntries(decoder.mbWidth, decoder.mbHeight));
    std::vector<std::int16_t> cb(DcChromaEntries(decoder.mbWidth, decoder.mbHeight));
    std::vector<std::int16_t> cr(cb.size());
    for (std::size_t picture = 0; picture < reference.size(); ++picture) {
      ASSERT_EQ(decoder.NextPicture(1, false), 1);
      ASSERT_TRUE(decoder.DecodeDcImage(luma.data(), cb.data(), cr.data()));
      EXPECT_EQ(decoder.fault, 0);
      const SFrame& frame = reference[picture];
      for (int m = 0; m < decoder.mbWidth * decoder.mbHeight; ++m) {
        const int mx = m % decoder.mbWidth;
        const int my = m / decoder.mbWidth;
        for (int k = 0; k < 4; ++k) {
          int sum = 0;
          for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i) {
              sum += frame.y[(my * 16 + (k >> 1) * 8 + j) * 176 + mx * 16 + (k & 1) * 8 + i];
            }
          }
          EXPECT_NEAR(luma[4 * m + k], sum / 64.0, 2.0) << "mpeg2 " << mpeg2 << " macroblock " << m;
        }
        int sumCb = 0;
        for (int j = 0; j < 8; ++j) {
          for (int i = 0; i < 8; ++i) {
            sumCb += frame.cb[(my * 8 + j) * 88 + mx * 8 + i];
          }
        }
        EXPECT_NEAR(cb[m], sumCb / 64.0, 2.0);
      }
    }
  }
}

TEST(MpegVideoDecoder, DcImageChecksTheFirstSliceAddress) {
  // An I picture of 16x16 whose only slice claims row 100: nothing may be
  // written to the one-macroblock arrays (and the bounds checker watches).
  CBitWriter w;
  mpegtest::WriteSequenceHeader(w, 16, 16, false);
  w.StartCode(0x100);
  w.Put(0, 10);
  w.Put(1, 3);   // I
  w.Put(0xFFFF, 16);
  w.Put(0, 1);   // no extra information
  w.StartCode(0x100 + 100);
  w.Put(8, 5);   // quantiser_scale_code
  w.Put(0, 1);
  w.PutCode("1");    // increment 1
  w.PutCode("1");    // intra
  for (int k = 0; k < 6; ++k) w.PutCode(k < 4 ? "100 10" : "00 10");
  w.StartCode(0x1B7);
  const auto bytes = w.Bytes();
  CMemoryVideoSource source(bytes);
  CMpegVideoDecoder decoder(source);
  decoder.SetOutputScale(0, kOutputPlanar, 0);
  ASSERT_EQ(decoder.NextPicture(0, false), 1);
  auto luma = std::make_unique<std::int16_t[]>(4);
  auto cb = std::make_unique<std::int16_t[]>(1);
  auto cr = std::make_unique<std::int16_t[]>(1);
  luma[0] = luma[1] = luma[2] = luma[3] = cb[0] = cr[0] = -1;
  EXPECT_TRUE(decoder.DecodeDcImage(luma.get(), cb.get(), cr.get()));  // the picture ends: address beyond
  EXPECT_EQ(luma[0], -1);
  EXPECT_EQ(cb[0], -1);
  // P pictures are refused (their vectors are not parsed here).
  decoder.picture_coding_type = 2;
  EXPECT_FALSE(decoder.DecodeDcImage(luma.get(), cb.get(), cr.get()));
}

TEST_F(MpegVideoStreamTest, DisplayOrderAndDeinterlacePlanes) {
  const auto bytes = Make("display", 176, 144, 6,
                          {"-c:v", "mpeg2video", "-b:v", "800k", "-bf", "1", "-g", "6", "-flags", "+ilme+ildct",
                           "-f", "mpeg2video"});
  CMemoryVideoSource source(bytes);
  CMpegVideoDecoder decoder(source);
  decoder.SetOutputScale(0, kOutputRgb32, 0);
  // An interlaced sequence codes whole macroblock rows per field: 160 lines.
  EXPECT_EQ(decoder.outputHeight, 160);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(decoder.outputWidth) * decoder.outputHeight * 4);
  std::uint8_t* first = nullptr;
  for (int picture = 0; picture < 4; ++picture) {
    ASSERT_EQ(decoder.NextPicture(0, false), 1);
    decoder.DecodeForDisplay(SOutputTarget{image.data(), 176 * 4}, true);
    std::uint8_t* planes[3];
    decoder.GetPlanes(&planes[0], &planes[1], &planes[2]);
    if (decoder.picture_coding_type == 3) {
      EXPECT_EQ(planes[0], decoder.bFrame[0]);
    } else {
      EXPECT_EQ(planes[0], decoder.forwardRef[0]);
    }
    ASSERT_NE(decoder.deinterlacePlanes[0], nullptr);  // interlaced sequence
    if (first == nullptr) {
      first = decoder.deinterlacePlanes[0];
    }
    EXPECT_EQ(decoder.deinterlacePlanes[0], first);  // made once
    EXPECT_EQ(decoder.displayPlanes[0], first);
  }
}

TEST_F(MpegVideoStreamTest, NewSizeInMidStreamRecreatesTheStores) {
  std::vector<SFrame> small;
  std::vector<SFrame> large;
  auto bytes = Make("small", 176, 144, 4, {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "0", "-f", "mpeg2video"},
                    &small);
  const auto second = Make("large", 352, 288, 4, {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "0", "-f", "mpeg2video"},
                           &large);
  bytes.insert(bytes.end(), second.begin(), second.end());
  CMemoryVideoSource source(bytes);
  CMpegVideoDecoder decoder(source);
  decoder.SetOutputScale(0, kOutputPlanar, 0);
  int pictures = 0;
  double worst = 99;
  try {
    for (;;) {
      if (decoder.NextPicture(0, false) != 1) {
        continue;  // the first stream's sequence_end_code
      }
      std::uint8_t* planes[3];
      decoder.DecodeToPlanes(&planes[0], &planes[1], &planes[2]);
      if (pictures >= 4) {
        EXPECT_EQ(decoder.outputWidth, 352);
        EXPECT_EQ(decoder.outputHeight, 288);
        SFrame frame;
        frame.width = 352;
        frame.height = 288;
        frame.y.assign(planes[0], planes[0] + 352 * 288);
        frame.cb.assign(planes[1], planes[1] + 176 * 144);
        frame.cr.assign(planes[2], planes[2] + 176 * 144);
        worst = std::min(worst, mpegtest::Psnr(frame, large[pictures - 4]));
      }
      ++pictures;
    }
  } catch (const EMyFileEnd&) {
  }
  EXPECT_EQ(pictures, 8);
  EXPECT_GT(worst, 45.0);
}

// The pictures DecodeForDisplay delivers, one per call after each
// NextPicture, into planar rows of the size in force at the call.
std::vector<SFrame> DisplayPictures(const std::vector<std::uint8_t>& bytes) {
  CMemoryVideoSource source(bytes);
  CMpegVideoDecoder decoder(source);
  decoder.SetOutputScale(0, kOutputPlanar, 0);
  std::vector<SFrame> shown;
  try {
    for (int calls = 0; calls < 64; ++calls) {
      if (decoder.NextPicture(0, false) != 1) {
        continue;  // a sequence end code
      }
      SFrame frame;
      frame.width = decoder.outputWidth;
      frame.height = decoder.outputHeight;
      const std::size_t ySize = static_cast<std::size_t>(frame.width) * frame.height;
      std::vector<std::uint8_t> target(2 * ySize + 64, 0);
      decoder.DecodeForDisplay(SOutputTarget{target.data(), frame.width}, true);
      // CopyPlanes' contiguous layout: Y, then U and V at 16-byte rounding.
      const std::size_t yRounded = (ySize + 15) & ~std::size_t{15};
      const std::size_t cRounded = (yRounded / 4 + 15) & ~std::size_t{15};
      frame.y.assign(target.begin(), target.begin() + ySize);
      frame.cb.assign(target.begin() + yRounded, target.begin() + yRounded + ySize / 4);
      frame.cr.assign(target.begin() + yRounded + cRounded, target.begin() + yRounded + cRounded + ySize / 4);
      shown.push_back(std::move(frame));
    }
  } catch (const EMyFileEnd&) {
  }
  return shown;
}

TEST_F(MpegVideoStreamTest, LastPictureOfTheOldSizeIsShownBeforeANewSize) {
  std::vector<SFrame> small;
  std::vector<SFrame> large;
  const auto first = Make("old_size", 176, 144, 4, {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "0", "-f", "mpeg2video"},
                          &small);
  const auto second = Make("new_size", 352, 288, 4, {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "0", "-f", "mpeg2video"},
                           &large);
  ASSERT_EQ(small.size(), 4u);
  ASSERT_EQ(large.size(), 4u);
  for (const bool endCode : {false, true}) {
    auto bytes = first;
    const std::vector<std::uint8_t> sequenceEnd = {0x00, 0x00, 0x01, 0xB7};
    if (std::equal(sequenceEnd.begin(), sequenceEnd.end(), bytes.end() - 4)) {
      bytes.resize(bytes.size() - 4);
    }
    if (endCode) {
      bytes.insert(bytes.end(), sequenceEnd.begin(), sequenceEnd.end());
    }
    bytes.insert(bytes.end(), second.begin(), second.end());
    const auto shown = DisplayPictures(bytes);
    // One call per picture, each showing the picture before it in display
    // order (the first call has nothing decoded yet to show).
    ASSERT_EQ(shown.size(), 8u) << "end code " << endCode;
    for (std::size_t i = 1; i < shown.size(); ++i) {
      const SFrame& expected = i <= 4 ? small[i - 1] : large[i - 5];
      ASSERT_EQ(shown[i].width, expected.width) << "picture " << i;
      EXPECT_GT(mpegtest::Psnr(shown[i], expected), 45.0) << "picture " << i << " end code " << endCode;
    }
  }
}

TEST_F(MpegVideoStreamTest, NewSizeKeepsTheCallersKindOfRows) {
  const auto small = Make("rows_small", 176, 144, 2, {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "0", "-f", "mpeg2video"});
  const auto large = Make("rows_large", 352, 288, 2, {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "0", "-f", "mpeg2video"});
  struct SCase {
    const char* name;
    const std::vector<std::uint8_t>* first;
    const std::vector<std::uint8_t>* second;
    int firstWidth;
    int secondWidth;
  };
  const SCase cases[] = {{"growing", &small, &large, 176, 352}, {"shrinking", &large, &small, 352, 176}};
  for (const SCase& c : cases) {
    for (const bool rgb24 : {true, false}) {
      auto bytes = *c.first;
      bytes.insert(bytes.end(), c.second->begin(), c.second->end());
      CMemoryVideoSource source(bytes);
      CMpegVideoDecoder decoder(source);
      const int pitch = rgb24 ? c.firstWidth * 3 : c.firstWidth * 4 + 16;
      decoder.SetOutputScale(0, kOutputRgb32, pitch);
      ASSERT_EQ(decoder.outputPitch / 4 < decoder.outputWidth, rgb24);
      std::vector<std::uint8_t> image(static_cast<std::size_t>(4 * 352 + 16) * 288);
      try {
        while (decoder.outputWidth != c.secondWidth) {
          if (decoder.NextPicture(0, false) == 1) {
            decoder.DecodeForDisplay(SOutputTarget{image.data(), decoder.outputPitch}, true);
          }
        }
      } catch (const EMyFileEnd&) {
      }
      ASSERT_EQ(decoder.outputWidth, c.secondWidth) << c.name;
      EXPECT_EQ(decoder.outputPitch / 4 < decoder.outputWidth, rgb24) << c.name << " 24-bit " << rgb24;
      if (!rgb24 && c.secondWidth < c.firstWidth) {
        EXPECT_EQ(decoder.outputPitch, pitch) << c.name;  // still a 32-bit pitch: kept
      }
    }
  }
}

TEST_F(MpegVideoStreamTest, SizesOfTheSizeExtensionsDecode) {
  // Above 4096 columns, and above 2800 lines (slices then carry the
  // vertical position extension).
  struct SCase {
    const char* name;
    int width;
    int height;
  };
  for (const SCase& c : {SCase{"wide", 4128, 48}, SCase{"tall", 48, 4128}}) {
    std::vector<SFrame> reference;
    const auto bytes = Make(c.name, c.width, c.height, 3,
                            {"-c:v", "mpeg2video", "-q:v", "4", "-bf", "1", "-f", "mpeg2video"}, &reference);
    int faults = 0;
    const auto ours = mpegtest::DecodeStream(bytes, c.width, c.height, -1, 0, &faults);
    EXPECT_EQ(faults, 0) << c.name;
    ASSERT_EQ(ours.size(), reference.size()) << c.name;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_GT(mpegtest::Psnr(ours[i], reference[i]), 40.0) << c.name << " picture " << i;
    }
  }
}

TEST(MpegVideoDecoder, StoresBeyondTheBoundAreRefusedWithAMessage) {
  const auto bytes = HeaderOnly(16383, 16383, true);
  CMemoryVideoSource source(bytes);
  CMpegVideoDecoder decoder(source);
  EXPECT_EQ(decoder.mbWidth, 1024);
  EXPECT_EQ(decoder.codedHeight, 16384);
  EXPECT_GT(decoder.StoreBytes(0), CMpegVideoDecoder::kMaxStoreBytes);
  try {
    decoder.SetOutputScale(0, kOutputPlanar, 0);
    ADD_FAILURE() << "full-size stores of 16384 x 16384 were made";
  } catch (const EMyFileFormatError& error) {
    ASSERT_NE(error.GetMessage(), nullptr);
    EXPECT_NE(std::string(error.GetMessage()).find("16383 x 16383"), std::string::npos) << error.GetMessage();
  }
  // Nothing was made: an eighth of the size fits.
  decoder.SetOutputScale(3, kOutputPlanar, 0);
  EXPECT_EQ(decoder.outputWidth, 2048);
  EXPECT_EQ(decoder.scaledChromaWidth, 1024);
}

// Offsets of every occurrence of a start code in an elementary stream.
std::vector<std::size_t> StartCodeOffsets(const std::vector<std::uint8_t>& bytes, std::uint8_t code) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == code) {
      offsets.push_back(i);
    }
  }
  return offsets;
}

TEST_F(MpegVideoStreamTest, StreamEnteredInAnOpenGroupPassesOverItsLeadingBPictures) {
  // The stream is cut at its second sequence header, as a seek or a cut
  // file enters it: in an open group the B pictures before the group's
  // first P picture need the picture before the cut. FFmpeg's decode of
  // the same cut file is the reference (it leaves them out too). A group
  // whose broken_link is set loses those B pictures even in a whole stream.
  struct SCase {
    const char* name;
    std::vector<std::string> args;
    bool cutStream;
    bool setBrokenLink;
    std::size_t passedOver;  // pictures of the stream not shown
  };
  const std::vector<std::string> open = {"-c:v", "mpeg2video", "-b:v", "1500k", "-bf", "2", "-g", "12", "-f",
                                         "mpeg2video"};
  const SCase cases[] = {
      {"open", open, true, false, 2},
      {"open_mpeg1", {"-c:v", "mpeg1video", "-b:v", "1500k", "-bf", "2", "-g", "12", "-f", "mpeg1video"}, true,
       false, 2},
      {"closed", {"-c:v", "mpeg2video", "-b:v", "1500k", "-bf", "2", "-g", "12", "-flags", "+cgop",
                  "-sc_threshold", "1000000000", "-f", "mpeg2video"}, true, false, 0},
      {"broken_link", open, false, true, 2},
  };
  for (const SCase& c : cases) {
    const auto whole = Make(c.name, 352, 288, 30, c.args);
    const auto headers = StartCodeOffsets(whole, 0xB3);
    ASSERT_GE(headers.size(), 2u) << c.name;
    std::vector<std::uint8_t> cut(whole.begin() + static_cast<std::ptrdiff_t>(c.cutStream ? headers[1] : 0),
                                  whole.end());
    if (c.setBrokenLink) {
      const auto groups = StartCodeOffsets(cut, 0xB8);
      ASSERT_GE(groups.size(), 2u);
      cut[groups[1] + 7] |= 0x20;  // broken_link, the 27th bit after the start code
    }
    const auto cutFile = m_dir / (std::string(c.name) + "_cut.mpv");
    const auto cutDecoded = m_dir / (std::string(c.name) + "_cut.yuv");
    {
      std::ofstream out(cutFile, std::ios::binary);
      out.write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    }
    const auto ours = mpegtest::DecodeStream(cut, 352, 288);
    EXPECT_EQ(ours.size() + c.passedOver, StartCodeOffsets(cut, 0x00).size()) << c.name;
    if (!c.setBrokenLink) {  // FFmpeg shows the pictures of a broken link
      ASSERT_TRUE(mpegtest::RunFfmpeg({"-i", cutFile.string(), "-vsync", "passthrough", "-f", "rawvideo",
                                       "-pix_fmt", "yuv420p", cutDecoded.string()}));
      const auto reference = mpegtest::ReadRawFrames(cutDecoded, 352, 288);
      ASSERT_EQ(ours.size(), reference.size()) << c.name;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_GT(mpegtest::Psnr(ours[i], reference[i]), 40.0) << c.name << " picture " << i;
      }
    }
  }
}

TEST_F(MpegVideoStreamTest, DamagedRepeatedSequenceHeadersArePassedOver) {
  std::vector<SFrame> reference;
  const auto whole = Make("repeated", 176, 144, 9, {"-c:v", "mpeg2video", "-q:v", "3", "-bf", "0", "-g", "3", "-f",
                                                    "mpeg2video"},
                          &reference);
  const auto headers = StartCodeOffsets(whole, 0xB3);
  ASSERT_GE(headers.size(), 3u);
  struct SCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&, std::size_t)> damage;
  };
  const SCase cases[] = {
      {"size 0 x 0", [](std::vector<std::uint8_t>& b, std::size_t at) { b[at + 4] = b[at + 5] = b[at + 6] = 0; }},
      {"chroma format 4:2:2",
       [](std::vector<std::uint8_t>& b, std::size_t at) {
         const std::size_t ext = at + 12;  // the sequence extension after the 8 header bytes
         ASSERT_EQ(b[ext + 3], 0xB5);
         b[ext + 5] = static_cast<std::uint8_t>((b[ext + 5] & ~0x06) | (2 << 1));
       }},
  };
  for (const SCase& c : cases) {
    // A damaged repeat: every picture decodes at the size in force.
    auto bytes = whole;
    c.damage(bytes, headers[1]);
    c.damage(bytes, headers[2]);
    const auto ours = mpegtest::DecodeStream(bytes, 176, 144);
    ASSERT_EQ(ours.size(), reference.size()) << c.name;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_GT(mpegtest::Psnr(ours[i], reference[i]), 45.0) << c.name << " picture " << i;
    }
    // A damaged first header: decoding starts at the next good one.
    bytes = whole;
    c.damage(bytes, headers[0]);
    const auto later = mpegtest::DecodeStream(bytes, 176, 144);
    EXPECT_EQ(later.size(), reference.size() - 3) << c.name;
    // Every header damaged: no video at all is refused.
    for (const std::size_t at : headers) {
      c.damage(bytes, at);
    }
    CMemoryVideoSource source(bytes);
    EXPECT_THROW(CMpegVideoDecoder decoder(source), EMyFileFormatError) << c.name;
  }
}

TEST_F(MpegVideoStreamTest, TwoDecodersOnTwoThreadsDecodeAsOne) {
  const auto interlaced = Make("threads_a", 352, 576, 12,
                               {"-c:v", "mpeg2video", "-b:v", "3M", "-bf", "2", "-g", "6", "-flags", "+ilme+ildct",
                                "-f", "mpeg2video"});
  const auto mpeg1 = Make("threads_b", 352, 288, 12,
                          {"-c:v", "mpeg1video", "-b:v", "1M", "-bf", "2", "-g", "6", "-f", "mpeg1video"});
  const auto aloneA = mpegtest::DecodeStream(interlaced, 352, 576, 1, 0);
  const auto aloneB = mpegtest::DecodeStream(mpeg1, 352, 288, 1, 1);
  for (int round = 0; round < 3; ++round) {
    std::vector<SFrame> a;
    std::vector<SFrame> b;
    std::thread first([&] { a = mpegtest::DecodeStream(interlaced, 352, 576, 1, 0); });
    std::thread second([&] { b = mpegtest::DecodeStream(mpeg1, 352, 288, 1, 1); });
    first.join();
    second.join();
    ASSERT_EQ(a.size(), aloneA.size());
    ASSERT_EQ(b.size(), aloneB.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].y, aloneA[i].y);
      EXPECT_EQ(a[i].cr, aloneA[i].cr);
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
      EXPECT_EQ(b[i].y, aloneB[i].y);
      EXPECT_EQ(b[i].cb, aloneB[i].cb);
    }
  }
}

}  // namespace
