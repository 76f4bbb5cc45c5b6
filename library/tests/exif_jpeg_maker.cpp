#include "library/tests/exif_jpeg_maker.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/text.h"

namespace corvala::testing {

namespace {

class CExifBlock {
 public:
  CExifBlock() : m_data(exif_data_new()), m_mem(exif_mem_new_default()) {
    exif_data_set_byte_order(m_data, EXIF_BYTE_ORDER_INTEL);
  }
  ~CExifBlock() {
    exif_data_unref(m_data);
    exif_mem_unref(m_mem);
  }
  CExifBlock(const CExifBlock&) = delete;
  CExifBlock& operator=(const CExifBlock&) = delete;

  void Raw(ExifIfd ifd, int tag, ExifFormat format, unsigned long components, const void* bytes, std::size_t size) {
    ExifEntry* e = exif_entry_new_mem(m_mem);
    e->tag = static_cast<ExifTag>(tag);
    e->format = format;
    e->components = components;
    e->size = static_cast<unsigned int>(size);
    e->data = static_cast<unsigned char*>(exif_mem_alloc(m_mem, static_cast<ExifLong>(size)));
    std::memcpy(e->data, bytes, size);
    exif_content_add_entry(m_data->ifd[ifd], e);
    exif_entry_unref(e);
    m_empty = false;
  }
  void Ascii(ExifIfd ifd, int tag, const std::string& text) {
    if (!text.empty()) Raw(ifd, tag, EXIF_FORMAT_ASCII, text.size() + 1, text.c_str(), text.size() + 1);
  }
  void Rational(ExifIfd ifd, int tag, unsigned num, unsigned den) {
    unsigned char b[8];
    exif_set_rational(b, EXIF_BYTE_ORDER_INTEL, ExifRational{num, den});
    Raw(ifd, tag, EXIF_FORMAT_RATIONAL, 1, b, 8);
  }
  void Short(ExifIfd ifd, int tag, unsigned value) {
    unsigned char b[2];
    exif_set_short(b, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(value));
    Raw(ifd, tag, EXIF_FORMAT_SHORT, 1, b, 2);
  }
  void Utf16(ExifIfd ifd, int tag, const std::string& utf8) {
    if (utf8.empty()) return;
    std::vector<unsigned char> b;
    for (char16_t u : Utf8ToUtf16(utf8)) {
      b.push_back(static_cast<unsigned char>(u & 0xFF));
      b.push_back(static_cast<unsigned char>(u >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    Raw(ifd, tag, EXIF_FORMAT_BYTE, b.size(), b.data(), b.size());
  }
  bool Empty() const { return m_empty; }
  // "Exif\0\0" and the TIFF block.
  std::vector<std::uint8_t> Save() const {
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(m_data, &bytes, &size);
    std::vector<std::uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
  }

 private:
  ExifData* m_data;
  ExifMem* m_mem;
  bool m_empty = true;
};

}  // namespace

std::vector<std::uint8_t> MakeExifJpeg(const CExifJpegSpec& spec) {
  CImageBuffer image(spec.width, spec.height, 24);
  std::uint32_t state = spec.seed * 2654435761u + 1;
  BYTE* bits = image.GetBits();
  for (int y = 0; y < spec.height; ++y) {
    BYTE* row = bits + static_cast<std::int64_t>(y) * image.GetPitch();
    for (int x = 0; x < spec.width; ++x) {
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

  CExifBlock exif;
  exif.Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, spec.make);
  exif.Ascii(EXIF_IFD_0, EXIF_TAG_MODEL, spec.model);
  exif.Ascii(EXIF_IFD_0, EXIF_TAG_DATE_TIME, spec.dateTaken);
  exif.Utf16(EXIF_IFD_0, 0x9C9B, spec.xpTitle);
  exif.Ascii(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, spec.dateTaken);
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
