#include "components/dvd/dvd_video_feed.h"

#include <gtest/gtest.h>

#include <thread>

#include "imaging/core/my_error.h"

namespace {

TEST(DvdVideoFeed, ReadsAcrossPacketsAndGivesAPictureTheStampOfThePacketItStartsIn) {
  CDvdVideoFeed feed;
  feed.Append({0x00, 0x00, 0x01, 0xB3, 0x11, 0x22}, 9000);
  feed.Append({0x33, 0x44}, -1);  // a packet without a stamp
  feed.Append({0x00, 0x00, 0x01, 0x00}, 12600);
  feed.Append({0x55, 0x66, 0x77, 0x88}, 16200);
  feed.BeginReading();
  // The first picture of a sequence: the packet where reading began.
  EXPECT_EQ(feed.ReadBitsDword(), 0x000001B3u);
  EXPECT_EQ(feed.PacketTimeBetween(0, feed.Consumed()), 9000);
  // A word across packets; the unstamped packet gives no time.
  EXPECT_EQ(feed.ReadBitsDword(), 0x11223344u);
  EXPECT_EQ(feed.PacketTimeBetween(4, feed.Consumed()), -1);
  // A pattern split between the caller's window and the data is found; a
  // packet that starts where the range ends belongs to the next picture.
  EXPECT_TRUE(feed.FindDword(0x00000100u, 0x00000000u));
  EXPECT_EQ(feed.Consumed(), 12);
  EXPECT_EQ(feed.PacketTimeBetween(8, feed.Consumed()), 12600);
  EXPECT_EQ(feed.ReadBitsDword(), 0x55667788u);
  EXPECT_EQ(feed.PacketTimeBetween(12, feed.Consumed()), 16200);
  // Stamps before a range are gone.
  EXPECT_EQ(feed.PacketTimeBetween(0, feed.Consumed()), -1);
}

TEST(DvdVideoFeed, ReadsWaitForDataAndResetOrStopEndThem) {
  CDvdVideoFeed feed;
  feed.BeginReading();
  std::thread producer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    feed.Append({1, 2, 3, 4}, -1);
  });
  EXPECT_EQ(feed.ReadBitsDword(), 0x01020304u);
  producer.join();
  // A reset ends the reader of the old generation, even with new data there.
  feed.Reset();
  feed.Append({5, 6, 7, 8}, -1);
  EXPECT_THROW(feed.ReadBitsDword(), EMyFileEnd);
  feed.BeginReading();
  EXPECT_EQ(feed.Consumed(), 0);
  EXPECT_EQ(feed.ReadBitsDword(), 0x05060708u);
  // End gives sequence end codes; Stop ends a waiting read.
  feed.End();
  EXPECT_EQ(feed.ReadBitsDword(), 0x000001B7u);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    feed.Stop();
  });
  EXPECT_THROW(
      {
        for (;;) feed.ReadBitsDword();
      },
      EMyFileEnd);
  stopper.join();
  EXPECT_FALSE(feed.WaitForData(1));
}

TEST(DvdVideoFeed, ADecoderStartedAgainReadsOnAndAResetEndsALongRead) {
  CDvdVideoFeed feed;
  std::vector<std::uint8_t> video(100000);
  for (std::size_t i = 0; i < video.size(); ++i) video[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  feed.Append(video, 9000);
  feed.BeginReading();
  EXPECT_EQ(feed.ReadBitsDword(), 0x00070E15u);
  // A new decoder of the same generation (after damaged video) goes on
  // with the next bytes, and there is data for it.
  feed.BeginReading();
  EXPECT_TRUE(feed.WaitForData(1));
  EXPECT_EQ(feed.Consumed(), 4);
  EXPECT_EQ(feed.ReadBitsDword(), 0x1C232A31u);
  // Every byte comes once and in order, across the reader's chunks.
  for (std::size_t at = 8; at + 4 <= 60000; at += 4) {
    const std::uint32_t expected = (std::uint32_t{video[at]} << 24) | (std::uint32_t{video[at + 1]} << 16) |
                                   (std::uint32_t{video[at + 2]} << 8) | video[at + 3];
    ASSERT_EQ(feed.NextDword(), expected) << at;
  }
  EXPECT_EQ(feed.Consumed(), 60000);
  // A jump: the old video still unread ends the read within a few KB.
  feed.Reset();
  std::size_t read = 0;
  EXPECT_THROW(
      {
        for (;; read += 4) feed.NextDword();
      },
      EMyFileEnd);
  EXPECT_LE(read, 8192u);
}

TEST(DvdVideoFeed, ADecoderFarBehindStartsAfresh) {
  CDvdVideoFeed feed;
  feed.BeginReading();
  const std::uint64_t before = feed.Generation();
  feed.Append(std::vector<std::uint8_t>(CDvdVideoFeed::kMaxWaitingBytes - 10, 0), -1);
  feed.Append(std::vector<std::uint8_t>(100, 0xAB), 4500);
  EXPECT_NE(feed.Generation(), before);
  EXPECT_THROW(feed.ReadBitsDword(), EMyFileEnd);
  feed.BeginReading();
  EXPECT_EQ(feed.ReadBitsDword(), 0xABABABABu);
  EXPECT_EQ(feed.PacketTimeBetween(-1, feed.Consumed()), 4500);
}

}  // namespace
