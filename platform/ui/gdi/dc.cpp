// Device contexts: creation, settings, object selection, fills, shapes and
// text. The blits live in dc_blit.cpp.

#include "platform/ui/gdi/dc.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/ui/gdi/dc_qt.h"
#include "platform/ui/gdi/gdi_private.h"
#include "platform/ui/gdi/text_layout_cache.h"

namespace {

// The screen's size and logical resolution (96 without a screen).
struct ScreenInfo {
  int width = 0;
  int height = 0;
  int dpiX = 96;
  int dpiY = 96;
};

ScreenInfo GetScreenInfo() {
  ScreenInfo info;
  // The cast fails when there is no application object or only a non-GUI one; the size then stays
  // 0 x 0.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      info.width = screen->geometry().width();
      info.height = screen->geometry().height();
      info.dpiX = static_cast<int>(std::lround(screen->logicalDotsPerInchX()));
      info.dpiY = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
    }
  }
  return info;
}

// Qt's raster surfaces are 32 bits a pixel.
constexpr int kScreenBits = 32;

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// QPainter can draw on these formats as they are. Other formats, such as the indexed ones it
// cannot open, go through the 32-bit copy in PaintOn.
bool PaintsDirectly(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_BGR888:
    case QImage::Format_RGB16: return true;
    default: return false;
  }
}

}  // namespace

// Monochrome and palette surfaces are painted through a 32-bit copy whose
// changed pixels are written back.
bool gdi::PaintOn(CDC::Impl& impl, const std::function<void(QPainter&)>& paint, const QRect* within) {
  // A printer's painter stays open from call to call, so save and restore keep the transform,
  // clip, font and pen of one call from reaching the next. The image paths below make a new
  // painter each time.
  if (impl.printer) {
    QPainter& painter = *impl.printer;
    painter.save();
    QTransform mapping;
    if (impl.mapMode == MM_ANISOTROPIC) {
      // A point is first moved by the window origin and then scaled. With window extent 1000,
      // viewport extent 500 and origin 100, x = 300 becomes (300 - 100) * 0.5 = 100. SetWindowExt
      // refuses 0, which would divide by zero here.
      mapping.scale(static_cast<double>(impl.viewportExt.cx) / impl.windowExt.cx,
                    static_cast<double>(impl.viewportExt.cy) / impl.windowExt.cy);
    }
    mapping.translate(-impl.windowOrg.x, -impl.windowOrg.y);
    painter.setTransform(mapping);
    // Set after the transform, so the clip is read in the same logical coordinates as the drawing.
    if (impl.clip) painter.setClipRegion(*impl.clip);
    if (within) painter.setClipRect(*within, Qt::IntersectClip);
    paint(painter);
    painter.restore();
    return true;
  }
  QImage* target = impl.Target();
  if (!target || target->isNull()) return false;
  if (PaintsDirectly(target->format())) {
    QPainter painter(target);
    if (within && (!impl.clip || impl.clip->rectCount() == 1)) {
      // One rectangle clips the painting (a paint's clip is mostly one).
      painter.setClipRect(impl.clip ? within->intersected(impl.clip->boundingRect()) : *within);
    } else {
      if (impl.clip) painter.setClipRegion(*impl.clip);
      if (within) painter.setClipRect(*within, Qt::IntersectClip);
    }
    paint(painter);
    return true;
  }
  QImage work = target->convertToFormat(QImage::Format_RGB32);
  const QImage before = work.copy();
  {
    // The painter is destroyed at the end of this block, before the rows are compared, so that the
    // painting is complete in `work`.
    QPainter painter(&work);
    if (impl.clip) painter.setClipRegion(*impl.clip);
    if (within) painter.setClipRect(*within, Qt::IntersectClip);
    paint(painter);
  }
  auto plane = gdi::PlaneOf(*target);
  if (!plane) return false;
  for (int y = 0; y < work.height(); ++y) {
    const auto* now = reinterpret_cast<const QRgb*>(work.constScanLine(y));
    const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
    for (int x = 0; x < work.width(); ++x) {
      // Unchanged pixels keep their stored value instead of being converted to RGB and back. The
      // mask drops the top byte, which Format_RGB32 fills with 0xFF, because a pixel value here is
      // 0x00RRGGBB.
      if (now[x] != was[x]) plane->Write(x, y, now[x] & 0x00FFFFFF);
    }
  }
  return true;
}

