#pragma once
// CLibraryThumbnailRenderer: the loader's renderer over the media library.
// The picture is decoded without the library's table lock (a long decode
// never holds up the UI thread's library calls); the item is made and the
// picture stored in the large-thumbnail cache under it.

#include <functional>

#include "browser/thumbs/thumbnail_loader.h"

class CMediaLibrary;

class CLibraryThumbnailRenderer : public IThumbnailRenderer {
 public:
  // Both getters are called from the loader thread; the library and the
  // window they answer must outlive the loader's stop.
  CLibraryThumbnailRenderer(std::function<CMediaLibrary*()> library, std::function<HWND()> noticeWindow);

  bool HasLargeThumbnail(std::int32_t mediaId) override;
  std::unique_ptr<CBaseImage> RenderLargeThumbnail(std::int32_t mediaId, int bitsPerPixel) override;
  HWND GetNoticeWindow() override;

 private:
  std::function<CMediaLibrary*()> m_library;
  std::function<HWND()> m_noticeWindow;
};
