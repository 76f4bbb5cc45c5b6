/*
 * Turns the two kinds of stored thumbnail into images and back on the stream of a cache slot. Each
 * Load clears what the object held before it reads, so a failed load leaves no image of an earlier
 * slot behind. Each Save returns the number of bytes written, or -1 when a write failed.
 */
#include "library/storage/thumbnail_payloads.h"

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"
#include "library/storage/storage_io.h"

int CSmallThumbnailPayload::Load(CStream& stream) {
  m_image.reset();
  m_features.reset();
  // A damaged or short record reads as no image.
  std::unique_ptr<CImageBuffer> image = ReadImageFromStream(stream);
  if (!image) return 0;
  m_image = std::move(image);
  CStorageReader reader(stream);
  std::uint16_t marker = 0;
  // The features are optional: unless 1,522 bytes (marker 2, features 1,520) are left and start
  // with the marker, the image alone still counts as a success.
  if (reader.Remaining() >= 2 + static_cast<std::int64_t>(kColorFeatureBytes) && reader.ReadU16(marker) &&
      marker == kRegionFeatureMarker) {
    Features features{};
    if (reader.ReadBytes(features.data(), static_cast<std::int64_t>(features.size()))) m_features = features;
  }
  return 1;
}

std::int64_t CSmallThumbnailPayload::Save(CStream& stream) {
  std::int64_t written = WriteImageToStream(m_image.get(), stream);
  if (written < 0) return -1;
  if (m_image && m_features) {
    CStorageWriter writer(stream);
    writer.WriteU16(kRegionFeatureMarker);
    writer.WriteBytes(m_features->data(), static_cast<std::int64_t>(m_features->size()));
    if (!writer.Flush()) return -1;
    written += writer.Written();
  }
  return written;
}

int CThumbnailJpegIO::Load(CStream& stream) {
  m_image.reset();
  CStorageReader reader(stream);
  std::uint16_t width = 0, height = 0, bits = 0;
  // A width of 0 ends the load here, before the decoder is given the stream.
  if (!reader.ReadU16(width) || width == 0 || !reader.ReadU16(height) || !reader.ReadU16(bits)) return 0;
  auto image = LoadJpegFile(nullptr, bits == 32 ? 32 : 24, &stream);
  if (!image) return 0;
  m_image = std::move(image);
  return 1;
}

std::int64_t CThumbnailJpegIO::Save(CStream& stream) {
  CStorageWriter writer(stream);
  std::vector<BYTE> jpeg;
  // The sizes are stored as u16, so 65,535 is the largest width or height encoded; 65,536 would be
  // stored as 0, which reads as no image.
  if (m_image && m_image->GetWidth() > 0 && m_image->GetWidth() < 65536 && m_image->GetHeight() > 0 &&
      m_image->GetHeight() < 65536 && EncodeJpegToMemory(m_image.get(), kLargeThumbnailQuality, &jpeg) > 0) {
    writer.WriteU16(static_cast<std::uint16_t>(m_image->GetWidth()));
    writer.WriteU16(static_cast<std::uint16_t>(m_image->GetHeight()));
    writer.WriteU16(static_cast<std::uint16_t>(m_image->GetBitsPerPixel()));
    writer.WriteBytes(jpeg.data(), static_cast<std::int64_t>(jpeg.size()));
  } else {
    writer.WriteU16(0);
    writer.WriteU16(0);
    writer.WriteU16(0);
  }
  return writer.Flush() ? writer.Written() : -1;
}
