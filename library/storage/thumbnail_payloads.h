#pragma once
// The payloads of the library's two thumbnail caches.
//
// Small thumbnail (CSmallThumbnailPayload): an image record and, for
// pictures, the word 0xFFFE followed by the 1,520 bytes of region colour
// features (380 little-endian floats) that the similar-image search reads.
//
// Large thumbnail (CThumbnailJpegIO): width, height and bits per pixel (three
// u16), then a JPEG stream of the picture at quality 90. A width of 0 reads
// as no image.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "imaging/filters/region_features.h"
#include "library/storage/thumbnail_payload.h"

class CBaseImage;

inline constexpr std::uint16_t kRegionFeatureMarker = 0xFFFE;
inline constexpr int kLargeThumbnailQuality = 90;

class CSmallThumbnailPayload : public CThumbnailPayload {
 public:
  using Features = std::array<std::uint8_t, kColorFeatureBytes>;

  // 1 when an image was read (its features too when they follow), 0 for no
  // image or a damaged record.
  int Load(CStream& stream) override;
  std::int64_t Save(CStream& stream) override;

  std::unique_ptr<CBaseImage> m_image;
  std::optional<Features> m_features;
};

class CThumbnailJpegIO : public CThumbnailPayload {
 public:
  // 1 when a picture was decoded, 0 for no image or a failure. The image is
  // decoded at the stored depth (24 or 32 bits; other depths give 24).
  int Load(CStream& stream) override;
  // Writes the three values and the JPEG stream; an image that cannot be
  // encoded is written as width 0 (no image).
  std::int64_t Save(CStream& stream) override;

  std::unique_ptr<CBaseImage> m_image;
};
