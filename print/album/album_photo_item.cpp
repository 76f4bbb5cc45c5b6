/*
 * Draws the photo of one album frame to a screen target, a printer or a new bitmap. A drawing
 * first works out where the photo lands, then enters the busy flag, makes sure a large enough
 * picture is loaded, and finally paints photo, texts and marks as the case needs. The loaded
 * picture is kept between drawings, so GetImage must succeed before m_picture is used. Frame and
 * photo item are tied together: the item refers to its frame, and the frame points back to the
 * item while it lives.
 */
#include "print/album/album_photo_item.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "browser/tags/tag_icon_cache.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/pixels/image_blend.h"
#include "imaging/filters/image_filters.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/image_geometry.h"
#include "imaging/model/surface_image.h"
#include "imaging/pixels/blit.h"
#include "library/helpers/library_pictures.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/gdi_types.h"
#include "print/album/album_frame.h"
#include "print/album/album_geometry.h"
#include "print/album/frame_edge_renderer.h"
#include "skin/pages/skin_bitmap_painter.h"

namespace {

// Clears the busy flag when a drawing ends, however it ends.
class BusyScope {
 public:
  // The exchange reads and sets the flag in one step, so just one of two competing drawings sees
  // the 0 and enters.
  explicit BusyScope(std::atomic<int>& busy) : m_busy(busy), m_entered(busy.exchange(1) == 0) {}
  ~BusyScope() {
    // A scope that did not enter must leave the flag alone, as it belongs to the drawing still
    // running.
    if (m_entered) m_busy.store(0);
  }
  bool Entered() const { return m_entered; }

 private:
  std::atomic<int>& m_busy;
  bool m_entered;
};

// Text centred in a box of the target, cut with an ellipsis: through the
// surface's text drawing, or blended onto a memory image.
void DrawBoxText(CBaseImage& target, const RECT& box, const std::string& text, const LOGFONT& font, COLORREF color) {
  if (auto* surface = dynamic_cast<CRgbSurfaceImage*>(&target)) {
    surface->SelectTextFont(color, &font);
    // The clip is relative to the box, whose corner is passed separately as the position.
    const RECT clip{0, 0, box.right - box.left, box.bottom - box.top};
    surface->DrawText(box.left, box.top, text, &clip, DT_CENTER | DT_END_ELLIPSIS);
    return;
  }
  const RECT extent = MeasureTextGdi(text, font);
  // Text wider than the box would get a negative margin, so it starts at the left edge instead.
  const int x = box.left + std::max<LONG>(0, ((box.right - box.left) - (extent.right - extent.left)) / 2);
  DrawTextOnImage(target, x, box.top, text, font, RgbToColorRef(color), nullptr);
}

}  // namespace

// The frame is held by reference and written to again in the destructor, so it must outlive this
// item.
CAlbumPhotoItem::CAlbumPhotoItem(std::unique_ptr<CMediaItem> item, COLORREF background, CAlbumFrame& frame,
                                 CMediaLibrary* library, CTagIconCache* icons)
    : CThumbnailCell(std::move(item), background, 1), m_frame(frame), m_library(library), m_icons(icons) {
  m_frame.photoItem = this;
}

CAlbumPhotoItem::~CAlbumPhotoItem() {
  // Another item may have been set on the same frame meanwhile; its pointer must not be cleared.
  if (m_frame.photoItem == this) m_frame.photoItem = nullptr;
}

// The large thumbnail is preferred, with the ordinary one as fallback. When the library has
// neither, the item keeps what it had.
void CAlbumPhotoItem::FillItemImage(bool large) {
  if (!m_item || m_library == nullptr) return;
  std::unique_ptr<CBaseImage> image;
  if (large) image = m_library->GetLargeThumbnail(m_item->m_mediaId);
  if (!image) image = m_library->GetThumbnailImage(m_item->m_mediaId);
  if (image) m_item->SetThumbnail(std::move(image));
}

