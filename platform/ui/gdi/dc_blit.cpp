// Blits of device contexts: raster operations, stretching, alpha blending,
// transparent copies and device-independent bitmaps in and out.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/gdi_private.h"

namespace {

using gdi::PixelPlane;
using gdi::PlaneKind;
using gdi::Px;

// Where a blit reads from: a plane, the context it belongs to (null for a
// DIB) and the source rectangle in the plane's coordinates.
struct BlitSource {
  // Both pointers are borrowed, so the plane and the context must outlive the RunBlit call that
  // uses them.
  const PixelPlane* plane = nullptr;
  const CDC::Impl* dc = nullptr;
  // The rectangle may reach outside the plane; RunBlit skips the samples that fall there, so
  // callers need not clip it.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The source pixel as the destination sees it (the colour rules of
// monochrome surfaces, see dc.h).
Px ConvertSource(Px s, const BlitSource& source, const CDC::Impl& destination,
                 const PixelPlane& target) {
  const bool targetMono = target.kind == PlaneKind::Mono;
  // Any non-zero colour in the source pixel counts as bit 1. Between two monochrome surfaces the
  // bit passes through and neither context's colours matter.
  if (source.plane->monoBitmap) {
    if (targetMono) return s;
    return (s & 0x00FFFFFF) ? gdi::ColorRefToPx(destination.bkColor)
                            : gdi::ColorRefToPx(destination.textColor);
  }
  // A DIB has no context and so no background colour to compare with; its pixels fall through
  // unchanged, and the write into the monochrome plane decides between black and white.
  if (targetMono && source.dc) {
    return (s & 0x00FFFFFF) == gdi::ColorRefToPx(source.dc->bkColor) ? 0x00FFFFFF : 0;
  }
  return s;
}

// Kinds whose pixels are whole bytes holding the colour itself, so equal kinds can be copied
// bytewise. Monochrome and palette planes are left out: their pixels can share a byte, and an
// index means nothing without its own palette.
bool IsDirectKind(PlaneKind kind) {
  return kind == PlaneKind::Rgb32 || kind == PlaneKind::Bgr24 || kind == PlaneKind::Rgb565 ||
         kind == PlaneKind::Rgb555;
}

// Walks every visible destination pixel of (x, y, w, h) with its source
// pixel (nearest sampling), calling combine(source, destination) -> the new
// destination value, or skip. Without a source, combine gets 0.
template <class Combine>
bool RunBlit(CDC::Impl& destination, int x, int y, int w, int h, const BlitSource* source,
             Combine&& combine) {
  // Null for a context without pixels, such as the screen context, which is how drawing into it
  // comes to report failure.
  QImage* image = destination.Target();
  if (!image || w < 0 || h < 0) return false;
  auto target = gdi::PlaneOf(*image);
  if (!target) return false;
  if (source && (source->width < 0 || source->height < 0)) return false;
  // An empty rectangle succeeds without drawing. The test must stay ahead of the sampling code,
  // which divides by w and h.
  if (w == 0 || h == 0) return true;
  if (source && (source->width == 0 || source->height == 0)) return true;

  // The loops below write without bounds checks of their own; they rely on this region lying
  // inside the surface, the clip and the blit rectangle.
  const QRegion visible = destination.Visible(QRect(x, y, w, h));
  const bool stretch = source && (source->width != w || source->height != h);
  // Same-format copies row by row (stretched only vertically: rows are
  // picked, not pixels); stretched ones pixel by pixel from a table of
  // source columns (a pixel read and written again in the same
  // direct format keeps its bytes, so copying them is the same).
  const bool sameFormatCopy = source && source->plane->kind == target->kind && IsDirectKind(target->kind) &&
                              !source->plane->monoBitmap && combine.IsPlainCopy();
  // Heights may still differ here: each destination row picks its source row by itself, so only
  // equal widths are needed to move a row in one piece.
  const bool rowCopy = sameFormatCopy && source->width == w;
  // Unstretched plain copies between 24- and 32-bit planes convert rows:
  // the three colour bytes are kept and a 32-bit pixel's fourth byte is 0,
  // as reading the 24-bit pixel and writing it gives.
  const bool rowConvert = source && !stretch && combine.IsPlainCopy() && !source->plane->monoBitmap &&
                          ((source->plane->kind == PlaneKind::Bgr24 && target->kind == PlaneKind::Rgb32) ||
                           (source->plane->kind == PlaneKind::Rgb32 && target->kind == PlaneKind::Bgr24));
  // Used only by the byte copying paths, which need a direct format; for a 1-bit plane the
  // division gives 0.
  const int bytesPerPixel = target->Bits() / 8;
  // The source column of every visible destination column from
  // `columnsLeft` on, -1 where it falls outside the source plane.
  std::vector<int> columns;
  int columnsLeft = 0;
  // The table stays empty for every other kind of blit, and the row loop uses that to choose its
  // path.
  if (sameFormatCopy && !rowCopy && !visible.isEmpty()) {
    const QRect bounds = visible.boundingRect();
    columnsLeft = bounds.left();
    columns.resize(static_cast<std::size_t>(bounds.width()));
    for (int i = 0; i < bounds.width(); ++i) {
      // The offset counts from the blit's own left edge, not the clipped one, so clipping does not
      // shift the sampling. With source x 10 and 3 source columns over w = 6, the columns are 10,
      // 10, 11, 11, 12, 12. The product is taken in 64 bits because two large ints can overflow
      // 32.
      const int sx = source->x + static_cast<int>(static_cast<std::int64_t>(columnsLeft + i - x) * source->width / w);
      columns[static_cast<std::size_t>(i)] = sx >= 0 && sx < source->plane->width ? sx : -1;
    }
  }

  for (const QRect& r : visible) {
    // QRect's right() and bottom() name the last pixel inside the rectangle, hence the <= in these
    // loops.
    for (int dy = r.top(); dy <= r.bottom(); ++dy) {
      int sy = 0;
      if (source) {
        // dy is at least y inside the visible region, so the quotient is not negative and
        // truncation rounds down as intended.
        sy = source->y + static_cast<int>(static_cast<std::int64_t>(dy - y) * source->height / h);
        if (sy < 0 || sy >= source->plane->height) continue;
      }
      if (rowConvert) {
        // A source column is dx + shift, so -shift is the first destination column with a source
        // pixel. With x = 10, source x -3 and a plane 8 wide, shift is -13 and columns 13 to 20
        // read source columns 0 to 7; the others keep their pixels.
        const int shift = source->x - x;
        const int left = std::max(r.left(), -shift);
        const int right = std::min(r.right(), source->plane->width - 1 - shift);
        if (left > right) continue;
        BYTE* out = target->origin + target->stride * dy;
        const BYTE* in = source->plane->origin + source->plane->stride * sy;
        if (target->kind == PlaneKind::Rgb32) {
          for (int dx = left; dx <= right; ++dx) {
            BYTE* o = out + static_cast<std::int64_t>(dx) * 4;
            const BYTE* i = in + static_cast<std::int64_t>(dx + shift) * 3;
            o[0] = i[0];
            o[1] = i[1];
            o[2] = i[2];
            // Must be written: otherwise the old fourth byte would survive, and the result would
            // differ from the pixel by pixel path.
            o[3] = 0;
          }
        } else {
          for (int dx = left; dx <= right; ++dx) {
            // Both formats start with blue, green, red, so three bytes are the whole 24-bit pixel
            // and the source's fourth byte is dropped.
            std::memcpy(out + static_cast<std::int64_t>(dx) * 3, in + static_cast<std::int64_t>(dx + shift) * 4, 3);
          }
        }
        continue;
      }
      if (rowCopy) {
        int left = r.left();
        int right = r.right();
        const int shift = source->x - x;
        left = std::max(left, -shift);
        right = std::min(right, source->plane->width - 1 - shift);
        if (left > right) continue;
        std::memmove(target->origin + target->stride * dy + static_cast<std::int64_t>(left) * bytesPerPixel,
                     source->plane->origin + source->plane->stride * sy +
                         static_cast<std::int64_t>(left + shift) * bytesPerPixel,
                     static_cast<std::size_t>(right - left + 1) * bytesPerPixel);
        continue;
      }
      // Filled only for same-format copies of differing widths; a -1 entry leaves the destination
      // pixel as it was.
      if (!columns.empty()) {
        BYTE* out = target->origin + target->stride * dy;
        const BYTE* in = source->plane->origin + source->plane->stride * sy;
        if (bytesPerPixel == 4) {
          for (int dx = r.left(); dx <= r.right(); ++dx) {
            const int sx = columns[static_cast<std::size_t>(dx - columnsLeft)];
            if (sx >= 0) {
              std::memcpy(out + static_cast<std::int64_t>(dx) * 4, in + static_cast<std::int64_t>(sx) * 4, 4);
            }
          }
        } else {
          for (int dx = r.left(); dx <= r.right(); ++dx) {
            const int sx = columns[static_cast<std::size_t>(dx - columnsLeft)];
            if (sx >= 0) {
              std::memcpy(out + static_cast<std::int64_t>(dx) * bytesPerPixel,
                          in + static_cast<std::int64_t>(sx) * bytesPerPixel, static_cast<std::size_t>(bytesPerPixel));
            }
          }
        }
        continue;
      }
      // The general path, taken by everything that is not a plain copy, by monochrome and palette
      // pixels and by other mixed formats. It defines the result that the faster paths above must
      // reproduce.
      for (int dx = r.left(); dx <= r.right(); ++dx) {
        Px s = 0;
        if (source) {
          const int sx =
              source->x + static_cast<int>(static_cast<std::int64_t>(dx - x) * source->width / w);
          // Tested before Read, so the plane is not read outside its columns.
          if (sx < 0 || sx >= source->plane->width) continue;
          s = ConvertSource(source->plane->Read(sx, sy), *source, destination, *target);
        }
        Px d = target->Read(dx, dy);
        // A combiner that returns false keeps the destination pixel; TransparentBlt depends on
        // this.
        if (combine(s, d)) target->Write(dx, dy, d);
      }
    }
  }
  return true;
}

// A raster operation; IsPlainCopy tells RunBlit that rows may be copied.
struct RopCombine {
  // The operation's truth table: bit (P * 4 + S * 2 + D) is the result for those operand bits.
  // SRCCOPY is 0xCC, binary 11001100, which is set exactly where S is 1, so neither pattern nor
  // destination affects it.
  BYTE table;
  Px pattern;
  bool IsPlainCopy() const { return table == 0xCC; }
  bool operator()(Px s, Px& d) const {
    d = gdi::ApplyRop3(table, pattern, s, d);
    return true;
  }
};

// The source pixels as a plane of their own when the source is the
// destination's own surface, so that overlapping copies read the old pixels.
struct SourceSnapshot {
  // Owns the copied pixels that the plane points into, so the snapshot has to stay alive until the
  // blit has finished. Unused when the surfaces differ; the plane then points into the source's
  // live image.
  QImage copy;
  std::optional<PixelPlane> plane;
};

bool SameSurface(CDC::Impl& a, const CDC::Impl& b) {
  // The null test keeps two contexts without a surface from counting as the same one.
  return a.Target() && a.Target() == b.Target();
}

// Takes the pixels of `source` for a blit into `destination`: a copy when
// both are the same surface. False when the source has no surface or its
// pixels cannot be read as a plane.
bool SnapshotSource(CDC::Impl& destination, CDC::Impl& source, SourceSnapshot& snapshot) {
  QImage* image = source.Target();
  if (!image) return false;
  if (SameSurface(destination, source)) {
    // The whole surface is copied, not just the source rectangle, so the plane keeps the
    // coordinates the caller's source rectangle is given in.
    snapshot.copy = image->copy();
    snapshot.plane = gdi::PlaneOf(snapshot.copy);
  } else {
    snapshot.plane = gdi::PlaneOf(*image);
  }
  return snapshot.plane.has_value();
}

bool ContextBlit(CDC::Impl& destination, int x, int y, int w, int h, CDC* sourceDc, int xs, int ys,
                 int ws, int hs, DWORD rop) {
  const BYTE table = static_cast<BYTE>((rop >> 16) & 0xFF);
  // A hollow brush does not stop the blit; it enters the operation as pattern 0, which is black.
  const Px pattern = destination.brush.IsHollow() ? 0 : gdi::ColorRefToPx(destination.brush.GetColor());
  RopCombine combine{table, pattern};
  // Decided before the source is looked at, so a null or surfaceless source is no failure for
  // operations that do not read it.
  if (!gdi::RopUsesSource(table)) return RunBlit(destination, x, y, w, h, nullptr, combine);
  if (!sourceDc) return false;
  CDC::Impl& sourceImpl = sourceDc->GetImpl();
  SourceSnapshot snapshot;
  if (!SnapshotSource(destination, sourceImpl, snapshot)) return false;
  BlitSource source{&*snapshot.plane, &sourceImpl, xs, ys, ws, hs};
  return RunBlit(destination, x, y, w, h, &source, combine);
}

// ---- DIBs ------------------------------------------------------------------------------------

struct DibPlane {
  PixelPlane plane;
  int firstRow = 0;  // picture row (top-down) of the plane's row 0
};

// The rows of a DIB present in `bits`: scan lines startScan ..
// startScan + lines - 1 counted from the bottom.
std::optional<DibPlane> MakeDibPlane(const BITMAPINFOHEADER& header, const void* bits,
                                     std::span<const RGBQUAD> colors, UINT startScan, UINT lines,
                                     UINT usage) {
  if (!bits || usage != DIB_RGB_COLORS || header.biCompression != BI_RGB) return std::nullopt;
  // Negating INT32_MIN gives 2147483648, which does not fit the int used for row numbers.
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return std::nullopt;
  const std::int64_t height = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  const bool topDown = header.biHeight < 0;
  DibPlane dib;
  switch (header.biBitCount) {
    case 1: dib.plane.kind = PlaneKind::Mono; break;
    case 4: dib.plane.kind = PlaneKind::Pal4; break;
    case 8: dib.plane.kind = PlaneKind::Pal8; break;
    case 16: dib.plane.kind = PlaneKind::Rgb555; break;
    case 24: dib.plane.kind = PlaneKind::Bgr24; break;
    case 32: dib.plane.kind = PlaneKind::Rgb32; break;
    default: return std::nullopt;
  }
  if (header.biBitCount <= 8) {
    for (const RGBQUAD& c : colors) {
      // Packed with blue in the lowest byte, the order of Px; the reserved byte is dropped.
      dib.plane.palette.push_back(Px{c.rgbBlue} | (Px{c.rgbGreen} << 8) | (Px{c.rgbRed} << 16));
    }
  }
  if (lines == 0 || startScan >= height) return std::nullopt;
  const std::int64_t stride = DibRowBytes(header.biWidth, header.biBitCount);
  // Picture rows (top-down) r0 .. r1 - 1 are present.
  const std::int64_t r1 = height - startScan;
  const std::int64_t r0 = std::max<std::int64_t>(0, height - std::int64_t{startScan} - lines);
  // Index in `bits` of picture row r0.
  const std::int64_t index0 = topDown ? std::int64_t{startScan} + lines - height + r0
                                      : height - 1 - r0 - startScan;
  // The const is cast away only to fit PixelPlane; this plane serves as a source, and RunBlit
  // writes to its target alone. In the example above, row 5 is at index 0 of a top-down block and
  // at index 2 of a bottom-up one.
  dib.plane.origin = const_cast<BYTE*>(static_cast<const BYTE*>(bits)) + index0 * stride;
  // A negative stride walks a bottom-up block backwards, so plane row 0 is the topmost row present
  // in both orders.
  dib.plane.stride = topDown ? stride : -stride;
  dib.plane.width = header.biWidth;
  dib.plane.height = static_cast<int>(r1 - r0);
  dib.firstRow = static_cast<int>(r0);
  return dib;
}

}  // namespace

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                 DWORD rop) {
  return ContextBlit(*m_impl, x, y, width, height, source, xSource, ySource, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                     int sourceWidth, int sourceHeight, DWORD rop) {
  return ContextBlit(*m_impl, x, y, width, height, source, xSource, ySource, sourceWidth,
                     sourceHeight, rop);
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
  const BYTE table = static_cast<BYTE>((rop >> 16) & 0xFF);
  // Refused here because ContextBlit would be given a null source: PATCOPY (table 0xF0) passes,
  // SRCCOPY (0xCC) does not.
  if (gdi::RopUsesSource(table)) return FALSE;
  return ContextBlit(*m_impl, x, y, width, height, nullptr, 0, 0, width, height, rop);
}

BOOL CDC::AlphaBlend(int x, int y, int width, int height, CDC& source, int xSource, int ySource,
                     int sourceWidth, int sourceHeight, BLENDFUNCTION blend) {
  if (blend.BlendOp != AC_SRC_OVER) return FALSE;
  CDC::Impl& sourceImpl = source.GetImpl();
  SourceSnapshot snapshot;
  if (!SnapshotSource(*m_impl, sourceImpl, snapshot)) return FALSE;
  if (snapshot.plane->kind == PlaneKind::Mono) return FALSE;
  const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  // Only this layout has a fourth byte to take the alpha from.
  if (perPixel && snapshot.plane->kind != PlaneKind::Rgb32) return FALSE;
  const unsigned c = blend.SourceConstantAlpha;
  struct {
    unsigned c;
    bool perPixel;
    bool IsPlainCopy() const { return false; }
    bool operator()(Px s, Px& d) const {
      Px out = 0;
      // The pixel's alpha scaled by the constant one, so a constant alpha of 0 leaves the
      // destination unchanged for properly premultiplied pixels.
      const unsigned a = perPixel ? ((s >> 24) * c + 127) / 255 : 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const unsigned sb = (s >> shift) & 0xFF;
        const unsigned db = (d >> shift) & 0xFF;
        unsigned v;
        if (perPixel) {
          // With source byte 100, alpha 128, c = 255 and destination 200, this gives 100 + (200 *
          // 127 + 127) / 255 = 200. The cap matters when a colour exceeds its alpha: a sum above
          // 255 would spill into the next channel.
          v = std::min(255u, (sb * c + 127) / 255 + (db * (255 - a) + 127) / 255);
        } else {
          // With s = 200, d = 100 and c = 128: (25600 + 12700 + 127) / 255 = 150.
          v = (sb * c + db * (255 - c) + 127) / 255;
        }
        out |= Px{v} << shift;
      }
      d = out;
      return true;
    }
  } combine{c, perPixel};
  BlitSource blitSource{&*snapshot.plane, &sourceImpl, xSource, ySource, sourceWidth, sourceHeight};
  return RunBlit(*m_impl, x, y, width, height, &blitSource, combine);
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC& source, int xSource,
                         int ySource, int sourceWidth, int sourceHeight, COLORREF transparent) {
  CDC::Impl& sourceImpl = source.GetImpl();
  SourceSnapshot snapshot;
  if (!SnapshotSource(*m_impl, sourceImpl, snapshot)) return FALSE;
  // The key is compared with the source colour as it would be drawn.
  const Px key = gdi::ColorRefToPx(transparent & 0x00FFFFFF);
  struct {
    Px key;
    bool IsPlainCopy() const { return false; }
    bool operator()(Px s, Px& d) const {
      // The fourth byte takes no part in the comparison. Nearest sampling invents no in-between
      // colours, so a stretched copy still matches the key exactly.
      if ((s & 0x00FFFFFF) == key) return false;
      d = s;
      return true;
    }
  } combine{key};
  BlitSource blitSource{&*snapshot.plane, &sourceImpl, xSource, ySource, sourceWidth, sourceHeight};
  return RunBlit(*m_impl, x, y, width, height, &blitSource, combine);
}

