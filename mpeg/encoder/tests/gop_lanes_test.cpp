// Frames coded as closed GOPs on lanes side by side: the pictures come out
// in coding order, one a frame, and multiplexed by a core that codes none
// they make a stream that decodes to the frames; the stream does not depend
// on the processors the lanes run on; a still picture keeps the constant
// rate; field pictures are refused; a moving gradient at a fine quantiser
// is coded with its motion and as finely in a lane's later GOPs.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

#include "mpeg/encoder/gop_lanes.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/encoder/tests/encoder_test_support.h"
#include "mpeg/encoder/tests/synthetic_video.h"

namespace {

constexpr int kLaneWidth = 352, kLaneHeight = 288;

SVideoEncoderSettings LaneSettings() {
  SVideoEncoderSettings s = enctest::SmallSettings(2, kLaneWidth, kLaneHeight, 2000000);
  s.gopSize = 12;
  s.referenceDistance = 3;
  return s;
}

struct SLaneStream {
  std::vector<std::uint8_t> stream;  // the elementary stream the pictures make
  int pictures = 0;
};

// Codes the frames (yuv420p, one after the other) on the lanes, on a thread
// of its own whose lanes run on every processor or, with `oneProcessor`, on
// the first alone; the pictures are put into a stream by a core that codes
// none (the sequence and GOP headers its own).
SLaneStream CodeOnLanes(const SVideoEncoderSettings& settings, const std::vector<std::uint8_t>& frames,
                        bool oneProcessor, int laneCount = CGopLaneEncoder::kLanes) {
  SLaneStream result;
  std::thread worker([&] {
    if (oneProcessor) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(0, &set);
      pthread_setaffinity_np(pthread_self(), sizeof set, &set);  // the lanes' threads inherit it
    }
    CGopLaneEncoder lanes(settings, laneCount);
    CMpegEncoderCore core;
    core.SetupVideo(settings);
    const std::size_t luma = static_cast<std::size_t>(kLaneWidth) * kLaneHeight;
    const auto drain = [&] { core.TakeVideoStream(&result.stream); };
    std::vector<std::uint8_t> picture;
    const auto take = [&] {
      while (lanes.TakePicture(&picture)) {
        ASSERT_EQ(core.AddCodedPicture(picture.data(), static_cast<int>(picture.size())), 1);
        ++result.pictures;
        drain();
      }
    };
    for (std::size_t at = 0; at + luma * 3 / 2 <= frames.size(); at += luma * 3 / 2) {
      const std::uint8_t* frame = frames.data() + at;
      lanes.Submit(frame, frame + luma, frame + luma * 5 / 4, kLaneWidth, kLaneWidth / 2);
      take();
    }
    lanes.End();
    while (lanes.HasPicture(true)) take();
    EXPECT_EQ(lanes.Failure(), "");
    EXPECT_EQ(lanes.FramesInFlight(), 0);
    core.VideoWriter().Flush();
    drain();
  });
  worker.join();
  return result;
}

// Codes the frames on every lane and on one, and checks what every stream
// of the lanes keeps at its constant rate: the same bytes either way; the
// decoder's buffer, replayed at the rate, never dry or over; every
// vbv_delay the time its picture waits, to a tick of rounding either way
// (the rate control books the arrival a picture at a time in whole ticks);
// the rate's bytes for the frames, but for each GOP's budget rounded down
// to a byte and the sequence end code. The stream's pictures.
std::vector<enctest::SStreamPicture> CodeAtTheConstantRate(const SVideoEncoderSettings& settings,
                                                           const std::vector<std::uint8_t>& raw, int frames,
                                                           SLaneStream* coded = nullptr) {
  const SLaneStream lanes = CodeOnLanes(settings, raw, false);
  EXPECT_EQ(lanes.pictures, frames);
  EXPECT_TRUE(CodeOnLanes(settings, raw, false, 1).stream == lanes.stream);
  std::vector<enctest::SStreamPicture> pictures = enctest::ListPictures(lanes.stream);
  EXPECT_EQ(static_cast<int>(pictures.size()), frames);
  const enctest::SVbvReplay replay = enctest::ReplayVbv(pictures, settings.bitRate, 1.0 / settings.frameRate);
  EXPECT_GE(replay.lowestMargin, 0);
  EXPECT_LE(replay.highestFullness, settings.vbvBufferSize * 16384.0);
  EXPECT_LE(replay.largestDelayError, 2.0);
  EXPECT_NEAR(static_cast<double>(lanes.stream.size()), settings.bitRate * frames / settings.frameRate / 8,
              4 + (frames + 11) / 12);
  if (coded != nullptr) *coded = lanes;
  return pictures;
}

