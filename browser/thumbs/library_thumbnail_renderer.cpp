#include "browser/thumbs/library_thumbnail_renderer.h"

#include "imaging/model/base_image.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"

namespace {

// The size the library renders large thumbnails at.
constexpr int kLargeWidth = 400;
constexpr int kLargeHeight = 300;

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
  CMediaLibrary::CTableLock lock(*library);
  if (lock.Owns()) library->StoreLargeThumbnail(*item, image.get());
  return image;
}

HWND CLibraryThumbnailRenderer::GetNoticeWindow() { return m_noticeWindow ? m_noticeWindow() : nullptr; }