int CDC::SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSource, int ySource,
                           UINT startScan, UINT lines, const void* bits,
                           const BITMAPINFOHEADER& header, std::span<const RGBQUAD> colors,
                           UINT usage) {
  auto dib = MakeDibPlane(header, bits, colors, startScan, lines, usage);
  if (!dib || !m_impl->Target()) return 0;
  // Checked before the casts, since a larger DWORD would turn into a negative int.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return 0;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const std::int64_t pictureHeight = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  // The source rectangle's top row, top-down, in the plane's rows.
  const int top = static_cast<int>(pictureHeight - ySource - h) - dib->firstRow;
  BlitSource source{&dib->plane, nullptr, xSource, top, w, h};
  if (!RunBlit(*m_impl, x, y, w, h, &source, RopCombine{0xCC, 0})) return 0;
  return static_cast<int>(lines);
}

int CDC::StretchDIBits(int x, int y, int width, int height, int xSource, int ySource,
                       int sourceWidth, int sourceHeight, const void* bits,
                       const BITMAPINFOHEADER& header, std::span<const RGBQUAD> colors, UINT usage,
                       DWORD rop) {
  const std::int64_t pictureHeight = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  if (pictureHeight <= 0 || pictureHeight > 0x7FFFFFFF) return 0;
  auto dib = MakeDibPlane(header, bits, colors, 0, static_cast<UINT>(pictureHeight), usage);
  if (!dib) return 0;
  // All scan lines are present, so the plane's row 0 is the picture's top row and no firstRow
  // correction is needed.
  const int top = static_cast<int>(pictureHeight - ySource - sourceHeight);
  if (m_impl->printer) {
    // A printer page has no pixels of its own: the source rectangle goes
    // onto the page as a picture, stretched (a plain copy only).
    if (rop != SRCCOPY || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return 0;
    if (m_impl->printerLink) {
      m_impl->printerLink->OnStretchDIBits(RECT{x, y, x + width, y + height}, sourceWidth, sourceHeight,
                                           m_impl->stretchMode);
    }
    // Stricter than a blit onto a surface: a source rectangle that is partly outside the picture
    // fails as a whole, because the loop below reads each of its pixels unchecked.
    if (xSource < 0 || top < 0 || xSource + sourceWidth > dib->plane.width || top + sourceHeight > dib->plane.height) {
      return 0;
    }
    QImage picture(sourceWidth, sourceHeight, QImage::Format_RGB32);
    if (picture.isNull()) return 0;
    for (int row = 0; row < sourceHeight; ++row) {
      auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
      for (int column = 0; column < sourceWidth; ++column) {
        // Format_RGB32 expects 0xFF in the top byte; the colour bytes of Px and QRgb lie in the
        // same order.
        line[column] = 0xFF000000u | (dib->plane.Read(xSource + column, top + row) & 0x00FFFFFFu);
      }
    }
    // The stretch mode matters only on this printer path; RunBlit samples the nearest pixel
    // whatever the mode.
    const bool smooth = m_impl->stretchMode == HALFTONE;
    gdi::PaintOn(*m_impl, [&](QPainter& painter) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
      painter.drawImage(QRect(x, y, width, height), picture);
    });
    return static_cast<int>(pictureHeight);
  }
  if (!m_impl->Target()) return 0;
  BlitSource source{&dib->plane, nullptr, xSource, top, sourceWidth, sourceHeight};
  const BYTE table = static_cast<BYTE>((rop >> 16) & 0xFF);
  const Px pattern = m_impl->brush.IsHollow() ? 0 : gdi::ColorRefToPx(m_impl->brush.GetColor());
  // The DIB is passed even for operations that ignore it, so destination pixels whose source
  // position lies outside the picture stay unchanged, unlike in ContextBlit.
  if (!RunBlit(*m_impl, x, y, width, height, &source, RopCombine{table, pattern})) return 0;
  return static_cast<int>(pictureHeight);
}

