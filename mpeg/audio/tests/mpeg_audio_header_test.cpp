// The frame header test with and without MPEG 2.5: the decoders keep the
// 12-bit sync; the readers that ask for MPEG 2.5 get its quarter rates.

#include <gtest/gtest.h>

#include "mpeg/audio/mpeg_audio_header.h"

namespace {

TEST(MpegAudioHeader, Mpeg25OnlyWhenAskedFor) {
  const struct {
    std::uint32_t word;
    bool plain;   // IsMpegAudioHeader(word)
    bool with25;  // IsMpegAudioHeader(word, true)
    int sampleRate;
    int frameLength;  // with25
  } cases[] = {
      {0xFFFB9000u, true, true, 44100, 417},   // MPEG-1 Layer III 128k
      {0xFFF39000u, true, true, 22050, 261},   // MPEG-2 Layer III 80k
      {0xFFE32800u, false, true, 8000, 144},   // MPEG 2.5 Layer III 16k, 8 kHz
      {0xFFE30000u, false, true, 11025, 0},    // MPEG 2.5, free format
      {0xFFEB9000u, false, false, 0, 0},       // 11-bit sync with ID 1: reserved
      {0xFFFF9C00u, false, false, 0, 0},       // sampling-rate index 3
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsMpegAudioHeader(c.word), c.plain) << std::hex << c.word;
    EXPECT_EQ(IsMpegAudioHeader(c.word, true), c.with25) << std::hex << c.word;
    if (!c.with25) continue;
    const MpegAudioHeader h = DecodeMpegAudioHeader(c.word, true);
    EXPECT_EQ(h.sampleRate, c.sampleRate) << std::hex << c.word;
    EXPECT_EQ(h.mpeg25, c.plain ? 0 : 1);
    if (c.frameLength) {
      EXPECT_EQ(h.frameLength, c.frameLength) << std::hex << c.word;
    }
  }
  EXPECT_EQ(MpegAudioBitRate(1, 3, 9), 128);
  EXPECT_EQ(MpegAudioBitRate(0, 3, 1), 8);
  EXPECT_EQ(MpegAudioBitRate(1, 3, 15), 0);
  EXPECT_EQ(MpegAudioSampleRate(0, 2), 8000);
  EXPECT_EQ(MpegAudioSampleRate(1, 0), 0);
}

}  // namespace