std::vector<mpegtest::SFrame> LaneSourceFrames(const std::vector<std::uint8_t>& raw) {
  std::vector<mpegtest::SFrame> frames;
  const std::size_t luma = static_cast<std::size_t>(kLaneWidth) * kLaneHeight;
  for (std::size_t at = 0; at + luma * 3 / 2 <= raw.size(); at += luma * 3 / 2) {
    mpegtest::SFrame frame;
    frame.width = kLaneWidth;
    frame.height = kLaneHeight;
    frame.y.assign(raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + luma));
    frame.cb.assign(raw.begin() + static_cast<std::ptrdiff_t>(at + luma),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + luma * 5 / 4));
    frame.cr.assign(raw.begin() + static_cast<std::ptrdiff_t>(at + luma * 5 / 4),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + luma * 3 / 2));
    frames.push_back(std::move(frame));
  }
  return frames;
}

// A moving gradient as 4:2:0 (BT.601 studio range) from BGR samples: blue
// steps a sample a frame, red three, green by row, each wrapping at 256,
// so from picture to picture the luma looks like a small change of
// brightness with the wrapping edges moving.
std::vector<std::uint8_t> MovingGradient(int frames) {
  const int w = kLaneWidth, h = kLaneHeight;
  std::vector<std::uint8_t> raw;
  for (int t = 0; t < frames; ++t) {
    // The sums of blue, green and red over `n` x `n` samples from (x, y).
    const auto sums = [t](int x, int y, int n, int* b, int* g, int* r) {
      *b = *g = *r = 0;
      for (int j = y; j < y + n; ++j) {
        for (int i = x; i < x + n; ++i) {
          *b += (i + t) & 0xFF;
          *g += (2 * j) & 0xFF;
          *r += (i + j + 3 * t) & 0xFF;
        }
      }
    };
    int b, g, r;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        sums(x, y, 1, &b, &g, &r);
        raw.push_back(static_cast<std::uint8_t>((3208 * b + 16519 * g + 8414 * r + (16 << 15) + (1 << 14)) >> 15));
      }
    }
    for (const auto& weights : {std::array<int, 3>{14392, -9535, -4857}, std::array<int, 3>{-2340, -12052, 14392}}) {
      for (int y = 0; y < h; y += 2) {
        for (int x = 0; x < w; x += 2) {
          sums(x, y, 2, &b, &g, &r);
          const int value = (weights[0] * b + weights[1] * g + weights[2] * r + (128 << 17) + (1 << 16)) >> 17;
          raw.push_back(static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
        }
      }
    }
  }
  return raw;
}

double LumaPsnr(const mpegtest::SFrame& a, const mpegtest::SFrame& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.y.size(); ++i) {
    const double d = static_cast<double>(a.y[i]) - b.y[i];
    squares += d * d;
  }
  return squares == 0 ? 99 : 10 * std::log10(255.0 * 255 * static_cast<double>(a.y.size()) / squares);
}

