#include "imaging/codecs/jpeg_metadata.h"

#include <algorithm>
#include <cstdint>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_markers.h"
#include "imaging/core/stream.h"

namespace {

constexpr std::size_t kApp1HeaderBytes = 4;  // FF E1 and the length
constexpr std::size_t kTiffStart = kApp1HeaderBytes + sizeof kExifHeader;
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kIfdEntryBytes = 12;
constexpr unsigned kTiffTypeShort = 3;
constexpr unsigned kTiffTypeLong = 4;

constexpr unsigned kTagImageWidth = 256;
constexpr unsigned kTagImageLength = 257;
constexpr unsigned kTagOrientation = 274;
constexpr unsigned kTagExifIfd = 0x8769;
constexpr unsigned kTagPixelXDimension = 0xA002;
constexpr unsigned kTagPixelYDimension = 0xA003;
constexpr unsigned kUpright = 1;

bool IsKeptMarker(BYTE marker) {
  return marker == 0xE1 || marker == 0xE2 || marker == 0xED;  // Exif/XMP, ICC profile, IPTC
}

// The TIFF block of an Exif segment: 16- and 32-bit values in its byte
// order, every offset checked against its size.
class CTiffBlock {
 public:
  // False when the segment is no Exif APP1 segment with a readable TIFF
  // header.
  bool Attach(BYTE* segment, std::size_t size) {
    if (segment == nullptr || size < kTiffStart + kTiffHeaderBytes) return false;
    if (segment[0] != 0xFF || segment[1] != kJpegMarkerApp1) return false;
    const std::size_t length = (static_cast<std::size_t>(segment[2]) << 8) | segment[3];
    if (length < 2 || length + 2 > size) return false;
    const std::size_t end = length + 2;
    if (end < kTiffStart + kTiffHeaderBytes) return false;
    if (!std::equal(kExifHeader, kExifHeader + sizeof kExifHeader, segment + kApp1HeaderBytes)) return false;
    m_bytes = segment + kTiffStart;
    m_size = end - kTiffStart;
    if (m_bytes[0] == 'M' && m_bytes[1] == 'M') {
      m_big = true;
    } else if (m_bytes[0] == 'I' && m_bytes[1] == 'I') {
      m_big = false;
    } else {
      return false;
    }
    return Read16(2) == 42;
  }

  bool Fits(std::uint64_t offset, std::uint64_t count) const { return offset <= m_size && count <= m_size - offset; }
  unsigned Read16(std::size_t at) const {
    return m_big ? (m_bytes[at] << 8) | m_bytes[at + 1] : m_bytes[at] | (m_bytes[at + 1] << 8);
  }
  std::uint32_t Read32(std::size_t at) const {
    const std::uint32_t high = Read16(m_big ? at : at + 2);
    const std::uint32_t low = Read16(m_big ? at + 2 : at);
    return (high << 16) | low;
  }
  void Write16(std::size_t at, unsigned value) {
    m_bytes[at + (m_big ? 1 : 0)] = static_cast<BYTE>(value & 0xFF);
    m_bytes[at + (m_big ? 0 : 1)] = static_cast<BYTE>((value >> 8) & 0xFF);
  }
  void Write32(std::size_t at, std::uint32_t value) {
    Write16(m_big ? at : at + 2, value >> 16);
    Write16(m_big ? at + 2 : at, value & 0xFFFF);
  }

