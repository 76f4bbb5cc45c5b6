/*
 * Finds out how a JPEG picture has to be turned, turns its pixels, and marks Exif data as upright.
 * Reading goes through libexif and falls back to upright on failure, while resetting edits a raw
 * APP1 segment in place through a small TIFF accessor. Pixels and tag belong together: Exif data
 * kept with a picture that OrientImage has turned needs ResetExifOrientation, or a program that
 * follows the tag would turn it again.
 */
#include "library/items/picture_orientation.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_markers.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"

namespace {

constexpr std::size_t kApp1HeaderBytes = 4;  // FF E1 and the length
// TIFF offsets count from this byte, where the byte-order mark stands, not from the start of the
// segment.
constexpr std::size_t kTiffStart = kApp1HeaderBytes + sizeof kExifHeader;
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kIfdEntryBytes = 12;
constexpr unsigned kTiffTypeShort = 3;

// The orientation of an Exif block handed to libexif as it is: the block's
// own values, none added or changed by the library's repairs.
int OrientationOf(const std::vector<BYTE>& payload) {
  ExifData* data = exif_data_new();
  if (data == nullptr) return kOrientationUpright;
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data, payload.data(), static_cast<unsigned int>(payload.size()));
  int orientation = kOrientationUpright;
  // The entry belongs to data, so its bytes must be read before exif_data_unref.
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data != nullptr &&
      entry->size >= 2) {
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data));
    if (value >= 1 && value <= 8) orientation = value;
  }
  exif_data_unref(data);
  return orientation;
}

// Reads the TIFF block's 16- and 32-bit values in its byte order, every
// offset checked against its size.
class CTiffBytes {
 public:
  CTiffBytes(BYTE* bytes, std::size_t size, bool bigEndian) : m_bytes(bytes), m_size(size), m_big(bigEndian) {}

  // Compares with the space left instead of adding, so a huge offset or count cannot wrap around.
  // The read and write methods check nothing themselves; their callers must know that the bytes
  // fit.
  bool Fits(std::uint64_t offset, std::uint64_t count) const { return offset <= m_size && count <= m_size - offset; }
  unsigned Read16(std::size_t at) const {
    return m_big ? (m_bytes[at] << 8) | m_bytes[at + 1] : m_bytes[at] | (m_bytes[at + 1] << 8);
  }
  std::uint32_t Read32(std::size_t at) const {
    // In little-endian order the high half lies at at + 2, so 08 00 00 00 reads as 8.
    const std::uint32_t high = Read16(m_big ? at : at + 2);
    const std::uint32_t low = Read16(m_big ? at + 2 : at);
    return (high << 16) | low;
  }
  void Write16(std::size_t at, unsigned value) {
    m_bytes[at + (m_big ? 1 : 0)] = static_cast<BYTE>(value & 0xFF);
    m_bytes[at + (m_big ? 0 : 1)] = static_cast<BYTE>(value >> 8);
  }

 private:
  BYTE* m_bytes;
  std::size_t m_size;
  bool m_big;
};

}  // namespace

int ReadJpegOrientation(CStream& stream) {
  if (stream.Seek(0, 0) < 0) return kOrientationUpright;
  std::vector<BYTE> payload;
  if (!FindExifApp1(stream, nullptr, &payload)) return kOrientationUpright;
  return OrientationOf(payload);
}

int ReadPictureOrientation(const std::string& path) {
  if (GetImageTypeFromName(path) != kImageTypeJpeg) return kOrientationUpright;
  CWin32FileStream stream(path, 0);
  if (stream.GetHandle() < 0) return kOrientationUpright;
  return ReadJpegOrientation(stream);
}

// Values 5 to 8 include a quarter turn, so width and height change places.
bool OrientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

