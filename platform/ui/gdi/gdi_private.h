#pragma once
// Internals of the drawing layer shared by its sources: the data behind the
// drawing objects and device contexts, and the pixel access on which every
// blit is built. Not for use outside platform/ui.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/region.h"

struct CBitmap::Data {
  QImage image;
  std::int64_t widthBytes = 0;
};

struct CFont::Data {
  QFont font;
  std::string family;
  int pixelSize = 0;
};

struct CRgn::Data {
  QRegion region;
};

namespace gdi {

// A pixel value in the working form of every blit: blue, green, red and a
// fourth byte from the lowest byte up (as a 32-bit pixel lies in memory).
using Px = std::uint32_t;

constexpr Px ColorRefToPx(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF PxToColorRef(Px p) {
  return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

enum class PlaneKind { Rgb32, Bgr24, Rgb565, Rgb555, Pal8, Pal4, Mono };

// Rows of pixels with the means to read and write one. For palette planes
// `palette` holds the colours as Px values (indexes past it give black).
struct PixelPlane {
  BYTE* origin = nullptr;       // top row
  std::int64_t stride = 0;      // from one row to the next, may be negative
  int width = 0;
  int height = 0;
  PlaneKind kind = PlaneKind::Rgb32;
  std::vector<Px> palette;
  bool monoBitmap = false;      // a monochrome bitmap (colours from the DC)

  int Bits() const;
  Px Read(int x, int y) const;
  // Palette planes other than Mono are written by the nearest colour.
  void Write(int x, int y, Px value);
};

// The plane over a QImage's pixels; nullopt for formats without pixel
// access here. The image must not be shared (no detach happens).
std::optional<PixelPlane> PlaneOf(QImage& image);
// The Qt format of a bitmap depth (1, 8, 16, 24, 32), Invalid otherwise.
QImage::Format FormatForDepth(int bitsPerPixel);
int DepthOfFormat(QImage::Format format);

// Nearest of white and black by brightness.
inline bool IsLight(Px p) {
  return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) >= 384;
}

// Three-operand raster operation on whole words.
Px ApplyRop3(BYTE table, Px pattern, Px source, Px destination);
inline bool RopUsesSource(BYTE t) { return ((t >> 2) & 0x33) != (t & 0x33); }
inline bool RopUsesPattern(BYTE t) { return ((t >> 4) & 0x0F) != (t & 0x0F); }

int RegionKind(const QRegion& region);

}  // namespace gdi

struct CDC::Impl {
  enum class Kind { Screen, Memory, Surface, Printer };

  Kind kind = Kind::Screen;
  int deviceBits = 32;

  // Memory contexts: the selected bitmap's pixels (shared with the bitmap)
  // and the address handed back on the next selection.
  std::shared_ptr<CBitmap::Data> bitmapData;
  CBitmap* bitmap = nullptr;
  std::unique_ptr<CBitmap> ownBitmap;  // the 1 x 1 monochrome default
  // Surface contexts: an image over caller memory, or a caller's image.
  QImage ownSurface;
  QImage* surface = nullptr;

  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  CPen pen;
  CPen* penHandle = nullptr;
  CBrush brush;
  CBrush* brushHandle = nullptr;
  std::optional<QFont> font;  // unset: the stock font
  CFont* fontHandle = nullptr;
  std::optional<QRegion> clip;
  POINT position{};
  // Reused by fills that compute a row of pixels (no allocation a call).
  std::vector<gdi::Px> scratch;
  // Printer contexts: the print job's painter of the current page, the
  // page's size in device units, and the mapping of logical units to it.
  QPainter* printer = nullptr;
  QSize printerPage;
  int mapMode = MM_TEXT;
  SIZE windowExt{1, 1};
  SIZE viewportExt{1, 1};
  POINT windowOrg{};
  // Printer contexts of the print system: the device's resolution (LOGPIXELSX
  // and LOGPIXELSY; empty: the screen's) and the link to the open printer,
  // which hears of every picture stretched onto a page.
  struct PrinterLink {
    virtual ~PrinterLink() = default;
    virtual void OnStretchDIBits(const RECT& /*destination*/, int /*sourceWidth*/, int /*sourceHeight*/,
                                 int /*stretchMode*/) {}
  };
  QSize printerDpi;
  std::unique_ptr<PrinterLink> printerLink;

  // The image drawn into, null for the screen context.
  QImage* Target() {
    if (kind == Kind::Memory) return bitmapData ? &bitmapData->image : nullptr;
    return surface;
  }
  const QImage* Target() const { return const_cast<Impl*>(this)->Target(); }
  // The part of `area` that drawing may touch: inside the surface and the
  // clip region.
  QRegion Visible(const QRect& area) const;
  const QFont& CurrentFont() const;
};

namespace gdi {
// Runs a Qt painting on the context's surface, clipped to its clip region
// (and to `within` when given); false when the context has no pixels.
bool PaintOn(CDC::Impl& impl, const std::function<void(QPainter&)>& paint, const QRect* within = nullptr);
}  // namespace gdi

std::unique_ptr<CDC> MakeDC(std::unique_ptr<CDC::Impl> impl);

// Stock defaults handed back by the first SelectObject of each kind.
CPen* StockPen();
CBrush* StockBrush();
CFont* StockFont();
