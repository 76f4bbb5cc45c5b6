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