bool OrientationMirrors(int orientation) {
  return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

// An image that cannot be turned comes back as it was given, so a caller gets null only for null.
std::unique_ptr<CBaseImage> OrientImage(std::unique_ptr<CBaseImage> image, int orientation) {
  if (!image || orientation <= kOrientationUpright || orientation > 8) return image;
  if (image->GetFormat() != kImageFormatMemory) return image;
  const int bytes = image->GetBytesPerPixel();
  if (bytes != 3 && bytes != 4) return image;
  const int w = image->GetWidth();
  const int h = image->GetHeight();
  if (w < 1 || h < 1) return image;
  const bool swap = OrientationSwapsSides(orientation);
  auto upright = std::make_unique<CImageBuffer>(swap ? h : w, swap ? w : h, image->GetBitsPerPixel());
  BYTE* out = upright->GetBits();
  if (out == nullptr) return image;
  {
    CImageLock lock(*image);
    if (!lock) return image;
    const BYTE* in = lock.Bits();
    const std::int64_t inPitch = image->GetPitch();
    const std::int64_t outPitch = upright->GetPitch();
    const int outW = upright->GetWidth();
    const int outH = upright->GetHeight();
    for (int y = 0; y < outH; ++y) {
      // The product needs 64 bits: row 30000 at a pitch of 90000 is 2700000000, more than an int
      // holds.
      BYTE* row = out + static_cast<std::int64_t>(y) * outPitch;
      for (int x = 0; x < outW; ++x) {
        // The stored pixel that shows at (x, y).
        int sx = x;
        int sy = y;
        // Going over the output and looking up the source fills each output pixel once.
        // Orientation 6 with w = 4 and h = 3 gives a 3 by 4 picture whose (0, 0) takes the stored
        // (0, 2), the bottom left: a quarter turn clockwise.
        switch (orientation) {
          case 2: sx = w - 1 - x; break;
          case 3: sx = w - 1 - x; sy = h - 1 - y; break;
          case 4: sy = h - 1 - y; break;
          case 5: sx = y; sy = x; break;
          case 6: sx = y; sy = h - 1 - x; break;
          case 7: sx = w - 1 - y; sy = h - 1 - x; break;
          case 8: sx = w - 1 - y; sy = x; break;
          default: break;
        }
        const BYTE* pixel = in + static_cast<std::int64_t>(sy) * inPitch + static_cast<std::int64_t>(sx) * bytes;
        for (int b = 0; b < bytes; ++b) row[x * bytes + b] = pixel[b];
      }
    }
  }
  return upright;
}

// The only write comes after the checks, so false means that the segment is unchanged.
bool ResetExifOrientation(BYTE* segment, std::size_t size) {
  if (segment == nullptr || size < kTiffStart + kTiffHeaderBytes) return false;
  if (segment[0] != 0xFF || segment[1] != kJpegMarkerApp1) return false;
  // The length counts its own two bytes but not the marker, hence the end at length + 2.
  const std::size_t length = (static_cast<std::size_t>(segment[2]) << 8) | segment[3];
  if (length < 2 || length + 2 > size) return false;
  const std::size_t end = length + 2;
  if (end < kTiffStart + kTiffHeaderBytes) return false;
  for (std::size_t i = 0; i < sizeof kExifHeader; ++i) {
    if (segment[kApp1HeaderBytes + i] != kExifHeader[i]) return false;
  }
  BYTE* tiff = segment + kTiffStart;
  const std::size_t tiffSize = end - kTiffStart;
  bool bigEndian = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return false;
  }
  CTiffBytes bytes(tiff, tiffSize, bigEndian);
  if (bytes.Read16(2) != 42) return false;
  const std::uint32_t ifd = bytes.Read32(4);
  if (!bytes.Fits(ifd, 2)) return false;
  const unsigned count = bytes.Read16(ifd);
  // Widened before adding, since ifd comes from the file and may lie near the 32-bit limit. This
  // check covers the whole table, so the loop can read its entries without asking again.
  if (!bytes.Fits(static_cast<std::uint64_t>(ifd) + 2, static_cast<std::uint64_t>(count) * kIfdEntryBytes)) {
    return false;
  }
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + static_cast<std::size_t>(i) * kIfdEntryBytes;
    if (bytes.Read16(entry) != kExifTagOrientation) continue;
    // One SHORT sits in the first two bytes of the value field.
    if (bytes.Read16(entry + 2) != kTiffTypeShort || bytes.Read32(entry + 4) != 1) return false;
    // An entry holds tag, type, count and value at offsets 0, 2, 4 and 8. The value is replaced
    // within its own two bytes, so no length or offset in the segment changes.
    bytes.Write16(entry + 8, kOrientationUpright);
    return true;
  }
  return false;
}