void CAlbumPhotoItem::DrawOverlay(CBaseImage& image) {
  // m_hiddenOverlay is set by the screen drawing methods from their hiddenOverlay argument; items
  // without a valid media id are not looked up.
  if (m_hiddenOverlay == 0 || !m_item || m_library == nullptr || m_item->m_mediaId < 0) return;
  if (m_library->IsMediaHidden(m_item->m_mediaId)) {
    BlendColorRect(image, 0, 0, image.GetWidth(), image.GetHeight(), kAlbumHiddenColor, kAlbumHiddenAlpha);
  }
}

void CAlbumPhotoItem::DrawBadges(CBaseImage& target, const RECT& picture) {
  if (m_icons == nullptr || !m_item) return;
  m_icons->DrawMediaBadges(target, picture, GetMediaId(), m_item->GetKind());
}

// The frame must already be in target pixels, as just the photo rectangle, which is relative to
// the frame, is scaled here. With origin (10, 10), a frame at (100, 50), scale 2 and a photo
// rectangle of (5, 5) to (105, 85), the photo lands at (120, 70) to (320, 230). An empty place
// comes back as all zeros.
RECT CAlbumPhotoItem::PlacePhoto(const POINT& origin, const RECT& frame, double scale) const {
  const RECT p = ScaledRect(m_frame.photoRect, scale);
  // The sums are made in 64 bits and clamped afterwards, so large offsets cannot wrap round to the
  // other side.
  const std::int64_t x = static_cast<std::int64_t>(frame.left) + origin.x;
  const std::int64_t y = static_cast<std::int64_t>(frame.top) + origin.y;
  const RECT placed{Clamp32(x + p.left), Clamp32(y + p.top), Clamp32(x + p.right), Clamp32(y + p.bottom)};
  return placed.IsEmpty() ? RECT{} : placed;
}

bool CAlbumPhotoItem::GetImage(CDDrawDisplay* display, int w, int h, bool fullImage, bool crop) {
  // The second test stops endless reloading of small photos. If a request for 800 yields a picture
  // 300 wide, later requests up to 800 reuse it, and one for 1000 loads again. With no picture
  // yet, loading is tried each time.
  if (m_picture && (m_picture->GetWidth() >= w || w <= m_chosenWidth)) return true;
  if (!m_item) return m_picture != nullptr;
  m_chosenWidth = w;
  std::unique_ptr<CBaseImage> image;
  if (fullImage && m_library != nullptr) {
    // Decoded at most at the drawn size: fitted into the target, or, when
    // the photo is cropped, into the size that covers it.
    int boxW = w, boxH = h;
    if (crop && m_item->m_info.m_width > 0 && m_item->m_info.m_height > 0) {
      RECT cover{};
      // Fitting alone would be too small for a cropped photo: 4000 by 3000 fitted into 400 by 400
      // gives 400 by 300, while covering it takes about 533 by 400.
      CoverSizeCropped(m_item->m_info.m_width, m_item->m_info.m_height, w, h, &cover, nullptr);
      boxW = std::max<LONG>(w, cover.right - cover.left);
      boxH = std::max<LONG>(h, cover.bottom - cover.top);
    }
    image = GetMediaImage(*m_library, m_item->GetPath().c_str(), m_item->m_mediaId, boxW, boxH);
  }
  if (!image) {
    // Reached when no full image was wanted or it could not be had. The thumbnail is put into the
    // item first and then taken out of it.
    FillItemImage(true);
    image = m_item->TakeThumbnail();
  }
  // An older picture, though narrower than asked, still counts as success. Callers use m_picture
  // without a check after true.
  if (!image) return m_picture != nullptr;
  ++m_loads;
  return MakePictureFrom(display, *image) || m_picture != nullptr;
}

std::string CAlbumPhotoItem::FieldText(int field) const {
  if (!m_item || m_library == nullptr) return {};
  // A field without a value reads as an empty string, which DrawTextLines skips.
  return m_library->GetFieldText(m_item->m_mediaId, field, 0).value_or(std::string());
}

