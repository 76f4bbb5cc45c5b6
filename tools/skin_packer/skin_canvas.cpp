/*
 * Turns shapes and paints, both functions that carry their own parameters, into pixels and then
 * into images. Draw asks the shape for a distance and the paint for a straight colour at each
 * pixel centre, and premultiplies while blending; DrawCanvas layers a finished canvas by the same
 * formula. ColourAt undoes the premultiplication where a straight colour is needed, and the two
 * image exports round to bytes, blue first. DrawCanvas, Crop and the background lookup skip
 * positions outside a canvas, but Pixel checks nothing, so its callers must stay in range.
 */
#include "tools/skin_packer/skin_canvas.h"

#include <algorithm>
#include <cmath>

#include "imaging/model/image_buffer.h"

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Clamps before scaling, so sums slightly outside 0..1 cannot wrap round in the byte. Rounds to
// nearest: 0.5 gives 127.5 and so 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

}  // namespace

SkinColour SkinColour::FromRgb(std::uint32_t rgb, float alpha) {
  return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

SkinColour SkinColour::Mix(const SkinColour& a, const SkinColour& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

SkinPaint SolidPaint(SkinColour colour) {
  return [colour](float, float) { return colour; };
}

SkinPaint VerticalPaint(SkinColour top, SkinColour bottom, float y0, float y1) {
  return [=](float, float y) {
    // Equal or reversed ends give t = 0, so the whole shape gets the top colour and nothing is
    // divided by zero.
    const float t = y1 > y0 ? Clamp01((y - y0) / (y1 - y0)) : 0.0f;
    return SkinColour::Mix(top, bottom, t);
  };
}

SkinPaint HorizontalPaint(SkinColour left, SkinColour right, float x0, float x1) {
  return [=](float x, float) {
    const float t = x1 > x0 ? Clamp01((x - x0) / (x1 - x0)) : 0.0f;
    return SkinColour::Mix(left, right, t);
  };
}

SkinShape RectShape(float x, float y, float w, float h) { return RoundRectShape(x, y, w, h, 0.0f); }

SkinShape RoundRectShape(float x, float y, float w, float h, float radius) {
  const float hw = w / 2;
  const float hh = h / 2;
  const float cx = x + hw;
  const float cy = y + hh;
  // The radius is limited to half the shorter side: a 20 x 10 box asked for radius 8 gets 5 and
  // becomes a capsule.
  const float r = std::clamp(radius, 0.0f, std::min(hw, hh));
  return [=](float px, float py) {
    // Symmetry folds the point into one quadrant, where it is measured against the box shrunk by
    // r. For a 10 x 10 square at the origin with r = 0, the point (12, 5) gives qx = 2 and qy =
    // -5, so the distance is 2; the centre gives -5.
    const float qx = std::fabs(px - cx) - (hw - r);
    const float qy = std::fabs(py - cy) - (hh - r);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
  };
}

SkinShape CircleShape(float cx, float cy, float radius) {
  return [=](float px, float py) { return std::hypot(px - cx, py - cy) - radius; };
}

SkinShape SegmentShape(float x0, float y0, float x1, float y1, float width) {
  return [=](float px, float py) {
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    // The nearest point of the line, as a fraction of its length. Clamping it to the ends makes
    // them round; a line of no length becomes a disc at (x0, y0).
    const float t = len2 > 0 ? Clamp01(((px - x0) * dx + (py - y0) * dy) / len2) : 0.0f;
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy)) - width / 2;
  };
}

SkinShape InnerStrokeShape(SkinShape shape, float width) {
  return [shape = std::move(shape), width](float px, float py) {
    const float d = shape(px, py);
    // Inside means past the edge but no deeper than width. With width 3, d = -1 gives -1 (inside)
    // and d = -5 gives 2 (outside).
    return std::max(d, -d - width);
  };
}

SkinShape UnionShape(SkinShape a, SkinShape b) {
  return [a = std::move(a), b = std::move(b)](float px, float py) { return std::min(a(px, py), b(px, py)); };
}

// Negative sizes become 0 and give an empty canvas. The pixel count reads the two size members, so
// they must stay declared before m_pixels.
CSkinCanvas::CSkinCanvas(int width, int height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<std::size_t>(m_width) * m_height * 4, 0.0f) {}

void CSkinCanvas::Clear() { std::fill(m_pixels.begin(), m_pixels.end(), 0.0f); }

