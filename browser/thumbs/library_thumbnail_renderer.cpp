#include "browser/thumbs/library_thumbnail_renderer.h"

#include <cstdint>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/model/base_image.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_payloads.h"

namespace {

// The size the library renders large thumbnails at.
constexpr int kLargeWidth = 400;
constexpr int kLargeHeight = 300;

// A large thumbnail's stored bytes, copied while the cache hands them over
// so that they are decoded after the lock is let go. A cache that reads the
// payload from its file (files without recorded sizes, where the end of the
// JPEG is known only to its decoder) is decoded at once instead.
class CLargeThumbnailBytes : public CThumbnailPayload {
 public:
  int Load(CStream& stream) override {
    if (dynamic_cast<CMemoryStream*>(&stream) == nullptr) return m_decoded.Load(stream);
    const std::int64_t size = stream.GetSize() - stream.Tell();
    if (size <= 0) return 0;
    m_bytes.resize(static_cast<std::size_t>(size));
    return stream.Read(m_bytes.data(), size) == size ? 1 : 0;
  }
  std::int64_t Save(CStream& /*stream*/) override { return -1; }

  // The picture, decoding the copied bytes when there are any; null when
  // they are no picture.
  std::unique_ptr<CBaseImage> TakeImage() {
    if (m_bytes.empty()) return std::move(m_decoded.m_image);
    CMemoryStream stream(m_bytes.data(), static_cast<std::int64_t>(m_bytes.size()));
    if (m_decoded.Load(stream) <= 0) return nullptr;
    return std::move(m_decoded.m_image);
  }

 private:
  std::vector<std::uint8_t> m_bytes;
  CThumbnailJpegIO m_decoded;
};

}  // namespace

CLibraryThumbnailRenderer::CLibraryThumbnailRenderer(std::function<CMediaLibrary*()> library,
                                                     std::function<HWND()> noticeWindow)
    : m_library(std::move(library)), m_noticeWindow(std::move(noticeWindow)) {}

bool CLibraryThumbnailRenderer::HasLargeThumbnail(std::int32_t mediaId) {
  CMediaLibrary* library = m_library ? m_library() : nullptr;
  if (library == nullptr || mediaId < 0) return false;
  CMediaLibrary::CTableLock lock(*library);
  if (!lock.Owns()) return false;
  const CMediaRecord* record = library->GetMediaTable()->GetRecord(mediaId);
  return record != nullptr && record->m_largeThumbId >= 0;
}

std::unique_ptr<CBaseImage> CLibraryThumbnailRenderer::LoadLargeThumbnail(std::int32_t mediaId) {
  CMediaLibrary* library = m_library ? m_library() : nullptr;
  if (library == nullptr || mediaId < 0) return nullptr;
  CLargeThumbnailBytes payload;
  {
    CMediaLibrary::CTableLock lock(*library);
    if (!lock.Owns()) return nullptr;
    const CMediaRecord* record = library->GetMediaTable()->GetRecord(mediaId);
    if (record == nullptr || record->m_largeThumbId < 0) return nullptr;
    if (library->GetLargeCache()->Get(record->m_largeThumbId, payload) <= 0) return nullptr;
  }
  return payload.TakeImage();
}

std::unique_ptr<CBaseImage> CLibraryThumbnailRenderer::RenderLargeThumbnail(std::int32_t mediaId,
                                                                            int bitsPerPixel) {
  CMediaLibrary* library = m_library ? m_library() : nullptr;
  if (library == nullptr) return nullptr;
  std::unique_ptr<CMediaItem> item;
  {
    CMediaLibrary::CTableLock lock(*library);
    if (!lock.Owns()) return nullptr;
    item = library->CreateItem(mediaId);
  }
  if (!item || item->m_mediaId < 0) return nullptr;
  std::unique_ptr<CBaseImage> image = item->GetImage(kLargeWidth, kLargeHeight, bitsPerPixel, nullptr);
  if (!image) return nullptr;
  // Encoded before the library's table lock is taken, which it then waits
  // for only to note the stored thumbnail in the record.
  library->StoreLargeThumbnail(*item, image.get());
  return image;
}

HWND CLibraryThumbnailRenderer::GetNoticeWindow() { return m_noticeWindow ? m_noticeWindow() : nullptr; }