namespace {

using gdi::PaintOn;

QRect ToQRect(const RECT& r) {
  // Right and bottom lie outside: left 4 and right 10 cover columns 4 to 9. A reversed or
  // zero-sized RECT becomes an empty QRect, which the callers treat as nothing to draw.
  if (r.right <= r.left || r.bottom <= r.top) return {};
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// `count` pixels of one value, four at a time where the processor can.
void FillPixels(std::uint32_t* row, int count, std::uint32_t value) {
  int x = 0;
#ifdef __SSE2__
  const __m128i four = _mm_set1_epi32(static_cast<int>(value));
  // The unaligned store is needed because a row may start at any pixel. For 10 pixels this loop
  // writes 8 and the plain loop below the other 2.
  for (; x + 4 <= count; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), four);
#endif
  for (; x < count; ++x) row[x] = value;
}

// The part of `rect` inside the surface and the clip when the clip is at
// most one rectangle (the usual case: a paint's clip): no region is made.
// False when the clip is made of several rectangles.
bool VisibleRect(const CDC::Impl& impl, const gdi::PixelPlane& plane, const QRect& rect, QRect* visible) {
  QRect inside = rect.intersected(QRect(0, 0, plane.width, plane.height));
  if (impl.clip) {
    if (impl.clip->rectCount() > 1) return false;
    // With at most one rectangle the bounding rectangle is the clip itself. An empty clip gives an
    // empty result, so the callers test isEmpty before they fill.
    inside = inside.intersected(impl.clip->boundingRect());
  }
  *visible = inside;
  return true;
}

// Does no clipping: `r` must already lie inside the plane, because the rows are written straight
// into memory. FillArea and FillRectArea cut it to the surface first.
void FillRows(gdi::PixelPlane& plane, const QRect& r, gdi::Px value) {
  for (int y = r.top(); y <= r.bottom(); ++y) {
    if (plane.kind == gdi::PlaneKind::Rgb32) {
      auto* row = reinterpret_cast<std::uint32_t*>(plane.origin + plane.stride * y);
      FillPixels(row + r.left(), r.width(), value);
    } else {
      for (int x = r.left(); x <= r.right(); ++x) plane.Write(x, y, value);
    }
  }
}

// Fills the visible part of an area with one pixel value.
bool FillArea(CDC::Impl& impl, const QRegion& area, gdi::Px value) {
  if (impl.printer) {
    return PaintOn(impl, [&](QPainter& painter) {
      // Clip and mapping are PaintOn's work; the rectangles stay in logical coordinates.
      for (const QRect& r : area) painter.fillRect(r, QColor(QRgb(value & 0xFFFFFF)));
    });
  }
  QImage* target = impl.Target();
  if (!target) return false;
  auto plane = gdi::PlaneOf(*target);
  if (!plane) return false;
  // Returns true even when nothing is left to fill after clipping; false means that there is no
  // surface to write to.
  const QRegion visible = impl.clip ? area.intersected(*impl.clip) : area;
  const QRegion inside = visible.intersected(QRect(0, 0, plane->width, plane->height));
  for (const QRect& r : inside) FillRows(*plane, r, value);
  return true;
}

// FillArea of one rectangle, without regions when the clip allows.
bool FillRectArea(CDC::Impl& impl, const QRect& rect, gdi::Px value) {
  // A printer has no pixel plane, so it takes FillArea's painter path.
  if (impl.printer) return FillArea(impl, QRegion(rect), value);
  QImage* target = impl.Target();
  if (!target) return false;
  auto plane = gdi::PlaneOf(*target);
  if (!plane) return false;
  QRect visible;
  // Several clip rectangles need real region arithmetic, which FillArea does.
  if (!VisibleRect(impl, *plane, rect, &visible)) return FillArea(impl, QRegion(rect), value);
  if (!visible.isEmpty()) FillRows(*plane, visible, value);
  return true;
}

// Fills the visible part of a rectangle column by column: column x takes
// columns[x - rect.left()].
bool FillColumns(CDC::Impl& impl, const QRect& rect, const gdi::Px* columns) {
  if (impl.printer) {
    return PaintOn(impl, [&](QPainter& painter) {
      // A painter has no call for a row of pixels, so each column becomes a rectangle one unit
      // wide.
      for (int x = rect.left(); x <= rect.right(); ++x) {
        painter.fillRect(QRect(x, rect.top(), 1, rect.height()),
                         QColor(QRgb(columns[static_cast<std::size_t>(x - rect.left())] & 0xFFFFFF)));
      }
    });
  }
  QImage* target = impl.Target();
  if (!target) return false;
  auto plane = gdi::PlaneOf(*target);
  if (!plane) return false;
  auto fill = [&](const QRect& r) {
    // Moves to the first visible column, so that clipping does not shift the pattern: for a
    // rectangle that starts at 10 and a visible part that starts at 14, the values begin at
    // columns[4].
    const gdi::Px* from = columns + (r.left() - rect.left());
    for (int y = r.top(); y <= r.bottom(); ++y) {
      if (plane->kind == gdi::PlaneKind::Rgb32) {
        auto* row = reinterpret_cast<std::uint32_t*>(plane->origin + plane->stride * y);
        std::copy(from, from + r.width(), row + r.left());
      } else {
        for (int x = r.left(); x <= r.right(); ++x) plane->Write(x, y, from[x - r.left()]);
      }
    }
  };
  QRect visible;
  if (VisibleRect(impl, *plane, rect, &visible)) {
    if (!visible.isEmpty()) fill(visible);
    return true;
  }
  // Reached only when VisibleRect finds several clip rectangles, so the clip is known to be set
  // when it is dereferenced.
  const QRegion inside = QRegion(rect).intersected(*impl.clip).intersected(QRect(0, 0, plane->width, plane->height));
  for (const QRect& r : inside) fill(r);
  return true;
}

}  // namespace

// ---- stock objects and creation ------------------------------------------------

CPen* StockPen() {
  // One default pen serves every context. SelectObject hands it out as the previous pen when none
  // has been selected yet; StockBrush and StockFont play the same part.
  static CPen pen;
  return &pen;
}

