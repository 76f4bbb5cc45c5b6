/*
 * Converts between the painter's canvas, one packed 0xRRGGBB number a pixel, and 8-bit RGB PNG
 * files through libpng's simplified API. Both directions pass through a buffer of three bytes a
 * pixel in the canvas's own order, so a picture written and read back compares equal as long as
 * its pixels use just the low 24 bits.
 */
#include "libs/teletext/pages/tests/canvas_png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace page_test {

bool WriteCanvasPng(const STtxCanvas& canvas, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = STtxCanvas::kWidth;
  image.height = STtxCanvas::kHeight;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(static_cast<std::size_t>(STtxCanvas::kWidth * STtxCanvas::kHeight * 3));
  for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
    rgb[i * 3] = static_cast<png_byte>(canvas.pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<png_byte>(canvas.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<png_byte>(canvas.pixels[i]);
  }
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool ReadCanvasPng(const std::string& path, STtxCanvas& canvas) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  if (image.width != STtxCanvas::kWidth || image.height != STtxCanvas::kHeight) {
    // The begin call has allocated libpng's read state; the finishing read frees it, whether it
    // succeeds or fails, so leaving before it must do so here.
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
    canvas.pixels[i] = static_cast<std::uint32_t>(rgb[i * 3]) << 16 | static_cast<std::uint32_t>(rgb[i * 3 + 1]) << 8 |
                       rgb[i * 3 + 2];
  }
  return true;
}

}  // namespace page_test
