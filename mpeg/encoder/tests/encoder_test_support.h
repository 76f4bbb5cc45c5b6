#pragma once
// Helpers of the encoder tests: encoding a sequence of frames with given
// settings and collecting the stream, the reconstructions and the units.

#include <cstdint>
#include <map>
#include <vector>

#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/video/tests/mpeg_video_test_support.h"

namespace enctest {

struct SEncoded {
  std::vector<std::uint8_t> stream;
  std::map<int, mpegtest::SFrame> reconstructions;  // by display index, cropped
  std::vector<VideoUnit> units;
  int status = 1;
};

// Encodes the frames in display order and drains the video ring.
SEncoded Encode(const SVideoEncoderSettings& settings, const std::vector<mpegtest::SFrame>& frames);

// A moving test sequence made with ffmpeg (testsrc2), cached per size.
const std::vector<mpegtest::SFrame>& TestSequence(int width, int height, int frames);

// Settings for a small picture at the given version and rate.
SVideoEncoderSettings SmallSettings(int mpegVersion, int width, int height, double bitRate);

}  // namespace enctest

namespace enctest {

// The pictures of a video elementary stream: the size in bits of each
// access unit (from the start of the headers before a picture to the start
// of the next one), its picture_coding_type and vbv_delay, and the bit
// position of its picture start code.
struct SStreamPicture {
  std::int64_t bits = 0;
  std::int64_t startBit = 0;    // first bit of the unit (its headers)
  std::int64_t pictureBit = 0;  // first bit of its picture start code
  int type = 0;
  int vbvDelay = 0;
  int structure = 3;
};
std::vector<SStreamPicture> ListPictures(const std::vector<std::uint8_t>& stream);

// Replays the stream through a CBR VBV buffer (bit rate, buffer size in
// bits, picture period): decoding starts at the first picture's vbv_delay.
// Returns the lowest fullness just before a removal minus that picture's
// size (negative: underflow) and the highest fullness before a removal
// (above the buffer size: overflow). For a stream of frame pictures it
// also compares each picture's vbv_delay with the replay's: the time from
// its picture start code's arrival at the constant rate to its decoding
// (the first picture's own vbv_delay setting when decoding starts), the
// largest difference in 90 kHz ticks.
struct SVbvReplay {
  double lowestMargin = 0;
  double highestFullness = 0;
  double largestDelayError = 0;
};
SVbvReplay ReplayVbv(const std::vector<SStreamPicture>& pictures, double bitRate, double period);

}  // namespace enctest
