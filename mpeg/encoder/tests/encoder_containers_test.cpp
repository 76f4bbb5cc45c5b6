// The input queues, unit lists and the encoder object.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/model/yuv_image.h"
#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/encoder_units.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/encoder/tests/encoder_test_support.h"

namespace {

// Checks the encoder's containers by filling them to and past their limits, then runs the encoder
// object through the end of one sequence and the start of the next. The audio queue is written
// slot by slot but read by value count, and the frame queue is addressed by a running index. The
// unit lists hand coded sizes and timecodes on in first-in, first-out order. In the last test the
// core's pending flag carries the restart choice from Finish to the next GOP header.
TEST(EncoderAudioQueue, CountsSixteenBitValuesAndReadsAcrossTheEnd) {
  CEncoderAudioQueue queue(4, 2304);  // slots of 1152 stereo pairs
  ASSERT_EQ(queue.Allocate(), 4);
  for (int slot = 0; slot < 3; ++slot) {
    std::int16_t* p = queue.CurrentSlot();
    for (int i = 0; i < 2304; ++i) p[i] = static_cast<std::int16_t>(slot * 10000 + i);
    queue.AdvanceSlot();
  }
  EXPECT_EQ(queue.GetAvailable(), 3 * 2304);
  const std::int16_t* samples = nullptr;
  // Reads 6812 of the 6912 values, so the unread rest starts at index 2204 of slot 2 and slots 0
  // and 1 are free to be written again.
  ASSERT_TRUE(queue.Read(2304 * 3 - 100, &samples));
  EXPECT_EQ(queue.GetAvailable(), 100);
  // Fill the last slot and wrap to the first.
  std::int16_t* p = queue.CurrentSlot();
  for (int i = 0; i < 2304; ++i) p[i] = static_cast<std::int16_t>(30000 + i % 100);
  queue.AdvanceSlot();
  EXPECT_EQ(queue.GetCurrentSlot(), 0);
  // The base index counts the values of slots before the wrap: it moves on by the 4 slots while
  // the current slot returns to 0.
  EXPECT_EQ(queue.GetBaseIndex(), 4);
  p = queue.CurrentSlot();
  for (int i = 0; i < 2304; ++i) p[i] = static_cast<std::int16_t>(-i);
  queue.AdvanceSlot();
  EXPECT_EQ(queue.GetAvailable(), 100 + 2 * 2304);
  // Read the last slot's values and 10 of the wrapped slot: the scratch block.
  ASSERT_TRUE(queue.Read(100 + 2304 + 10, &samples));
  // Reading resumed at slot 2, index 2204, which was filled with 20000 + 2204 = 22204.
  EXPECT_EQ(samples[0], 2 * 10000 + 2304 - 100);
  EXPECT_EQ(samples[100], 30000);
  EXPECT_EQ(samples[100 + 2304 + 9], -9);
  // 6812 + 2414 = 9226, which is 10 past the 9216 values of the ring.
  EXPECT_EQ(queue.GetReadPosition(), 10);
}

TEST(EncoderFrameQueue, IndexWrapsAtTheSlotCount) {
  CEncoderFrameQueue queue(3, 32, 16);
  EXPECT_EQ(queue.GetFrame(0), nullptr);
  ASSERT_EQ(queue.Allocate(), 3);
  queue.SetTag(1, 77);
  int tag = 0;
  // 7 modulo 3 slots is 1, so this gives the frame and the tag of slot 1.
  CYuvImage* frame = queue.GetFrame(7, &tag);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame, queue.GetFrame(1));
  EXPECT_EQ(tag, 77);
  EXPECT_EQ(frame->GetSubType(), 3);
}

