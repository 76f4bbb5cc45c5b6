// The sampling clock: steps from the sampling rate and the clock class,
// formats from the host's VBI format, the slicer on libzvbi-made lines
// (realigned run-in, full swing, short lines, bytes past the line), the
// clock search over ten frames made off the declared rate, aborts and the
// bounded stop.

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/teletext/core/vbi_synch.h"
#include "testing/teletext/raw_vbi.h"

namespace {

using Bytes = std::vector<BYTE>;

// Waits (generously bounded) until `done` holds.
template <typename Predicate>
bool WaitFor(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

tVbiFormat Format(DWORD rate, DWORD samples, DWORD stride) {
  tVbiFormat format{};
  format.startLine = 7;
  format.endLine = 22;
  format.samplingFrequency = rate;
  format.samplesPerLine = samples;
  format.strideInBytes = stride;
  return format;
}

// One header line of the 1440-sample layout (line 7 of a frame).
Bytes HeaderLine(const SRawFormat& layout, TtxPacket* packet = nullptr) {
  const TtxPacket header = MakeHeader({1, 0x23, 0, 0, 0, "CLOCK TEST 123 Mon 01 Jan 12:00"});
  if (packet) *packet = header;
  const Bytes frame = RenderRawFrame({TeletextLine(header, 7)}, layout);
  return Bytes(frame.begin(), frame.begin() + layout.samplesPerLine);
}

// Lines of a capture that slice and have odd parity in bytes 10-44 (as
// the clock search counts them) at `step`.
int CleanLines(const Bytes& capture, std::size_t samples, DWORD step) {
  int clean = 0;
  for (std::size_t at = 0; at + samples <= capture.size(); at += samples) {
    BYTE out[kSlicedLineBytes];
    if (CVBISynch::SliceLine(capture.data() + at, out, samples, step) == S_OK &&
        CVBISynch::FirstParityError(out + 5) == 0) {
      ++clean;
    }
  }
  return clean;
}

// Ten 16-line buffers of the carousel made at `rate`.
Bytes CaptureAt(unsigned rate) {
  SRawFormat layout = RawFormat1440();
  layout.samplingRate = rate;
  const std::vector<SlicedFrame> frames = MakeCarouselStream(1);
  Bytes capture;
  for (int i = 0; i < kClockCaptureFrames / 2; ++i) {
    const Bytes frame = RenderRawFrame(frames[static_cast<std::size_t>(i)], layout);
    capture.insert(capture.end(), frame.begin(), frame.end());
  }
  return capture;
}

// ---- steps and formats ---------------------------------------------------------------------------

TEST(VbiSynchTest, StepsFollowTheSamplingRate) {
  // Teletext: rate x 1.441441e-7 x 65536, VPS: rate x 2e-7 x 65536,
  // truncated; 27 MHz and 35.46895 MHz give their classes' steps.
  struct SCase {
    DWORD rate;
    DWORD teletext;
    DWORD vps;
  };
  const SCase cases[] = {{27000000, 255058, 353894}, {35468950, 335061, 464898}, {28636000, 270513, 375337}};
  for (const SCase& c : cases) {
    CVBISynch clock;
    const tVbiFormat format = Format(c.rate, 1440, 1440);
    clock.SYNCH_SetVbiFormat(&format);
    ASSERT_EQ(clock.SYNCH_UpdateFromVbi(23040), S_OK) << c.rate;
    EXPECT_EQ(clock.TeletextStep(), c.teletext) << c.rate;
    EXPECT_EQ(clock.VpsStep(), c.vps) << c.rate;
    EXPECT_EQ(clock.Lines(), 16);
    EXPECT_EQ(clock.SamplesPerLine(), 1440);
    // The format is consumed.
    EXPECT_EQ(clock.SYNCH_UpdateFromVbi(23040), E_FAIL);
  }
  EXPECT_EQ(kTeletextStep27MHz, 255058u);
  EXPECT_EQ(kTeletextStep35MHz, 335061u);
}

TEST(VbiSynchTest, FormatsFromTheVbiFormat) {
  struct SCase {
    tVbiFormat format;
    DWORD size;
    HRESULT result;
    WORD lines;
    WORD samples;
  };
  tVbiFormat none{};
  none.samplingFrequency = 27000000;
  none.samplesPerLine = 1440;
  const SCase cases[] = {
      {Format(27000000, 1440, 1440), 23040, S_OK, 16, 1440},
      {Format(27000000, 0, 0), 4300, S_OK, 1, 0},             // sliced records
      {Format(27000000, 1440, 1500), 23040, S_OK, 16, 1440},  // the stride does not divide: samples
      {Format(27000000, 1440, 1536), 24576, S_OK, 16, 1536},  // the stride first
      {Format(27000000, 1440, 1500), 1000, E_FAIL, 0, 0},     // neither divides
      {none, 23040, E_FAIL, 0, 0},                            // start + end line 0: no format
      {Format(0, 1440, 1440), 23040, E_FAIL, 0, 0},           // no rate: no step
      {Format(100, 1440, 1440), 23040, E_FAIL, 0, 0},         // a step below 1/65536 sample
      {Format(4000000000u, 1440, 1440), 23040, S_OK, 16, 1440},  // odd rates work through the format
  };
  for (const SCase& c : cases) {
    CVBISynch clock;
    clock.SYNCH_SetVbiFormat(&c.format);
    EXPECT_EQ(clock.SYNCH_UpdateFromVbi(c.size), c.result) << (&c - cases);
    EXPECT_EQ(clock.Lines(), c.lines);
    EXPECT_EQ(clock.SamplesPerLine(), c.samples);
  }
  // A null format forgets the format, the lines and the samples.
  CVBISynch clock;
  clock.SYNCH_SetFormat(16, 1440, 0);
  const tVbiFormat format = Format(27000000, 1440, 1440);
  clock.SYNCH_SetVbiFormat(&format);
  clock.SYNCH_SetVbiFormat(nullptr);
  EXPECT_EQ(clock.Lines(), 0);
  EXPECT_EQ(clock.SamplesPerLine(), 0);
  EXPECT_EQ(clock.SYNCH_UpdateFromVbi(23040), E_FAIL);
}

TEST(VbiSynchTest, V4l2VbiFormatOf27MHz1440Samples) {
  v4l2_vbi_format v4l2{};
  v4l2.sampling_rate = 27000000;
  v4l2.offset = 256;
  v4l2.samples_per_line = 1440;
  v4l2.sample_format = V4L2_PIX_FMT_GREY;
  v4l2.start[0] = 7;
  v4l2.start[1] = 320;
  v4l2.count[0] = 16;
  v4l2.count[1] = 16;
  const tVbiFormat format = VbiFormatFromV4l2(v4l2);
  EXPECT_EQ(format.startLine, 7u);
  EXPECT_EQ(format.endLine, 22u);
  EXPECT_EQ(format.samplingFrequency, 27000000u);
  EXPECT_EQ(format.samplesPerLine, 1440u);
  EXPECT_EQ(format.strideInBytes, 1440u);
  EXPECT_EQ(format.bufferSize, 46080u);
  CVBISynch clock;
  clock.SYNCH_SetVbiFormat(&format);
  ASSERT_EQ(clock.SYNCH_UpdateFromVbi(format.bufferSize), S_OK);
  EXPECT_EQ(clock.Lines(), 32);
  EXPECT_EQ(clock.SamplesPerLine(), 1440);
  EXPECT_EQ(clock.TeletextStep(), kTeletextStep27MHz);
}

TEST(VbiSynchTest, ClockClassesAndTheirSteps) {
  struct SCase {
    WORD samples;
    int clockClass;
    DWORD teletext;
    DWORD vps;
  };
  const SCase cases[] = {{1440, 16, kTeletextStep27MHz, kVpsStep27MHz}, {1600, 16, kTeletextStep27MHz, kVpsStep27MHz},
                         {2000, 64, kTeletextStep35MHz, kVpsStep35MHz}, {2048, 64, kTeletextStep35MHz, kVpsStep35MHz},
                         {2375, 64, kTeletextStep35MHz, kVpsStep35MHz}, {1000, 0, kTeletextStep27MHz, kVpsStep27MHz}};
  for (const SCase& c : cases) {
    CVBISynch clock;
    // Another rate first, so that the class's steps are seen to be set.
    const tVbiFormat format = Format(28636000, 100, 100);
    clock.SYNCH_SetVbiFormat(&format);
    ASSERT_EQ(clock.SYNCH_UpdateFromVbi(1000), S_OK);
    EXPECT_EQ(clock.SYNCH_SetFormat(10, c.samples, 0), S_OK);
    EXPECT_EQ(clock.ClockClass(), c.clockClass) << c.samples;
    EXPECT_EQ(clock.TeletextStep(), c.teletext) << c.samples;
    EXPECT_EQ(clock.VpsStep(), c.vps) << c.samples;
    EXPECT_EQ(clock.Lines(), 10);
    EXPECT_EQ(clock.SamplesPerLine(), c.samples);
  }
  // The same format again changes nothing (the capture stays); another
  // drops the capture.
  CVBISynch clock;
  clock.SYNCH_SetFormat(16, 1440, 0);
  const Bytes capture = CaptureAt(27000000);
  ASSERT_EQ(clock.SYNCH_StoreCapture(capture.data(), capture.size()), S_OK);
  EXPECT_EQ(clock.SYNCH_StoreCapture(capture.data(), capture.size() - 1), E_INVALIDARG);
  clock.SYNCH_SetFormat(16, 1440, 16);
  EXPECT_NE(clock.SYNCH_ClockSearch(16, 1440, 16), E_FAIL);
  clock.SYNCH_SetFormat(16, 1600, 0);
  EXPECT_EQ(clock.SYNCH_ClockSearch(16, 1600, 16), E_FAIL);
}

// ---- slicer --------------------------------------------------------------------------------------

TEST(VbiSynchTest, SlicesLibzvbiLinesOfEachLayout) {
  for (const SRawFormat& layout : {RawFormat1440(), RawFormat1600(), RawFormat2048()}) {
    CVBISynch clock;
    clock.SYNCH_SetFormat(static_cast<WORD>(layout.linesPerBuffer), static_cast<WORD>(layout.samplesPerLine), 0);
    TtxPacket packet;
    const Bytes line = HeaderLine(layout, &packet);
    BYTE out[kSlicedLineBytes] = {};
    ASSERT_EQ(clock.SYNCH_SliceTeletext(line.data(), out, line.size(), 0), S_OK) << layout.name;
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(out[1], 0x55);
    EXPECT_EQ(out[2], 0x27);
    EXPECT_EQ(std::memcmp(out + 3, packet.data(), packet.size()), 0) << layout.name;
    // A blank line and a null line are not teletext.
    const Bytes blank(layout.samplesPerLine, 61);
    EXPECT_EQ(clock.SYNCH_SliceTeletext(blank.data(), out, blank.size(), 0), S_FALSE);
    EXPECT_EQ(clock.SYNCH_SliceTeletext(nullptr, out, blank.size(), 0), S_FALSE);
  }
}

// Lines shifted left so that the slicer starts two or four bits into the
// run-in read 0xD5 or 0x75 as their second byte, and are realigned.
TEST(VbiSynchTest, LateStartIsRealigned) {
  const SRawFormat layout = RawFormat1440();
  TtxPacket packet;
  const Bytes line = HeaderLine(layout, &packet);
  // The run-in's first peak, as the slicer finds it.
  const auto [lowest, highest] = std::minmax_element(line.begin() + 120, line.begin() + 450);
  const int mid = (*lowest + *highest) / 2;
  std::size_t peak = 5;
  while (line[peak] < mid) ++peak;
  while (line[peak + 1] >= line[peak]) ++peak;
  const double bit = 27000000.0 / 6937500.0;

  struct SCase {
    int bitsLate;
    BYTE secondByte;  // as read before realigning
  };
  for (const SCase& c : {SCase{0, 0x55}, SCase{2, 0xD5}, SCase{4, 0x75}}) {
    // Sample 5 of the shifted line is the trough before the bit to start on.
    const std::size_t shift =
        c.bitsLate == 0 ? 0 : static_cast<std::size_t>(std::lround(peak + (c.bitsLate - 1) * bit)) - 5;
    Bytes shifted(line.begin() + static_cast<std::ptrdiff_t>(shift), line.end());
    shifted.resize(line.size(), line.back());
    // The raw second byte at the slicer's start.
    std::size_t at = 5;
    while (shifted[at] < mid) ++at;
    while (shifted[at + 1] >= shifted[at]) ++at;
    DWORD position = static_cast<DWORD>(at) << 16;
    CVBISynch clock;
    EXPECT_EQ(clock.SYNCH_ReadByte(shifted.data(), position, 128 - mid, shifted.size(), kTeletextStep27MHz), 0x55);
    EXPECT_EQ(clock.SYNCH_ReadByte(shifted.data(), position, 128 - mid, shifted.size(), kTeletextStep27MHz),
              c.secondByte)
        << c.bitsLate;
    BYTE out[kSlicedLineBytes] = {};
    ASSERT_EQ(clock.SYNCH_SliceTeletext(shifted.data(), out, shifted.size(), 0), S_OK) << c.bitsLate;
    EXPECT_EQ(out[1], 0x55);
    EXPECT_EQ(out[2], 0x27);
    EXPECT_EQ(std::memcmp(out + 3, packet.data(), packet.size()), 0) << c.bitsLate;
  }
}

// Levels that fill the whole byte: with the slicing level at 127, a sample
// pair of 255 plus the offset 1 is 256, whose bit 7 is clear; it still
// reads as 1.
TEST(VbiSynchTest, FullSwingLineSlices) {
  const SRawFormat layout = RawFormat1440();
  TtxPacket packet;
  Bytes line = HeaderLine(layout, &packet);
  const auto [lowest, highest] = std::minmax_element(line.begin(), line.end());
  const int low = *lowest;
  const int span = *highest - low;
  for (BYTE& sample : line) sample = static_cast<BYTE>(std::clamp((sample - low) * 255 / span * 5 / 4, 0, 255));
  ASSERT_EQ(*std::max_element(line.begin(), line.end()), 255);
  CVBISynch clock;
  BYTE out[kSlicedLineBytes] = {};
  ASSERT_EQ(clock.SYNCH_SliceTeletext(line.data(), out, line.size(), 0), S_OK);
  EXPECT_EQ(std::memcmp(out + 3, packet.data(), packet.size()), 0);
}

// Every sample the slicer reads lies within the line: a line too short
// for the level measure is not teletext, and a byte whose samples would
// pass the line reads 0xFF without moving the position.
TEST(VbiSynchTest, ReadsStayWithinTheLine) {
  const SRawFormat layout = RawFormat1440();
  const Bytes line = HeaderLine(layout);
  CVBISynch clock;
  BYTE out[kSlicedLineBytes] = {};
  for (std::size_t length : {std::size_t{0}, std::size_t{120}, std::size_t{350}, std::size_t{449}}) {
    const Bytes cut(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(clock.SYNCH_SliceTeletext(cut.empty() ? line.data() : cut.data(), out, length, 0), S_FALSE) << length;
  }
  // Long enough for the run-in: found, the bytes past the line read 0xFF.
  const Bytes cut(line.begin(), line.begin() + 600);
  ASSERT_EQ(clock.SYNCH_SliceTeletext(cut.data(), out, cut.size(), 0), S_OK);
  EXPECT_EQ(out[44], 0xFF);

  // Ten dark samples: a byte read within the line is 0x00.
  const Bytes ten(10, 10);
  struct SCase {
    DWORD position;
    DWORD step;
    bool within;
  };
  const SCase cases[] = {
      {1u << 16, 1u << 16, true},    // the byte ends at sample 9, its last pair reads 8 and 9
      {2u << 16, 1u << 16, false},   // the byte ends at sample 10: past the line
      {0x58000, 0x8000, false},      // ends at 9.5, but its last pair reads samples 9 and 10
      {0x50000, 0x8000, true},       // ends at 9, the last pair reads 8 and 9
  };
  for (const SCase& c : cases) {
    DWORD position = c.position;
    const BYTE read = clock.SYNCH_ReadByte(ten.data(), position, 0, ten.size(), c.step);
    EXPECT_EQ(read, c.within ? 0x00 : 0xFF) << std::hex << c.position;
    EXPECT_EQ(position, c.within ? c.position + 8 * c.step : c.position) << std::hex << c.position;
  }
  // Bits least significant first, from the averaged pair.
  const Bytes pattern = {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  DWORD position = 0;
  EXPECT_EQ(clock.SYNCH_ReadByte(pattern.data(), position, 0, pattern.size(), 1u << 16), 0x03);
  EXPECT_EQ(position, 8u << 16);
}

TEST(VbiSynchTest, FirstParityErrorOfBytesFiveToThirtyNine) {
  BYTE bytes[45];
  std::fill(std::begin(bytes), std::end(bytes), BYTE{0x01});  // odd
  CVBISynch clock;
  EXPECT_EQ(clock.SYNCH_FirstParityError(bytes), 0);
  bytes[4] = 0x03;  // even, before the range
  bytes[40] = 0x03;  // even, after it
  EXPECT_EQ(clock.SYNCH_FirstParityError(bytes), 0);
  bytes[22] = 0x00;
  bytes[7] = 0x11;
  EXPECT_EQ(clock.SYNCH_FirstParityError(bytes), 7);
  bytes[5] = 0xFF;
  EXPECT_EQ(clock.SYNCH_FirstParityError(bytes), 5);
}

// ---- the clock search ----------------------------------------------------------------------------

// Ten frames made at a rate off the declared 27 MHz: the search moves
// the teletext step toward the true rate and slices no fewer lines
// cleanly. At 27.01 MHz every line already slices cleanly at 27 MHz; the
// step stays.
TEST(VbiSynchTest, SearchMovesTheStepTowardTheTrueRate) {
  for (unsigned rate : {27010000u, 27036000u, 26968000u}) {
    const Bytes capture = CaptureAt(rate);
    CVBISynch clock;
    ASSERT_EQ(clock.SYNCH_Start(), S_OK);
    clock.SYNCH_SetFormat(16, 1440, 0);
    ASSERT_EQ(clock.SYNCH_StoreCapture(capture.data(), capture.size()), S_OK);
    const DWORD before = clock.TeletextStep();
    const int cleanBefore = CleanLines(capture, 1440, before);
    ASSERT_EQ(clock.SYNCH_RequestSearch(), S_OK);
    EXPECT_TRUE(clock.SearchPending());
    ASSERT_TRUE(WaitFor([&] { return clock.State() == CVBISynch::kIdle && !clock.SearchPending(); })) << rate;
    const DWORD after = clock.TeletextStep();
    const double trueStep = rate / 6937500.0 * 65536.0;
    if (rate == 27010000u) {
      EXPECT_EQ(cleanBefore, 160);
      EXPECT_EQ(after, before);
    } else {
      EXPECT_LT(cleanBefore, 160) << rate;
      EXPECT_NE(after, before) << rate;
      EXPECT_LT(std::abs(after - trueStep), std::abs(before - trueStep)) << rate;
    }
    EXPECT_GE(CleanLines(capture, 1440, after), cleanBefore) << rate;
    EXPECT_EQ(CleanLines(capture, 1440, after), 160) << rate;
    EXPECT_EQ(clock.SYNCH_Stop(), S_OK);
    EXPECT_EQ(clock.State(), CVBISynch::kNoThread);
  }
}

// A search held after its first pass until something ends it. The
// request to end stops the next pass at its first line; that pass is
// evaluated (no clean line) and the search ends.
class HeldSearch {
 public:
  explicit HeldSearch(CVBISynch& clock) : m_clock(clock) {
    clock.SetSearchObserver([this](DWORD, long clean) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clean.push_back(clean);
      }
      ++passes;
      // Held until an abort, a stop or a format change asks it to end.
      WaitFor([this] { return m_clock.State() != CVBISynch::kSearching; });
    });
  }
  std::atomic<int> passes{0};
  std::vector<long> Clean() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clean;
  }

 private:
  CVBISynch& m_clock;
  std::mutex m_mutex;
  std::vector<long> m_clean;
};

TEST(VbiSynchTest, AbortMidSearch) {
  const Bytes capture = CaptureAt(27000000);
  CVBISynch clock;
  EXPECT_EQ(clock.SYNCH_RequestSearch(), E_FAIL);  // no thread
  HeldSearch held(clock);
  ASSERT_EQ(clock.SYNCH_Start(), S_OK);
  clock.SYNCH_SetFormat(16, 1440, 0);
  ASSERT_EQ(clock.SYNCH_StoreCapture(capture.data(), capture.size()), S_OK);
  ASSERT_EQ(clock.SYNCH_RequestSearch(), S_OK);
  ASSERT_TRUE(WaitFor([&] { return held.passes.load() >= 1; }));
  EXPECT_EQ(clock.State(), CVBISynch::kSearching);
  EXPECT_EQ(clock.SYNCH_RequestSearch(), E_FAIL);  // one at a time
  EXPECT_EQ(clock.SYNCH_AbortSearch(), S_OK);
  // Ended: the held pass counted all 160 lines, the next one none.
  EXPECT_EQ(clock.State(), CVBISynch::kIdle);
  EXPECT_EQ(held.Clean(), (std::vector<long>{160, 0}));
  EXPECT_FALSE(clock.SearchPending());
  // The thread takes the next request.
  ASSERT_EQ(clock.SYNCH_RequestSearch(), S_OK);
  ASSERT_TRUE(WaitFor([&] { return held.passes.load() >= 3; }));
  EXPECT_EQ(clock.SYNCH_Reset(), S_OK);
  EXPECT_EQ(clock.State(), CVBISynch::kIdle);
  EXPECT_EQ(clock.SYNCH_Stop(), S_OK);
}

TEST(VbiSynchTest, StopWithSearchRunningEndsWithinItsBound) {
  const Bytes capture = CaptureAt(27000000);
  CVBISynch clock;
  HeldSearch held(clock);
  ASSERT_EQ(clock.SYNCH_Start(), S_OK);
  clock.SYNCH_SetFormat(16, 1440, 0);
  ASSERT_EQ(clock.SYNCH_StoreCapture(capture.data(), capture.size()), S_OK);
  ASSERT_EQ(clock.SYNCH_RequestSearch(), S_OK);
  ASSERT_TRUE(WaitFor([&] { return held.passes.load() >= 1; }));
  // S_OK: the thread ended within the bound and was joined.
  EXPECT_EQ(clock.SYNCH_Stop(), S_OK);
  EXPECT_EQ(clock.State(), CVBISynch::kNoThread);
  EXPECT_EQ(held.Clean(), (std::vector<long>{160, 0}));
  EXPECT_EQ(clock.SYNCH_Stop(), S_OK);
}

// A format change while a search runs aborts it and waits for its end;
// the new format's steps stand.
TEST(VbiSynchTest, FormatChangeAbortsTheSearch) {
  const Bytes capture = CaptureAt(27000000);
  CVBISynch clock;
  HeldSearch held(clock);
  ASSERT_EQ(clock.SYNCH_Start(), S_OK);
  clock.SYNCH_SetFormat(16, 1440, 0);
  ASSERT_EQ(clock.SYNCH_StoreCapture(capture.data(), capture.size()), S_OK);
  ASSERT_EQ(clock.SYNCH_RequestSearch(), S_OK);
  ASSERT_TRUE(WaitFor([&] { return held.passes.load() >= 1; }));
  EXPECT_EQ(clock.SYNCH_SetFormat(32, 2048, 0), S_OK);
  EXPECT_EQ(clock.State(), CVBISynch::kIdle);
  EXPECT_EQ(clock.TeletextStep(), kTeletextStep35MHz);
  EXPECT_EQ(clock.VpsStep(), kVpsStep35MHz);
  EXPECT_EQ(held.Clean(), (std::vector<long>{160, 0}));
  EXPECT_EQ(clock.SYNCH_Stop(), S_OK);
}

}  // namespace