CBrush* StockBrush() {
  static CBrush brush;
  return &brush;
}

CFont* StockFont() {
  // Kept for the life of the process: Qt's font data must not be destroyed
  // after the application object.
  static CFont* font = [] {
    LOGFONT logFont;
    // A negative height in a LOGFONT asks for the character height, without the internal leading;
    // a positive one would mean the whole cell.
    logFont.lfHeight = -12;
    return CFont::CreateFontIndirect(logFont).release();
  }();
  return font;
}

QRegion CDC::Impl::Visible(const QRect& area) const {
  const QImage* target = Target();
  if (!target) return {};
  QRegion region(area.intersected(QRect(0, 0, target->width(), target->height())));
  if (clip) region = region.intersected(*clip);
  return region;
}

const QFont& CDC::Impl::CurrentFont() const {
  // Text is drawn and measured with this same font, so that GetTextExtent and DT_CALCRECT agree
  // with what is painted.
  return font ? *font : StockFont()->GetData().font;
}

std::unique_ptr<CDC> MakeDC(std::unique_ptr<CDC::Impl> impl) {
  return std::unique_ptr<CDC>(new CDC(std::move(impl)));
}

CDC::CDC(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
CDC::~CDC() = default;

std::unique_ptr<CDC> CDC::CreateScreenDC() {
  auto impl = std::make_unique<Impl>();
  // Only kind and depth are set and no surface is attached; GetDeviceCaps then takes the size from
  // the primary screen.
  impl->kind = Impl::Kind::Screen;
  impl->deviceBits = kScreenBits;
  return MakeDC(std::move(impl));
}

std::unique_ptr<CDC> CDC::CreateCompatibleDC(CDC* dc) {
  auto impl = std::make_unique<Impl>();
  impl->kind = Impl::Kind::Memory;
  impl->deviceBits = dc ? dc->GetDeviceCaps(BITSPIXEL) : kScreenBits;
  // A memory context starts with a bitmap of its own, so the first SelectObject has a previous
  // bitmap to return. The context owns this one; bitmaps selected later stay the caller's.
  impl->ownBitmap = CBitmap::CreateBitmap(1, 1, 1, 1, nullptr);
  if (!impl->ownBitmap) return nullptr;
  impl->bitmap = impl->ownBitmap.get();
  impl->bitmapData = impl->ownBitmap->GetData();
  return MakeDC(std::move(impl));
}

std::unique_ptr<CDC> CDC::CreateOnBits(BYTE* bits, int width, int height, std::int64_t pitch,
                                       int bitsPerPixel) {
  if (!bits || width < 1 || height < 1) return nullptr;
  if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
  // Each row must hold its pixels: 3 pixels of 24 bits need a pitch of at least 9. The size is
  // multiplied in 64 bits to avoid overflow, and a negative pitch fails here too.
  if (pitch < static_cast<std::int64_t>(width) * (bitsPerPixel / 8)) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->kind = Impl::Kind::Surface;
  // This QImage constructor wraps the caller's memory without copying it, so the bits must stay
  // valid as long as the context draws on them.
  impl->ownSurface = QImage(bits, width, height, static_cast<qsizetype>(pitch),
                            gdi::FormatForDepth(bitsPerPixel));
  if (impl->ownSurface.isNull()) return nullptr;
  // Points into the same Impl. That holds because the Impl lives on the heap and only its
  // unique_ptr is moved into the CDC.
  impl->surface = &impl->ownSurface;
  impl->deviceBits = bitsPerPixel;
  return MakeDC(std::move(impl));
}

std::unique_ptr<CDC> CreateDCOnImage(QImage& image) {
  const int depth = gdi::DepthOfFormat(image.format());
  // Images of less than 16 bits, such as monochrome and palette ones, are refused.
  if (image.isNull() || depth < 16) return nullptr;
  auto impl = std::make_unique<CDC::Impl>();
  impl->kind = CDC::Impl::Kind::Surface;
  // The image is borrowed, not copied: drawing changes the caller's image, which must outlive the
  // context.
  impl->surface = &image;
  impl->deviceBits = depth;
  return MakeDC(std::move(impl));
}

QImage* GetDCImage(CDC& dc) { return dc.GetImpl().Target(); }
const QFont& GetQFont(const CFont& font) { return font.GetData().font; }
const QRegion& GetQRegion(const CRgn& region) { return region.GetData().region; }
// A separate copy, so later drawing into the bitmap does not change the returned image.
QImage BitmapToQImage(const CBitmap& bitmap) { return bitmap.GetData()->image.copy(); }

int CDC::GetDeviceCaps(int index) const {
  // The page size is reported for an open printer painter as well as for a printer context. The
  // resolution needs the printer kind, and one of 0 falls through to the screen's.
  if (m_impl->printer) {
    if (index == HORZRES) return m_impl->printerPage.width();
    if (index == VERTRES) return m_impl->printerPage.height();
  }
  if (m_impl->kind == Impl::Kind::Printer) {
    if (index == HORZRES) return m_impl->printerPage.width();
    if (index == VERTRES) return m_impl->printerPage.height();
    if (index == LOGPIXELSX && m_impl->printerDpi.width() > 0) return m_impl->printerDpi.width();
    if (index == LOGPIXELSY && m_impl->printerDpi.height() > 0) return m_impl->printerDpi.height();
  }
  // Only a surface context reports its image's size. A memory context answers with the screen's
  // size and with the depth fixed at creation, whatever bitmap is selected; CreateCompatibleBitmap
  // therefore looks at the target image first.
  const QImage* target = m_impl->kind == Impl::Kind::Surface ? m_impl->Target() : nullptr;
  switch (index) {
    case HORZRES: return target ? target->width() : GetScreenInfo().width;
    case VERTRES: return target ? target->height() : GetScreenInfo().height;
    case BITSPIXEL: return m_impl->deviceBits;
    case PLANES: return 1;
    case LOGPIXELSX: return GetScreenInfo().dpiX;
    case LOGPIXELSY: return GetScreenInfo().dpiY;
    default: return 0;
  }
}

// ---- printing ----------------------------------------------------------------------------

BOOL CDC::IsPrinting() const { return m_impl->kind == Impl::Kind::Printer ? TRUE : FALSE; }

int CDC::SetMapMode(int mode) {
  // An unsupported mode changes nothing and returns 0. PaintOn uses the mode on its printer
  // branch; image surfaces are painted without mapping.
  if (mode != MM_TEXT && mode != MM_ANISOTROPIC) return 0;
  return std::exchange(m_impl->mapMode, mode);
}

int CDC::GetMapMode() const { return m_impl->mapMode; }

SIZE CDC::SetWindowExt(int cx, int cy) {
  // A zero extent is refused because PaintOn divides by the window extent. The current extent is
  // returned and stays in force.
  if (cx == 0 || cy == 0) return m_impl->windowExt;
  return std::exchange(m_impl->windowExt, SIZE{cx, cy});
}

SIZE CDC::SetViewportExt(int cx, int cy) {
  // A zero here would scale the drawing down to nothing, so it is refused in the same way.
  if (cx == 0 || cy == 0) return m_impl->viewportExt;
  return std::exchange(m_impl->viewportExt, SIZE{cx, cy});
}

POINT CDC::SetWindowOrg(int x, int y) { return std::exchange(m_impl->windowOrg, POINT{x, y}); }

// ---- objects and settings ------------------------------------------------------------

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  // Bitmaps can be selected into memory contexts only; elsewhere the call changes nothing and
  // returns null.
  if (!bitmap || m_impl->kind != Impl::Kind::Memory) return nullptr;
  CBitmap* previous = m_impl->bitmap;
  m_impl->bitmap = bitmap;
  // Handle and pixels are kept apart: the raw pointer is handed back to callers, while this shared
  // pointer keeps the pixels alive.
  m_impl->bitmapData = bitmap->GetData();
  return previous;
}