// The gradient at the recorder's DVD rate for its size (0.32 bits a
// sample: a fine quantiser), on two lanes, so that each lane goes on to
// further GOPs: the pictures are predicted with the gradient's motion, and
// the first P picture of a lane's later GOP is coded as finely as the
// GOP's others (PSNR-Y of the decoded pictures against the frames).
TEST(GopLanes, AMovingGradientIsCodedFinelyInEveryGop) {
  SVideoEncoderSettings settings = LaneSettings();
  settings.bitRate = 800000;
  settings.vbvBufferSize = 112;
  constexpr int kGops = 6;
  const std::vector<std::uint8_t> raw = MovingGradient(kGops * settings.gopSize);
  const SLaneStream lanes = CodeOnLanes(settings, raw, false, 2);
  ASSERT_EQ(lanes.pictures, kGops * settings.gopSize);
  const std::vector<mpegtest::SFrame> decoded = mpegtest::DecodeStream(lanes.stream, kLaneWidth, kLaneHeight);
  const std::vector<mpegtest::SFrame> source = LaneSourceFrames(raw);
  ASSERT_EQ(decoded.size(), source.size());
  std::vector<double> psnr;
  for (std::size_t i = 0; i < source.size(); ++i) psnr.push_back(LumaPsnr(decoded[i], source[i]));
  // Coded with the zero vector where the wrapping edges move, the
  // pictures stayed near 49.1 dB at this rate.
  const double mean = std::accumulate(psnr.begin(), psnr.end(), 0.0) / static_cast<double>(psnr.size());
  EXPECT_GT(mean, 50.2);
  // The first P picture (display 3) of the GOPs a lane goes on to, against
  // the GOP's I picture: taken for coarse, it came out 0.2 dB below it on
  // the mean (1.3 dB in the worst GOP), where the GOPs' other P pictures
  // are above theirs.
  double firstP = 0;
  for (int gop = 2; gop < kGops; ++gop) {
    const auto at = static_cast<std::size_t>(gop * settings.gopSize);
    firstP += psnr[at + 3] - psnr[at];
  }
  EXPECT_GT(firstP / (kGops - 2), 0.3);
}

// 123 frames: ten whole GOPs and three frames, so lanes take a second GOP
// (going on from their first) and the last GOP is short.
TEST(GopLanes, PicturesDecodeToTheFramesAndTheStreamIsTheSameOnOneProcessor) {
  const std::vector<std::uint8_t> raw =
      enctest::MakeSyntheticVideo(enctest::ESyntheticContent::kCuts, kLaneWidth, kLaneHeight, 123, {.sceneLength = 17});
  const SLaneStream lanes = CodeOnLanes(LaneSettings(), raw, false);
  EXPECT_EQ(lanes.pictures, 123);
  int faults = 0;
  const std::vector<mpegtest::SFrame> decoded = mpegtest::DecodeStream(lanes.stream, kLaneWidth, kLaneHeight, -1, 0, &faults);
  EXPECT_EQ(faults, 0);
  const std::vector<mpegtest::SFrame> source = LaneSourceFrames(raw);
  ASSERT_EQ(decoded.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    EXPECT_GT(mpegtest::Psnr(decoded[i], source[i]), 30.0) << "frame " << i;
  }
  const SLaneStream pinned = CodeOnLanes(LaneSettings(), raw, true);
  EXPECT_TRUE(pinned.stream == lanes.stream);
}

// A still picture costs a lane few bits: each GOP is made up to its share,
// so the stream keeps its rate, and the decoder's buffer never runs dry.
TEST(GopLanes, AStillPictureKeepsTheConstantRate) {
  const std::vector<std::uint8_t> moving =
      enctest::MakeSyntheticVideo(enctest::ESyntheticContent::kPan, kLaneWidth, kLaneHeight, 1);
  std::vector<std::uint8_t> raw;
  for (int i = 0; i < 75; ++i) raw.insert(raw.end(), moving.begin(), moving.end());
  const SVideoEncoderSettings settings = LaneSettings();
  const SLaneStream lanes = CodeOnLanes(settings, raw, false);
  ASSERT_EQ(lanes.pictures, 75);
  const double seconds = 75 / settings.frameRate;
  EXPECT_NEAR(static_cast<double>(lanes.stream.size()) * 8 / seconds, settings.bitRate, settings.bitRate * 0.03);
  const enctest::SVbvReplay replay =
      enctest::ReplayVbv(enctest::ListPictures(lanes.stream), settings.bitRate, 1.0 / settings.frameRate);
  EXPECT_GE(replay.lowestMargin, 0);
  EXPECT_LE(replay.largestDelayError, 2.0);
}

