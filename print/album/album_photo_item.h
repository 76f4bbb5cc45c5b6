#pragma once
// CAlbumPhotoItem: draws the photo of one frame of an album page: placed in
// the frame at the drawing's scale, handed to the edge renderer, with the
// frame's text lines under it and the selection and copy marks.
//
// The item is a thumbnail cell: it owns the media item and the picture it
// loaded. A drawing needs a picture at least as wide as the photo's target
// rectangle; a narrower one is replaced (the full picture with the
// full-image flag, decoded at most at the drawn size; else the library's
// large thumbnail, falling back to its small one) when the drawing is wider
// than any the picture was chosen for. `busy` keeps a drawing from running
// inside another one.
//
// UI thread (busy is atomic all the same).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "browser/thumbs/thumbnail_cell.h"
#include "platform/win/types.h"

class CAlbumFrame;
class CBaseImage;
class CDC;
class CDDrawDisplay;
class CFrameEdgeRenderer;
class CMediaItem;
class CMediaLibrary;
class CTagIconCache;

// The drawing marks of album photos.
constexpr DWORD kAlbumSelectionColor = 0x2BD0FF;
constexpr int kAlbumSelectionWidth = 3;
constexpr DWORD kAlbumMarkColor = 0x808080;
constexpr int kAlbumMarkAlpha = 120;
constexpr DWORD kAlbumOutlineColor = 0x3C3C3C;
constexpr int kAlbumOutlineWidth = 4;
constexpr DWORD kAlbumHiddenColor = 0x808080;
constexpr int kAlbumHiddenAlpha = 200;

class CAlbumPhotoItem : public CThumbnailCell {
 public:
  // Links itself into the frame (the frame points back at it). `icons`
  // draws the badges (null: none).
  CAlbumPhotoItem(std::unique_ptr<CMediaItem> item, COLORREF background, CAlbumFrame& frame,
                  CMediaLibrary* library, CTagIconCache* icons = nullptr);
  ~CAlbumPhotoItem() override;

  // The photo's target rectangle for a drawing; empty when the photo area
  // has no width or height.
  RECT PlacePhoto(const POINT& origin, const RECT& scaledFrame, double scale) const;

  // Draws photo, edge, text lines and (at a scale of 1 or more) the marks.
  void DrawPhoto(CDDrawDisplay* display, CBaseImage& target, const POINT& origin, const RECT& scaledFrame,
                 double scale, CFrameEdgeRenderer* renderer, bool hiddenOverlay, bool crop, bool fullImage,
                 bool rotate, bool outlineOff);
  // A picture for the item's media arrived: the old photo is erased with
  // the page background and the photo drawn again, then shown.
  void DrawWithLoadedImage(CDDrawDisplay* display, CBaseImage& target, const POINT& origin,
                           const RECT& scaledFrame, double scale, CFrameEdgeRenderer* renderer, std::int32_t mediaId,
                           CBaseImage* image, CBaseImage* background, bool crop, bool hiddenOverlay, bool rotate);
  // The photo stretched straight onto a printer context: no edge, no text.
  void DrawToPrinter(CDC& dc, CDDrawDisplay* display, const POINT& origin, const RECT& scaledFrame, double scale,
                     bool crop, bool fullImage, bool rotate);
  // The photo with its edge over the page background at its page place:
  // a new image and its page rectangle; null when it cannot be made.
  std::unique_ptr<CBaseImage> RenderFramed(CDDrawDisplay* display, CFrameEdgeRenderer* renderer,
                                           CBaseImage* background, RECT* pageRect);
  // Text line n: its page rectangle and the media's text of its field.
  bool GetTextLine(int n, RECT* rect, std::string* text) const;

  void DrawOverlay(CBaseImage& image) override;
  // The link badge, tag icons and kind mark of the media, as the library's
  // thumbnail cells draw them.
  void DrawBadges(CBaseImage& target, const RECT& picture) override;
  CAlbumFrame& GetFrame() const { return m_frame; }
  bool IsBusy() const { return m_busy.load() != 0; }
  // How many pictures the item has loaded (tests).
  int GetLoadCount() const { return m_loads; }

 protected:
  void FillItemImage(bool large) override;

 private:
  // The picture for a target of w x h; false when there is none.
  bool GetImage(CDDrawDisplay* display, int w, int h, bool fullImage, bool crop);
  std::string FieldText(int field) const;
  void DrawTextLines(CBaseImage& target, const RECT& frameOnTarget, double scale);
  void DrawMarks(CDDrawDisplay* display, CBaseImage& target, const RECT& photoRect, const RECT& frameOnTarget,
                 bool hiddenOverlay, bool outlineOff);

  CAlbumFrame& m_frame;
  CMediaLibrary* m_library;
  CTagIconCache* m_icons;
  std::atomic<int> m_busy{0};
  int m_hiddenOverlay = 0;
  // The widest drawing the picture was chosen for.
  int m_chosenWidth = 0;
  int m_loads = 0;
};