CBitmap* CDC::GetCurrentBitmap() const {
  return m_impl->kind == Impl::Kind::Memory ? m_impl->bitmap : nullptr;
}

CFont* CDC::SelectObject(CFont* font) {
  if (!font) return nullptr;
  // The previous object is never null after a successful call, so a caller can select it back when
  // done, even after the first selection.
  CFont* previous = m_impl->fontHandle ? m_impl->fontHandle : StockFont();
  m_impl->fontHandle = font;
  // The font itself is copied and text is drawn with the copy. The handle is kept just to be
  // returned by the next selection.
  m_impl->font = font->GetData().font;
  return previous;
}

CPen* CDC::SelectObject(CPen* pen) {
  if (!pen) return nullptr;
  CPen* previous = m_impl->penHandle ? m_impl->penHandle : StockPen();
  m_impl->penHandle = pen;
  // A copy as well: lines and borders read this pen, so changing the caller's object later has no
  // effect until it is selected again.
  m_impl->pen = *pen;
  return previous;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  if (!brush) return nullptr;
  CBrush* previous = m_impl->brushHandle ? m_impl->brushHandle : StockBrush();
  m_impl->brushHandle = brush;
  // As with the pen, shapes are filled with this copy.
  m_impl->brush = *brush;
  return previous;
}

int CDC::SelectClipRgn(const CRgn* region) {
  if (!region) {
    // Null removes the clip. An empty region is something else: it is kept as the clip and hides
    // all drawing.
    m_impl->clip.reset();
    return SIMPLEREGION;
  }
  m_impl->clip = region->GetData().region;
  return gdi::RegionKind(*m_impl->clip);
}

COLORREF CDC::SetTextColor(COLORREF color) {
  // Keeps the three colour bytes and drops the top one: 0xFF112233 is stored, and later returned,
  // as 0x112233.
  return std::exchange(m_impl->textColor, color & 0x00FFFFFF);
}
COLORREF CDC::GetTextColor() const { return m_impl->textColor; }
COLORREF CDC::SetBkColor(COLORREF color) {
  return std::exchange(m_impl->bkColor, color & 0x00FFFFFF);
}
COLORREF CDC::GetBkColor() const { return m_impl->bkColor; }

int CDC::SetBkMode(int mode) {
  // An unknown mode leaves the setting alone. The result 0 can mean failure because neither mode
  // has that value.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(m_impl->bkMode, mode);
}
int CDC::GetBkMode() const { return m_impl->bkMode; }