// Movies of still GOPs and busy ones (fresh grain in every frame, or scene
// cuts) in either order, at a DVD-sized buffer that holds nearly four GOPs'
// worth: the buffer lends what the still GOPs leave to the busy ones while
// the stream keeps its constant rate. Replayed at that rate, the decoder's
// buffer never runs dry or over and every picture's vbv_delay is the time
// its picture waits in it; the stream's bytes are its frames' share of the
// rate; the stream is the same on one lane as on eight.
TEST(GopLanes, TheBufferLendsStillGopsBitsToBusyOnesAtTheConstantRate) {
  struct SSegment {
    enctest::ESyntheticContent content;
    bool still;  // the segment's first frame held
    int frames;
  };
  struct SMovie {
    const char* name;
    std::vector<SSegment> segments;
    int busyGop;  // a busy GOP that the still ones before it lend bits to (-1: none)
  };
  using enctest::ESyntheticContent;
  const SMovie movies[] = {
      {"still, then grain", {{ESyntheticContent::kPan, true, 48}, {ESyntheticContent::kGrain, false, 48}}, 4},
      {"grain, then still", {{ESyntheticContent::kGrain, false, 48}, {ESyntheticContent::kPan, true, 48}}, -1},
      {"still, cuts, still, a short last GOP",
       {{ESyntheticContent::kPan, true, 36}, {ESyntheticContent::kCuts, false, 36}, {ESyntheticContent::kPan, true, 7}},
       3},
  };
  SVideoEncoderSettings settings = LaneSettings();
  settings.bitRate = 2500000;
  settings.vbvBufferSize = 112;
  const double share = settings.bitRate * settings.gopSize / settings.frameRate;  // bits a GOP
  for (const SMovie& movie : movies) {
    SCOPED_TRACE(movie.name);
    std::vector<std::uint8_t> raw;
    int frames = 0;
    for (const SSegment& segment : movie.segments) {
      const std::vector<std::uint8_t> made =
          enctest::MakeSyntheticVideo(segment.content, kLaneWidth, kLaneHeight, segment.still ? 1 : segment.frames);
      for (int i = 0; i < (segment.still ? segment.frames : 1); ++i) raw.insert(raw.end(), made.begin(), made.end());
      frames += segment.frames;
    }
    const std::vector<enctest::SStreamPicture> pictures = CodeAtTheConstantRate(settings, raw, frames);
    ASSERT_EQ(static_cast<int>(pictures.size()), frames);
    if (movie.busyGop >= 0) {
      std::int64_t bits = 0;
      for (int i = 0; i < settings.gopSize; ++i) bits += pictures[static_cast<std::size_t>(movie.busyGop * 12 + i)].bits;
      EXPECT_GT(static_cast<double>(bits), 1.1 * share);
    }
  }
}

