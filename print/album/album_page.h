#pragma once
// CAlbumPage: draws one album page layout into an image: the background
// picture, the photos (one CAlbumPhotoItem per frame whose media opens in
// the library), the page texts, free texts and caption, and the pictures
// placed on the page. A short-lived drawing object: the views make one for
// the page on screen, the print job one per printed page, the web album
// one per exported page.
//
// The background is a system-memory surface of the page size made through
// the display (a memory image without a display); a background file named
// "*.jp" (any case) lies in the program's "Template" folder, any other
// name is a path; a missing or unreadable file gives a white page. A
// background surface that was lost is loaded again at the next drawing.
//
// UI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CAlbumPageLayout;
class CAlbumPhotoItem;
class CBaseImage;
class CDC;
class CDDrawDisplay;
class CFrameEdgeRenderer;
class IAlbumHost;

// The drawing options handed through to the photo items.
struct AlbumDrawOptions {
  bool hiddenOverlay = false;
  bool crop = false;
  bool fullImage = false;
  bool rotate = false;
  bool outlineOff = false;
};

// The picture mode of page `index` of `count`: the only page 3, the first
// of several 2, the last 1, the others 0; so the first picture shows on
// every page but the first and the last on every page but the last.
int AlbumPictureModeForPage(int index, int count);

class CAlbumPage {
 public:
  // Photo items for every frame whose media the host's library opens.
  CAlbumPage(CAlbumPageLayout& layout, DWORD background, IAlbumHost* host);
  ~CAlbumPage();
  CAlbumPage(const CAlbumPage&) = delete;
  CAlbumPage& operator=(const CAlbumPage&) = delete;

  void SetRect(const RECT& rect) { m_rect = rect; }
  const RECT& GetRect() const { return m_rect; }
  // 0 all pictures, 1 all but the last, 2 all but the first, 3 all but the
  // first and the last, any other value none.
  void SetPictureMode(int mode) { m_pictureMode = mode; }
  // The next drawing loads the background again.
  void SetReload() { m_reload = 1; }

  CAlbumPhotoItem* GetPhotoItem(int n, bool flag) const;
  void SetFrameState(int state, int n, bool flag);
  // The background surface (made and loaded when needed), or null.
  CBaseImage* LoadBackground(CDDrawDisplay* display);
  // The layout's background file at its own size (32 bits), or null.
  std::unique_ptr<CBaseImage> LoadLayoutBackground() const;

  // Background into the page rectangle, photos, texts, pictures.
  void Draw(CFrameEdgeRenderer* renderer, CDDrawDisplay* display, CBaseImage& target,
            const AlbumDrawOptions& options);
  // The photos only; with `destination` the page is fitted into the
  // target's size and moved by its top-left corner.
  void DrawFrames(CFrameEdgeRenderer* renderer, CDDrawDisplay* display, CBaseImage& target, const RECT* destination,
                  const AlbumDrawOptions& options);
  // The photos straight onto a printer context of W x H at `destination`;
  // stops at the first frame without a photo.
  void DrawForPrintDirect(CDC& dc, int W, int H, CDDrawDisplay* display, const RECT& destination,
                          const AlbumDrawOptions& options);
  // Draws again the first frame that shows the media with its newly loaded
  // picture. 0 when a frame without a photo comes first, else 1.
  int RedrawMediaFrame(CFrameEdgeRenderer* renderer, CDDrawDisplay* display, CBaseImage& target,
                       std::int32_t mediaId, CBaseImage* image, const AlbumDrawOptions& options);
  bool HitTest(int x, int y, int* index, int* kind) const;
  // Photo n rendered on its own over the background; null without a photo.
  std::unique_ptr<CBaseImage> DrawFrameImage(CFrameEdgeRenderer* renderer, int n, CDDrawDisplay* display,
                                             RECT* rect);
  const std::string* GetFramePath(int n) const;
  bool GetFrameCaption(int n, int line, RECT* rect, std::string* text) const;

  CAlbumPageLayout& GetLayout() const { return m_layout; }

 private:
  void DrawTexts(CDDrawDisplay* display, CBaseImage& target);
  void DrawPictures(CBaseImage& target);
  std::string BackgroundPath() const;

  CAlbumPageLayout& m_layout;
  IAlbumHost* m_host;
  std::unique_ptr<CBaseImage> m_background;
  int m_reload = 0;
  int m_pictureMode = 0;
  // Kept from the design; the page does not use them.
  int m_words[2] = {400, 300};
  RECT m_rect{};
  DWORD m_backColor;
  std::vector<std::unique_ptr<CAlbumPhotoItem>> m_items;
};