int CDC::SetStretchBltMode(int mode) {
  // The stretch modes are consecutive numbers from 1, so a range test is enough and 0 is free to
  // mean failure.
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(m_impl->stretchMode, mode);
}
int CDC::GetStretchBltMode() const { return m_impl->stretchMode; }

// ---- pixels and shapes -----------------------------------------------------------------

COLORREF CDC::GetPixel(int x, int y) const {
  // The cast is needed to get the non-const image that PlaneOf is given here; the pixel is only
  // read.
  QImage* target = const_cast<Impl&>(*m_impl).Target();
  if (!target) return CLR_INVALID;
  auto plane = gdi::PlaneOf(*target);
  if (!plane || x < 0 || y < 0 || x >= plane->width || y >= plane->height) return CLR_INVALID;
  return gdi::PxToColorRef(plane->Read(x, y));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  // Visible gives an empty region without a target, outside the surface and outside the clip. Past
  // this test the target can be dereferenced and the point written.
  if (m_impl->Visible(QRect(x, y, 1, 1)).isEmpty()) return CLR_INVALID;
  auto plane = gdi::PlaneOf(*m_impl->Target());
  if (!plane) return CLR_INVALID;
  plane->Write(x, y, gdi::ColorRefToPx(color));
  // Reads the pixel back, since a surface of lower depth may not hold the exact colour: a 16-bit
  // one keeps 5 or 6 bits a channel.
  return gdi::PxToColorRef(plane->Read(x, y));
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color) {
  FillRectArea(*m_impl, ToQRect(rect), gdi::ColorRefToPx(color));
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF color) {
  FillSolidRect(RECT{x, y, x + width, y + height}, color);
}

BOOL CDC::GradientFillH(const RECT& rect, COLORREF left, COLORREF right) {
  const QRect r = ToQRect(rect);
  if (!m_impl->Target() && !m_impl->printer) return FALSE;
  // From here on the width is at least 1, so `last` is not negative and the column buffer is not
  // empty.
  if (r.isEmpty()) return TRUE;
  // Column i of channel c is (from (last - i) + to i + last / 2) / last,
  // followed from column to column as quotient and remainder: the step
  // adds to - from to the numerator, so no column divides.
  const int last = r.width() - 1;
  struct Channel {
    int value;      // the quotient
    int remainder;  // 0 <= remainder < last
    int step;       // to - from
  };
  Channel channels[3];
  for (int c = 0; c < 3; ++c) {
    const int from = static_cast<int>((left >> (8 * c)) & 0xFF);
    const int to = static_cast<int>((right >> (8 * c)) & 0xFF);
    // Starting the remainder at last / 2 rounds to the nearest value. From 0 to 10 over 5 columns,
    // last is 4, the remainder starts at 2 and the step is 10; the columns become 0, 3, 5, 8 and
    // 10.
    channels[c] = Channel{from, last / 2, to - from};
  }
  // The context's buffer is used again from call to call, which saves an allocation for each
  // gradient.
  std::vector<gdi::Px>& columns = m_impl->scratch;
  columns.resize(static_cast<std::size_t>(r.width()));
  for (int i = 0;; ++i) {
    columns[static_cast<std::size_t>(i)] = gdi::ColorRefToPx(
        RGB(static_cast<BYTE>(channels[0].value), static_cast<BYTE>(channels[1].value), static_cast<BYTE>(channels[2].value)));
    // Leaves before the step. For a single column `last` is 0, and the first while loop below
    // would never end.
    if (i == last) break;
    for (Channel& ch : channels) {
      ch.remainder += ch.step;
      while (ch.remainder >= last) {
        ch.remainder -= last;
        ++ch.value;
      }
      // For a falling channel the step is negative. Borrowing brings the remainder back to 0 or
      // more, while the loop above does nothing.
      while (ch.remainder < 0) {
        ch.remainder += last;
        --ch.value;
      }
    }
  }
  // The whole width has been computed, even where it is clipped, so that FillColumns can pick the
  // visible columns by their offset.
  return FillColumns(*m_impl, r, columns.data());
}

BOOL CDC::FillRect(const RECT& rect, const CBrush& brush) {
  // A hollow brush paints nothing, which counts as success.
  if (brush.IsHollow()) return TRUE;
  return FillRectArea(*m_impl, ToQRect(rect), gdi::ColorRefToPx(brush.GetColor()));
}

BOOL CDC::FrameRect(const RECT& rect, const CBrush& brush) {
  const QRect r = ToQRect(rect);
  if (r.isEmpty() || brush.IsHollow()) return TRUE;
  // The frame is one pixel wide inside the rectangle. At a width or height of 1 or 2 the inner
  // rectangle is empty, so nothing is subtracted and the whole rectangle is filled.
  const QRegion border = QRegion(r).subtracted(QRegion(r.adjusted(1, 1, -1, -1)));
  return FillArea(*m_impl, border, gdi::ColorRefToPx(brush.GetColor()));
}