// Busy frames (a cut at every frame) after still ones, at a buffer small
// enough that a busy GOP would borrow all the buffer holds above its low
// level. The buffer plan looks a GOP ahead: a busy GOP followed by a still
// one borrows four fifths of that (nothing need be kept for the next),
// where one followed by another busy GOP borrows three fifths and leaves
// the rest to it. A still GOP whose last frames are busy ends with the
// buffer below its top, where its still frames, the buffer full, would
// have been made to spend what the busy ones need. A GOP that opens with
// the last busy frames of a run begun in the GOP before, still frames
// after them, borrows what it may too, where weighed by its frames as a
// whole it saved bits while its busy pictures went short. Every way the
// buffer keeps its bounds, the stream its rate, and the stream is the same
// on one lane as on eight.
TEST(GopLanes, TheBufferPlanLooksAGopAhead) {
  struct SCase {
    const char* name;
    int stillFrames;   // before the busy frames (and three still GOPs after them)
    int busyFrames;
    int gop;           // the GOP whose bits over its share are measured, in what the
    double least;      // buffer holds above its low level: at least and at most
    double most;
  };
  const SCase cases[] = {
      {"one busy GOP", 48, 12, 4, 0.75, 0.85},
      {"two busy GOPs", 48, 24, 4, 0.55, 0.65},
      {"a still GOP's last three frames busy", 45, 15, 3, 0.4, 0.6},
      {"a GOP opening with a busy run's last four frames", 48, 16, 5, 0.1, 0.25},
  };
  SVideoEncoderSettings settings = LaneSettings();
  settings.bitRate = 2500000;
  settings.vbvBufferSize = 40;
  const double buffer = settings.vbvBufferSize * 16384.0;
  const double share = settings.bitRate * settings.gopSize / settings.frameRate;  // bits a GOP
  // The plan's levels (as gop_lanes.cpp sets them for these settings): the
  // still GOPs leave the buffer at its top.
  const double first = static_cast<double>(settings.vbvBufferSize * 114688 / 8);
  const double top = std::min(0.96875 * buffer, 0.98 * 65535 / 90000 * settings.bitRate);
  const double low = std::max(std::min(first, 0.15 * buffer + 0.2 * share), first - 0.75 * share);
  const std::vector<std::uint8_t> still =
      enctest::MakeSyntheticVideo(enctest::ESyntheticContent::kPan, kLaneWidth, kLaneHeight, 1);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> cuts = enctest::MakeSyntheticVideo(enctest::ESyntheticContent::kCuts, kLaneWidth,
                                                                       kLaneHeight, c.busyFrames, {.sceneLength = 1});
    std::vector<std::uint8_t> raw;
    for (int i = 0; i < c.stillFrames; ++i) raw.insert(raw.end(), still.begin(), still.end());
    raw.insert(raw.end(), cuts.begin(), cuts.end());
    for (int i = 0; i < 3 * settings.gopSize; ++i) raw.insert(raw.end(), still.begin(), still.end());
    const int frames = c.stillFrames + c.busyFrames + 3 * settings.gopSize;
    const std::vector<enctest::SStreamPicture> pictures = CodeAtTheConstantRate(settings, raw, frames);
    ASSERT_EQ(static_cast<int>(pictures.size()), frames);
    double bits = 0;
    for (int i = 0; i < settings.gopSize; ++i) {
      bits += static_cast<double>(pictures[static_cast<std::size_t>(c.gop * settings.gopSize + i)].bits);
    }
    const double lent = (bits - share) / (top - low);
    EXPECT_GE(lent, c.least);
    EXPECT_LE(lent, c.most);
  }
}

// The decoder's buffer of a variable-rate stream (bits in `pictures`,
// `bufferBits` big): it fills at `peak` while below its top, the first
// picture leaves once it holds `start` bits (or the whole stream), each
// later one a period after. The lowest margin: what the buffer holds
// just before a picture leaves, less that picture's bits.
double LowestMarginAtThePeak(const std::vector<enctest::SStreamPicture>& pictures, double peak, double period,
                             double bufferBits, double start) {
  double total = 0;
  for (const enctest::SStreamPicture& p : pictures) total += static_cast<double>(p.bits);
  double arrived = std::min(start, total);
  double fullness = arrived;
  double lowest = 1e18;
  for (const enctest::SStreamPicture& p : pictures) {
    lowest = std::min(lowest, fullness - static_cast<double>(p.bits));
    fullness -= static_cast<double>(p.bits);
    const double more = std::min({peak * period, bufferBits - fullness, total - arrived});
    fullness += more;
    arrived += more;
  }
  return lowest;
}

