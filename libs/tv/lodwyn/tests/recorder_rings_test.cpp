// The recorder's rings and push sources without a graph manager: a
// consumer thread stands in for the pins.

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "libs/tv/lodwyn/push_sources.h"
#include "libs/tv/lodwyn/recorder_rings.h"
#include "libs/tv/lodwyn/recording_parameters.h"

namespace {

std::vector<BYTE> Pattern(std::size_t size, int seed) {
  std::vector<BYTE> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return bytes;
}

TEST(VideoRingTest, SixtyFramesFitTheSixtyFirstTimesOut) {
  CVideoRing ring;
  ASSERT_EQ(ring.Allocate(16), S_OK);
  ring.SetTimeoutMs(0);
  EXPECT_EQ(ring.Query(), 1);
  const auto frame = Pattern(16, 1);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(ring.Put(frame.data(), 16), S_OK) << i;
  EXPECT_EQ(ring.Put(frame.data(), 16), S_FALSE);
  EXPECT_EQ(ring.Written(), 60);
  EXPECT_EQ(ring.Query(), 61);
}

TEST(VideoRingTest, WrongLengthsAreRefusedAndCountersMove) {
  CVideoRing ring;
  ASSERT_EQ(ring.Allocate(16), S_OK);
  const auto frame = Pattern(16, 2);
  for (std::size_t length : {std::size_t{0}, std::size_t{15}, std::size_t{17}}) {
    EXPECT_EQ(ring.Put(frame.data(), length), E_INVALIDARG) << length;
  }
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ring.Put(frame.data(), 16), S_OK);
  std::vector<BYTE> out(16);
  ASSERT_EQ(ring.Take(out.data()), S_OK);
  EXPECT_EQ(out, frame);
  EXPECT_EQ(ring.Query(), 3);

  CVideoRing empty;
  EXPECT_EQ(empty.Put(frame.data(), 16), E_INVALIDARG);
}

TEST(VideoRingTest, EndDrainsEveryQueuedFrameThenEnds) {
  CVideoRing ring;
  ASSERT_EQ(ring.Allocate(8), S_OK);
  for (int i = 0; i < 5; ++i) {
    const auto frame = Pattern(8, i);
    ASSERT_EQ(ring.Put(frame.data(), 8), S_OK);
  }
  ring.End();
  std::vector<BYTE> out(8);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(ring.Take(out.data()), S_OK);
    EXPECT_EQ(out, Pattern(8, i));
  }
  EXPECT_EQ(ring.Take(out.data()), S_FALSE);
}

TEST(VideoRingTest, AbortEndsAWaitingConsumerAtOnce) {
  CVideoRing ring;
  ASSERT_EQ(ring.Allocate(8), S_OK);
  std::vector<BYTE> out(8);
  HRESULT taken = S_OK;
  std::thread consumer([&] { taken = ring.Take(out.data()); });
  ring.Abort();
  consumer.join();
  EXPECT_EQ(taken, S_FALSE);
}

TEST(AudioRingTest, SizesOfCdQualitySound) {
  CAudioRing ring;
  ASSERT_EQ(ring.Allocate(176400, 4), S_OK);
  EXPECT_EQ(ring.ChunkSize(), 17640u);
  EXPECT_EQ(ring.RingSize(), 7056000u);
  // A byte rate that is no multiple of ten still gives whole blocks.
  CAudioRing odd;
  ASSERT_EQ(odd.Allocate(22050 * 2, 2), S_OK);
  EXPECT_EQ(odd.ChunkSize() % 2, 0u);
}

TEST(AudioRingTest, WritesAndChunkReadsWrapAtTheRingEnd) {
  CAudioRing ring;
  ASSERT_EQ(ring.Allocate(400, 4), S_OK);  // ring 16,000 bytes, chunk 40
  ring.SetTimeoutMs(0);
  const std::size_t size = ring.RingSize();
  const std::size_t chunk = ring.ChunkSize();
  // Move both counters close to the end, then write across it.
  const auto filler = Pattern(size - 20, 3);
  ASSERT_EQ(ring.Put(filler.data(), static_cast<std::int64_t>(filler.size())), S_OK);
  std::vector<BYTE> out(chunk);
  std::size_t taken = 0;
  while (ring.Written() - ring.Read() >= static_cast<std::int64_t>(chunk)) ASSERT_EQ(ring.Take(out.data(), &taken), S_OK);
  const std::int64_t before = ring.Written() - ring.Read();
  const auto across = Pattern(100, 9);
  ASSERT_EQ(ring.Put(across.data(), 100), S_OK);
  std::vector<BYTE> expected(filler.end() - before, filler.end());
  expected.insert(expected.end(), across.begin(), across.end());
  std::vector<BYTE> got;
  ring.End();
  while (ring.Take(out.data(), &taken) == S_OK) got.insert(got.end(), out.begin(), out.begin() + static_cast<long>(taken));
  EXPECT_EQ(got, expected);
}

