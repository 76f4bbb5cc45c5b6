#pragma once
// Program streams made by the program's own MPEG-2 encoder and multiplexer
// for tests and benchmarks: pictures painted by the caller at 25 frames a
// second (or 29.97), with a sine tone as stereo Layer II sound.

#include <cstdint>
#include <functional>
#include <vector>

class CMuxOutput;

namespace corvala::testing {

struct ToneStreamSpec {
  int width = 720;
  int height = 576;
  int frames = 50;
  int bitRate = 4000000;  // video, bits a second
  double toneHz = 1000.0;
  int muxType = 2;  // CProgramMultiplexer's: 0 and 1 give MPEG-1 system streams
  bool ntsc = false;         // 29.97 frames a second instead of 25
  int mpegVersion = 2;       // 1: MPEG-1 video (Video CD sizes; with muxType 0 or 1)
  int sampleRateIndex = 1;   // sound: 1 48 kHz, 0 44.1 kHz
};

// Paints picture `index`: Y is width x height, Cb and Cr a quarter of that
// each; the planes keep what the previous call left (Cb and Cr start at 128).
using PaintPicture = std::function<void(int index, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr)>;

// Encodes the stream into `output`; false when the encoder's queues cannot
// be allocated.
bool EncodeToneProgramStream(const ToneStreamSpec& spec, const PaintPicture& paint, CMuxOutput& output);

// The same into memory; empty on failure.
std::vector<std::uint8_t> EncodeToneProgramStream(const ToneStreamSpec& spec, const PaintPicture& paint);

}  // namespace corvala::testing