TEST(EncoderUnitLists, FourHundredAndFirstUnitIsRefused) {
  CMpegEncoderCore core;
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(core.QueueVideoUnit(i, 1 + i % 3, MakeTimecode(i * 1080000.0), MakeTimecode(i * 1080000.0)), 1);
    ASSERT_EQ(core.QueueAudioUnit(i, MakeTimecode(i)), 1);
  }
  EXPECT_EQ(core.QueueVideoUnit(999, 1, {}, {}), 0);
  EXPECT_EQ(core.QueueAudioUnit(999, {}), 0);
  EXPECT_EQ(core.GetVideoUnitCount(), 400);
  VideoUnit unit;
  // The first unit has size 0, so only the return value tells a popped unit from an empty list.
  ASSERT_EQ(core.PopVideoUnit(&unit), 1);
  EXPECT_EQ(unit.size, 0);
  ASSERT_EQ(core.PopVideoUnit(&unit), 1);
  EXPECT_EQ(unit.size, 1);
  EXPECT_EQ(unit.dts, MakeTimecode(1080000.0));
  EXPECT_EQ(core.GetVideoUnitCount(), 398);
  AudioUnit audio;
  while (core.PopAudioUnit(&audio)) {
  }
  // The failing pop that ends the loop must leave its output alone, so the last unit, 399, is
  // still there.
  EXPECT_EQ(audio.size, 399);
  EXPECT_EQ(core.PopAudioUnit(&audio), 0);
}

TEST(EncoderUnitLists, TimecodeSplitsTheClocks) {
  // Dividing by 300 gives a base of 4536000000 with remainder 299; the base exceeds 32 bits, so
  // high is 1 and low is 241032704.
  const MuxTimecode t = MakeTimecode(27000000.0 * 3600 * 14 + 299);
  EXPECT_EQ(t.extension, 299);
  const std::uint64_t base = 90000ull * 3600 * 14;
  EXPECT_EQ(t.high, static_cast<int>(base >> 32));
  EXPECT_EQ(t.low, static_cast<std::uint32_t>(base));
}

TEST(MpegEncoder, FinishEndsTheSequenceAndRestarts) {
  CMpegEncoder encoder(std::make_unique<CMpegEncoderCore>());
  // The encoder owns the core; this pointer is valid only while the encoder lives.
  CMpegEncoderCore* core = encoder.GetCore();
  core->SetupVideo(enctest::SmallSettings(2, 176, 144, 1000000));
  const auto& source = enctest::TestSequence(176, 144, 30);
  ASSERT_FALSE(source.empty());
  for (int i = 0; i < 5; ++i) {
    core->SubmitFrame(source[static_cast<std::size_t>(i)].y.data(), source[static_cast<std::size_t>(i)].cb.data(),
                           source[static_cast<std::size_t>(i)].cr.data(), 176, 88);
  }
  EXPECT_EQ(encoder.Finish(true), 0);
  EXPECT_EQ(core->GetVideoUnitCount(), 5);
  EXPECT_EQ(core->earlierFrames, 5);
  EXPECT_EQ(core->framesInSequence, 0);
  EXPECT_EQ(core->brokenLinkPending, 0);
  // Without restart the next sequence's first GOP header has broken_link set.
  EXPECT_EQ(encoder.Finish(false), 0);
  EXPECT_EQ(core->brokenLinkPending, 1);
  CElementaryStreamBuffer* ring = core->GetVideoBuffer();
  const std::uint8_t* bytes = nullptr;
  // Empties the ring of the first sequence, so the search below can only meet the GOP header of
  // the new one.
  ring->Read(ring->GetFillLevel(), &bytes);
  core->SubmitFrame(source[0].y.data(), source[0].cb.data(), source[0].cr.data(), 176, 88);
  core->EndVideoSequence();
  const std::int64_t n = ring->Read(ring->GetFillLevel(), &bytes);
  const std::vector<std::uint8_t> stream(bytes, bytes + n);
  bool found = false;
  for (std::size_t i = 0; i + 8 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xB8) {
      // time_code 25 bits, closed_gop, broken_link: bits 25 and 26 after the code.
      EXPECT_EQ((stream[i + 7] >> 6) & 1, 1);  // closed_gop
      // Bits count from 0 at the top of byte i + 4, so bit 26 is the third from the top of byte i
      // + 7, hence the shift by 5.
      EXPECT_EQ((stream[i + 7] >> 5) & 1, 1);  // broken_link
      found = true;
      break;
    }
  }
  EXPECT_TRUE(found);
  // Writing the header uses the flag up, so it marks one GOP only.
  EXPECT_EQ(core->brokenLinkPending, 0);
}

}  // namespace