int GetDIBits(CDC& /*dc*/, const CBitmap& bitmap, UINT start, UINT lines, void* bits,
              BITMAPINFOHEADER& header, std::span<RGBQUAD> colors, UINT usage) {
  if (usage != DIB_RGB_COLORS) return 0;
  QImage& image = bitmap.GetData()->image;
  const int width = image.width();
  const int height = image.height();
  const int depth = bitmap.GetBitsPerPixel();
  // The query form: a caller can learn the size and depth first, allocate the rows, then call
  // again with a buffer.
  if (!bits) {
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(depth);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(DibRowBytes(width, depth) * height);
    return height;
  }
  const int bitCount = header.biBitCount;
  // Rows are copied as they are between equal layouts; a 16-bit bitmap
  // (5-6-5) is converted into the 5-5-5 layout of 16-bit DIBs.
  const bool sameDepth = bitCount == depth && depth != 16;
  // Depths 1 and 8 are given out only as the bitmap's own, since no palette is built for other
  // pixels.
  if (!sameDepth && bitCount != 16 && bitCount != 24 && bitCount != 32) return 0;
  if (header.biCompression != BI_RGB || start >= static_cast<UINT>(height) || lines == 0) return 0;
  // The sign of biHeight is the caller's choice of row order, so it is read before the field is
  // overwritten.
  const bool topDown = header.biHeight < 0;
  header.biWidth = width;
  header.biHeight = topDown ? -height : height;
  header.biPlanes = 1;
  header.biSizeImage = static_cast<DWORD>(DibRowBytes(width, bitCount) * height);

  auto source = gdi::PlaneOf(image);
  if (!source) return 0;
  const UINT count = std::min<UINT>(lines, static_cast<UINT>(height) - start);
  const std::int64_t stride = DibRowBytes(width, bitCount);
  PixelPlane out;
  switch (bitCount) {
    case 16: out.kind = PlaneKind::Rgb555; break;
    case 24: out.kind = PlaneKind::Bgr24; break;
    case 32: out.kind = PlaneKind::Rgb32; break;
    // Reached only when sameDepth holds, as the check above refuses other values.
    default: out.kind = depth == 1 ? PlaneKind::Mono : PlaneKind::Pal8; break;
  }
  out.width = width;
  out.height = static_cast<int>(count);
  out.stride = stride;
  out.origin = static_cast<BYTE*>(bits);
  if (sameDepth && depth <= 8) {
    const QList<QRgb> table = image.colorTable();
    // Stops at the shorter of the two tables; entries of `colors` beyond the bitmap's table keep
    // their values.
    for (std::size_t i = 0; i < colors.size() && i < static_cast<std::size_t>(table.size()); ++i) {
      colors[i] = RGBQUAD{static_cast<BYTE>(qBlue(table[static_cast<qsizetype>(i)])),
                          static_cast<BYTE>(qGreen(table[static_cast<qsizetype>(i)])),
                          static_cast<BYTE>(qRed(table[static_cast<qsizetype>(i)])), 0};
    }
  }
  // The row without its padding: 5 pixels of 24 bits are 15 bytes in a 16-byte row, and 9 pixels
  // of 1 bit take 2 bytes.
  const std::int64_t pixelBytes = (static_cast<std::int64_t>(width) * bitCount + 7) / 8;
  for (UINT i = 0; i < count; ++i) {
    const UINT scan = start + i;                       // from the bottom
    const int row = height - 1 - static_cast<int>(scan);  // picture row, top-down
    // A top-down block starts with its highest scan line: for count 3, the first line read goes to
    // index 2 and the last to index 0.
    const std::int64_t index = topDown ? static_cast<std::int64_t>(count) - 1 - i : i;
    BYTE* destination = out.origin + index * stride;
    // Clears the padding, which neither the copy nor the pixel writes below fill in.
    std::memset(destination, 0, static_cast<std::size_t>(stride));
    if (sameDepth) {
      std::memcpy(destination, image.constScanLine(row), static_cast<std::size_t>(pixelBytes));
      continue;
    }
    // A view whose row 0 is the current output row, so Write takes care of the format conversion.
    PixelPlane rowPlane = out;
    rowPlane.origin = destination;
    for (int x = 0; x < width; ++x) rowPlane.Write(x, 0, source->Read(x, row));
  }
  return static_cast<int>(count);
}
