/*
 * Builds test pictures from a description and reads their Exif values back. MakeExifJpeg paints
 * the pixels (scene, quadrants or gradient), encodes them, builds the Exif block and splices it in
 * right after the JPEG's first two bytes; WriteExifJpeg puts the result in a file. The pixels
 * depend only on the description, because the noise comes from integer arithmetic on the seed.
 * ReadExifFields goes the other way and parses a file with libexif.
 */
#include "library/tests/exif_jpeg_maker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/tests/exif_builder.h"
#include "imaging/model/image_buffer.h"

namespace corvala::testing {

namespace {

// Mixes a seed and two lattice coordinates into 32 bits. It keeps no state, so neighbouring cells
// asking for the same corner get the same value, which makes the noise join without seams.
std::uint32_t Hash(std::uint32_t seed, int i, int j) {
  std::uint32_t v = static_cast<std::uint32_t>(i) * 73856093u ^ static_cast<std::uint32_t>(j) * 19349663u ^
                    seed * 83492791u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  return v;
}

// Value noise in -128..127 on a lattice of `cell` pixels, bilinear between
// the lattice points.
int ValueNoise(std::uint32_t seed, int x, int y, int cell) {
  // With a cell of 12, x = 30 gives i = 2 and fx = 6, halfway between lattice columns 2 and 3. The
  // coordinates must not be negative, as division and remainder would then round towards zero.
  const int i = x / cell, j = y / cell;
  const int fx = x % cell, fy = y % cell;
  auto at = [&](int a, int b) { return static_cast<int>(Hash(seed, a, b) & 0xFF) - 128; };
  const int top = at(i, j) * (cell - fx) + at(i + 1, j) * fx;
  const int bottom = at(i, j + 1) * (cell - fx) + at(i + 1, j + 1) * fx;
  // The four corner weights add up to cell * cell, so this division brings the sum back to the
  // corners' range.
  return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

struct CSceneShape {
  int cx, cy, radius;
  bool disc;
  int r, g, b;
};

// Paints sky above a horizon and ground below it, then ten shapes, then texture and grain. The
// width must be above 0, since the shape centres are taken modulo the width.
void FillScene(CImageBuffer& image, std::uint32_t seed) {
  const int width = image.GetWidth(), height = image.GetHeight();
  // The horizon lies 40 to 64 percent down the picture: rows 96 to 153 at a height of 240.
  const int horizon = height * (40 + static_cast<int>(Hash(seed, 1, 1) % 25)) / 100;
  std::vector<CSceneShape> shapes;
  for (int k = 0; k < 10; ++k) {
    const std::uint32_t h = Hash(seed, 100 + k, 7);
    CSceneShape shape;
    shape.cx = static_cast<int>(h % static_cast<std::uint32_t>(width));
    shape.cy = horizon + static_cast<int>((h >> 8) % static_cast<std::uint32_t>(std::max(1, height - horizon)));
    shape.radius = std::max(8, width / 40 + static_cast<int>((h >> 4) % static_cast<std::uint32_t>(width / 10 + 1)));
    shape.disc = (h & 1) != 0;
    const std::uint32_t c = Hash(seed, 200 + k, 9);
    shape.r = 40 + static_cast<int>(c % 180);
    shape.g = 40 + static_cast<int>((c >> 8) % 180);
    shape.b = 40 + static_cast<int>((c >> 16) % 180);
    shapes.push_back(shape);
  }
  std::uint32_t grain = seed * 2654435761u + 1;
  BYTE* bits = image.GetBits();
  for (int y = 0; y < height; ++y) {
    BYTE* row = bits + static_cast<std::int64_t>(y) * image.GetPitch();
    for (int x = 0; x < width; ++x) {
      int r, g, b;
      if (y < horizon) {
        // Runs from 0 at the top to 99 just above the horizon, so the sky gets lighter downwards.
        const int t = y * 100 / std::max(1, horizon);
        r = 90 + t;
        g = 130 + t;
        b = 210 + t / 3;
        const int cloud = ValueNoise(seed, x, y, 128) / 3;
        r += cloud, g += cloud, b += cloud / 2;
      } else {
        r = 70, g = 110, b = 50;
        const int field = ValueNoise(seed, x, y, 64) / 4;
        r += field, g += field, b += field / 2;
      }
      for (const CSceneShape& shape : shapes) {
        const int dx = x - shape.cx, dy = y - shape.cy;
        // A rectangle reaches a full radius sideways but half a radius up and down. The shapes are
        // tested in order, so a later one covers an earlier one.
        const bool inside = shape.disc ? dx * dx + dy * dy < shape.radius * shape.radius
                                       : std::abs(dx) < shape.radius && std::abs(dy) < shape.radius / 2;
        if (inside) r = shape.r, g = shape.g, b = shape.b;
      }
      const int texture = ValueNoise(seed + 1, x, y, 12) / 4 + ValueNoise(seed + 2, x, y, 3) / 8;
      // The grain is one running sequence over all pixels, so the picture depends on the
      // row-by-row order of the loops. The three bits taken give -4 to 3.
      grain = grain * 1664525u + 1013904223u;
      const int fine = static_cast<int>((grain >> 24) & 0x7) - 4;
      row[x * 3 + 0] = static_cast<BYTE>(std::clamp(b + texture + fine, 0, 255));
      row[x * 3 + 1] = static_cast<BYTE>(std::clamp(g + texture + fine, 0, 255));
      row[x * 3 + 2] = static_cast<BYTE>(std::clamp(r + texture + fine, 0, 255));
    }
  }
}

}  // namespace

std::vector<std::uint8_t> MakeExifJpeg(const CExifJpegSpec& spec) {
  CImageBuffer image(spec.width, spec.height, 24);
  if (spec.scene) FillScene(image, spec.seed);
  std::uint32_t state = spec.seed * 2654435761u + 1;
  BYTE* bits = image.GetBits();
  // A scene is already painted, so this loop then runs over no rows; a description asking for both
  // scene and quadrants gets the scene.
  for (int y = 0; y < (spec.scene ? 0 : spec.height); ++y) {
    BYTE* row = bits + static_cast<std::int64_t>(y) * image.GetPitch();
    for (int x = 0; x < spec.width; ++x) {
      if (spec.quadrants) {
        const CQuadrantColour& c =
            kQuadrantColours[(y < spec.height / 2 ? 0 : 2) + (x < spec.width / 2 ? 0 : 1)];
        row[x * 3 + 0] = static_cast<BYTE>(c.b);
        row[x * 3 + 1] = static_cast<BYTE>(c.g);
        row[x * 3 + 2] = static_cast<BYTE>(c.r);
        continue;
      }
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>((state >> 24) & 0x1F) - 16;
      // The mask makes the gradient wrap at 256. For seed 1 and x = 160, y = 0 at 320 x 240 it
      // gives 127 + 0 + 37 = 164, before noise of -16 to 15 is added.
      const int base = (x * 255 / spec.width + y * 128 / spec.height + static_cast<int>(spec.seed * 37)) & 0xFF;
      row[x * 3 + 0] = static_cast<BYTE>(std::clamp(base + noise, 0, 255));
      row[x * 3 + 1] = static_cast<BYTE>(std::clamp(255 - base + noise, 0, 255));
      row[x * 3 + 2] = static_cast<BYTE>(std::clamp((base * 3) / 4 + 32 + noise, 0, 255));
    }
  }
  std::vector<BYTE> jpeg;
  if (EncodeJpegToMemory(&image, spec.quality, &jpeg) <= 0 || jpeg.size() < 4) return {};

  // A text the picture description leaves empty gets no tag in the block.
  CExifBuilder exif(spec.bigEndianExif ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL);
  if (!spec.make.empty()) exif.Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, spec.make);
  if (!spec.model.empty()) exif.Ascii(EXIF_IFD_0, EXIF_TAG_MODEL, spec.model);
  if (!spec.dateTaken.empty()) exif.Ascii(EXIF_IFD_0, EXIF_TAG_DATE_TIME, spec.dateTaken);
  if (!spec.xpTitle.empty()) exif.Utf16(EXIF_IFD_0, 0x9C9B, spec.xpTitle);
  if (spec.orientation != 0) exif.Short(EXIF_IFD_0, EXIF_TAG_ORIENTATION, static_cast<unsigned>(spec.orientation));
  if (!spec.dateTaken.empty()) exif.Ascii(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, spec.dateTaken);
  if (spec.pixelDimensions) {
    exif.Short(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, static_cast<unsigned>(spec.width));
    exif.Short(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, static_cast<unsigned>(spec.height));
  }
  if (spec.shootingValues) {
    exif.Rational(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH, 35, 1);
    exif.Rational(EXIF_IFD_EXIF, EXIF_TAG_FNUMBER, 28, 10);
    exif.Rational(EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME, 1, 125);
    exif.Short(EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS, 200);
    exif.Short(EXIF_IFD_EXIF, EXIF_TAG_FLASH, 0);
  }
  // Without any tag the encoder's bytes go out unchanged, with no Exif segment.
  if (exif.Empty()) return {jpeg.begin(), jpeg.end()};
  const std::vector<std::uint8_t> payload = exif.Save();
  // A JPEG segment's length counts its own two bytes, high byte first: a payload of 300 bytes
  // gives 302, written as 0x01 0x2E.
  const std::size_t length = payload.size() + 2;
  // SOI, then the Exif APP1 (before the JFIF APP0, as cameras write it).
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)});
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

