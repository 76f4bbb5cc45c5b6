// The CAudioDecoder front: kinds, empty calls.
#include <gtest/gtest.h>

#include <vector>

#include "mpeg/audio/audio_decoder.h"

namespace {

TEST(AudioDecoderTest, UnknownKindAndEmptyCallsDecodeNothing) {
  // A window of all 0xFF bytes has the sync bits but bit-rate index 15, so it never passes as an
  // MPEG audio header.
  const std::vector<std::uint8_t> input(4000, 0xFF);
  std::vector<std::uint8_t> out(100000, 0xEE);
  for (int kind : {-1, 2, 7}) {
    CAudioDecoder decoder(kind);
    EXPECT_EQ(decoder.Decode(input.data(), static_cast<int>(input.size()), out.data(), 100000), 0);
    decoder.Reset();
  }
  for (int kind : {CAudioDecoder::kAc3, CAudioDecoder::kMpegAudio}) {
    CAudioDecoder decoder(kind);
    EXPECT_EQ(decoder.Kind(), kind);
    EXPECT_EQ(decoder.Decode(input.data(), static_cast<int>(input.size()), out.data(), 0), 0);
    EXPECT_EQ(decoder.Decode(input.data(), static_cast<int>(input.size()), out.data(), -5), 0);
    EXPECT_EQ(decoder.Decode(nullptr, 10, out.data(), 100000), 0);
    // Here both input and room are ample, so the 0 comes from finding no frame in the data.
    EXPECT_EQ(decoder.Decode(input.data(), static_cast<int>(input.size()), out.data(), 100000), 0);
  }
  // The buffer is shared by every call above, so its first byte shows whether one of them wrote at
  // the start.
  EXPECT_EQ(out[0], 0xEE);
}

}  // namespace
