#pragma once
// PNG files for the codec tests, written with libpng from raw PNG rows, so
// that every colour type, depth, chunk and interlacing can be set up.

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace png_test {

struct PngSpec {
  int width = 1;
  int height = 1;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlace = false;
  // Rows as PNG stores them: (width * channels * bitDepth + 7) / 8 bytes
  // each, 16-bit samples big-endian, red first.
  std::vector<std::uint8_t> rows;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> trnsAlpha;  // palette files: alpha of the first entries
  bool hasTrnsColor = false;            // grey and RGB files: the transparent colour
  png_color_16 trnsColor{};
  bool srgb = false;
  double gama = 0.0;  // 0: no gAMA chunk
};

inline int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

inline std::size_t RowBytes(const PngSpec& spec) {
  return (static_cast<std::size_t>(spec.width) * Channels(spec.colorType) * spec.bitDepth + 7) / 8;
}

inline void AppendBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline void FlushNone(png_structp) {}

// The encoded file; empty when libpng refused the description.
inline std::vector<std::uint8_t> EncodePng(const PngSpec& spec) {
  std::vector<std::uint8_t> out;
  std::vector<png_bytep> rowPointers(static_cast<std::size_t>(spec.height));
  const std::size_t rowBytes = RowBytes(spec);
  if (spec.rows.size() < rowBytes * static_cast<std::size_t>(spec.height)) return {};
  for (int y = 0; y < spec.height; ++y) {
    rowPointers[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(spec.rows.data()) + rowBytes * static_cast<std::size_t>(y);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNone);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width),
               static_cast<png_uint_32>(spec.height), spec.bitDepth, spec.colorType,
               spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  if (!spec.trnsAlpha.empty()) {
    png_set_tRNS(png, info, spec.trnsAlpha.data(), static_cast<int>(spec.trnsAlpha.size()), nullptr);
  } else if (spec.hasTrnsColor) {
    png_set_tRNS(png, info, nullptr, 0, &spec.trnsColor);
  }
  if (spec.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (spec.gama > 0) png_set_gAMA(png, info, spec.gama);
  png_write_info(png, info);
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Rewrites the CRC of every complete chunk after the signature, so that a
// mutated file reaches libpng's chunk parsers instead of its CRC check.
inline void FixChunkCrcs(std::vector<std::uint8_t>& file) {
  std::size_t pos = 8;
  while (pos + 12 <= file.size()) {
    const std::uint32_t length = static_cast<std::uint32_t>(file[pos]) << 24 |
                                 static_cast<std::uint32_t>(file[pos + 1]) << 16 |
                                 static_cast<std::uint32_t>(file[pos + 2]) << 8 | file[pos + 3];
    if (length > file.size() - pos - 12) return;
    const std::size_t crcPos = pos + 8 + length;
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, file.data() + pos + 4, static_cast<uInt>(length + 4));
    file[crcPos] = static_cast<std::uint8_t>(crc >> 24);
    file[crcPos + 1] = static_cast<std::uint8_t>(crc >> 16);
    file[crcPos + 2] = static_cast<std::uint8_t>(crc >> 8);
    file[crcPos + 3] = static_cast<std::uint8_t>(crc);
    pos = crcPos + 4;
  }
}

}  // namespace png_test
