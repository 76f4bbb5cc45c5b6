/*
 * Draws one album page layout in layers: a cached background, then photos, then texts, then placed
 * pictures. Construction asks the library for one photo item per frame and leaves an empty slot
 * where the media does not open, so item and frame share an index. Draw takes its position from
 * the page rectangle, so SetRect has to come first; fitted and printer drawing derive a scale from
 * a destination instead. The layout and the host are borrowed and must outlive the page.
 */
#include "print/album/album_page.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/display/font_text.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_geometry.h"
#include "imaging/model/image_view.h"
#include "imaging/model/surface_image.h"
#include "imaging/pixels/blit.h"
#include "imaging/settings/path_helpers.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "platform/ui/gdi/gdi_types.h"
#include "platform/win/text.h"
#include "print/album/album_geometry.h"
#include "print/album/album_host.h"
#include "print/album/album_page_layout.h"
#include "print/album/album_page_list.h"
#include "print/album/album_photo_item.h"

namespace {

// The clip rule of page drawing: the origin rectangle held to the target.
RECT ClipToTarget(const RECT& r, int W, int H) {
  // An origin wholly outside the target comes out empty, which callers test before drawing. On an
  // 800 x 600 target {-50, 20, 400, 700} becomes {0, 20, 400, 600}.
  RECT clip{std::min<LONG>(std::max<LONG>(r.left, 0), W), std::min<LONG>(std::max<LONG>(r.top, 0), H),
            std::min<LONG>(r.right, W), std::min<LONG>(std::max<LONG>(r.bottom, 0), H)};
  return clip;
}

// Text in a box: through the surface's text drawing, or blended onto a
// memory image at the box's corner.
void DrawBoxText(CBaseImage& target, const RECT& box, const std::string& text, const LOGFONT& font, COLORREF color,
                 UINT format) {
  if (text.empty() || box.IsEmpty()) return;
  if (auto* surface = dynamic_cast<CRgbSurfaceImage*>(&target)) {
    surface->SelectTextFont(color, &font);
    const RECT clip{0, 0, box.right - box.left, box.bottom - box.top};
    surface->DrawText(box.left, box.top, text, &clip, format);
    surface->ReleaseTextDC();
    return;
  }
  int x = box.left;
  // Here only a start position is passed on, so centring is done by measuring. Text 60 wide in a
  // box 100 wide moves by 20; text wider than the box starts at its left edge.
  if ((format & DT_CENTER) != 0) {
    const RECT extent = MeasureTextGdi(text, font);
    x += std::max<LONG>(0, ((box.right - box.left) - (extent.right - extent.left)) / 2);
  }
  // The colour arrives as a COLORREF. Swapping red and blue works in both directions, so 255 (red)
  // becomes 0xFF0000.
  DrawTextOnImage(target, x, box.top, text, font, RgbToColorRef(color), nullptr);
}

// A picture scaled into `whole`, of which only the part inside the target
// is drawn.
void BlitVisiblePart(CBaseImage& target, CBaseImage& picture, const RECT& whole) {
  const std::int64_t ww = whole.right - whole.left, wh = whole.bottom - whole.top;
  if (ww <= 0 || wh <= 0) return;
  const RECT dest{std::max<LONG>(whole.left, 0), std::max<LONG>(whole.top, 0),
                  std::min<LONG>(whole.right, target.GetWidth()), std::min<LONG>(whole.bottom, target.GetHeight())};
  if (dest.IsEmpty()) return;
  const std::int64_t pw = picture.GetWidth(), ph = picture.GetHeight();
  // Maps the visible part back to picture pixels, rounding right and bottom up so that partly
  // covered pixels are included. With `whole` {-100, 0, 100, 100} and a 400 x 200 picture, a
  // visible part {0, 0, 100, 100} reads {200, 0, 400, 200}.
  RECT source{static_cast<LONG>((dest.left - whole.left) * pw / ww),
              static_cast<LONG>((dest.top - whole.top) * ph / wh),
              static_cast<LONG>(((dest.right - whole.left) * pw + ww - 1) / ww),
              static_cast<LONG>(((dest.bottom - whole.top) * ph + wh - 1) / wh)};
  // Keeps at least one source pixel each way, even when a tiny visible part falls inside a single
  // enlarged pixel.
  source.right = std::clamp<LONG>(source.right, source.left + 1, static_cast<LONG>(pw));
  source.bottom = std::clamp<LONG>(source.bottom, source.top + 1, static_cast<LONG>(ph));
  if (source.IsEmpty()) return;
  BlitImage(target, &dest, picture, &source);
}

}  // namespace

