#include "components/menutemplate/png_bytes.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

#include "components/menutemplate/image_buf32.h"
#include "imaging/model/image_buffer.h"

namespace {

// libpng's reader over a byte span; a read past the end is a libpng error.
struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->pos) png_error(png, "picture data ends early");
  std::memcpy(out, reader->data + reader->pos, length);
  reader->pos += length;
}

void IgnoreWarning(png_structp, png_const_charp) {}

// A damaged picture is reported as a failed decode, not on standard error.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Decodes into `buffer` once the header is known; the caller's objects
// with destructors live outside the function that calls setjmp.
bool DecodeInto(png_structp png, png_infop info, std::unique_ptr<K32Buffer>& buffer,
                std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  if (width < 1 || height < 1 || width > static_cast<png_uint_32>(kQmtMaxPictureSide) ||
      height > static_cast<png_uint_32>(kQmtMaxPictureSide)) {
    return false;
  }
  // Everything to 8-bit blue, green, red, alpha.
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(png);
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) return false;
  buffer.reset(NewBuf32(32, static_cast<int>(width), static_cast<int>(height), false));
  if (!buffer) return false;
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = buffer->Row(static_cast<int>(y));
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

K32Buffer* DecodePngBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return nullptr;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, IgnoreWarning);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  png_set_read_fn(png, &reader, ReadFromMemory);
#ifdef PNG_IGNORE_ADLER32
  // Every chunk's CRC is checked, the compressed picture data's included,
  // which already catches damaged bytes; zlib's second sum over the
  // inflated data would cost a tenth of the decode for nothing more.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  std::unique_ptr<K32Buffer> buffer;
  std::vector<png_bytep> rows;
  const bool decoded = DecodeInto(png, info, buffer, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return decoded ? buffer.release() : nullptr;
}

bool EncodePngBytes(const K32Buffer& buffer, std::vector<std::uint8_t>& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(buffer.width);
  image.height = static_cast<png_uint_32>(buffer.height);
  image.format = PNG_FORMAT_BGRA;
  // 24-bit buffers are opaque: their alpha is left out of the file.
  std::vector<std::uint8_t> rgb;
  const void* pixels = buffer.image->GetBits();
  png_int_32 stride = buffer.width * 4;
  if (buffer.bits == 24) {
    image.format = PNG_FORMAT_BGR;
    rgb.resize(static_cast<std::size_t>(buffer.width) * buffer.height * 3);
    for (int y = 0; y < buffer.height; ++y) {
      const std::uint8_t* from = buffer.Row(y);
      std::uint8_t* to = rgb.data() + static_cast<std::size_t>(y) * buffer.width * 3;
      for (int x = 0; x < buffer.width; ++x) {
        to[x * 3] = from[x * 4];
        to[x * 3 + 1] = from[x * 4 + 1];
        to[x * 3 + 2] = from[x * 4 + 2];
      }
    }
    pixels = rgb.data();
    stride = buffer.width * 3;
  }
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, stride, nullptr)) return false;
  out.resize(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, stride, nullptr)) return false;
  out.resize(size);
  return true;
}
