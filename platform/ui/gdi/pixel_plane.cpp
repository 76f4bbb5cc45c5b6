// Pixel access for the blits: reading and writing one pixel of every
// surface and DIB layout, and the raster operations.

#include <limits>

#include "platform/ui/gdi/gdi_private.h"

namespace gdi {

// Returns 0 only for a kind outside the enumeration.
int PixelPlane::Bits() const {
  switch (kind) {
    case PlaneKind::Rgb32: return 32;
    case PlaneKind::Bgr24: return 24;
    case PlaneKind::Rgb565:
    case PlaneKind::Rgb555: return 16;
    case PlaneKind::Pal8: return 8;
    case PlaneKind::Pal4: return 4;
    case PlaneKind::Mono: return 1;
  }
  return 0;
}

namespace {
// An index past the end of a short palette reads as black instead of running out of the vector.
Px PaletteAt(const std::vector<Px>& palette, unsigned index) {
  return index < palette.size() ? palette[index] : 0;
}
}  // namespace

// Returns the pixel with bytes 0 to 2 as blue, green and red in the 16-bit layouts. Coordinates
// are not checked, so the caller must keep x and y inside the plane.
Px PixelPlane::Read(int x, int y) const {
  const BYTE* row = origin + stride * y;
  switch (kind) {
    case PlaneKind::Rgb32: {
      // The product is formed in 64 bits, so a large x cannot overflow int.
      const BYTE* p = row + static_cast<std::int64_t>(x) * 4;
      return Px{p[0]} | (Px{p[1]} << 8) | (Px{p[2]} << 16) | (Px{p[3]} << 24);
    }
    case PlaneKind::Bgr24: {
      const BYTE* p = row + static_cast<std::int64_t>(x) * 3;
      return Px{p[0]} | (Px{p[1]} << 8) | (Px{p[2]} << 16);
    }
    case PlaneKind::Rgb565: {
      const BYTE* p = row + static_cast<std::int64_t>(x) * 2;
      // The two bytes are joined low byte first, whatever the byte order of the machine.
      const unsigned v = p[0] | (p[1] << 8);
      const unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
      // The top bits of each channel are repeated in its low bits, so the full range is reached:
      // 31 gives 248 | 7 = 255 and green 63 gives 252 | 3 = 255. A plain shift would stop at 248
      // and 252.
      return ((b << 3) | (b >> 2)) | (((g << 2) | (g >> 4)) << 8) | (((r << 3) | (r >> 2)) << 16);
    }
    case PlaneKind::Rgb555: {
      const BYTE* p = row + static_cast<std::int64_t>(x) * 2;
      const unsigned v = p[0] | (p[1] << 8);
      const unsigned r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
      return ((b << 3) | (b >> 2)) | (((g << 3) | (g >> 2)) << 8) | (((r << 3) | (r >> 2)) << 16);
    }
    case PlaneKind::Pal8:
      return PaletteAt(palette, row[x]);
    case PlaneKind::Pal4: {
      // Two pixels share a byte, with the even x in the high half: x = 5 is the low half of byte
      // 2.
      const BYTE b = row[x / 2];
      return PaletteAt(palette, (x & 1) ? (b & 0x0F) : (b >> 4));
    }
    case PlaneKind::Mono: {
      // The leftmost pixel is the highest bit: x = 10 is byte 1 shifted right by 5.
      const unsigned bit = (row[x / 8] >> (7 - (x & 7))) & 1;
      if (monoBitmap) return bit ? 0x00FFFFFF : 0;
      return PaletteAt(palette, bit);
    }
  }
  return 0;
}

// Stores the pixel in the form Read expects, losing what the layout cannot hold. As in Read,
// coordinates are not checked. In layouts below 8 bits the neighbouring pixels share the byte and
// must be kept.
void PixelPlane::Write(int x, int y, Px value) {
  BYTE* row = origin + stride * y;
  switch (kind) {
    case PlaneKind::Rgb32: {
      BYTE* p = row + static_cast<std::int64_t>(x) * 4;
      p[0] = static_cast<BYTE>(value);
      p[1] = static_cast<BYTE>(value >> 8);
      p[2] = static_cast<BYTE>(value >> 16);
      p[3] = static_cast<BYTE>(value >> 24);
      return;
    }
    case PlaneKind::Bgr24: {
      BYTE* p = row + static_cast<std::int64_t>(x) * 3;
      p[0] = static_cast<BYTE>(value);
      p[1] = static_cast<BYTE>(value >> 8);
      p[2] = static_cast<BYTE>(value >> 16);
      return;
    }
    case PlaneKind::Rgb565: {
      // The low bits are cut off, not rounded: a blue of 100 is stored as 12 and reads back as 99.
      const unsigned b = (value & 0xFF) >> 3, g = ((value >> 8) & 0xFF) >> 2,
                     r = ((value >> 16) & 0xFF) >> 3;
      const unsigned v = (r << 11) | (g << 5) | b;
      BYTE* p = row + static_cast<std::int64_t>(x) * 2;
      p[0] = static_cast<BYTE>(v);
      p[1] = static_cast<BYTE>(v >> 8);
      return;
    }
    case PlaneKind::Rgb555: {
      const unsigned b = (value & 0xFF) >> 3, g = ((value >> 8) & 0xFF) >> 3,
                     r = ((value >> 16) & 0xFF) >> 3;
      const unsigned v = (r << 10) | (g << 5) | b;
      BYTE* p = row + static_cast<std::int64_t>(x) * 2;
      p[0] = static_cast<BYTE>(v);
      p[1] = static_cast<BYTE>(v >> 8);
      return;
    }
    case PlaneKind::Pal8:
    case PlaneKind::Pal4: {
      // The nearest palette colour by the sum of squared differences.
      unsigned best = 0;
      // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry always
      // replaces this start value.
      long bestDistance = std::numeric_limits<long>::max();
      for (unsigned i = 0; i < palette.size(); ++i) {
        long distance = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const long d = static_cast<long>((palette[i] >> shift) & 0xFF) -
                         static_cast<long>((value >> shift) & 0xFF);
          distance += d * d;
        }
        // The strict comparison keeps the lowest index when two entries are equally near. With an
        // empty palette the index stays 0.
        if (distance < bestDistance) {
          bestDistance = distance;
          best = i;
        }
      }
      if (kind == PlaneKind::Pal8) {
        row[x] = static_cast<BYTE>(best);
      } else {
        BYTE& b = row[x / 2];
        // Only the half byte of this pixel is replaced. Index 3 written at an even x turns 0xAB
        // into 0x3B, at an odd x into 0xA3.
        b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (best & 0x0F))
                    : static_cast<BYTE>((b & 0x0F) | ((best & 0x0F) << 4));
      }
      return;
    }
    case PlaneKind::Mono: {
      BYTE& b = row[x / 8];
      // For x = 10 the mask is 0x80 >> 2 = 0x20 in byte 1, so the other seven pixels of the byte
      // stay as they are.
      const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
      b = IsLight(value) ? static_cast<BYTE>(b | mask) : static_cast<BYTE>(b & ~mask);
      return;
    }
  }
}

