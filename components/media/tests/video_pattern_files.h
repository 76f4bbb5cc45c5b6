#pragma once
// Test videos whose every picture shows its own number: eight vertical
// stripes of 40 pixels, stripe i white when bit i of the frame number is
// set (320 x 240, 25 frames a second), with a 1 kHz tone at 48 kHz stereo.
// One is made by the ffmpeg command (H.264 in MP4), the other by the
// program's own MPEG-2 encoder and multiplexer (a program stream).

#include <cstdint>
#include <string>

namespace corvala::testing {

constexpr int kPatternWidth = 320;
constexpr int kPatternHeight = 240;
constexpr int kPatternFps = 25;

// The path of the MP4 (`frames` frames); "" when ffmpeg failed.
std::string MakeFrameNumberMp4(const std::string& name, int frames);
// The path of the program stream (`frames` frames); "" on failure.
std::string MakeFrameNumberMpeg(const std::string& name, int frames);

// The number a picture shows, read from 32-bit BGRX rows (`stride` bytes
// apart, top-down) of the pattern's size; -1 when a stripe is neither
// light nor dark.
int ReadFrameNumber(const std::uint8_t* rows, std::int64_t stride);

}  // namespace corvala::testing