TEST(AudioRingTest, PutWaitsForRoomForItsWholeCount) {
  CAudioRing ring;
  ASSERT_EQ(ring.Allocate(400, 4), S_OK);
  ring.SetTimeoutMs(0);
  const std::int64_t size = static_cast<std::int64_t>(ring.RingSize());
  std::vector<BYTE> bytes(static_cast<std::size_t>(size) + 1);
  EXPECT_EQ(ring.Put(bytes.data(), size + 1), E_INVALIDARG);
  EXPECT_EQ(ring.Put(bytes.data(), -1), E_INVALIDARG);
  ASSERT_EQ(ring.Put(bytes.data(), size - 10), S_OK);
  // Ten bytes of room: eleven do not fit, and nothing of them is copied.
  EXPECT_EQ(ring.Put(bytes.data(), 11), S_FALSE);
  EXPECT_EQ(ring.Written(), size - 10);
  EXPECT_EQ(ring.Put(bytes.data(), 10), S_OK);
}

TEST(AudioRingTest, StopWithTenThousandBytesQueuedDeliversThem) {
  CAudioRing ring;
  ASSERT_EQ(ring.Allocate(176400, 4), S_OK);
  const auto bytes = Pattern(10000, 5);
  ASSERT_EQ(ring.Put(bytes.data(), 10000), S_OK);
  ring.End();
  std::vector<BYTE> out(ring.ChunkSize());
  std::size_t taken = 0;
  ASSERT_EQ(ring.Take(out.data(), &taken), S_OK);
  ASSERT_EQ(taken, 10000u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
  EXPECT_EQ(ring.Take(out.data(), &taken), S_FALSE);
}

TEST(PushSourceTypesTest, OfferedTypesFollowTheRecorderFormats) {
  RecorderStreams streams;
  streams.bitmap.biSize = 40;
  streams.bitmap.biWidth = 352;
  streams.bitmap.biHeight = -240;
  streams.bitmap.biPlanes = 1;
  streams.bitmap.biBitCount = 32;
  streams.bitmap.biSizeImage = 352 * 240 * 4;
  streams.frameDuration = kLodwynNtscFrame;
  streams.wave.wFormatTag = WAVE_FORMAT_PCM;
  streams.wave.nChannels = 2;
  streams.wave.nSamplesPerSec = 44100;
  streams.wave.nAvgBytesPerSec = 176400;
  streams.wave.nBlockAlign = 4;
  streams.wave.wBitsPerSample = 16;
  streams.wave.cbSize = 18;

  AM_MEDIA_TYPE video;
  ASSERT_EQ(VideoPushMediaType(streams, 0, &video), S_OK);
  EXPECT_EQ(video.majortype, MEDIATYPE_Video);
  EXPECT_EQ(video.subtype, MEDIASUBTYPE_RGB32);
  EXPECT_EQ(video.formattype, FORMAT_VideoInfo);
  EXPECT_EQ(video.format.size(), 1128u);
  EXPECT_EQ(video.lSampleSize, 352u * 240u * 4u);
  EXPECT_FALSE(video.bTemporalCompression);
  const auto* info = video.FormatAs<VIDEOINFOHEADER>();
  EXPECT_EQ(info->rcSource.right, 352);
  EXPECT_EQ(info->rcSource.bottom, -240);
  EXPECT_EQ(info->AvgTimePerFrame, 333667);
  EXPECT_EQ(info->bmiHeader.biHeight, -240);
  // The 30th frame starts 29 frames in.
  EXPECT_EQ(29 * info->AvgTimePerFrame, 9676343);

  AM_MEDIA_TYPE audio;
  ASSERT_EQ(AudioPushMediaType(streams, 0, &audio), S_OK);
  EXPECT_EQ(audio.majortype, MEDIATYPE_Audio);
  EXPECT_EQ(audio.subtype, MEDIASUBTYPE_PCM);
  EXPECT_EQ(audio.format.size(), 18u);
  EXPECT_EQ(audio.lSampleSize, 17640u);
  // A chunk of 17,640 bytes at 176,400 bytes a second lasts 100 ms.
  EXPECT_EQ(17640LL * 10000000 / 176400, 1000000);

  for (auto offer : {VideoPushMediaType, AudioPushMediaType}) {
    AM_MEDIA_TYPE none;
    EXPECT_EQ(offer(streams, -1, &none), E_INVALIDARG);
    EXPECT_EQ(offer(streams, 1, &none), VFW_S_NO_MORE_ITEMS);
  }
}

}  // namespace
