#pragma once
// CLibraryThumbnailRenderer: the loader's renderer over the media library.
// Pictures are decoded without the library's table lock (a long decode
// never holds up the UI thread's library calls): a render decodes the file
// after the item is made under the lock and stores the picture in the
// large-thumbnail cache under it again; a cache read copies the stored JPEG
// under the lock and decodes it after.

#include <functional>

#include "browser/thumbs/thumbnail_loader.h"

class CMediaLibrary;

class CLibraryThumbnailRenderer : public IThumbnailRenderer {
 public:
  // Both getters are called from the loader thread; the library and the
  // window they answer must outlive the loader's stop.
  CLibraryThumbnailRenderer(std::function<CMediaLibrary*()> library, std::function<HWND()> noticeWindow);

  bool HasLargeThumbnail(std::int32_t mediaId) override;
  std::unique_ptr<CBaseImage> LoadLargeThumbnail(std::int32_t mediaId) override;
  std::unique_ptr<CBaseImage> RenderLargeThumbnail(std::int32_t mediaId, int bitsPerPixel) override;
  HWND GetNoticeWindow() override;

 private:
  std::function<CMediaLibrary*()> m_library;
  std::function<HWND()> m_noticeWindow;
};