int AlbumPictureModeForPage(int index, int count) {
  // The single page has to be tested first, because index 0 would otherwise give 2. Three pages
  // get the modes 2, 0, 1.
  if (count == 1) return 3;
  if (index == 0) return 2;
  if (index == count - 1) return 1;
  return 0;
}

CAlbumPage::CAlbumPage(CAlbumPageLayout& layout, DWORD background, IAlbumHost* host)
    : m_layout(layout), m_host(host), m_backColor(background) {
  CMediaLibrary* library = host != nullptr ? host->GetMediaLibrary() : nullptr;
  // Slots are made for all frames before the library is checked, so a page without a library has
  // only null photos and indexes still match the layout.
  m_items.resize(static_cast<std::size_t>(layout.GetFrameCount()));
  if (library == nullptr) return;
  for (int i = 0; i < layout.GetFrameCount(); ++i) {
    CAlbumFrame* frame = layout.GetFrame(i);
    std::unique_ptr<CMediaItem> item = library->CreateItem(frame->mediaId);
    if (!item) continue;
    m_items[static_cast<std::size_t>(i)] =
        std::make_unique<CAlbumPhotoItem>(std::move(item), m_backColor, *frame, library, m_host->GetTagIconCache());
  }
}

CAlbumPage::~CAlbumPage() {
  m_background.reset();
  m_items.clear();
}

// The index is checked against both lists because the layout can gain or lose frames after the
// items were made. Null also stands for media that did not open.
CAlbumPhotoItem* CAlbumPage::GetPhotoItem(int n, bool flag) const {
  if (!flag || n < 0 || n >= static_cast<int>(m_items.size()) || n >= m_layout.GetFrameCount()) return nullptr;
  return m_items[static_cast<std::size_t>(n)].get();
}

void CAlbumPage::SetFrameState(int state, int n, bool flag) {
  if (CAlbumPhotoItem* item = GetPhotoItem(n, flag)) item->SetState(state);
}

std::string CAlbumPage::BackgroundPath() const {
  const std::string& name = m_layout.GetBackground();
  if (name.empty()) return {};
  if (EqualsNoCase(GetFileExtension(name), ".jp") && m_host != nullptr) {
    return CombinePath(m_host->GetModuleFilePath("Template"), name);
  }
  return name;
}

// Returns a surface the page keeps owning; the pointer is good only until the background is next
// reloaded or the page is destroyed.
CBaseImage* CAlbumPage::LoadBackground(CDDrawDisplay* display) {
  bool lost = false;
  if (auto* surface = dynamic_cast<CRgbSurfaceImage*>(m_background.get())) lost = surface->IsLost();
  if (m_background && m_reload == 0 && !lost) return m_background.get();
  m_background.reset();
  int w = 0, h = 0;
  m_layout.GetPageSize(&w, &h);
  if (w < 1 || h < 1) return nullptr;
  std::unique_ptr<CBaseImage> surface;
  if (display != nullptr) {
    surface = display->CreateSurfaceImage(w, h, 0, true, 0);
  } else {
    auto memory = std::make_unique<CImageBuffer>(w, h, 32);
    // A buffer without bits is dropped, so the function returns null instead of drawing into it.
    if (memory->GetBits() != nullptr) surface = std::move(memory);
  }
  if (!surface) return nullptr;
  const std::string path = BackgroundPath();
  std::error_code error;
  const bool loaded = !path.empty() && std::filesystem::is_regular_file(path, error) &&
                      LoadUprightImageFileScaled(path.c_str(), *surface, 0, 0, -1, true);
  if (!loaded) FillImageRect(*surface, 0, 0, w, h, 0xFFFFFF);
  m_background = std::move(surface);
  // Cleared only once a surface exists, so a failed creation leaves the reload request standing.
  m_reload = 0;
  return m_background.get();
}

// Reads the file on each call, hands ownership to the caller, and returns null where
// LoadBackground would give a white page.
std::unique_ptr<CBaseImage> CAlbumPage::LoadLayoutBackground() const {
  const std::string path = BackgroundPath();
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return nullptr;
  return LoadUprightImageFile(path.c_str(), -1, -1, 32, true);
}