void CAlbumPhotoItem::DrawTextLines(CBaseImage& target, const RECT& F, double scale) {
  if (m_frame.GetLineCount() == 0) return;
  LOGFONT font{};
  // Negative for character height, and cut towards zero: scale 1.5 gives -18, scale 0.3 gives -3.
  font.lfHeight = static_cast<LONG>(std::trunc(-12 * scale));
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  bool drew = false;
  for (int i = 0; i < m_frame.GetLineCount(); ++i) {
    const CFrameTextLine* line = m_frame.GetLine(i);
    // Line rectangles are relative to the frame, so they are scaled first and then moved to the
    // frame's place on the target.
    const RECT box = OffsetSaturated(ScaledRect(line->rect, scale), F.left, F.top);
    if (box.IsEmpty()) continue;
    const std::string text = FieldText(line->fieldId);
    if (text.empty()) continue;
    DrawBoxText(target, box, text, font, static_cast<COLORREF>(m_frame.lineColor));
    drew = true;
  }
  if (drew) {
    // The text DC is given back once after the last line rather than after each, and not at all
    // when nothing was drawn.
    if (auto* surface = dynamic_cast<CRgbSurfaceImage*>(&target)) surface->ReleaseTextDC();
  }
}

void CAlbumPhotoItem::DrawMarks(CDDrawDisplay* /*display*/, CBaseImage& target, const RECT& photoRect,
                                const RECT& F, bool hiddenOverlay, bool outlineOff) {
  // Marks cover the whole frame unless the overlay is on; then they follow the fitted picture, and
  // the badges are drawn too.
  RECT rect = F;
  if (hiddenOverlay && m_picture) {
    RECT fitted{};
    FitSizeScaled(m_picture->GetWidth(), m_picture->GetHeight(), photoRect.right - photoRect.left,
                  photoRect.bottom - photoRect.top, &fitted);
    rect = OffsetSaturated(fitted, F.left, F.top);
    DrawBadges(target, rect);
  }
  if (m_frame.marked != 0) {
    BlendColorRect(target, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, kAlbumMarkColor,
                   kAlbumMarkAlpha);
  }
  if (GetState() != 0) DrawImageFrame(&target, rect, kAlbumSelectionWidth, kAlbumSelectionColor);
  if (!outlineOff) {
    // The outline needs a device context, so a memory image gets none, nor does a surface that
    // fails to give one. The context is handed back by ReleaseDC.
    if (auto* surface = dynamic_cast<CRgbSurfaceImage*>(&target)) {
      if (std::unique_ptr<CDC> dc = surface->GetDC()) {
        DrawGradientFrame(*dc, rect, kAlbumOutlineWidth, RgbToColorRef(kAlbumOutlineColor), RgbToColorRef(m_background),
                          false);
        surface->ReleaseDC(std::move(dc));
      }
    }
  }
}

void CAlbumPhotoItem::DrawPhoto(CDDrawDisplay* display, CBaseImage& target, const POINT& origin, const RECT& frame,
                                double scale, CFrameEdgeRenderer* renderer, bool hiddenOverlay, bool crop,
                                bool fullImage, bool rotate, bool outlineOff) {
  const RECT placed = PlacePhoto(origin, frame, scale);
  if (placed.IsEmpty()) return;
  BusyScope busy(m_busy);
  // A drawing that finds another one in progress is dropped, not queued.
  if (!busy.Entered()) return;
  m_hiddenOverlay = hiddenOverlay ? 1 : 0;
  // The size is taken from the scaled rectangle itself, which does not depend on the position or
  // its clamping.
  const RECT area = ScaledRect(m_frame.photoRect, scale);
  if (!GetImage(display, area.right - area.left, area.bottom - area.top, fullImage, crop)) return;
  // Without a renderer the photo is left out, but texts and marks are still drawn.
  if (renderer != nullptr) {
    renderer->DrawFramedPhoto(m_frame.edgeStyle, target, placed, *m_picture, m_frame.edgeColor, crop, rotate);
  }
  const RECT F = OffsetSaturated(frame, origin.x, origin.y);
  DrawTextLines(target, F, scale);
  // Marks, badges and outline are left off when the page is shown reduced.
  if (scale >= 1.0) DrawMarks(display, target, area, F, hiddenOverlay, outlineOff);
}