BOOL CDC::FillRgn(const CRgn& region, const CBrush& brush) {
  if (brush.IsHollow()) return TRUE;
  return FillArea(*m_impl, region.GetData().region, gdi::ColorRefToPx(brush.GetColor()));
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  const QRect r = ToQRect(RECT{left, top, right, bottom});
  if (!m_impl->Target()) return FALSE;
  if (r.isEmpty()) return TRUE;
  // The brush fills the whole rectangle first, and the pen's border then covers its edges.
  if (!m_impl->brush.IsHollow()) FillRectArea(*m_impl, r, gdi::ColorRefToPx(m_impl->brush.GetColor()));
  if (!m_impl->pen.IsNull()) {
    const int w = m_impl->pen.GetWidth();
    const gdi::Px pen = gdi::ColorRefToPx(m_impl->pen.GetColor());
    const QRect inner = r.adjusted(w, w, -w, -w);
    // A pen too wide to leave an inside fills everything: a rectangle 10 wide with a pen of 5 has
    // an inner width of 0.
    if (inner.isEmpty()) {
      FillRectArea(*m_impl, r, pen);
    } else {
      // The bands above and below the inside, then beside it.
      FillRectArea(*m_impl, QRect(r.left(), r.top(), r.width(), w), pen);
      // QRect's bottom() is the last row inside. For rows 0 to 9 and a pen of 2, the inside is
      // rows 2 to 7, so this band starts at 8 and is 9 - 7 = 2 high.
      FillRectArea(*m_impl, QRect(r.left(), inner.bottom() + 1, r.width(), r.bottom() - inner.bottom()), pen);
      // The side bands are only as high as the inside, so the corners are not painted twice.
      FillRectArea(*m_impl, QRect(r.left(), inner.top(), w, inner.height()), pen);
      FillRectArea(*m_impl, QRect(inner.right() + 1, inner.top(), r.right() - inner.right(), inner.height()), pen);
    }
  }
  return TRUE;
}

namespace {

// The pixels whose centres lie inside the ellipse inscribed in `r` shrunk
// by `inset` on every side, one span per row (symmetric both ways).
QRegion EllipseArea(const QRect& r, int inset) {
  QRegion area;
  const double a = r.width() / 2.0 - inset;
  const double b = r.height() / 2.0 - inset;
  // An inset that uses up half the width or height leaves nothing. Ellipse relies on this empty
  // region for thick pens.
  if (a <= 0 || b <= 0) return area;
  const double cx = r.x() + r.width() / 2.0;
  const double cy = r.y() + r.height() / 2.0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const double dy = (y + 0.5 - cy) / b;
    // Skips rows whose centre lies outside the ellipse, which also keeps the square root's
    // argument from going negative.
    if (dy * dy > 1.0) continue;
    const double half = a * std::sqrt(1.0 - dy * dy);
    // Column x belongs to the span when x + 0.5 lies within cx - half and cx + half. In a 4 x 4
    // box at the origin, the top row has dy = -0.75 and half = 1.32, which gives columns 1 to 2;
    // the next row has half = 1.94 and gives columns 0 to 3.
    const int left = static_cast<int>(std::ceil(cx - half - 0.5));
    const int right = static_cast<int>(std::floor(cx + half - 0.5));
    if (right >= left) area += QRect(left, y, right - left + 1, 1);
  }
  return area;
}

}  // namespace

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
  const QRect r = ToQRect(RECT{left, top, right, bottom});
  if (!m_impl->Target()) return FALSE;
  if (r.isEmpty()) return TRUE;
  const QRegion shape = EllipseArea(r, 0);
  if (!m_impl->brush.IsHollow()) FillArea(*m_impl, shape, gdi::ColorRefToPx(m_impl->brush.GetColor()));
  if (!m_impl->pen.IsNull()) {
    // The outline is the shape without the same ellipse shrunk by the pen's width. When the shrunk
    // one is empty, the pen covers the whole shape.
    const QRegion outline = shape.subtracted(EllipseArea(r, m_impl->pen.GetWidth()));
    FillArea(*m_impl, outline, gdi::ColorRefToPx(m_impl->pen.GetColor()));
  }
  return TRUE;
}

POINT CDC::MoveTo(int x, int y) { return std::exchange(m_impl->position, POINT{x, y}); }

