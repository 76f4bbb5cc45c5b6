#include "library/tests/exif_jpeg_maker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/tests/exif_builder.h"
#include "imaging/model/image_buffer.h"

namespace corvala::testing {

std::vector<std::uint8_t> MakeExifJpeg(const CExifJpegSpec& spec) {
  CImageBuffer image(spec.width, spec.height, 24);
  std::uint32_t state = spec.seed * 2654435761u + 1;
  BYTE* bits = image.GetBits();
  for (int y = 0; y < spec.height; ++y) {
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
  if (spec.shootingValues) {
    exif.Rational(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH, 35, 1);
    exif.Rational(EXIF_IFD_EXIF, EXIF_TAG_FNUMBER, 28, 10);
    exif.Rational(EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME, 1, 125);
    exif.Short(EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS, 200);
    exif.Short(EXIF_IFD_EXIF, EXIF_TAG_FLASH, 0);
  }
  if (exif.Empty()) return {jpeg.begin(), jpeg.end()};
  const std::vector<std::uint8_t> payload = exif.Save();
  const std::size_t length = payload.size() + 2;
  // SOI, then the Exif APP1 (before the JFIF APP0, as cameras write it).
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)});
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

bool WriteExifJpeg(const std::string& path, const CExifJpegSpec& spec) {
  const std::vector<std::uint8_t> bytes = MakeExifJpeg(spec);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace corvala::testing