void CAlbumPhotoItem::DrawWithLoadedImage(CDDrawDisplay* display, CBaseImage& target, const POINT& origin,
                                          const RECT& frame, double scale, CFrameEdgeRenderer* renderer,
                                          std::int32_t mediaId, CBaseImage* image, CBaseImage* background, bool crop,
                                          bool hiddenOverlay, bool rotate) {
  // The image was loaded elsewhere and may belong to a different media than the item now holds; it
  // is then ignored.
  if (mediaId != GetMediaId() || image == nullptr) return;
  // The picture is stored before the place is checked, so a later GetImage can find it even if
  // nothing is drawn now.
  if (!MakePictureFrom(display, *image)) return;
  ++m_loads;
  const RECT placed = PlacePhoto(origin, frame, scale);
  if (placed.IsEmpty()) return;
  BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  m_hiddenOverlay = hiddenOverlay ? 1 : 0;
  // The page background is put back under the photo first, so that what was drawn there before
  // does not show around it.
  if (background != nullptr) {
    // Target to page coordinates, for clipping to the background, and then back again. With origin
    // (20, 20), a place of (120, 70) to (320, 230) is (100, 50) to (300, 210) on the page; a
    // background 250 wide cuts it to 250, which is 270 on the target.
    const RECT page = OffsetSaturated(placed, -origin.x, -origin.y);
    const RECT inPage{std::max<LONG>(page.left, 0), std::max<LONG>(page.top, 0),
                      std::min<LONG>(page.right, background->GetWidth()),
                      std::min<LONG>(page.bottom, background->GetHeight())};
    const RECT onTarget = OffsetSaturated(inPage, origin.x, origin.y);
    // The copy is made when its rectangle lies wholly on the target, and is otherwise left out.
    if (!inPage.IsEmpty() && onTarget.left >= 0 && onTarget.top >= 0 && onTarget.right <= target.GetWidth() &&
        onTarget.bottom <= target.GetHeight()) {
      BlitImage(target, &onTarget, *background, &inPage);
    }
  }
  if (renderer != nullptr) {
    renderer->DrawFramedPhoto(m_frame.edgeStyle, target, placed, *m_picture, m_frame.edgeColor, crop, rotate);
  }
  const RECT F = OffsetSaturated(frame, origin.x, origin.y);
  if (hiddenOverlay) {
    const RECT area = ScaledRect(m_frame.photoRect, scale);
    RECT fitted{};
    FitSizeScaled(m_picture->GetWidth(), m_picture->GetHeight(), area.right - area.left, area.bottom - area.top,
                  &fitted);
    DrawBadges(target, OffsetSaturated(fitted, F.left, F.top));
  }
  if (GetState() != 0) DrawImageFrame(&target, F, kAlbumSelectionWidth, kAlbumSelectionColor);
  if (display != nullptr) {
    // Just the visible part of the photo's place is presented, not the whole target.
    const RECT shown{std::max<LONG>(placed.left, 0), std::max<LONG>(placed.top, 0),
                     std::min<LONG>(placed.right, target.GetWidth()),
                     std::min<LONG>(placed.bottom, target.GetHeight())};
    if (!shown.IsEmpty()) {
      display->Present(target, shown.left, shown.top, &shown, shown.right - shown.left, shown.bottom - shown.top);
    }
  }
}