BOOL CDC::LineTo(int x, int y) {
  // The position moves even when nothing gets drawn, for a null pen or a missing surface, so that
  // a following LineTo starts at the right point.
  const POINT from = std::exchange(m_impl->position, POINT{x, y});
  if (m_impl->printer) {
    if (m_impl->pen.IsNull()) return TRUE;
    const COLORREF colour = m_impl->pen.GetColor();
    return PaintOn(*m_impl, [&](QPainter& painter) {
      QPen pen(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
      // Width 0 is Qt's cosmetic pen: one device pixel whatever the mapping scales to.
      pen.setWidth(m_impl->pen.GetWidth() <= 1 ? 0 : m_impl->pen.GetWidth());
      painter.setPen(pen);
      painter.drawLine(from.x, from.y, x, y);
    }) ? TRUE : FALSE;
  }
  if (!m_impl->Target()) return FALSE;
  if (m_impl->pen.IsNull()) return TRUE;
  const int w = m_impl->pen.GetWidth();
  const gdi::Px value = gdi::ColorRefToPx(m_impl->pen.GetColor());
  if (from.x == x || from.y == y) {
    // Straight across or down: the points' squares make one rectangle.
    if (from.x == x && from.y == y) return FillArea(*m_impl, QRegion(), value);
    // The end point is not drawn, so the end is pulled back by one towards the start: from 2 to 6
    // covers 2 to 5, and from 6 to 2 covers 3 to 6.
    const int x0 = from.x == x ? x : std::min(from.x, x + (x > from.x ? -1 : 1));
    const int x1 = from.x == x ? x : std::max(from.x, x + (x > from.x ? -1 : 1));
    const int y0 = from.y == y ? y : std::min(from.y, y + (y > from.y ? -1 : 1));
    const int y1 = from.y == y ? y : std::max(from.y, y + (y > from.y ? -1 : 1));
    // Widens the run of points by the pen. Points 2 to 5 on row 4 with a pen of 3 give left 2 - 1
    // = 1 and width 3 + 3 = 6, on rows 3 to 5.
    return FillRectArea(*m_impl, QRect(x0 - w / 2, y0 - w / 2, x1 - x0 + w, y1 - y0 + w), value);
  }
  // Bresenham from `from` towards (x, y), the last point left out; each
  // point is a square of the pen's width centred on it.
  QRegion points;
  int px = from.x, py = from.y;
  // `dy` is kept negative so that one error term serves both axes. From (0, 0) to (3, 1) the error
  // starts at 3 - 1 = 2, and the points are (0, 0), (1, 0) and (2, 1).
  const int dx = std::abs(x - px), dy = -std::abs(y - py);
  const int sx = px < x ? 1 : -1, sy = py < y ? 1 : -1;
  int error = dx + dy;
  while (px != x || py != y) {
    // Neighbouring squares overlap for wide pens; the region merges them, so FillArea clips and
    // writes each pixel once.
    points += QRect(px - w / 2, py - w / 2, w, w);
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      px += sx;
    }
    if (e2 <= dx) {
      error += dx;
      py += sy;
    }
  }
  return FillArea(*m_impl, points, value);
}

// ---- text ---------------------------------------------------------------------------------------

