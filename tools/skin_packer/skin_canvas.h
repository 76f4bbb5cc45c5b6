#pragma once
// CSkinCanvas: the packer's drawing surface. Pixels are premultiplied RGBA
// floats; shapes are described by signed distance functions and drawn
// anti-aliased with the coverage of each pixel centre (0.5 - distance,
// clamped to 0..1). Plain C++ so that the packer needs no window system.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CImageBuffer;

// A straight (not premultiplied) colour, channels 0..1.
struct SkinColour {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;

  static SkinColour FromRgb(std::uint32_t rgb, float alpha = 1.0f);
  SkinColour WithAlpha(float alpha) const { return {r, g, b, alpha}; }
  // a * (1 - t) + b * t per channel.
  static SkinColour Mix(const SkinColour& a, const SkinColour& b, float t);
};

// Paint of a shape: its colour at a pixel centre.
using SkinPaint = std::function<SkinColour(float x, float y)>;

SkinPaint SolidPaint(SkinColour colour);
// From `top` at y0 to `bottom` at y1 (clamped outside).
SkinPaint VerticalPaint(SkinColour top, SkinColour bottom, float y0, float y1);
SkinPaint HorizontalPaint(SkinColour left, SkinColour right, float x0, float x1);

// Signed distance of a point to a shape: negative inside.
using SkinShape = std::function<float(float x, float y)>;

SkinShape RectShape(float x, float y, float w, float h);
SkinShape RoundRectShape(float x, float y, float w, float h, float radius);
SkinShape CircleShape(float cx, float cy, float radius);
// A line of the given width with round ends.
SkinShape SegmentShape(float x0, float y0, float x1, float y1, float width);
// The shape's band of `width` just inside its edge.
SkinShape InnerStrokeShape(SkinShape shape, float width);
SkinShape UnionShape(SkinShape a, SkinShape b);

class CSkinCanvas {
 public:
  // A transparent canvas.
  CSkinCanvas(int width, int height);

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

  void Clear();
  // Source-over of the paint through the shape's coverage.
  void Draw(const SkinShape& shape, const SkinPaint& paint);
  // Copies another canvas's pixels over this one at (x, y), source over.
  void DrawCanvas(const CSkinCanvas& source, int x, int y);

  // Premultiplied pixel (x, y): r, g, b, a.
  const float* Pixel(int x, int y) const { return &m_pixels[(static_cast<std::size_t>(y) * m_width + x) * 4]; }
  // The straight colour of a pixel.
  SkinColour ColourAt(int x, int y) const;

  // A 24-bit image of the canvas laid over an opaque background (a canvas
  // of at least this size, read from (backX, backY), or, without one, the
  // colour `back`).
  std::unique_ptr<CImageBuffer> ToImage24(const CSkinCanvas* background, int backX, int backY,
                                          SkinColour back) const;
  // A 32-bit image: blue, green, red and alpha, straight colours.
  std::unique_ptr<CImageBuffer> ToImage32() const;
  // A canvas of the part (x, y, w, h); pixels outside stay transparent.
  CSkinCanvas Crop(int x, int y, int w, int h) const;

 private:
  float* MutablePixel(int x, int y) { return &m_pixels[(static_cast<std::size_t>(y) * m_width + x) * 4]; }

  int m_width = 0;
  int m_height = 0;
  std::vector<float> m_pixels;
};