// DepthOfFormat turns each format chosen here back into the same depth, so the two tables must
// change together. A depth not listed, such as 4, gives Format_Invalid.
QImage::Format FormatForDepth(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: return QImage::Format_Mono;
    case 8: return QImage::Format_Indexed8;
    case 16: return QImage::Format_RGB16;
    case 24: return QImage::Format_BGR888;
    case 32: return QImage::Format_RGB32;
    default: return QImage::Format_Invalid;
  }
}

int DepthOfFormat(QImage::Format format) {
  switch (format) {
    case QImage::Format_Mono: return 1;
    case QImage::Format_Indexed8: return 8;
    case QImage::Format_RGB16: return 16;
    case QImage::Format_BGR888: return 24;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return 32;
    default: return 0;
  }
}

// Describes the pixels of an image without copying them. The plane points into the image's buffer,
// so the image must outlive it and must not be reassigned or detached while the plane is in use.
// Null images and formats not listed give no plane.
std::optional<PixelPlane> PlaneOf(QImage& image) {
  if (image.isNull()) return std::nullopt;
  PixelPlane plane;
  plane.width = image.width();
  plane.height = image.height();
  plane.stride = image.bytesPerLine();
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: plane.kind = PlaneKind::Rgb32; break;
    case QImage::Format_BGR888: plane.kind = PlaneKind::Bgr24; break;
    case QImage::Format_RGB16: plane.kind = PlaneKind::Rgb565; break;
    case QImage::Format_Indexed8:
    case QImage::Format_Mono: {
      plane.kind = image.format() == QImage::Format_Mono ? PlaneKind::Mono : PlaneKind::Pal8;
      // A mono image takes no palette along: with this flag Read returns white for 1 and black for
      // 0, whatever the image's colour table says.
      plane.monoBitmap = plane.kind == PlaneKind::Mono;
      if (!plane.monoBitmap) {
        // The palette is a copy without alpha, so later changes to the image's colour table do not
        // reach the plane.
        for (QRgb c : image.colorTable()) plane.palette.push_back(c & 0x00FFFFFF);
      }
      break;
    }
    default: return std::nullopt;
  }
  // The non-const bits() detaches first, so writes through the plane leave other QImage copies
  // sharing the data untouched.
  plane.origin = image.bits();
  return plane;
}

// Combines whole pixels, byte 3 included. The listed tables are shortcuts that give the same
// result as the loop below.
Px ApplyRop3(BYTE table, Px p, Px s, Px d) {
  switch (table) {
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    default: break;
  }
  Px result = 0;
  for (int i = 0; i < 8; ++i) {
    if ((table >> i) & 1) {
      // Each set table bit adds the positions where p, s and d match its index. Table 0xBB has
      // bits 0, 1, 3, 4, 5 and 7 set, which together make ~s | d.
      result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
  }
  return result;
}

int RegionKind(const QRegion& region) {
  // Emptiness is tested first because an empty region has no rectangles and would otherwise count
  // as complex.
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace gdi
