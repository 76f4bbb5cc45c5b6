#include "components/menutemplate/png_bytes.h"

#include <png.h>

#include <memory>

#include "components/menutemplate/image_buf32.h"
#include "imaging/model/image_buffer.h"

K32Buffer* DecodePngBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
  if (image.width < 1 || image.height < 1 || image.width > static_cast<png_uint_32>(kQmtMaxPictureSide) ||
      image.height > static_cast<png_uint_32>(kQmtMaxPictureSide)) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_BGRA;
  std::unique_ptr<K32Buffer> buffer(NewBuf32(32, static_cast<int>(image.width), static_cast<int>(image.height)));
  if (!buffer) {
    png_image_free(&image);
    return nullptr;
  }
  if (!png_image_finish_read(&image, nullptr, buffer->image->GetBits(), static_cast<png_int_32>(image.width * 4),
                             nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return buffer.release();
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
