// Raw frames through the front object: frames submitted with a tone become
// a program stream whose video holds every frame once, in display order,
// in the coding order of the GOP structure; Finish codes frames still
// waiting for their reference; a full frame queue refuses a frame and keeps
// the frames it holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/model/yuv_image.h"
#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/memory_mux_output.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/encoder/tests/encoder_test_support.h"
#include "mpeg/mux/program_multiplexer.h"
#include "testing/test_support.h"

namespace {

using CFlowCollectOutput = CMemoryMuxOutput;

constexpr int kSlotValues = 3840;  // 1/25 s of 48 kHz stereo

std::vector<std::int16_t> ToneSlot(int index) {
  std::vector<std::int16_t> slot(kSlotValues);
  for (int i = 0; i < kSlotValues / 2; ++i) {
    const double t = (index * (kSlotValues / 2) + i) / 48000.0;
    const auto v = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * 440 * t)));
    slot[static_cast<std::size_t>(2 * i)] = v;
    slot[static_cast<std::size_t>(2 * i + 1)] = v;
  }
  return slot;
}

// (picture type, temporal reference) of every picture of a video elementary
// stream, in stream order.
std::vector<std::pair<int, int>> PictureHeaders(const std::vector<std::uint8_t>& s) {
  std::vector<std::pair<int, int>> pictures;
  for (std::size_t i = 0; i + 5 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == 0) {
      pictures.emplace_back((s[i + 5] >> 3) & 7, s[i + 4] * 4 + (s[i + 5] >> 6));
    }
  }
  return pictures;
}

// The pictures a sequence of `frames` frames must give, worked out in
// display order: an I picture every N frames, a P picture every M frames,
// the last frame a reference; each reference is followed by the B pictures
// displayed before it, and a GOP begins after the reference before its I
// picture.
std::vector<std::pair<int, int>> ExpectedPictures(int frames, int N, int M) {
  std::vector<int> type(static_cast<std::size_t>(frames));
  for (int d = 0; d < frames; ++d) {
    type[static_cast<std::size_t>(d)] = d % N == 0 ? 1 : d % M == 0 ? 2 : 3;
  }
  if (type.back() == 3) type.back() = 2;
  std::vector<std::pair<int, int>> out;
  int previousReference = -1, gopStart = 0;
  for (int d = 0; d < frames; ++d) {
    if (type[static_cast<std::size_t>(d)] == 3) continue;
    if (type[static_cast<std::size_t>(d)] == 1) gopStart = previousReference + 1;
    out.emplace_back(type[static_cast<std::size_t>(d)], d - gopStart);
    for (int b = previousReference + 1; b < d; ++b) out.emplace_back(3, b - gopStart);
    previousReference = d;
  }
  return out;
}

struct SRawCase {
  const char* name;
  int M;
  int finishAfter;  // Finish without restart after this many frames; 0: only at the end
};

class RawFrameProgramStream : public ::testing::TestWithParam<SRawCase> {};