  // The offset of IFD 0; 0 when it does not fit.
  std::size_t FirstIfd() const {
    const std::uint32_t ifd = Read32(4);
    return IfdFits(ifd) ? ifd : 0;
  }
  // Whether the directory at the offset (its count, its entries and the
  // next directory's offset) lies inside the block.
  bool IfdFits(std::uint64_t ifd) const {
    if (ifd < kTiffHeaderBytes || !Fits(ifd, 2)) return false;
    const unsigned count = Read16(static_cast<std::size_t>(ifd));
    return Fits(ifd + 2, static_cast<std::uint64_t>(count) * kIfdEntryBytes + 4);
  }
  // The offset of the entry of `tag` in the directory at `ifd` (which must
  // fit); 0 when it has none.
  std::size_t FindEntry(std::size_t ifd, unsigned tag) const {
    const unsigned count = Read16(ifd);
    for (unsigned i = 0; i < count; ++i) {
      const std::size_t entry = ifd + 2 + static_cast<std::size_t>(i) * kIfdEntryBytes;
      if (Read16(entry) == tag) return entry;
    }
    return 0;
  }
  std::size_t NextIfdLink(std::size_t ifd) const { return ifd + 2 + Read16(ifd) * kIfdEntryBytes; }

  // Sets a one-value SHORT or LONG entry (the value sits at the start of
  // the value field); false for another type or count, or a value that a
  // SHORT cannot hold.
  bool SetNumber(std::size_t entry, std::uint32_t value) {
    if (entry == 0 || Read32(entry + 4) != 1) return false;
    const unsigned type = Read16(entry + 2);
    if (type == kTiffTypeShort && value <= 0xFFFF) {
      Write16(entry + 8, value);
      return true;
    }
    if (type == kTiffTypeLong) {
      Write32(entry + 8, value);
      return true;
    }
    return false;
  }

 private:
  BYTE* m_bytes = nullptr;
  std::size_t m_size = 0;
  bool m_big = false;
};

// The offset and size of the first Exif segment among kept segments; false
// when there is none or the segments do not chain.
bool FindExifSegment(const std::vector<BYTE>& metadata, std::size_t* at, std::size_t* size) {
  std::size_t offset = 0;
  while (offset + 4 <= metadata.size()) {
    const std::size_t length = ((static_cast<std::size_t>(metadata[offset + 2]) << 8) | metadata[offset + 3]) + 2;
    if (length < 4 || length > metadata.size() - offset) return false;
    const bool exif = metadata[offset + 1] == kJpegMarkerApp1 && length >= 4 + sizeof kExifHeader &&
                      std::equal(kExifHeader, kExifHeader + sizeof kExifHeader, metadata.begin() + offset + 4);
    if (exif) {
      *at = offset;
      *size = length;
      return true;
    }
    offset += length;
  }
  return false;
}

}  // namespace

std::vector<BYTE> CollectJpegMetadata(const std::vector<BYTE>& file) {
  std::vector<BYTE> kept;
  if (file.empty()) return kept;
  CMemoryStream stream(const_cast<BYTE*>(file.data()), static_cast<std::int64_t>(file.size()));
  std::vector<JpegSegment> segments;
  WalkJpegSegments(stream, &segments);  // segments before a damaged part are still good
  for (const JpegSegment& segment : segments) {
    if (!IsKeptMarker(segment.marker) || segment.length < 2) continue;
    if (segment.End() > static_cast<std::int64_t>(file.size())) continue;
    kept.insert(kept.end(), file.begin() + segment.start, file.begin() + segment.End());
  }
  return kept;
}

std::vector<BYTE> ReadJpegMetadata(const std::string& path) {
  CWin32FileStream stream(path, 0);
  if (stream.GetHandle() < 0) return {};
  const std::int64_t size = stream.GetSize();
  if (size <= 0) return {};
  std::vector<BYTE> file(static_cast<std::size_t>(size));
  if (stream.Read(file.data(), size) != size) return {};
  return CollectJpegMetadata(file);
}

bool ResetExifOrientation(BYTE* segment, std::size_t size) {
  CTiffBlock tiff;
  if (!tiff.Attach(segment, size)) return false;
  const std::size_t ifd = tiff.FirstIfd();
  if (ifd == 0) return false;
  const std::size_t entry = tiff.FindEntry(ifd, kTagOrientation);
  // One SHORT sits in the first two bytes of the value field.
  if (entry == 0 || tiff.Read16(entry + 2) != kTiffTypeShort || tiff.Read32(entry + 4) != 1) return false;
  tiff.Write16(entry + 8, kUpright);
  return true;
}

