#pragma once
// The pictures the effects work on: 32-bit samples in byte order blue,
// green, red, alpha (premultiplied), rows `stride` samples apart, and the
// planar 4:2:0 pictures of the hosts' fast paths (a luma plane followed by
// the two chroma planes of a quarter of its size each).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace overlay {

struct ArgbView {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;  // samples from one row to the next
  const std::uint32_t* Row(int y) const { return pixels + y * stride; }
};

struct ArgbTarget {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
  std::uint32_t* Row(int y) const { return pixels + y * stride; }
  ArgbView View() const { return {pixels, width, height, stride}; }
};

// A planar picture: `luma` holds sizeX x sizeY bytes and is followed by
// 2 x (sizeX x sizeY / 4) chroma bytes.
struct PlanarPicture {
  std::uint8_t* luma = nullptr;
  int sizeX = 0;
  int sizeY = 0;
  std::size_t LumaBytes() const { return static_cast<std::size_t>(sizeX) * static_cast<std::size_t>(sizeY); }
  std::size_t ChromaBytes() const { return 2 * (LumaBytes() / 4); }
};

// The host's continue flag: work goes on while it is non-zero. A null flag
// never stops the work.
using ContinueFlag = const std::atomic<int>*;
inline bool KeepGoing(ContinueFlag flag) { return flag == nullptr || flag->load(std::memory_order_relaxed) != 0; }

// Byte positions inside a sample.
inline std::uint32_t SampleBlue(std::uint32_t s) { return s & 0xFF; }
inline std::uint32_t SampleGreen(std::uint32_t s) { return (s >> 8) & 0xFF; }
inline std::uint32_t SampleRed(std::uint32_t s) { return (s >> 16) & 0xFF; }
inline std::uint32_t SampleAlpha(std::uint32_t s) { return s >> 24; }
inline std::uint32_t MakeSample(std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) {
  return (b & 0xFF) | ((g & 0xFF) << 8) | ((r & 0xFF) << 16) | ((a & 0xFF) << 24);
}

}  // namespace overlay