TEST_P(RawFrameProgramStream, VideoHoldsEveryFrameInOrder) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const SRawCase& c = GetParam();
  const int width = 352, height = 288, frames = 30;
  const auto& source = enctest::TestSequence(width, height, frames);
  ASSERT_EQ(static_cast<int>(source.size()), frames);

  CFlowCollectOutput output;
  CEncoderAudioQueue audio(16, kSlotValues);
  ASSERT_GT(audio.Allocate(), 0);
  CEncoderFrameQueue frameQueue(c.M + 1, width, height);
  ASSERT_EQ(frameQueue.Allocate(), c.M + 1);
  auto core = std::make_unique<CMpegEncoderCore>(&audio, &frameQueue, &output);
  SVideoEncoderSettings video = enctest::SmallSettings(2, width, height, 2000000);
  video.referenceDistance = c.M;
  core->SetupVideo(video);
  SAudioEncoderSettings a;
  a.layer = 2;
  a.sampleRateIndex = 1;
  a.bitRateIndex = 10;
  core->SetupAudio(a);
  SMuxSettings mux;
  mux.muxType = 2;
  mux.videoBitRate = 2000000;
  mux.audioBitRateIndex = 10;
  core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, mux));
  std::vector<int> sequenceLengths;
  {
    CMpegEncoder encoder(std::move(core));
    CMpegEncoderCore* view = encoder.GetCore();
    int inSequence = 0;
    for (int i = 0; i < frames; ++i) {
      const auto& f = source[static_cast<std::size_t>(i)];
      ASSERT_EQ(encoder.SubmitFrame(f.y.data(), f.cb.data(), f.cr.data(), width, width / 2, 100 + i),
                CMpegEncoder::kGoingOn)
          << i;
      const auto slot = ToneSlot(i);
      ASSERT_EQ(encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false),
                CMpegEncoder::kGoingOn);
      ++inSequence;
      if (i + 1 == c.finishAfter) {
        EXPECT_LT(view->framesInSequence, view->GetFramesSubmitted());
        encoder.Finish(false);
        sequenceLengths.push_back(inSequence);
        inSequence = 0;
      }
    }
    // Unless the last frame falls on a reference, the last frames still
    // wait for one.
    EXPECT_EQ(view->framesInSequence < view->GetFramesSubmitted(), (inSequence - 1) % c.M != 0);
    encoder.Finish(false);
    sequenceLengths.push_back(inSequence);
    EXPECT_EQ(view->framesInSequence, 0);
    EXPECT_EQ(view->earlierFrames, frames);
  }
  EXPECT_EQ(output.ends, 1);

  const auto dir = corvala::testing::MakeTempDir("rawflow");
  const auto program = dir / (std::string(c.name) + ".mpg");
  {
    FILE* f = std::fopen(program.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(output.data.data(), 1, output.data.size(), f);
    std::fclose(f);
  }
  // The video elementary stream out of the program stream.
  const auto elementary = dir / "video.m2v";
  ASSERT_TRUE(mpegtest::RunFfmpeg({"-i", program.string(), "-map", "0:v:0", "-c", "copy", "-f", "mpeg2video",
                                   elementary.string()}));
  const auto stream = mpegtest::ReadBytes(elementary);

  std::vector<std::pair<int, int>> expected;
  for (int length : sequenceLengths) {
    const auto part = ExpectedPictures(length, video.gopSize, c.M);
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(PictureHeaders(stream), expected);

  // Every frame once, in display order: our decoder and ffmpeg.
  int faults = 0;
  const auto ours = mpegtest::DecodeStream(stream, width, height, -1, 0, &faults);
  EXPECT_EQ(faults, 0);
  ASSERT_EQ(static_cast<int>(ours.size()), frames);
  const auto raw = dir / "video.yuv";
  ASSERT_TRUE(mpegtest::RunFfmpeg({"-i", program.string(), "-map", "0:v:0", "-fps_mode", "passthrough", "-f",
                                   "rawvideo", "-pix_fmt", "yuv420p", raw.string()}));
  const auto theirs = mpegtest::ReadRawFrames(raw, width, height);
  ASSERT_EQ(static_cast<int>(theirs.size()), frames);
  for (int i = 0; i < frames; ++i) {
    const auto& original = source[static_cast<std::size_t>(i)];
    EXPECT_GT(mpegtest::Psnr(ours[static_cast<std::size_t>(i)], original), 30.0) << "frame " << i;
    EXPECT_GT(mpegtest::Psnr(theirs[static_cast<std::size_t>(i)], original), 30.0) << "frame " << i;
    // The neighbours are clearly further away: the order is right.
    if (i + 1 < frames) {
      EXPECT_LT(mpegtest::Psnr(ours[static_cast<std::size_t>(i)], source[static_cast<std::size_t>(i + 1)]),
                mpegtest::Psnr(ours[static_cast<std::size_t>(i)], original))
          << "frame " << i;
    }
  }
  // The tone is there too.
  const std::string probe = [&] {
    std::string out;
    FILE* pipe = popen(("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + program.string() + "'")
                           .c_str(),
                       "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
  }();
  EXPECT_NE(probe.find("mp2"), std::string::npos) << probe;
  EXPECT_NE(probe.find("mpeg2video"), std::string::npos) << probe;
}

INSTANTIATE_TEST_SUITE_P(Gops, RawFrameProgramStream,
                         ::testing::Values(SRawCase{"n12_m3", 3, 0}, SRawCase{"n12_m1", 1, 0},
                                           SRawCase{"n12_m3_finish_midway", 3, 14}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RawFrameQueueTest, FullQueueRefusesAndKeepsQueuedFrames) {
  const int width = 176, height = 144;
  const auto& source = enctest::TestSequence(width, height, 4);
  ASSERT_EQ(source.size(), 4u);
  // Two slots cannot hold a run of two B pictures and their reference.
  CEncoderFrameQueue frameQueue(2, width, height);
  ASSERT_EQ(frameQueue.Allocate(), 2);
  auto core = std::make_unique<CMpegEncoderCore>(nullptr, &frameQueue, nullptr);
  core->SetupVideo(enctest::SmallSettings(2, width, height, 1500000));
  CMpegEncoder encoder(std::move(core));
  CMpegEncoderCore* view = encoder.GetCore();
  const auto submit = [&](int i) {
    const auto& f = source[static_cast<std::size_t>(i)];
    return encoder.SubmitFrame(f.y.data(), f.cb.data(), f.cr.data(), width, width / 2, 100 + i);
  };
  EXPECT_EQ(submit(0), CMpegEncoder::kGoingOn);
  EXPECT_EQ(submit(1), CMpegEncoder::kGoingOn);
  EXPECT_EQ(submit(2), CMpegEncoder::kGoingOn);
  EXPECT_EQ(view->framesInSequence, 1);
  EXPECT_EQ(submit(3), CMpegEncoder::kRefused);
  EXPECT_EQ(view->GetFramesSubmitted(), 3);
  EXPECT_EQ(view->framesInSequence, 1);
  // Planes missing or narrower than the picture are refused as well.
  EXPECT_EQ(encoder.SubmitFrame(nullptr, source[0].cb.data(), source[0].cr.data(), width, width / 2, 0),
            CMpegEncoder::kRefused);

  // Finish codes the queued frames: the last becomes the reference.
  encoder.Finish(false);
  EXPECT_EQ(view->earlierFrames, 3);
  EXPECT_EQ(view->GetCurrentTag(), 101);  // B picture 1 came last
  CElementaryStreamBuffer* ring = view->GetVideoBuffer();
  const std::uint8_t* bytes = nullptr;
  const std::int64_t n = ring->Read(ring->GetFillLevel(), &bytes);
  const std::vector<std::uint8_t> stream(bytes, bytes + n);
  EXPECT_EQ(PictureHeaders(stream), (std::vector<std::pair<int, int>>{{1, 0}, {2, 2}, {3, 1}}));
  int faults = 0;
  const auto decoded = mpegtest::DecodeStream(stream, width, height, -1, 0, &faults);
  EXPECT_EQ(faults, 0);
  ASSERT_EQ(decoded.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(mpegtest::Psnr(decoded[static_cast<std::size_t>(i)], source[static_cast<std::size_t>(i)]), 30.0)
        << "frame " << i;
  }

  // The next sequence starts with an empty queue.
  EXPECT_EQ(submit(3), CMpegEncoder::kGoingOn);
  EXPECT_EQ(view->GetFramesSubmitted(), 1);
}

TEST(RawFrameQueueTest, GopLengthNotAMultipleOfM) {
  // N = 10, M = 3: no reference falls on a GOP boundary, so the reference
  // after each boundary opens the next GOP (display 12 and 21).
  const int width = 176, height = 144, frames = 30;
  const auto& source = enctest::TestSequence(width, height, frames);
  ASSERT_EQ(static_cast<int>(source.size()), frames);
  SVideoEncoderSettings s = enctest::SmallSettings(2, width, height, 1500000);
  s.gopSize = 10;
  const auto encoded = enctest::Encode(s, source);
  ASSERT_EQ(encoded.status, 1);
  std::vector<std::pair<int, int>> intra;
  for (const auto& picture : PictureHeaders(encoded.stream)) {
    if (picture.first == 1) intra.push_back(picture);
  }
  EXPECT_EQ(intra, (std::vector<std::pair<int, int>>{{1, 0}, {1, 2}, {1, 2}}));
  const auto decoded = mpegtest::DecodeStream(encoded.stream, width, height);
  ASSERT_EQ(static_cast<int>(decoded.size()), frames);
  for (int i = 0; i < frames; ++i) {
    EXPECT_GT(mpegtest::Psnr(decoded[static_cast<std::size_t>(i)], source[static_cast<std::size_t>(i)]), 30.0)
        << "frame " << i;
  }
}

TEST(RawFrameQueueTest, BorrowedQueueSmallerThanThePictureIsRefused) {
  CEncoderFrameQueue small(4, 176, 128);
  CMpegEncoderCore core(nullptr, &small, nullptr);
  EXPECT_THROW(core.SetupVideo(enctest::SmallSettings(2, 176, 144, 1500000)), std::invalid_argument);
  CEncoderFrameQueue odd(4, 175, 144);
  CMpegEncoderCore oddCore(nullptr, &odd, nullptr);
  EXPECT_THROW(oddCore.SetupVideo(enctest::SmallSettings(2, 175, 144, 1500000)), std::invalid_argument);
}

// Video input before the video set-up is refused through the front object
// (no exception reaches its caller), and the stream goes on: audio is still
// taken.
TEST(RawFrameQueueTest, VideoInputBeforeTheVideoSetUpIsRefused) {
  const std::vector<std::uint8_t> picture = {0, 0, 1, 0, 0x00, 0x08, 0xFF, 0xF8};  // an I picture header
  const std::vector<std::uint8_t> plane(176 * 144, 128);
  struct SCase {
    const char* name;
    int (*call)(CMpegEncoder&, const std::vector<std::uint8_t>&, const std::vector<std::uint8_t>&);
  } cases[] = {
      {"coded picture",
       [](CMpegEncoder& e, const std::vector<std::uint8_t>& p, const std::vector<std::uint8_t>&) {
         return e.AddCodedPicture(p.data(), static_cast<int>(p.size()));
       }},
      {"raw frame",
       [](CMpegEncoder& e, const std::vector<std::uint8_t>&, const std::vector<std::uint8_t>& y) {
         return e.SubmitFrame(y.data(), y.data(), y.data(), 176, 88, 1);
       }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CFlowCollectOutput output;
    CEncoderAudioQueue audio(16, kSlotValues);
    ASSERT_GT(audio.Allocate(), 0);
    CEncoderFrameQueue frames(4, 176, 144);
    ASSERT_EQ(frames.Allocate(), 4);
    auto core = std::make_unique<CMpegEncoderCore>(&audio, &frames, &output);
    SAudioEncoderSettings a;
    a.sampleRateIndex = 1;
    core->SetupAudio(a);
    CMpegEncoder encoder(std::move(core));
    int result = -100;
    EXPECT_NO_THROW(result = c.call(encoder, picture, plane));
    EXPECT_EQ(result, CMpegEncoder::kRefused);
    EXPECT_EQ(encoder.GetCore()->GetVideoUnitCount(), 0);
    EXPECT_EQ(encoder.GetCore()->GetVideoBuffer()->GetFillLevel(), 0);
    const auto slot = ToneSlot(0);
    EXPECT_EQ(encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false),
              CMpegEncoder::kGoingOn);
  }
}

// One core codes a sequence, is set up again (the same size twice, then
// other sizes: its own frame queue and stores made for the new size only
// when the first raw frame comes) and codes the next: each sequence is
// reconstructed exactly as a new core reconstructs it. The buffer model of
// a core set up again once counted the last sequence's bits against the
// first picture, which then coded some 12 dB worse.
TEST(RawFrameQueueTest, ACoreSetUpAgainCodesAsANewCoreDoes) {
  struct SSize {
    int width, height;
  };
  const SSize sizes[] = {{176, 144}, {176, 144}, {352, 288}, {160, 112}};
  const auto code = [](CMpegEncoderCore& core, const SSize& size) {
    const std::vector<mpegtest::SFrame>& source = enctest::TestSequence(size.width, size.height, 7);
    SVideoEncoderSettings s = enctest::SmallSettings(2, size.width, size.height, 1500000);
    std::map<int, mpegtest::SFrame> rebuilt;
    s.reconstructionObserver = [&](int display, const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                                   int codedWidth, int) {
      mpegtest::SFrame f;
      f.width = size.width;
      f.height = size.height;
      for (int r = 0; r < size.height; ++r) f.y.insert(f.y.end(), y + r * codedWidth, y + r * codedWidth + size.width);
      for (int r = 0; r < size.height / 2; ++r) {
        f.cb.insert(f.cb.end(), cb + r * (codedWidth / 2), cb + r * (codedWidth / 2) + size.width / 2);
        f.cr.insert(f.cr.end(), cr + r * (codedWidth / 2), cr + r * (codedWidth / 2) + size.width / 2);
      }
      rebuilt[display] = std::move(f);
    };
    core.SetupVideo(s);
    core.BeginVideoSequence();
    for (const mpegtest::SFrame& f : source) {
      EXPECT_NE(core.SubmitFrame(f.y.data(), f.cb.data(), f.cr.data(), f.width, f.width / 2), 0);
    }
    EXPECT_NE(core.EndVideoSequence(), 0);
    return rebuilt;
  };
  CMpegEncoderCore reused;
  for (const SSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const std::map<int, mpegtest::SFrame> again = code(reused, size);
    CMpegEncoderCore fresh;
    const std::map<int, mpegtest::SFrame> first = code(fresh, size);
    ASSERT_EQ(again.size(), 7u);
    ASSERT_EQ(first.size(), 7u);
    for (const auto& [display, frame] : first) {
      const mpegtest::SFrame& other = again.at(display);
      EXPECT_TRUE(frame.y == other.y && frame.cb == other.cb && frame.cr == other.cr)
          << "picture " << display << " " << mpegtest::Psnr(other, frame) << " dB from a new core's";
    }
  }
}

}  // namespace
