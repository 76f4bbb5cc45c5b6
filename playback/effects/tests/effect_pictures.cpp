/*
 * Builds test pictures whose rows can be followed by extra bytes in memory, and copies them to and
 * from packed bytes so that a result can be compared with a reference. Pixels are addressed
 * through the parent buffer's pitch, while the packed copies use width times bytes a pixel, so
 * each copy goes row by row. FirstDifference then reports where two packed pictures part, and
 * Crc32 reduces bytes to one checksum.
 */
#include "playback/effects/tests/effect_pictures.h"

#include <array>
#include <cstring>
#include <sstream>

namespace effects_test {

namespace {

RECT CornerRect(int width, int height) { return RECT{0, 0, width, height}; }

}  // namespace

// m_view is built from m_parent, so the parent must stay declared before it. FillBytes covers the
// parent's extra columns too, which gives the bytes beside the picture a known value.
CPaddedPicture::CPaddedPicture(int width, int height, int bitsPerPixel, int extra)
    : m_width(width),
      m_height(height),
      m_bytes(bitsPerPixel / 8),
      m_parent(width + extra, height, bitsPerPixel),
      m_view(m_parent, nullptr) {
  const RECT rect = CornerRect(width, height);
  m_view.SetRect(m_parent, &rect);
  FillBytes(0x5C);
}

BYTE* CPaddedPicture::Pixel(int x, int y) {
  return m_parent.GetBits() + y * m_parent.GetPitch() + static_cast<std::int64_t>(x) * m_bytes;
}

void CPaddedPicture::FillPattern(std::uint32_t seed) {
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x) {
      // An odd multiplier is a one-to-one map of 24-bit values.
      const std::uint32_t index = static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(m_width) +
                                  static_cast<std::uint32_t>(x);
      // With seed 1, index 0 gives 40503 = 0x9E37, stored as 0x37, 0x9E, 0x00. The mask keeps 24
      // bits, so the colours stay unique up to 2^24 pixels.
      const std::uint32_t value = (index * 2654435761u + seed * 40503u) & 0xFFFFFF;
      BYTE* p = Pixel(x, y);
      p[0] = static_cast<BYTE>(value);
      p[1] = static_cast<BYTE>(value >> 8);
      p[2] = static_cast<BYTE>(value >> 16);
      if (m_bytes == 4) p[3] = static_cast<BYTE>(index * 7 + seed);
    }
}

void CPaddedPicture::FillBytes(BYTE value) {
  std::memset(m_parent.GetBits(), value, static_cast<std::size_t>(m_parent.GetImageSize()));
}

std::vector<BYTE> CPaddedPicture::Pixels() {
  std::vector<BYTE> out(static_cast<std::size_t>(m_width) * m_height * m_bytes);
  for (int y = 0; y < m_height; ++y)
    std::memcpy(out.data() + static_cast<std::size_t>(y) * m_width * m_bytes, Pixel(0, y),
                static_cast<std::size_t>(m_width) * m_bytes);
  return out;
}

void CPaddedPicture::ReadPixels(std::vector<BYTE>& pixels) {
  // A vector already of this size is not reallocated, so repeated reads cost only the copy.
  pixels.resize(static_cast<std::size_t>(m_width) * m_height * m_bytes);
  for (int y = 0; y < m_height; ++y)
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * m_width * m_bytes, Pixel(0, y),
                static_cast<std::size_t>(m_width) * m_bytes);
}

void CPaddedPicture::SetPixels(const std::vector<BYTE>& pixels) {
  for (int y = 0; y < m_height; ++y)
    std::memcpy(Pixel(0, y), pixels.data() + static_cast<std::size_t>(y) * m_width * m_bytes,
                static_cast<std::size_t>(m_width) * m_bytes);
}

Picture PictureOf(CPaddedPicture& picture) {
  return Picture{picture.Width(), picture.Height(), picture.Bytes(), picture.Pixels()};
}

std::unique_ptr<CImageBuffer> BufferOf(const Picture& picture) {
  auto image = std::make_unique<CImageBuffer>(picture.width, picture.height, picture.bytes * 8);
  image->Clear();
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(image->GetBits() + y * image->GetPitch(), picture.At(0, y),
                static_cast<std::size_t>(picture.width) * picture.bytes);
  return image;
}

Picture PictureOfImage(CBaseImage& image) {
  Picture picture{image.GetWidth(), image.GetHeight(), image.GetBytesPerPixel(), {}};
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * picture.bytes);
  CImageLock lock(image);
  // A failed lock returns the picture at full size with all bytes zero, as resize left them.
  if (!lock) return picture;
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(picture.At(0, y), lock.Bits() + y * image.GetPitch(),
                static_cast<std::size_t>(picture.width) * picture.bytes);
  return picture;
}

std::string FirstDifference(const Picture& expected, const Picture& actual) {
  if (expected.pixels.size() != actual.pixels.size()) return "sizes differ";
  if (expected.pixels == actual.pixels) return "";
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      for (int c = 0; c < expected.bytes; ++c)
        if (expected.At(x, y)[c] != actual.At(x, y)[c]) {
          std::ostringstream text;
          // int{} makes the stream print a number; a BYTE would come out as a character.
          text << "pixel (" << x << ", " << y << ") byte " << c << ": expected " << int{expected.At(x, y)[c]}
               << ", got " << int{actual.At(x, y)[c]};
          return text.str();
        }
  return "";
}

// The register is inverted on entry and on exit, so a result passed back as crc continues the sum:
// Crc32(b, n, Crc32(a, m)) equals the checksum of a followed by b. A size of 0 returns crc
// unchanged. The table is built once, on the first call.
std::uint32_t Crc32(const BYTE* data, std::size_t size, std::uint32_t crc) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace effects_test
