/*
 * Sets up an item's stored path and moves its thumbnail between memory and a stream. SaveThumbnail
 * writes the image record first and, for a picture, then adds a marker and colour features
 * computed from the same 24-bit pixels. LoadThumbnail takes in the image record alone and replaces
 * the thumbnail after a successful read, so a failed load keeps the old one.
 */
#include "library/items/media_item.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "imaging/core/stream.h"
#include "imaging/filters/color_histogram.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"
#include "imaging/pixels/rgb24_copy.h"
#include "library/storage/thumbnail_payloads.h"

namespace {

// The thumbnail as a 24-bit RGB image: null when it already is one (it is
// then written as it stands), else a converted copy. `failed` tells a
// conversion that did not work.
std::unique_ptr<CImageBuffer> To24Bit(CBaseImage& image, bool& failed) {
  // A null result has two meanings, so the caller must test `failed` before it falls back to the
  // original image.
  failed = false;
  const int format = image.GetFormat();
  if ((format == kImageFormatMemory || format == kImageFormatRgbSurface) && image.GetBitsPerPixel() == 24)
    return nullptr;
  std::unique_ptr<CImageBuffer> converted = CopyAsRgb24(image);
  failed = converted == nullptr;
  return converted;
}

}  // namespace

std::string LowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: in "a.b/clip" the dot is at 1 and the slash
  // at 3, so the result is empty.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

CMediaItem::CMediaItem(const std::string& path) {
  m_info.Clear();
  // The stored path field holds 259 bytes and its terminator; never split
  // a UTF-8 sequence when cutting.
  std::size_t keep = std::min<std::size_t>(path.size(), CMediaFileInfo::kPathBytes - 1);
  while (keep > 0 && keep < path.size() && (static_cast<unsigned char>(path[keep]) & 0xC0) == 0x80) --keep;
  m_info.m_path = path.substr(0, keep);
}

CMediaItem::~CMediaItem() = default;

bool CMediaItem::LoadThumbnail(CStream& stream) {
  std::unique_ptr<CImageBuffer> image = ReadImageFromStream(stream);
  if (!image) return false;
  m_thumbnail = std::move(image);
  return true;
}

std::int64_t CMediaItem::SaveThumbnail(CStream& stream) {
  if (!m_thumbnail) return -1;
  const std::int64_t start = stream.Tell();
  bool failed = false;
  std::unique_ptr<CImageBuffer> converted = To24Bit(*m_thumbnail, failed);
  if (failed) return -1;
  CBaseImage& written = converted ? static_cast<CBaseImage&>(*converted) : *m_thumbnail;
  if (WriteImageToStream(&written, stream) < 0) return -1;
  if (m_kind == kMediaKindPicture) {
    if (stream.WriteWord(kRegionFeatureMarker) != 2) return -1;
    CColorHistogram histogram(4, 4, 4);
    {
      CImageLock lock(written);
      // Without pixels the histogram stays as constructed, and its feature bytes are still
      // written, so the payload keeps its layout.
      if (lock.Bits() != nullptr)
        histogram.ComputeRegionFeatures(lock.Bits(), written.GetWidth(), written.GetHeight(),
                                        written.GetPitch());
    }
    std::array<std::uint8_t, kColorFeatureBytes> bytes{};
    histogram.WriteFeatureBytes(bytes.data());
    if (stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size())) !=
        static_cast<std::int64_t>(bytes.size()))
      return -1;
  }
  // The size comes from the stream position, so it covers the image record, the marker and the
  // features together.
  return stream.Tell() - start;
}