// The background is stretched into m_rect, while photos are drawn unscaled from its corner, so the
// two line up only when m_rect has the layout's page size. A missing background does not stop the
// other layers.
void CAlbumPage::Draw(CFrameEdgeRenderer* renderer, CDDrawDisplay* display, CBaseImage& target,
                      const AlbumDrawOptions& options) {
  if (CBaseImage* background = LoadBackground(display)) {
    if (!m_rect.IsEmpty()) DrawImageScaledAt(target, *background, m_rect, -1, true);
  }
  DrawFrames(renderer, display, target, nullptr, options);
  DrawTexts(display, target);
  DrawPictures(target);
}

void CAlbumPage::DrawFrames(CFrameEdgeRenderer* renderer, CDDrawDisplay* display, CBaseImage& target,
                            const RECT* destination, const AlbumDrawOptions& options) {
  int w = 0, h = 0;
  m_layout.GetPageSize(&w, &h);
  const int W = target.GetWidth(), H = target.GetHeight();
  RECT origin = m_rect;
  double scale = 1.0;
  if (destination != nullptr) {
    if (w < 1 || h < 1) return;
    RECT fitted{};
    FitSizeScaled(w, h, W, H, &fitted);
    origin = OffsetSaturated(fitted, destination->left, destination->top);
    // The width ratio serves both axes: an 800-wide page fitted to 400 gives 0.5, and a frame
    // {100, 50, 300, 250} becomes {50, 25, 150, 125}.
    scale = static_cast<double>(origin.right - origin.left) / w;
  }
  const RECT clip = ClipToTarget(origin, W, H);
  if (clip.IsEmpty()) return;
  // Photos are drawn inside the clip: on a view of it when it is not the
  // whole target.
  std::unique_ptr<CImageView> view;
  CBaseImage* canvas = &target;
  POINT at{origin.left, origin.top};
  if (clip.left != 0 || clip.top != 0 || clip.right != W || clip.bottom != H) {
    view = std::make_unique<CImageView>(target, &clip);
    canvas = view.get();
    // Coordinates on the view start at the clip's corner, so the origin is shifted by it. Origin
    // (-20, 10) with clip corner (0, 10) becomes (-20, 0), and the part left of the page stays cut
    // off.
    at = POINT{origin.left - clip.left, origin.top - clip.top};
  }
  for (int i = 0; i < m_layout.GetFrameCount(); ++i) {
    CAlbumPhotoItem* item = GetPhotoItem(i, true);
    if (item == nullptr) continue;
    const RECT& f = m_layout.GetFrame(i)->frameRect;
    const RECT scaled = ScaledRect(f, scale);
    item->DrawPhoto(display, *canvas, at, scaled, scale, renderer, options.hiddenOverlay, options.crop,
                    options.fullImage, options.rotate, options.outlineOff);
  }
}

// W and H serve only to skip a page that misses the paper. The scale comes from the destination's
// width alone: 2400 units for an 800-wide page give 3.0.
void CAlbumPage::DrawForPrintDirect(CDC& dc, int W, int H, CDDrawDisplay* display, const RECT& D,
                                    const AlbumDrawOptions& options) {
  int w = 0, h = 0;
  m_layout.GetPageSize(&w, &h);
  if (w < 1 || ClipToTarget(D, W, H).IsEmpty()) return;
  const double scale = static_cast<double>(D.right - D.left) / w;
  const POINT origin{D.left, D.top};
  for (int i = 0; i < m_layout.GetFrameCount(); ++i) {
    CAlbumPhotoItem* item = GetPhotoItem(i, true);
    if (item == nullptr) break;
    const RECT& f = m_layout.GetFrame(i)->frameRect;
    const RECT scaled = ScaledRect(f, scale);
    item->DrawToPrinter(dc, display, origin, scaled, scale, options.crop, options.fullImage, options.rotate);
  }
}

int CAlbumPage::RedrawMediaFrame(CFrameEdgeRenderer* renderer, CDDrawDisplay* display, CBaseImage& target,
                                 std::int32_t mediaId, CBaseImage* image, const AlbumDrawOptions& options) {
  CBaseImage* background = LoadBackground(display);
  for (int i = 0; i < m_layout.GetFrameCount(); ++i) {
    CAlbumPhotoItem* item = GetPhotoItem(i, true);
    if (item == nullptr) return 0;
    if (item->GetMediaId() != mediaId) continue;
    item->DrawWithLoadedImage(display, target, POINT{m_rect.left, m_rect.top}, m_layout.GetFrame(i)->frameRect, 1.0,
                              renderer, mediaId, image, background, options.crop, options.hiddenOverlay,
                              options.rotate);
    return 1;
  }
  // Also reached when no frame carries the media, so 1 does not prove that something was drawn.
  return 1;
}