namespace {

int QtTextFlags(UINT format) {
  int flags = 0;
  // DT_CENTER wins over DT_RIGHT when both are set.
  if (format & DT_CENTER) {
    flags |= Qt::AlignHCenter;
  } else if (format & DT_RIGHT) {
    flags |= Qt::AlignRight;
  } else {
    flags |= Qt::AlignLeft;
  }
  // Vertical centring and bottom alignment count only together with DT_SINGLELINE; other text
  // starts at the top.
  if (format & DT_SINGLELINE) {
    flags |= Qt::TextSingleLine;
    if (format & DT_VCENTER) {
      flags |= Qt::AlignVCenter;
    } else if (format & DT_BOTTOM) {
      flags |= Qt::AlignBottom;
    } else {
      flags |= Qt::AlignTop;
    }
  } else {
    flags |= Qt::AlignTop;
  }
  if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
  if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
  // Unless DT_NOPREFIX is given, '&' marks the next character. DT_HIDEPREFIX leaves out the
  // underline but still removes the '&'.
  if (!(format & DT_NOPREFIX)) {
    flags |= (format & DT_HIDEPREFIX) ? Qt::TextHideMnemonic : Qt::TextShowMnemonic;
  }
  return flags;
}

// The text as shown with mnemonics: "&&" is one '&', a single '&' is dropped.
QString StripMnemonics(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skips the '&' and copies what follows it: "&File" gives "File" and "A&&B" gives "A&B". An
    // '&' at the very end has nothing to mark and is kept.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// Cuts every line that does not fit the width with an ellipsis.
QString ElideLines(const QString& text, const QFontMetrics& metrics, UINT format, int width, int flags) {
  // Paths lose their middle, so that the start and the file name stay readable; this choice wins
  // over the other ellipsis flags.
  const Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    // Each line is cut by itself, because elidedText works on a single line. A negative width is
    // treated as 0.
    line = metrics.elidedText(line, mode, std::max(0, width), flags & Qt::TextShowMnemonic);
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

int CDC::DrawText(std::string_view text, RECT* rect, UINT format) {
  // Nothing to draw: with DT_CALCRECT the rectangle still shrinks to an empty one at its corner,
  // so no old size is left in it.
  if (!rect || text.empty()) {
    if (rect && (format & DT_CALCRECT)) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  const QFont& font = m_impl->CurrentFont();
  const QFontMetrics metrics(font);
  QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const int flags = QtTextFlags(format);
  const QRect area(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  // Wrapped text is not elided, since its lines are known only after the layout.
  if ((format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) && !(format & DT_WORDBREAK)) {
    string = ElideLines(string, metrics, format, area.width(), flags);
  }

  // Measures only: this branch sets right and bottom and returns the height without painting.
  if (format & DT_CALCRECT) {
    if (format & DT_WORDBREAK) {
      // Laid out from the rectangle's corner, wrapped at its width.
      const int layoutFlags = (flags & ~(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)) |
                              Qt::AlignLeft | Qt::AlignTop;
      const QRect bounds = metrics.boundingRect(
          QRect(rect->left, rect->top, std::max(1, area.width()), 1 << 20), layoutFlags, string);
      rect->right = rect->left + bounds.width();
      rect->bottom = rect->top + bounds.height();
      return bounds.height();
    }
    // Without word breaks: the widest line's advance, one cell height a line.
    const QStringList lines = (format & DT_SINGLELINE)
                                  ? QStringList{QString(string).replace(QLatin1Char('\n'), QLatin1Char(' '))}
                                  : string.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines) {
      const QString shown = (format & DT_NOPREFIX) ? line : StripMnemonics(line);
      // The width is that of the text as shown, without its '&' marks. Tabs need a layout to be
      // expanded, so they go through boundingRect instead of the plain advance.
      const int advance = (format & DT_EXPANDTABS)
                              ? metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, shown).width()
                              : metrics.horizontalAdvance(shown);
      width = std::max(width, advance);
    }
    // Line spacing beyond the cell is left out: three lines with ascent 12 and descent 3 measure
    // 45.
    const int height = static_cast<int>(lines.size()) * (metrics.ascent() + metrics.descent());
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }

  // The text is laid out once: its box comes with the drawing, unless the
  // box is filled first (opaque) or the painter is a printer's (the box is
  // measured on the screen).
  const bool measureFirst = m_impl->bkMode == OPAQUE || m_impl->printer;
  QRect bounds = measureFirst ? metrics.boundingRect(area, flags, string) : QRect();
  const bool clipped = !(format & DT_NOCLIP);
  const bool painted = PaintOn(*m_impl, [&](QPainter& painter) {
    if (m_impl->bkMode == OPAQUE) painter.fillRect(bounds, ToQColor(m_impl->bkColor));
    painter.setFont(font);
    painter.setPen(ToQColor(m_impl->textColor));
    // Clipped to the rectangle already: the kept lines need no clip of their own.
    const int laidOutFlags = clipped ? flags | Qt::TextDontClip : flags;
    // DrawTextLaidOut reports whether it drew the text. If not, drawText does the work and fills
    // in the box.
    if (!measureFirst && gdi::DrawTextLaidOut(painter, area, laidOutFlags, string, &bounds)) return;
    // A box measured earlier is kept, so no second one is asked for.
    painter.drawText(area, flags, string, measureFirst ? nullptr : &bounds);
  }, clipped ? &area : nullptr);
  if (!painted) return 0;
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) {
    // For a line placed lower in the rectangle, the result runs from the rectangle's top to the
    // text's bottom. With top 10 and a box covering rows 14 to 25, that is 25 + 1 - 10 = 16, not
    // the box's height of 12.
    return bounds.bottom() + 1 - rect->top;
  }
  return bounds.height();
}

BOOL CDC::TextOut(int x, int y, std::string_view text) {
  // There is nothing to draw, so the result only tells whether there is a surface.
  if (text.empty()) return m_impl->Target() ? TRUE : FALSE;
  const QFont& font = m_impl->CurrentFont();
  const QFontMetrics metrics(font);
  const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return PaintOn(*m_impl, [&](QPainter& painter) {
    if (m_impl->bkMode == OPAQUE) {
      // The background is one cell high and as wide as the advance, the same size that
      // GetTextExtent returns.
      painter.fillRect(QRect(x, y, metrics.horizontalAdvance(string), metrics.ascent() + metrics.descent()),
                       ToQColor(m_impl->bkColor));
    }
    painter.setFont(font);
    painter.setPen(ToQColor(m_impl->textColor));
    // drawText takes the baseline, while `y` is the top of the cell; the ascent lies between them.
    painter.drawText(QPoint(x, y + metrics.ascent()), string);
  });
}

SIZE CDC::GetTextExtent(std::string_view text) const {
  const QFontMetrics metrics(m_impl->CurrentFont());
  // An '&' is measured as an ordinary character, as TextOut draws it; text with mnemonics is
  // measured by DrawText with DT_CALCRECT.
  const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return SIZE{metrics.horizontalAdvance(string), metrics.ascent() + metrics.descent()};
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
  if (!tm) return FALSE;
  const QFont& font = m_impl->CurrentFont();
  const QFontMetrics metrics(font);
  *tm = TEXTMETRIC{};
  tm->tmAscent = metrics.ascent();
  tm->tmDescent = metrics.descent();
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  // A font sized in points has a pixel size of -1. The cell height then stands in for it, which
  // makes the internal leading 0.
  const int pixelSize = font.pixelSize() > 0 ? font.pixelSize() : tm->tmHeight;
  // The part of the cell beyond the font size: height 15 at pixel size 12 gives 3. Fonts whose
  // cell is smaller than their size give 0, not a negative value.
  tm->tmInternalLeading = std::max(0, tm->tmHeight - pixelSize);
  tm->tmExternalLeading = std::max(0, metrics.leading());
  tm->tmAveCharWidth = metrics.averageCharWidth();
  tm->tmMaxCharWidth = metrics.maxWidth();
  // Qt's weights share the scale of tmWeight, with 400 normal and 700 bold, so no conversion is
  // needed.
  tm->tmWeight = font.weight();
  tm->tmItalic = font.italic() ? 1 : 0;
  tm->tmUnderlined = font.underline() ? 1 : 0;
  tm->tmStruckOut = font.strikeOut() ? 1 : 0;
  return TRUE;
}
