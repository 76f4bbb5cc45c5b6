#pragma once
// Test pictures of the effects tests: pictures inside a wider parent, so
// that their pitch carries bytes beyond the row (each picture of a test its
// own amount), filled with a pattern that differs from pixel to pixel, and
// plain byte copies of them for the reference rules.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_view.h"

namespace effects_test {

// A picture of width x height at 24 or 32 bits, the top-left corner of a
// parent wider by `extra` pixels.
class CPaddedPicture {
 public:
  CPaddedPicture(int width, int height, int bitsPerPixel, int extra);
  CPaddedPicture(const CPaddedPicture&) = delete;
  CPaddedPicture& operator=(const CPaddedPicture&) = delete;

  CBaseImage& Image() { return m_view; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Bytes() const { return m_bytes; }
  BYTE* Pixel(int x, int y);

  // Every byte of every pixel from a pattern: the three colour bytes of a
  // pixel are unique within the picture, and seeds give different pictures.
  void FillPattern(std::uint32_t seed);
  // Every byte of the parent.
  void FillBytes(BYTE value);
  // The pixels, width x bytes a pixel a row, rows one after another.
  std::vector<BYTE> Pixels();
  // The same into an existing picture of this size (its storage reused).
  void ReadPixels(std::vector<BYTE>& pixels);
  // Overwrites the pixels from such a copy.
  void SetPixels(const std::vector<BYTE>& pixels);

 private:
  int m_width;
  int m_height;
  int m_bytes;
  CImageBuffer m_parent;
  CImageView m_view;
};

// A plain picture for the reference rules: pixels one after another.
struct Picture {
  int width = 0;
  int height = 0;
  int bytes = 0;
  std::vector<BYTE> pixels;

  BYTE* At(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * bytes; }
  const BYTE* At(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * bytes;
  }
};

Picture PictureOf(CPaddedPicture& picture);

// A memory image holding the picture, and the picture back from one.
std::unique_ptr<CImageBuffer> BufferOf(const Picture& picture);
Picture PictureOfImage(CBaseImage& image);

// The first differing pixel as text, or "" when the two are equal (the
// pixels compared first as one block).
std::string FirstDifference(const Picture& expected, const Picture& actual);

std::uint32_t Crc32(const BYTE* data, std::size_t size, std::uint32_t crc = 0);

// The generator of the C library of the other platform, seeded: values
// 0..32767, the same sequence on every machine.
class CSeededRandom {
 public:
  explicit CSeededRandom(std::uint32_t seed) : m_state(seed) {}
  int operator()() {
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t m_state;
};

}  // namespace effects_test