void CSkinCanvas::Draw(const SkinShape& shape, const SkinPaint& paint) {
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      // A centre on the edge is covered by half, one half a pixel inside fully, one a quarter
      // pixel outside by 0.25.
      const float coverage = Clamp01(0.5f - shape(px, py));
      if (coverage <= 0.0f) continue;
      const SkinColour c = paint(px, py);
      const float a = Clamp01(c.a) * coverage;
      float* d = MutablePixel(x, y);
      // The paint's colour is straight and is multiplied by a here; what lies below is
      // premultiplied and only scaled. Alpha 0.5 over alpha 0.5 gives 0.75.
      d[0] = c.r * a + d[0] * (1 - a);
      d[1] = c.g * a + d[1] * (1 - a);
      d[2] = c.b * a + d[2] * (1 - a);
      d[3] = a + d[3] * (1 - a);
    }
  }
}

void CSkinCanvas::DrawCanvas(const CSkinCanvas& source, int x, int y) {
  for (int sy = 0; sy < source.m_height; ++sy) {
    const int ty = y + sy;
    if (ty < 0 || ty >= m_height) continue;
    for (int sx = 0; sx < source.m_width; ++sx) {
      const int tx = x + sx;
      if (tx < 0 || tx >= m_width) continue;
      const float* s = source.Pixel(sx, sy);
      float* d = MutablePixel(tx, ty);
      // The source is already premultiplied, so it is added without another multiplication by its
      // alpha.
      for (int i = 0; i < 4; ++i) d[i] = s[i] + d[i] * (1 - s[3]);
    }
  }
}

SkinColour CSkinCanvas::ColourAt(int x, int y) const {
  const float* p = Pixel(x, y);
  // A fully transparent pixel has no colour to recover, and dividing by its alpha would fail.
  if (p[3] <= 0.0f) return {0, 0, 0, 0};
  return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

std::unique_ptr<CImageBuffer> CSkinCanvas::ToImage24(const CSkinCanvas* background, int backX, int backY,
                                                     SkinColour back) const {
  auto image = std::make_unique<CImageBuffer>(m_width, m_height, 24);
  if (!image->GetBits()) return nullptr;
  image->Clear();
  for (int y = 0; y < m_height; ++y) {
    std::uint8_t* row = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < m_width; ++x) {
      SkinColour under = back;
      const int bx = backX + x;
      const int by = backY + y;
      // The choice is made for each pixel, so an image reaching past the background's edge
      // continues in `back`.
      if (background && bx >= 0 && by >= 0 && bx < background->m_width && by < background->m_height) {
        under = background->ColourAt(bx, by);
      }
      const float* p = Pixel(x, y);
      // The alpha of `under` plays no part in the blend, which is why the background has to be
      // opaque.
      row[3 * x + 0] = ToByte(p[2] + under.b * (1 - p[3]));
      row[3 * x + 1] = ToByte(p[1] + under.g * (1 - p[3]));
      row[3 * x + 2] = ToByte(p[0] + under.r * (1 - p[3]));
    }
  }
  return image;
}

std::unique_ptr<CImageBuffer> CSkinCanvas::ToImage32() const {
  auto image = std::make_unique<CImageBuffer>(m_width, m_height, 32);
  if (!image->GetBits()) return nullptr;
  for (int y = 0; y < m_height; ++y) {
    std::uint8_t* row = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < m_width; ++x) {
      const SkinColour c = ColourAt(x, y);
      row[4 * x + 0] = ToByte(c.b);
      row[4 * x + 1] = ToByte(c.g);
      row[4 * x + 2] = ToByte(c.r);
      row[4 * x + 3] = ToByte(c.a);
    }
  }
  return image;
}

CSkinCanvas CSkinCanvas::Crop(int x, int y, int w, int h) const {
  CSkinCanvas part(w, h);
  for (int ty = 0; ty < part.m_height; ++ty) {
    for (int tx = 0; tx < part.m_width; ++tx) {
      const int sx = x + tx;
      const int sy = y + ty;
      // The new canvas starts transparent, so skipped pixels need no writing; x and y may be
      // negative.
      if (sx < 0 || sy < 0 || sx >= m_width || sy >= m_height) continue;
      const float* s = Pixel(sx, sy);
      std::copy(s, s + 4, part.MutablePixel(tx, ty));
    }
  }
  return part;
}