bool ResetMetadataOrientation(std::vector<BYTE>& metadata) {
  std::size_t at = 0, size = 0;
  if (!FindExifSegment(metadata, &at, &size)) return false;
  return ResetExifOrientation(metadata.data() + at, size);
}

bool UpdateMetadataForPixels(std::vector<BYTE>& metadata, int width, int height) {
  std::size_t at = 0, size = 0;
  if (width < 1 || height < 1 || !FindExifSegment(metadata, &at, &size)) return false;
  CTiffBlock tiff;
  if (!tiff.Attach(metadata.data() + at, size)) return false;
  const std::size_t ifd = tiff.FirstIfd();
  if (ifd == 0) return false;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  tiff.SetNumber(tiff.FindEntry(ifd, kTagImageWidth), w);
  tiff.SetNumber(tiff.FindEntry(ifd, kTagImageLength), h);
  const std::size_t pointer = tiff.FindEntry(ifd, kTagExifIfd);
  if (pointer != 0 && tiff.Read32(pointer + 4) == 1) {
    const std::uint32_t exifIfd = tiff.Read32(pointer + 8);
    if (tiff.IfdFits(exifIfd)) {
      tiff.SetNumber(tiff.FindEntry(exifIfd, kTagPixelXDimension), w);
      tiff.SetNumber(tiff.FindEntry(exifIfd, kTagPixelYDimension), h);
    }
  }
  // IFD 1 holds the thumbnail of the old picture: the chain ends at IFD 0.
  tiff.Write32(tiff.NextIfdLink(ifd), 0);
  return true;
}

void DropExifSegments(std::vector<BYTE>& metadata) {
  std::vector<BYTE> kept;
  std::size_t offset = 0;
  while (offset + 4 <= metadata.size()) {
    const std::size_t length = ((static_cast<std::size_t>(metadata[offset + 2]) << 8) | metadata[offset + 3]) + 2;
    if (length < 4 || length > metadata.size() - offset) break;
    const bool exif = metadata[offset + 1] == kJpegMarkerApp1 && length >= 4 + sizeof kExifHeader &&
                      std::equal(kExifHeader, kExifHeader + sizeof kExifHeader, metadata.begin() + offset + 4);
    if (!exif) kept.insert(kept.end(), metadata.begin() + offset, metadata.begin() + offset + length);
    offset += length;
  }
  metadata = std::move(kept);
}

std::vector<BYTE> InsertJpegMetadata(const std::vector<BYTE>& encoded, const std::vector<BYTE>& metadata) {
  if (metadata.empty() || encoded.size() < 2) return encoded;
  CMemoryStream stream(const_cast<BYTE*>(encoded.data()), static_cast<std::int64_t>(encoded.size()));
  std::vector<JpegSegment> segments;
  WalkJpegSegments(stream, &segments);
  std::int64_t insertAt = 2;  // after SOI
  for (std::size_t i = 1; i < segments.size() && segments[i].marker == kJpegMarkerApp0; ++i) {
    if (segments[i].End() > static_cast<std::int64_t>(encoded.size())) break;
    insertAt = segments[i].End();
  }
  std::vector<BYTE> out(encoded.begin(), encoded.begin() + insertAt);
  out.insert(out.end(), metadata.begin(), metadata.end());
  out.insert(out.end(), encoded.begin() + insertAt, encoded.end());
  return out;
}

bool EncodeJpegWithMetadata(CBaseImage& image, int quality, const std::vector<BYTE>& metadata,
                            std::vector<BYTE>* bytes) {
  std::vector<BYTE> encoded;
  if (EncodeJpegToMemory(&image, quality, &encoded) <= 0) return false;
  if (bytes != nullptr) *bytes = InsertJpegMetadata(encoded, metadata);
  return true;
}