// Prints the photo alone: no edge style, text lines, badges or marks.
void CAlbumPhotoItem::DrawToPrinter(CDC& dc, CDDrawDisplay* display, const POINT& origin, const RECT& frame,
                                    double scale, bool crop, bool fullImage, bool rotate) {
  const RECT placed = PlacePhoto(origin, frame, scale);
  if (placed.IsEmpty()) return;
  BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  const RECT area = ScaledRect(m_frame.photoRect, scale);
  if (!GetImage(display, area.right - area.left, area.bottom - area.top, fullImage, crop)) return;
  CBaseImage* image = m_picture.get();
  const int tw = placed.right - placed.left, th = placed.bottom - placed.top;
  std::unique_ptr<CImageBuffer> turned;
  // Turned when picture and place differ in orientation, a square counting as landscape. A 3000 by
  // 2000 picture in a place of 400 by 600 is turned. If turning fails the picture is printed as it
  // is.
  if (rotate && (image->GetWidth() >= image->GetHeight()) != (tw >= th)) {
    turned = RotateImage90(image, true);
    // The turned copy is owned by the local pointer, which must last until the stretch below;
    // m_picture stays unturned for later drawings.
    if (turned) image = turned.get();
  }
  if (crop) {
    RECT box{}, part{};
    // The part is in the picture's own pixels and is what gets cut out and stretched over the
    // whole place.
    CoverSizeCropped(image->GetWidth(), image->GetHeight(), tw, th, &box, &part);
    if (part.IsEmpty()) return;
    std::unique_ptr<CBaseImage> cut = CropImage(*image, part.left, part.top, part.right - part.left,
                                                part.bottom - part.top);
    if (cut) StretchImageToDC(*cut, dc, placed);
  } else {
    RECT fitted{};
    FitSizeScaled(image->GetWidth(), image->GetHeight(), tw, th, &fitted);
    // The fitted rectangle is relative to the place, so it is moved to the place's corner.
    StretchImageToDC(*image, dc, OffsetSaturated(fitted, placed.left, placed.top));
  }
}

// Works at scale 1 in page units. The bitmap is as large as the fitted photo, not the whole photo
// rectangle, and pageRect, which is set on success alone, tells where it belongs on the page.
std::unique_ptr<CBaseImage> CAlbumPhotoItem::RenderFramed(CDDrawDisplay* display, CFrameEdgeRenderer* renderer,
                                                          CBaseImage* background, RECT* pageRect) {
  const RECT& A = m_frame.photoRect;
  const int aw = A.right - A.left, ah = A.bottom - A.top;
  if (aw < 1 || ah < 1 || !GetImage(display, aw, ah, false, false)) return nullptr;
  RECT fitted{};
  FitSizeScaled(m_picture->GetWidth(), m_picture->GetHeight(), aw, ah, &fitted);
  // Fitted photo within the photo rectangle, that within the frame, and the frame on the page:
  // both corners are added.
  const RECT R = OffsetSaturated(fitted, m_frame.frameRect.left + A.left, m_frame.frameRect.top + A.top);
  const int w = R.right - R.left, h = R.bottom - R.top;
  std::unique_ptr<CImageBuffer> photo = ScaleImageToFill(*m_picture, w, h);
  auto image = std::make_unique<CImageBuffer>(w, h, 32);
  if (!photo || image->GetBits() == nullptr) return nullptr;
  image->Clear();
  if (background != nullptr) {
    const RECT inPage{std::max<LONG>(R.left, 0), std::max<LONG>(R.top, 0),
                      std::min<LONG>(R.right, background->GetWidth()),
                      std::min<LONG>(R.bottom, background->GetHeight())};
    if (!inPage.IsEmpty()) {
      // From page to bitmap coordinates. If R starts at x = -10, the background's column 0 goes to
      // column 10 of the bitmap, and the columns before it stay cleared.
      const RECT at = OffsetSaturated(inPage, -R.left, -R.top);
      BlitImage(*image, &at, *background, &inPage);
    }
  }
  if (renderer != nullptr) {
    renderer->DrawFramedPhoto(m_frame.edgeStyle, *image, RECT{0, 0, w, h}, *photo, m_frame.edgeColor, false, false);
  }
  if (pageRect != nullptr) *pageRect = R;
  return image;
}

// The rectangle comes in unscaled page units, moved by the frame's corner. Either output may be
// null when it is not wanted, and a missing line gives false with both untouched.
bool CAlbumPhotoItem::GetTextLine(int n, RECT* rect, std::string* text) const {
  const CFrameTextLine* line = m_frame.GetLine(n);
  if (line == nullptr) return false;
  if (rect != nullptr) *rect = OffsetSaturated(line->rect, m_frame.frameRect.left, m_frame.frameRect.top);
  if (text != nullptr) *text = FieldText(line->fieldId);
  return true;
}
