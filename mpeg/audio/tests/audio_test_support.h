#pragma once
// Helpers of the audio decoder tests: streams made and decoded with the
// ffmpeg and twolame commands, raw 16-bit PCM, whole-stream decoding in
// chunks, and an MSB-first bit writer for hand-made frames.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mpeg/audio/audio_decoder.h"

namespace audiotest {

using Bytes = std::vector<std::uint8_t>;

// Runs a tool found on PATH; true on exit status 0. ffmpeg runs quiet and
// overwrites.
bool RunTool(const std::string& name, std::vector<std::string> args);

// A test signal as a WAV file: two channels (or one) of sines, a sweep and
// a little noise, at the rate, `seconds` long, peak about 0.7 x gain of full
// scale. More than two channels repeat the two signals at other levels.
std::filesystem::path MakeWav(const std::filesystem::path& folder, int rate, int channels, double seconds,
                              const std::string& name = "signal.wav", double gain = 1.0);

// ffmpeg's decode of a stream file as interleaved 16-bit samples; decoder
// names the ffmpeg decoder, extra are more input options.
std::vector<std::int16_t> FfmpegDecode(const std::filesystem::path& file, const std::string& decoder,
                                       const std::vector<std::string>& extra = {}, const std::string& format = "s16le",
                                       int channels = 0);
// The same as 32-bit floats (planar layouts come out interleaved).
std::vector<float> FfmpegDecodeFloat(const std::filesystem::path& file, const std::string& decoder,
                                     const std::vector<std::string>& extra = {});

Bytes ReadBytes(const std::filesystem::path& path);

// Decodes the whole stream in pieces of `chunk` bytes (0: in one call) with
// ample room; `sizes` receives the byte count of every call that gave PCM.
std::vector<std::int16_t> DecodeAll(CAudioDecoder& decoder, const Bytes& stream, std::size_t chunk = 0,
                                    std::vector<int>* sizes = nullptr);

// Largest absolute difference of a and b over their common length.
int MaxDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b, bool negateB = false);

class CBitWriter {
 public:
  void Put(std::uint32_t value, int bits);
  void Align();
  Bytes& Data() {
    Align();
    return m_bytes;
  }
  std::size_t BitCount() const { return m_bytes.size() * 8 + m_count; }

 private:
  Bytes m_bytes;
  std::uint32_t m_acc = 0;
  int m_count = 0;
};

}  // namespace audiotest
