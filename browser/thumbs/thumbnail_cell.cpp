#include "browser/thumbs/thumbnail_cell.h"

#include <algorithm>

#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tags/tag_icon_cache.h"
#include "browser/tree/browser_host.h"
#include "imaging/codecs/image_files.h"
#include "imaging/core/my_error.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/pixels/image_blend.h"
#include "imaging/filters/image_filters.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_geometry.h"
#include "imaging/model/surface_image.h"
#include "imaging/pixels/blit.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/media_kind.h"
#include "library/tree/media_tree.h"
#include "skin/pages/skin_resources.h"

namespace {

// Boxes larger than this want the large thumbnail.
constexpr int kLargeBoxLimit = 99;
// Pictures larger than this count as large.
constexpr int kLargePictureLimit = 95;
// Red, green and blue are equal, so the value reads the same in either byte order.
constexpr DWORD kPlaceholderGrey = 0x808080;
constexpr DWORD kHiddenGrey = 0x808080;
constexpr int kHiddenAlpha = 200;

// Falls back to the desktop's depth when there is no display object or it reports 0 bits, so
// memory pictures still get a usable depth.
int ScreenDepth(CDDrawDisplay* display) {
  const int bits = display != nullptr ? display->GetScreenBits() : 0;
  return bits > 0 ? bits : CDDrawDisplay::GetScreenBitsPerPixel();
}

// Callers pass a negative height, which GDI takes as the character height in pixels rather than
// the cell height. The face name stays empty, leaving the choice of font to GDI.
LOGFONT CellFont(LONG height, LONG weight) {
  LOGFONT font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = 6;
  return font;
}

// Text in a box of the target, clipped to it.
void DrawBoxText(CBaseImage& target, const RECT& box, const std::string& text, COLORREF color, LONG height,
                 LONG weight, UINT format) {
  // Text needs a surface with a device context, so a target of another image class silently gets
  // none while the picture itself can still be drawn.
  auto* surface = dynamic_cast<CRgbSurfaceImage*>(&target);
  if (surface == nullptr || text.empty() || box.right <= box.left || box.bottom <= box.top) return;
  const LOGFONT font = CellFont(height, weight);
  surface->SelectTextFont(color, &font);
  // The clip is relative to the box's own corner, since the corner is passed to DrawText
  // separately.
  const RECT clip{0, 0, box.right - box.left, box.bottom - box.top};
  surface->DrawText(box.left, box.top, text, &clip, format);
  // Gives back the DC taken by SelectTextFont; the early return above comes before that call, so
  // the two stay paired.
  surface->ReleaseTextDC();
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// The picture scaled to `whole`, of which only the part inside `clip` (and
// inside the target) is drawn.
void DrawScaledPart(CBaseImage& target, CBaseImage& picture, const RECT& whole, const RECT& clip) {
  // 64-bit so that the products of screen offsets and picture sizes below cannot overflow when a
  // picture is scaled up strongly.
  const long long ww = whole.right - whole.left;
  const long long wh = whole.bottom - whole.top;
  if (ww <= 0 || wh <= 0) return;
  const RECT dest = Intersect(Intersect(whole, clip), RECT{0, 0, target.GetWidth(), target.GetHeight()});
  if (dest.right <= dest.left || dest.bottom <= dest.top) return;
  const long long pw = picture.GetWidth();
  const long long ph = picture.GetHeight();
  // Maps the visible part back to picture pixels, rounding left and top down and right and bottom
  // up, so a thin strip of an enlarged picture still covers at least one source pixel. With a
  // 100-wide picture shown 80 wide, offsets 10 and 21 map to 12.5 and 26.25 and become 12 and 27.
  RECT source{static_cast<LONG>((dest.left - whole.left) * pw / ww), static_cast<LONG>((dest.top - whole.top) * ph / wh),
              static_cast<LONG>(((dest.right - whole.left) * pw + ww - 1) / ww),
              static_cast<LONG>(((dest.bottom - whole.top) * ph + wh - 1) / wh)};
  source.right = std::clamp<LONG>(source.right, source.left + 1, static_cast<LONG>(pw));
  source.bottom = std::clamp<LONG>(source.bottom, source.top + 1, static_cast<LONG>(ph));
  if (source.left >= source.right || source.top >= source.bottom) return;
  BlitImage(target, &dest, picture, &source);
}

}  // namespace

// ---- CThumbnailCell ------------------------------------------------------------------------

CThumbnailCell::CThumbnailCell(std::unique_ptr<CMediaItem> item, COLORREF background, int inMemory)
    : m_item(std::move(item)), m_background(background), m_inMemory(inMemory) {}

CThumbnailCell::~CThumbnailCell() {
  m_picture.reset();
  m_item.reset();
}

// Returns -1 for a cell without an item.
std::int32_t CThumbnailCell::GetMediaId() const { return m_item ? m_item->m_mediaId : -1; }

// Only the picture goes; the item stays, and the next Draw finds no picture and loads it again.
// This is also the way to have the overlay drawn afresh.
void CThumbnailCell::ReleaseSurface() { m_picture.reset(); }

// Draws the overlay into the caller's image itself, then copies that into a display surface, or
// into a memory image of screen depth if the cell is kept in memory or no surface can be had. On
// false m_picture is untouched, so callers that must not show an old picture reset it first.
bool CThumbnailCell::MakePictureFrom(CDDrawDisplay* display, CBaseImage& image) {
  DrawOverlay(image);
  std::unique_ptr<CBaseImage> picture;
  if (m_inMemory == 0 && display != nullptr) {
    picture = display->CreateSurfaceImage(image.GetWidth(), image.GetHeight(), 0, true, 0);
  }
  if (!picture) {
    auto memory = std::make_unique<CImageBuffer>(image.GetWidth(), image.GetHeight(), ScreenDepth(display));
    if (memory->GetWidth() > 0) picture = std::move(memory);
  }
  // The new picture replaces the old one only once the conversion has succeeded.
  if (!picture || !ConvertImageDepth(*picture, image)) return false;
  m_picture = std::move(picture);
  return true;
}

// Chooses the picture for a box of this size: a side of 100 or more tries the large thumbnail
// first, 99 x 99 goes straight to the small one. The box is stored so that Draw can tell later
// whether the choice still holds. Throws EMyDDrawError when a thumbnail cannot be turned into a
// picture.
bool CThumbnailCell::LoadSurface(CDDrawDisplay* display, bool allowRequest, int boxW, int boxH, bool synchronous) {
  m_picture.reset();
  m_wantsLarge = false;
  m_loadedBoxW = boxW;
  m_loadedBoxH = boxH;
  if (m_item && (boxW > kLargeBoxLimit || boxH > kLargeBoxLimit)) {
    FillItemImage(true);
    if (m_item->GetThumbnail() != nullptr) {
      std::unique_ptr<CBaseImage> image = m_item->TakeThumbnail();
      MakePictureFrom(display, *image);
      m_waitingLarge = false;
    }
    // Views never read, decode or render a large thumbnail on the UI
    // thread (the synchronous path is not theirs): the loader is asked and
    // the cell goes on with the small thumbnail meanwhile.
    (void)synchronous;
    // Reached both when no large image was supplied and when its conversion failed, because
    // m_picture was reset at the start. Without allowRequest only the wish is noted, and a later
    // Draw that may ask sends the request.
    if (!m_picture) {
      m_wantsLarge = true;
      if (allowRequest) RequestLarge();
    }
  }
  if (!EnsureSurface(display)) throw EMyDDrawError();
  return true;
}

void CThumbnailCell::RequestLarge() {
  if (!m_item) return;
  if (!IsLargeThumbnailQueued(m_item->m_mediaId)) RequestLargeThumbnail(m_item->m_mediaId);
  m_waitingLarge = true;
}

// Does nothing if a picture is already there, which is how a large one loaded just before is kept.
// Otherwise it takes the small thumbnail, and the placeholder if there is no item or no thumbnail.
// A thumbnail that exists but cannot be converted throws instead of showing the placeholder.
bool CThumbnailCell::EnsureSurface(CDDrawDisplay* display) {
  if (m_picture) return true;
  if (m_item) {
    FillItemImage(false);
    if (m_item->GetThumbnail() != nullptr) {
      std::unique_ptr<CBaseImage> image = m_item->TakeThumbnail();
      if (!MakePictureFrom(display, *image)) throw EMyDDrawError();
      return true;
    }
  }
  // The grey placeholder with the skin's "Miss" picture in its middle.
  auto placeholder = std::make_unique<CImageBuffer>(kPlaceholderSide, kPlaceholderSide, ScreenDepth(display));
  FillImageRect(*placeholder, 0, 0, kPlaceholderSide, kPlaceholderSide, kPlaceholderGrey);
  if (std::unique_ptr<CImageBuffer> miss = LoadSkinImage("Miss")) {
    const int w = miss->GetWidth();
    const int h = miss->GetHeight();
    const RECT whole{0, 0, kPlaceholderSide, kPlaceholderSide};
    // Subtracting w / 2 on the right as well keeps odd sizes exact: a width of 33 spans 32..65.
    const RECT at{48 - w / 2, 48 - h / 2, 48 + w - w / 2, 48 + h - h / 2};
    const RECT clipped = Intersect(at, whole);
    if (clipped.right > clipped.left && clipped.bottom > clipped.top) {
      // Shifts the source by what was cut off, so an oversized picture stays centred: one 120 wide
      // would start at -12, and its column 12 is the first one copied.
      const RECT source{clipped.left - at.left, clipped.top - at.top, clipped.right - at.left,
                        clipped.bottom - at.top};
      BlitImage(*placeholder, &clipped, *miss, &source);
    }
  }
  // The placeholder bypasses MakePictureFrom, so it needs its own overlay call for hidden items to
  // look hidden here too.
  DrawOverlay(*placeholder);
  m_picture = std::move(placeholder);
  return true;
}

int CThumbnailCell::SetThumbnail(CDDrawDisplay* display, CBaseImage* /*target*/, std::int32_t id, CBaseImage* image) {
  if (!m_item || image == nullptr || id != m_item->m_mediaId) return 0;
  m_picture.reset();
  if (!MakePictureFrom(display, *image)) return 0;
  m_wantsLarge = false;
  m_waitingLarge = false;
  return 1;
}

void CThumbnailCell::DrawKindMark(CBaseImage& target, const RECT& picture) {
  // Kind icons come with the tag icon cache; the audio caption is drawn in
  // the bottom fifth of pictures tall enough for it.
  if (!m_item || m_item->GetKind() != kMediaKindAudio) return;
  const std::string caption = m_item->m_info.m_caption.value_or(std::string());
  const int height = picture.bottom - picture.top;
  // At the limit of 80 the fifth below is 16 pixels high, which still holds the 12-pixel text.
  if (caption.empty() || picture.left + 4 >= picture.right - 4 || height < 80) return;
  const RECT box{picture.left + 4, picture.bottom - height / 5, picture.right - 4, picture.bottom};
  DrawBoxText(target, box, caption, 0, -12, FW_NORMAL, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// ---- CMediaThumbnailCell -----------------------------------------------------------------

CMediaThumbnailCell::CMediaThumbnailCell(std::unique_ptr<CMediaItem> item, CThumbnailView& owner,
                                         COLORREF background)
    : CThumbnailCell(std::move(item), background, 0), m_layout(*owner.GetLayout()), m_owner(owner) {}

CMediaThumbnailCell::~CMediaThumbnailCell() = default;

// Has the host put the image into the item, where LoadSurface and EnsureSurface pick it up with
// TakeThumbnail. An item left without a thumbnail tells them that there is none.
void CMediaThumbnailCell::FillItemImage(bool large) {
  if (!m_item) return;
  if (large) {
    m_owner.GetHost().LoadItemLargeSubstitute(*m_item);
  } else {
    m_owner.GetHost().LoadItemThumbnail(*m_item);
  }
}

// The grey is blended into the picture when it is made, not at each paint. After an item's hidden
// state changes, its picture must be released or loaded again before the cell shows it.
void CMediaThumbnailCell::DrawOverlay(CBaseImage& image) {
  CMediaLibrary* library = m_owner.GetLibrary();
  if (!m_item || library == nullptr || m_item->m_mediaId < 0) return;
  if (library->IsMediaHidden(m_item->m_mediaId)) {
    BlendColorRect(image, 0, 0, image.GetWidth(), image.GetHeight(), kHiddenGrey, kHiddenAlpha);
  }
}

RECT CMediaThumbnailCell::GetThumbnailRect(bool boxOnly) const {
  const auto& lines = m_layout.GetLines();
  if (m_layout.IsListLayout()) {
    if (lines.empty()) return m_rect;
    const CLayoutFieldLine& line = *lines[0];
    return RECT{m_rect.left + line.PosX, m_rect.top + line.PosY, m_rect.left + line.PosX + line.Width,
                m_rect.top + line.PosY + line.Height};
  }
  RECT box{m_rect.left + m_layout.ThumbPosX, m_rect.top + m_layout.ThumbPosY,
           m_rect.left + m_layout.ThumbPosX + m_layout.ThumbWidth,
           m_rect.top + m_layout.ThumbPosY + m_layout.ThumbHeight};
  if (boxOnly || !m_picture) return box;
  const int pw = m_picture->GetWidth();
  const int ph = m_picture->GetHeight();
  // DrawPicture uses the same test to draw. The two must stay alike, or frames, badges and mouse
  // hits would no longer match the visible picture.
  const bool enlarge = pw > kLargePictureLimit || ph > kLargePictureLimit ||
                       (m_item && m_item->GetKind() == kMediaKindScene);
  RECT fitted{};
  if (enlarge) {
    FitSizeScaled(pw, ph, box.right - box.left, box.bottom - box.top, &fitted);
  } else {
    FitSizeCentered(pw, ph, box.right - box.left, box.bottom - box.top, &fitted);
  }
  return RECT{box.left + fitted.left, box.top + fitted.top, box.left + fitted.right, box.top + fitted.bottom};
}

// Right and bottom edges are excluded, so a point on the border between two touching pictures
// belongs to one of them only.
bool CMediaThumbnailCell::ContainsPoint(int x, int y) const {
  const RECT r = GetThumbnailRect(false);
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Rectangles that merely touch do not count, but one of zero size strictly inside the picture
// does.
bool CMediaThumbnailCell::IntersectsRect(const RECT& rect, bool boxOnly) const {
  const RECT r = GetThumbnailRect(boxOnly);
  return r.left < rect.right && rect.left < r.right && r.top < rect.bottom && rect.top < r.bottom;
}

void CMediaThumbnailCell::Draw(CDDrawDisplay* display, CBaseImage& target, bool textsOff, bool allowRequest) {
  // Only display surfaces can lose their contents. A lost one is dropped here, before the size
  // tests, so that the missing picture causes a reload below.
  if (m_picture && m_picture->GetFormat() != kImageFormatMemory) {
    auto* surface = dynamic_cast<CRgbSurfaceImage*>(m_picture.get());
    if (surface != nullptr && surface->IsLost()) m_picture.reset();
  }
  const int boxW = m_layout.ThumbWidth;
  const bool large = m_picture && (m_picture->GetWidth() > kLargePictureLimit ||
                                   m_picture->GetHeight() > kLargePictureLimit);
  const int boxH = m_layout.ThumbHeight;
  const bool largeBox = boxW > kLargeBoxLimit || boxH > kLargeBoxLimit;
  const bool chosenForLarge = m_loadedBoxW > kLargeBoxLimit || m_loadedBoxH > kLargeBoxLimit;
  // A picture is chosen again when there is none, when the box crossed the
  // line between small and large boxes, when it shrank below 100 under a
  // large picture, and when it grew past a large picture since that was
  // chosen. A stand-in keeps showing while the loader is asked again.
  if (!m_picture || largeBox != chosenForLarge || (boxW < 100 && m_picture->GetWidth() > 100) ||
      (!m_wantsLarge && large && m_picture->GetWidth() < boxW && boxW != m_loadedBoxW)) {
    // Stores the current box, so the tests for crossing and growth are false at the next paint of
    // the same size. For example, a box going from 80 to 120 wide crosses the limit and loads
    // once; going on from 120 to 200 over a 150-wide picture loads once more.
    LoadSurface(display, allowRequest, boxW, boxH, false);
  } else if (m_wantsLarge && allowRequest) {
    RequestLarge();
  }
  if (!m_picture) return;
  DrawContent(target, m_rect, textsOff);
  DrawStateFrame(target);
}

// With a target the new picture is painted at once instead of waiting for the next paint. Without
// one the picture is just kept, and the result is still 1.
int CMediaThumbnailCell::SetThumbnail(CDDrawDisplay* display, CBaseImage* target, std::int32_t id,
                                      CBaseImage* image) {
  if (CThumbnailCell::SetThumbnail(display, target, id, image) == 0) return 0;
  if (target != nullptr) {
    DrawContent(*target, m_rect, true);
    DrawStateFrame(*target);
  }
  return 1;
}

void CMediaThumbnailCell::DrawContent(CBaseImage& target, const RECT& cell, bool textsOff) {
  if (auto* surface = dynamic_cast<CRgbSurfaceImage*>(&target); surface != nullptr && surface->IsLost()) return;
  CMediaLibrary* library = m_owner.GetLibrary();
  // Fills the text of the layout's lines for this item. DrawFieldTexts reads those strings, so
  // this has to come first in each cell's paint.
  if (m_item && library != nullptr) m_layout.GetFieldTexts(m_item->m_mediaId, *library, nullptr);
  const auto& lines = m_layout.GetLines();
  if (m_layout.IsListLayout()) {
    if (!m_item || lines.empty()) return;
    // The picture's column: line 0's left part, the row's height.
    const CLayoutFieldLine& line = *lines[0];
    DrawPicture(target, RECT{cell.left + line.PosX, cell.top,
                             cell.left + line.PosX + std::min(line.Width, m_layout.ThumbWidth + 8), cell.bottom});
  } else {
    DrawPicture(target, RECT{cell.left + m_layout.ThumbPosX, cell.top + m_layout.ThumbPosY,
                             cell.left + m_layout.ThumbPosX + m_layout.ThumbWidth,
                             cell.top + m_layout.ThumbPosY + m_layout.ThumbHeight});
  }
  DrawFieldTexts(target, cell, textsOff);
}

void CMediaThumbnailCell::DrawPicture(CBaseImage& target, RECT box) {
  if (m_layout.ThumbWidth < 1 || !m_picture) return;
  RECT fitted = box;
  if (m_layout.IsListLayout()) {
    // The icon's box lies inside its row: ThumbPosY below the row's top,
    // under the row's own separator lines (which the row above ends on),
    // and no lower than the row's bottom; a column narrower than the box
    // cuts the icon at its right edge.
    if (box.right - box.left <= 8) return;
    // With separators on, an icon whose ThumbPosY is 0 starts 2 pixels down instead.
    const int lines = (m_layout.ListViewMode & kListViewSeparators) != 0 ? 2 : 0;
    const RECT thumb{box.left + 8, box.top + std::max(m_layout.ThumbPosY, lines), box.left + 8 + m_layout.ThumbWidth,
                     std::min<LONG>(box.top + std::max(m_layout.ThumbPosY, lines) + m_layout.ThumbHeight, box.bottom)};
    if (thumb.bottom <= thumb.top) return;
    RECT inner{};
    FitSizeScaled(m_picture->GetWidth(), m_picture->GetHeight(), thumb.right - thumb.left,
                  thumb.bottom - thumb.top, &inner);
    const RECT whole{thumb.left + inner.left, thumb.top + inner.top, thumb.left + inner.right,
                     thumb.top + inner.bottom};
    // The scale comes from the uncut rectangle and only the clip is narrowed, so a narrow column
    // cuts the icon off rather than squeezing it.
    fitted = RECT{whole.left, whole.top, std::min(whole.right, box.right), whole.bottom};
    if (fitted.right <= fitted.left) return;
    DrawScaledPart(target, *m_picture, whole, fitted);
  } else {
    const bool enlarge = m_picture->GetWidth() > kLargePictureLimit ||
                         m_picture->GetHeight() > kLargePictureLimit ||
                         (m_item && m_item->GetKind() == kMediaKindScene);
    DrawImageScaledAt(target, *m_picture, box, -1, enlarge);
    // Recomputed from m_rect, while the box was derived from the cell passed to DrawContent. Both
    // callers pass m_rect, which keeps the mark and the frame on the picture.
    fitted = GetThumbnailRect(false);
  }
  DrawKindMark(target, fitted);
  if ((m_layout.ListViewMode & kListViewPictureFrame) != 0) {
    // A 4-pixel frame from dark grey out to the background.
    const COLORREF dark = 0x3C3C3C;
    for (int i = 0; i < 4; ++i) {
      // Blends one colour channel, i quarters of the way to the background. On white the rings go
      // 60, 108, 157, 206, so the outermost one is still a little darker than the background.
      const auto mix = [&](int shift) {
        const int a = (dark >> shift) & 0xFF;
        const int b = (m_background >> shift) & 0xFF;
        return static_cast<COLORREF>((a + (b - a) * i / 4) & 0xFF) << shift;
      };
      const COLORREF color = mix(0) | mix(8) | mix(16);
      // Each pass grows the rectangle by one pixel on every side, starting outside the picture, so
      // the frame does not cover it.
      DrawImageFrame(&target, RECT{fitted.left - 1 - i, fitted.top - 1 - i, fitted.right + 1 + i, fitted.bottom + 1 + i},
                     1, color);
    }
  }
}

void CMediaThumbnailCell::DrawFieldTexts(CBaseImage& target, const RECT& cell, bool textsOff) {
  const auto& lines = m_layout.GetLines();
  const bool list = m_layout.IsListLayout();
  if (!list && textsOff) return;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CLayoutFieldLine& line = *lines[i];
    RECT box{};
    if (list && i == 0) {
      // Text starts past the icon with 8 pixels on either side of it: at a ThumbWidth of 32 that
      // is 48 from the line's left. (Height - 12) / 2 centres the 12-pixel text, giving 4 for a
      // row of 20.
      box = RECT{cell.left + line.PosX + std::min(line.Width, m_layout.ThumbWidth + 16),
                 cell.top + line.PosY + (line.Height - 12) / 2, cell.left + line.PosX + line.Width,
                 cell.top + line.PosY + line.Height};
      if (box.left >= box.right) continue;
      if (textsOff) return;
    } else if (list) {
      box = RECT{cell.left + line.PosX + 8, cell.top + line.PosY + (line.Height - 12) / 2,
                 cell.left + line.PosX + 8 + line.Width, cell.top + line.PosY + line.Height};
    } else {
      // Cut to the cell so that a line placed or sized beyond it does not write over the
      // neighbouring cell.
      box = Intersect(RECT{cell.left + line.PosX, cell.top + line.PosY, cell.left + line.PosX + line.Width,
                           cell.top + line.PosY + line.Height},
                      cell);
    }
    if (box.right <= box.left || box.bottom <= box.top) continue;
    // A layout with a single line centres it whatever its AlignMode says.
    const bool centred = lines.size() == 1 || (line.AlignMode & kAlignCentreText) != 0;
    DrawBoxText(target, box, line.text, static_cast<COLORREF>(line.Color), -12, FW_NORMAL,
                centred ? (DT_CENTER | DT_END_ELLIPSIS) : DT_END_ELLIPSIS);
  }
}

// Without a tag icon cache, or without an item, no badges are drawn.
void CMediaThumbnailCell::DrawBadges(CBaseImage& target, const RECT& picture) {
  CTagIconCache* icons = m_owner.GetHost().GetTagIconCache();
  if (icons == nullptr || !m_item) return;
  icons->DrawMediaBadges(target, picture, GetMediaId(), m_item->GetKind());
}

void CMediaThumbnailCell::DrawStateFrame(CBaseImage& target) {
  const RECT picture = GetThumbnailRect(false);
  if (!m_layout.IsListLayout()) DrawBadges(target, picture);
  if (m_state != 0) DrawImageFrame(&target, picture, 3, kSelectionFrameColor);
}

// ---- CThumbnailGroupHeader ----------------------------------------------------------------

std::int32_t CThumbnailGroupHeader::GetKey() const { return m_group != nullptr ? m_group->m_node : -1; }

// False if no row is visible or if the header reaches past the right or bottom edge; one cut off
// at the top is still accepted. On a target 300 high, rows -10..14 give 0..14 and true, while
// 290..314 give false.
bool CThumbnailGroupHeader::ClipToSurface(const CBaseImage& target, RECT* clamped) const {
  const RECT whole{0, 0, target.GetWidth(), target.GetHeight()};
  *clamped = Intersect(m_drawn, whole);
  if (clamped->bottom <= clamped->top) return false;
  return m_drawn.right <= target.GetWidth() && m_drawn.bottom <= target.GetHeight();
}

// The band is filled from the clamped rectangle, but icon and text are placed from m_drawn, so
// they move up with a header that is partly scrolled off. A header without a group gets just the
// band.
void CThumbnailGroupHeader::Draw(CBaseImage* target, bool fill, bool desktopSearch, const std::string& searchTitle,
                                 const std::string& uiFolder) {
  if (target == nullptr) return;
  if (auto* surface = dynamic_cast<CRgbSurfaceImage*>(target); surface != nullptr && surface->IsLost()) return;
  RECT clamped{};
  if (!ClipToSurface(*target, &clamped)) return;
  if (fill) {
    // FillImageRect takes red in the high byte, while a COLORREF has it in the low one, hence the
    // swap.
    FillImageRect(*target, clamped.left, clamped.top, clamped.right - clamped.left, clamped.bottom - clamped.top,
                  SwapRedBlue(kGroupHeaderBand));
  }
  if (m_group == nullptr) return;
  std::string text = m_group->m_title.substr(0, 259);
  int textLeft = m_drawn.left + 18;
  if (desktopSearch) {
    if (!text.empty()) text = searchTitle;
    // A missing icon file is no error: the text keeps its wider indent and the gap stays empty.
    if (std::unique_ptr<CBaseImage> icon = LoadBmpFile((uiFolder + "/gds.UI").c_str(), 0, nullptr)) {
      const RECT at{m_drawn.left + 5, m_drawn.top + 3, m_drawn.left + 5 + icon->GetWidth(),
                    m_drawn.top + 3 + icon->GetHeight()};
      const RECT inside = Intersect(at, RECT{0, 0, target->GetWidth(), target->GetHeight()});
      if (inside.right > inside.left && inside.bottom > inside.top) {
        const RECT source{inside.left - at.left, inside.top - at.top, inside.right - at.left, inside.bottom - at.top};
        BlitImage(*target, &inside, *icon, &source);
      }
    }
    textLeft = m_drawn.left + 28;
  }
  RECT clip{textLeft, m_drawn.top + 6, m_drawn.right, m_drawn.bottom};
  // The limit counts from the header's left edge, not from the text: 100 leaves 82 pixels after
  // the indent of 18. Zero or less means no limit, and a limit inside the indent gives an empty
  // box, which DrawBoxText skips.
  if (m_textLimit > 0) clip.right = std::min<LONG>(clip.right, m_drawn.left + m_textLimit);
  // DT_NOPREFIX keeps an ampersand in a title as a plain character instead of underlining the next
  // one.
  DrawBoxText(*target, clip, text, 0, -11, FW_BOLD, DT_NOPREFIX | DT_END_ELLIPSIS);
}