// A variable-rate stream (a DVD movie's): still GOPs around a hard
// stretch (fresh grain, or a scene cut at every frame) at a small
// buffer. A busy GOP draws more than its share and the whole buffer
// together, as far as the peak allows, while the still GOPs pay it back:
// the stream's bytes stay the average rate's for the frames; replayed
// with the buffer filling at the peak, it never runs dry; every picture's
// vbv_delay is 0xFFFF and the sequence header's bit_rate the peak; the
// stream is the same on one lane as on eight.
TEST(GopLanes, AtAVariableRateBusyGopsDrawUpToThePeakWhileStillOnesPayBack) {
  struct SCase {
    const char* name;
    enctest::ESyntheticContent busy;
    int stillFrames;  // before the busy frames
    int busyFrames;
    int stillAfter;   // after them
    int busyGop;      // a GOP of the busy frames
  };
  using enctest::ESyntheticContent;
  const SCase cases[] = {
      {"grain between still GOPs", ESyntheticContent::kGrain, 48, 24, 48, 4},
      {"a cut every frame between still GOPs", ESyntheticContent::kCuts, 36, 24, 36, 3},
      {"grain, a short last GOP", ESyntheticContent::kGrain, 48, 24, 43, 4},
  };
  SVideoEncoderSettings settings = LaneSettings();
  settings.bitRate = 2000000;
  settings.maxBitRate = 6000000;
  settings.vbvBufferSize = 40;
  settings.variableRate = 1;
  const double buffer = settings.vbvBufferSize * 16384.0;
  const double share = settings.bitRate * settings.gopSize / settings.frameRate;  // bits a GOP
  const std::vector<std::uint8_t> still =
      enctest::MakeSyntheticVideo(ESyntheticContent::kPan, kLaneWidth, kLaneHeight, 1);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> busy =
        c.busy == ESyntheticContent::kCuts
            ? enctest::MakeSyntheticVideo(c.busy, kLaneWidth, kLaneHeight, c.busyFrames, {.sceneLength = 1})
            : enctest::MakeSyntheticVideo(c.busy, kLaneWidth, kLaneHeight, c.busyFrames);
    std::vector<std::uint8_t> raw;
    for (int i = 0; i < c.stillFrames; ++i) raw.insert(raw.end(), still.begin(), still.end());
    raw.insert(raw.end(), busy.begin(), busy.end());
    for (int i = 0; i < c.stillAfter; ++i) raw.insert(raw.end(), still.begin(), still.end());
    const int frames = c.stillFrames + c.busyFrames + c.stillAfter;
    const SLaneStream lanes = CodeOnLanes(settings, raw, false);
    ASSERT_EQ(lanes.pictures, frames);
    EXPECT_TRUE(CodeOnLanes(settings, raw, false, 1).stream == lanes.stream);
    const std::vector<enctest::SStreamPicture> pictures = enctest::ListPictures(lanes.stream);
    ASSERT_EQ(static_cast<int>(pictures.size()), frames);
    const double seconds = frames / settings.frameRate;
    EXPECT_NEAR(static_cast<double>(lanes.stream.size()) * 8 / seconds, settings.bitRate, settings.bitRate * 0.03);
    double bits = 0;
    for (int i = 0; i < settings.gopSize; ++i) {
      bits += static_cast<double>(pictures[static_cast<std::size_t>(c.busyGop * settings.gopSize + i)].bits);
    }
    EXPECT_GT(bits, share + buffer);
    EXPECT_LE(bits, settings.maxBitRate * settings.gopSize / settings.frameRate);
    const double start = static_cast<double>(settings.vbvBufferSize * 114688 / 8);
    EXPECT_GE(LowestMarginAtThePeak(pictures, settings.maxBitRate, 1 / settings.frameRate, buffer, start), 0);
    for (const enctest::SStreamPicture& p : pictures) EXPECT_EQ(p.vbvDelay, 0xFFFF);
    // bit_rate_value: the 18 bits after the sizes, shape and frame rate.
    ASSERT_GE(lanes.stream.size(), 12u);
    ASSERT_EQ(lanes.stream[3], 0xB3);
    const std::uint32_t rate = static_cast<std::uint32_t>(lanes.stream[8]) << 10 |
                               static_cast<std::uint32_t>(lanes.stream[9]) << 2 | lanes.stream[10] >> 6;
    EXPECT_EQ(rate, BitRateUnits(settings.maxBitRate));
  }
}

