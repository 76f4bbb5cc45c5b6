#pragma once
// Helpers of the video decoder tests: streams made with the ffmpeg command,
// raw planes, whole-stream decoding in display order and PSNR.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mpeg/video/mpeg_video_decoder.h"

namespace mpegtest {

// One picture as three planes, luma width x height.
struct SFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> y, cb, cr;
};

// A tool's path on PATH (the name itself when not found).
std::filesystem::path ToolPath(const std::string& name);

// Runs ffmpeg with the arguments (quiet, overwrite); true on exit status 0.
bool RunFfmpeg(const std::vector<std::string>& args);

// Reads a raw yuv420p file into frames.
std::vector<SFrame> ReadRawFrames(const std::filesystem::path& path, int width, int height);

// Makes a moving test picture sequence (testsrc2) as raw yuv420p.
bool MakeSource(const std::filesystem::path& path, int width, int height, int frames);

// Decodes a whole elementary stream and returns the pictures in display
// order, cropped to width x height. level -1: the CPU level of CCpuInfo.
// Decoding faults are counted in *faults when given.
std::vector<SFrame> DecodeStream(const std::vector<std::uint8_t>& stream, int width, int height, int level = -1,
                                 int scaleShift = 0, int* faults = nullptr);

// PSNR of the luma and both chroma planes together (8-bit peak); 99 for
// equal frames.
double Psnr(const SFrame& a, const SFrame& b);
// The largest absolute sample difference over the three planes.
int MaxDifference(const SFrame& a, const SFrame& b);

// The bytes of a stream file.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// MSB-first bit writer for hand-made streams.
class CBitWriter {
 public:
  void Put(std::uint32_t value, int bits);
  void PutCode(const char* bits);  // '0' and '1', spaces ignored
  void StartCode(std::uint32_t code);  // byte-aligns (zero bits) first
  void Align();
  const std::vector<std::uint8_t>& Bytes();

 private:
  std::vector<std::uint8_t> m_bytes;
  std::uint32_t m_acc = 0;
  int m_count = 0;
};

// A sequence header (and for MPEG-2 a sequence extension) of the given size.
void WriteSequenceHeader(CBitWriter& w, int width, int height, bool mpeg2, int chromaFormat = 1,
                         bool progressive = true, int frameRateCode = 3);

}  // namespace mpegtest