// The point is relative to the page, not the target; m_rect's corner is not subtracted here.
bool CAlbumPage::HitTest(int x, int y, int* index, int* kind) const { return m_layout.HitTest(x, y, index, kind); }

std::unique_ptr<CBaseImage> CAlbumPage::DrawFrameImage(CFrameEdgeRenderer* renderer, int n, CDDrawDisplay* display,
                                                       RECT* rect) {
  CBaseImage* background = LoadBackground(display);
  CAlbumPhotoItem* item = GetPhotoItem(n, true);
  if (item == nullptr) return nullptr;
  return item->RenderFramed(display, renderer, background, rect);
}

// The returned string belongs to the media item, so the pointer must not be used after the page is
// gone.
const std::string* CAlbumPage::GetFramePath(int n) const {
  CAlbumPhotoItem* item = GetPhotoItem(n, true);
  if (item == nullptr || item->GetItem() == nullptr) return nullptr;
  return &item->GetItem()->GetPath();
}

bool CAlbumPage::GetFrameCaption(int n, int line, RECT* rect, std::string* text) const {
  // Outputs are cleared before the lookup, so a frame without a photo leaves them empty rather
  // than stale.
  if (rect != nullptr) *rect = RECT{};
  if (text != nullptr) text->clear();
  CAlbumPhotoItem* item = GetPhotoItem(n, true);
  return item != nullptr && item->GetTextLine(line, rect, text);
}

void CAlbumPage::DrawTexts(CDDrawDisplay* /*display*/, CBaseImage& target) {
  const CAlbumTemplate* albumTemplate = m_layout.GetTemplate();
  CMediaLibrary* library = m_host != nullptr ? m_host->GetMediaLibrary() : nullptr;
  if (albumTemplate != nullptr && albumTemplate->pageTexts.GetCount() > 0) {
    const LOGFONT font = AlbumCaptionFont();
    for (int i = 0; i < albumTemplate->pageTexts.GetCount(); ++i) {
      const CPageTextField* page = albumTemplate->pageTexts.GetAt(i);
      std::string text;
      // The template's page texts show a field of the first frame's media. With no frame, library
      // or value the text stays empty and DrawBoxText skips it.
      if (m_layout.GetFrameCount() > 0 && library != nullptr) {
        text = library->GetFieldText(m_layout.GetFrame(0)->mediaId, page->fieldId, 0).value_or(std::string());
      }
      DrawBoxText(target, page->rect, text, font, 255, DT_END_ELLIPSIS | DT_NOPREFIX);
    }
  }
  for (int i = 0; i < m_layout.GetTextCount(); ++i) {
    const CAlbumText* text = m_layout.GetText(i);
    DrawBoxText(target, OffsetSaturated(text->rect, m_rect.left, m_rect.top), text->text, text->font,
                static_cast<COLORREF>(text->color), DT_END_ELLIPSIS | DT_NOPREFIX | DT_CENTER);
  }
  if (const CAlbumText* caption = m_layout.GetCaption()) {
    DrawBoxText(target, OffsetSaturated(caption->rect, m_rect.left, m_rect.top), caption->text, caption->font,
                static_cast<COLORREF>(caption->color), DT_END_ELLIPSIS | DT_NOPREFIX | DT_CENTER);
  }
}

void CAlbumPage::DrawPictures(CBaseImage& target) {
  const int count = m_layout.pictures.GetCount();
  // The range depends on the mode: of three pictures mode 1 draws 0 and 1, mode 2 draws 1 and 2,
  // mode 3 draws only 1. With too few pictures `last` falls to or below `first` and the loop does
  // not run.
  int first = 0, last = count;  // [first, last)
  switch (m_pictureMode) {
    case 0:
      break;
    case 1:
      last = count - 1;
      break;
    case 2:
      first = 1;
      break;
    case 3:
      first = 1, last = count - 1;
      break;
    default:
      return;
  }
  for (int i = first; i < last; ++i) {
    const CAlbumPicture* picture = m_layout.pictures.GetAt(i);
    if (picture == nullptr || picture->path.empty()) continue;
    // Decoded from the file at every drawing; a picture that cannot be read is skipped and the
    // rest still appear.
    std::unique_ptr<CBaseImage> image = LoadUprightImageFile(picture->path.c_str(), -1, -1, 32, true);
    if (!image) continue;
    BlitVisiblePart(target, *image, OffsetSaturated(picture->rect, m_rect.left, m_rect.top));
  }
}
