#pragma once
// What a rendered movie holds, read back by ffmpeg: every picture of its
// video stream as luma (0.299 R + 0.587 G + 0.114 B of ffmpeg's RGB),
// its sound as 16-bit mono PCM, and the measures the movie tests take of
// them: PSNR of the luma against a reference picture, the mean change
// between pictures, and the Goertzel power of a tone in a stretch of sound.
// Shared by the render session's tests and the whole-program sitting.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace movie_frames {

// One picture's luma, `width` x `height`, row after row.
struct Luma {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> y;
  bool Empty() const { return y.empty(); }
};

inline std::uint8_t LumaOf(int red, int green, int blue) {
  const double y = 0.299 * red + 0.587 * green + 0.114 * blue;
  return static_cast<std::uint8_t>(std::lround(std::min(255.0, std::max(0.0, y))));
}

// Luma of a 32-bit BGRA picture (`pitch` bytes a row).
inline Luma LumaOfBgra(const std::uint8_t* bits, int width, int height, std::int64_t pitch) {
  Luma luma;
  luma.width = width;
  luma.height = height;
  luma.y.resize(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* p = bits + row * pitch;
    for (int x = 0; x < width; ++x, p += 4) luma.y[static_cast<std::size_t>(row) * width + x] = LumaOf(p[2], p[1], p[0]);
  }
  return luma;
}

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Calls `frame` with the index and luma of every picture of the file's
// first video stream, in order, decoded by ffmpeg at `width` x `height`
// (scaled when the stream has another size). The number of pictures, or -1
// when ffmpeg could not be run.
inline int ForEachPicture(const std::string& file, int width, int height,
                          const std::function<void(int index, const Luma& luma)>& frame) {
  const std::string command = "ffmpeg -v error -i " + Quoted(file) + " -map 0:v:0 -vsync passthrough -s " +
                              std::to_string(width) + "x" + std::to_string(height) +
                              " -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
  std::vector<std::uint8_t> rgb(bytes);
  Luma luma;
  luma.width = width;
  luma.height = height;
  luma.y.resize(static_cast<std::size_t>(width) * height);
  int index = 0;
  while (std::fread(rgb.data(), 1, bytes, pipe) == bytes) {
    for (std::size_t i = 0; i < luma.y.size(); ++i) luma.y[i] = LumaOf(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    frame(index++, luma);
  }
  pclose(pipe);
  return index;
}

// The frame rate of the file's first video stream, by ffprobe; 0 when it
// cannot be read.
inline double FrameRate(const std::string& file) {
  const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of "
                              "default=nw=1:nk=1 " + Quoted(file) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  int numerator = 0, denominator = 0;
  const int read = std::fscanf(pipe, "%d/%d", &numerator, &denominator);
  pclose(pipe);
  return read == 2 && denominator > 0 ? static_cast<double>(numerator) / denominator : 0;
}

// The luma of the first picture of a file (a still picture or a movie),
// decoded by ffmpeg at the size; empty when it cannot be read.
inline Luma FirstPicture(const std::string& file, int width, int height) {
  Luma first;
  ForEachPicture(file, width, height, [&](int index, const Luma& luma) {
    if (index == 0) first = luma;
  });
  return first;
}

// The file's first sound stream as 16-bit mono at `rate`; empty when it
// has none.
inline std::vector<std::int16_t> DecodeSound(const std::string& file, int rate) {
  const std::string command = "ffmpeg -v error -i " + Quoted(file) + " -map 0:a:0 -ac 1 -ar " +
                              std::to_string(rate) + " -f s16le -acodec pcm_s16le - 2>/dev/null";
  std::vector<std::int16_t> samples;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return samples;
  std::int16_t block[4096];
  std::size_t read = 0;
  while ((read = std::fread(block, sizeof(std::int16_t), 4096, pipe)) > 0) samples.insert(samples.end(), block, block + read);
  pclose(pipe);
  return samples;
}

// PSNR of two lumas of one size, in dB (99 when they are equal; 0 when the
// sizes differ).
inline double Psnr(const Luma& a, const Luma& b) {
  if (a.width != b.width || a.height != b.height || a.y.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < a.y.size(); ++i) {
    const double d = static_cast<double>(a.y[i]) - b.y[i];
    squares += d * d;
  }
  const double mse = squares / static_cast<double>(a.y.size());
  return mse <= 1e-9 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Mean absolute change of the luma from one picture to another.
inline double MeanChange(const Luma& a, const Luma& b) {
  if (a.y.size() != b.y.size() || a.y.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.y.size(); ++i) sum += std::abs(static_cast<int>(a.y[i]) - b.y[i]);
  return sum / static_cast<double>(a.y.size());
}

// The Goertzel power of `hz` in samples [begin, end) at `rate`, normalised
// by the stretch's length (a full-scale sine gives about 0.25).
inline double TonePower(const std::vector<std::int16_t>& pcm, std::size_t begin, std::size_t end, int rate, double hz) {
  if (end > pcm.size()) end = pcm.size();
  if (begin >= end) return 0;
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
  double previous = 0;
  double beforePrevious = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const double current = pcm[i] / 32768.0 + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  const double n = static_cast<double>(end - begin);
  return power / (n * n);
}

}  // namespace movie_frames