namespace {

std::string ExifText(ExifData* data, ExifIfd ifd, ExifTag tag) {
  ExifEntry* e = exif_content_get_entry(data->ifd[ifd], tag);
  if (e == nullptr || e->data == nullptr || e->format != EXIF_FORMAT_ASCII) return {};
  // The text ends at its first NUL or at the entry's size, so a value stored without a terminator
  // is not read past its end.
  return std::string(reinterpret_cast<const char*>(e->data), strnlen(reinterpret_cast<const char*>(e->data), e->size));
}

int ExifNumber(ExifData* data, ExifIfd ifd, ExifTag tag) {
  ExifEntry* e = exif_content_get_entry(data->ifd[ifd], tag);
  if (e == nullptr || e->data == nullptr || e->components < 1) return 0;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  // The value is decoded in the block's own byte order, so big-endian and little-endian files give
  // the same number. Other formats read as 0, like a missing tag.
  if (e->format == EXIF_FORMAT_SHORT && e->size >= 2) return exif_get_short(e->data, order);
  if (e->format == EXIF_FORMAT_LONG && e->size >= 4) return static_cast<int>(exif_get_long(e->data, order));
  return 0;
}

}  // namespace

CExifFields ReadExifFields(const std::string& path) {
  CExifFields fields;
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ExifData* data = exif_data_new();
  if (data == nullptr || bytes.empty()) {
    if (data != nullptr) exif_data_unref(data);
    return fields;
  }
  // This must be switched off before the data is loaded; otherwise libexif corrects entries while
  // loading and the fields would not show what the file holds.
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data, bytes.data(), static_cast<unsigned int>(bytes.size()));
  fields.found = data->ifd[EXIF_IFD_0]->count > 0;
  fields.make = ExifText(data, EXIF_IFD_0, EXIF_TAG_MAKE);
  fields.model = ExifText(data, EXIF_IFD_0, EXIF_TAG_MODEL);
  fields.dateTaken = ExifText(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
  fields.orientation = ExifNumber(data, EXIF_IFD_0, EXIF_TAG_ORIENTATION);
  fields.pixelWidth = ExifNumber(data, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION);
  fields.pixelHeight = ExifNumber(data, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION);
  fields.thumbnailIfd = data->ifd[EXIF_IFD_1]->count > 0;
  exif_data_unref(data);
  return fields;
}

bool WriteExifJpeg(const std::string& path, const CExifJpegSpec& spec) {
  const std::vector<std::uint8_t> bytes = MakeExifJpeg(spec);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace corvala::testing
