// menu_pictures: draws the pictures of the DVD-Video copy's title-list menu
// beside the copy server: "mdvd_base" (the page background), "mdvd_title"
// (the bar behind a title line), "mdvd_prev" and "mdvd_next" (the page
// buttons), as 24-bit BMP files.
//
//   menu_pictures <folder>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "components/menutemplate/image_buf32.h"
#include "components/menutemplate/text_raster.h"

namespace {

using BufferPtr = std::unique_ptr<K32Buffer, void (*)(K32Buffer*)>;

// Appends the low 16 bits, low byte first, because BMP fields are little-endian. The casts drop
// higher bits, so Put32 can pass its upper half simply shifted down.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool WriteBmp24(const std::string& path, const K32Buffer& picture) {
  // BMP rows are padded to a multiple of four bytes: a width of 71 needs 213 bytes and gets 216.
  const std::uint32_t stride = (static_cast<std::uint32_t>(picture.width) * 3 + 3) & ~3u;
  const std::uint32_t image = stride * static_cast<std::uint32_t>(picture.height);
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
  // first pixel.
  Put32(out, 54 + image);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(picture.width));
  // A positive height declares the rows bottom-up, which is why the pixel loop starts at the last
  // row.
  Put32(out, static_cast<std::uint32_t>(picture.height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, image);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    const std::uint8_t* row = picture.Row(y);
    // The buffer holds four bytes a pixel, blue first, which is BMP order too; the fourth byte is
    // dropped.
    for (int x = 0; x < picture.width; ++x) out.insert(out.end(), row + 4 * x, row + 4 * x + 3);
    // Pads the row to the stride: 3 bytes at width 71, 2 at width 70, none at 720 or 520.
    out.resize(out.size() + (stride - static_cast<std::uint32_t>(picture.width) * 3), 0);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // The write result is kept and the file closed in either case; a failing close also counts, as
  // buffered data may only reach the disk then.
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && written;
}

// A vertical blend from `top` to `bottom` (0x00RRGGBB).
void Fill(K32Buffer& picture, std::uint32_t top, std::uint32_t bottom) {
  for (int y = 0; y < picture.height; ++y) {
    // A picture of one row takes the top colour and avoids dividing by zero.
    const double t = picture.height > 1 ? static_cast<double>(y) / (picture.height - 1) : 0;
    std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // c = 0 is blue, the lowest byte of the colour. Blue from 0x40 to 0x18 runs from 64 in the
        // first row to 24 in the last; adding 0.5 rounds to the nearest value.
        const double a = (top >> (8 * c)) & 0xFF, b = (bottom >> (8 * c)) & 0xFF;
        row[4 * x + c] = static_cast<std::uint8_t>(a + (b - a) * t + 0.5);
      }
      row[4 * x + 3] = 255;
    }
  }
}

bool Label(K32Buffer& picture, const std::string& text) {
  TextLayout layout;
  // Two thirds of the height, in whole pixels: 19 for a button 29 high.
  const int pixels = picture.height * 2 / 3;
  // The layout comes first because centring needs its size. Drawing must use the same font, size
  // and style, or the text would not fit the measured box.
  if (!LayoutText("Sans", pixels, kTextBold, text, 0, layout)) return false;
  DrawTextLayout(picture, (picture.width - layout.width) / 2, (picture.height - layout.height) / 2, layout, "Sans",
                 pixels, kTextBold, 0x00FFFFFF, 2);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: menu_pictures <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  struct Picture {
    const char* name;
    int width, height;
    std::uint32_t top, bottom;
    const char* label;
  };
  const Picture pictures[] = {{"mdvd_base", 720, 576, 0x00102040, 0x00000818, nullptr},
                              {"mdvd_title", 520, 29, 0x00304870, 0x00182840, nullptr},
                              {"mdvd_prev", 71, 29, 0x00406090, 0x00203050, "<<"},
                              {"mdvd_next", 70, 29, 0x00406090, 0x00203050, ">>"}};
  for (const Picture& p : pictures) {
    // The deleter frees the buffer on the early returns as well.
    BufferPtr picture(NewBuf32(32, p.width, p.height), &buf32Free);
    if (!picture) return 1;
    Fill(*picture, p.top, p.bottom);
    if (p.label && !Label(*picture, p.label)) {
      std::fprintf(stderr, "menu_pictures: the label of %s could not be drawn\n", p.name);
      return 1;
    }
    const std::string path = folder + "/" + p.name + ".bmp";
    // The first failure ends the run; pictures already written stay in the folder.
    if (!WriteBmp24(path, *picture)) {
      std::fprintf(stderr, "menu_pictures: %s could not be written\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
