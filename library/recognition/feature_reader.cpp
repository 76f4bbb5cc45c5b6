/*
 * Gets a thumbnail's colour histogram by stepping over its pixels. The histogram is filled only
 * after every read has succeeded, so a failed Load leaves its earlier contents.
 */
#include "library/recognition/feature_reader.h"

#include <array>
#include <cstdint>

#include "library/storage/storage_io.h"
#include "library/storage/thumbnail_payloads.h"

CFeatureReader::CFeatureReader() : m_histogram(4, 4, 4) {}

int CFeatureReader::Load(CStream& stream) {
  CStorageReader reader(stream);
  std::uint16_t width = 0;
  if (!reader.ReadU16(width) || width == 0 || width == 0xFFFF) return 0;
  std::int32_t pixelBytes = 0;
  // The 4 bytes are height and bits per pixel; a negative count is refused before it serves as a
  // skip length.
  if (!reader.Skip(4) || !reader.ReadI32(pixelBytes) || pixelBytes < 0 || !reader.Skip(pixelBytes)) return 0;
  std::uint16_t marker = 0;
  if (!reader.ReadU16(marker) || marker != kRegionFeatureMarker) return 0;
  std::array<std::uint8_t, kColorFeatureBytes> bytes{};
  if (!reader.ReadBytes(bytes.data(), static_cast<std::int64_t>(bytes.size()))) return 0;
  m_histogram.ReadFeatureBytes(bytes.data());
  return 1;
}

std::int64_t CFeatureReader::Save(CStream& /*stream*/) { return -1; }
