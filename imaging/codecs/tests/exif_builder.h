#pragma once
// Builds Exif blocks with libexif for tests: entries of any format, the
// usual ASCII, rational, short and UTF-16 (XP*) values, and the APP1
// payload ("Exif\0\0" and the TIFF block).

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-mem.h>
#include <libexif/exif-utils.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/text.h"

namespace corvala::testing {

class CExifBuilder {
 public:
  explicit CExifBuilder(ExifByteOrder order = EXIF_BYTE_ORDER_INTEL)
      : m_data(exif_data_new()), m_mem(exif_mem_new_default()), m_order(order) {
    exif_data_set_byte_order(m_data, order);
  }
  ~CExifBuilder() {
    exif_data_unref(m_data);
    exif_mem_unref(m_mem);
  }
  CExifBuilder(const CExifBuilder&) = delete;
  CExifBuilder& operator=(const CExifBuilder&) = delete;

  void Raw(ExifIfd ifd, int tag, ExifFormat format, unsigned long components, const void* bytes,
           std::size_t size) {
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
    Raw(ifd, tag, EXIF_FORMAT_ASCII, text.size() + 1, text.c_str(), text.size() + 1);
  }
  void Rational(ExifIfd ifd, int tag, unsigned num, unsigned den) {
    unsigned char b[8];
    exif_set_rational(b, m_order, ExifRational{num, den});
    Raw(ifd, tag, EXIF_FORMAT_RATIONAL, 1, b, 8);
  }
  void Short(ExifIfd ifd, int tag, unsigned value) {
    unsigned char b[2];
    exif_set_short(b, m_order, static_cast<ExifShort>(value));
    Raw(ifd, tag, EXIF_FORMAT_SHORT, 1, b, 2);
  }
  // A Windows XP text tag: UTF-16LE bytes ending in a zero unit.
  void Utf16(ExifIfd ifd, int tag, const std::string& utf8) {
    std::vector<unsigned char> b;
    for (char16_t u : Utf8ToUtf16(utf8)) {
      b.push_back(static_cast<unsigned char>(u & 0xFF));
      b.push_back(static_cast<unsigned char>(u >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    Raw(ifd, tag, EXIF_FORMAT_BYTE, b.size(), b.data(), b.size());
  }

  // True until an entry was added.
  bool Empty() const { return m_empty; }

  // The APP1 payload: "Exif\0\0" and the TIFF block.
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
  ExifByteOrder m_order;
  bool m_empty = true;
};

}  // namespace corvala::testing