// Two photographs dissolved into each other and back, `ramp` frames each
// way: every frame a blend of the two, so that from a reference M frames
// off a B picture is predicted little better than from nothing.
std::vector<std::uint8_t> Dissolves(int frames, int ramp) {
  const std::vector<std::uint8_t> photos =
      enctest::MakeSyntheticVideo(enctest::ESyntheticContent::kCuts, kLaneWidth, kLaneHeight, 2, {.sceneLength = 1});
  const std::size_t size = photos.size() / 2;
  std::vector<std::uint8_t> raw;
  for (int t = 0; t < frames; ++t) {
    const int phase = t % (2 * ramp);
    const int a = phase < ramp ? phase : 2 * ramp - phase;  // of `ramp` parts the second photo's
    for (std::size_t i = 0; i < size; ++i) {
      raw.push_back(static_cast<std::uint8_t>((photos[i] * (ramp - a) + photos[size + i] * a + ramp / 2) / ramp));
    }
  }
  return raw;
}

// The B pictures' quantiser against their references' follows how much
// of them their references predict. In dissolves, where the references
// (scene cuts, coded as I pictures) predict little of a B picture, it is
// coded nearly as finely as they are (3.7 dB under them on the mean, 6
// frames a way, and 3.2 dB, 9 frames), where at twice their quantiser
// they came out 5.9 and 5.3 dB under them. In a pan the B pictures stay
// cheap beside the P pictures. Every way the stream keeps its rate and the
// decoder's buffer its bounds, on one lane or eight.
TEST(GopLanes, BPicturesTheirReferencesHardlyPredictAreCodedNearlyAsFinely) {
  struct SCase {
    const char* name;
    std::vector<std::uint8_t> raw;
    double mostGap;     // the B pictures' mean PSNR-Y at most this far under the references'
    double mostBShare;  // a B picture's mean bits at most this share of a P picture's
  };
  constexpr int kFrames = 48;
  const SCase cases[] = {
      {"pan", enctest::MakeSyntheticVideo(enctest::ESyntheticContent::kPan, kLaneWidth, kLaneHeight, kFrames), 1.0, 0.8},
      {"dissolves of 6 frames", Dissolves(kFrames, 6), 4.5, 99},
      {"dissolves of 9 frames", Dissolves(kFrames, 9), 4.5, 99},
  };
  SVideoEncoderSettings settings = LaneSettings();
  settings.bitRate = 3000000;
  settings.vbvBufferSize = 112;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SLaneStream lanes;
    const std::vector<enctest::SStreamPicture> pictures = CodeAtTheConstantRate(settings, c.raw, kFrames, &lanes);
    ASSERT_EQ(static_cast<int>(pictures.size()), kFrames);
    const std::vector<mpegtest::SFrame> decoded = mpegtest::DecodeStream(lanes.stream, kLaneWidth, kLaneHeight);
    const std::vector<mpegtest::SFrame> source = LaneSourceFrames(c.raw);
    ASSERT_EQ(decoded.size(), source.size());
    // Display order within each closed GOP: the I picture, then B B P, the
    // GOP's last frame a P picture.
    double references = 0, bPictures = 0;
    int referenceCount = 0, bCount = 0;
    for (int i = 0; i < kFrames; ++i) {
      const double psnr = LumaPsnr(decoded[static_cast<std::size_t>(i)], source[static_cast<std::size_t>(i)]);
      const int inGop = i % settings.gopSize;
      if (inGop % settings.referenceDistance == 0 || inGop == settings.gopSize - 1) {
        references += psnr;
        ++referenceCount;
      } else {
        bPictures += psnr;
        ++bCount;
      }
    }
    EXPECT_LE(references / referenceCount - bPictures / bCount, c.mostGap);
    double bits[4] = {0, 0, 0, 0};
    int counts[4] = {0, 0, 0, 0};
    for (const enctest::SStreamPicture& picture : pictures) {
      bits[picture.type & 3] += static_cast<double>(picture.bits);
      ++counts[picture.type & 3];
    }
    if (counts[2] > 0 && counts[3] > 0) {
      EXPECT_LE(bits[3] / counts[3], c.mostBShare * bits[2] / counts[2]);
    }
  }
}

TEST(GopLanes, FieldPicturesAreRefused) {
  SVideoEncoderSettings settings = LaneSettings();
  settings.fieldPictures = 1;
  EXPECT_THROW(CGopLaneEncoder lanes(settings), std::invalid_argument);
}

}  // namespace
