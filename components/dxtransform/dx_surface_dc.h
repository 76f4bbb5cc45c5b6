#pragma once
// Drawing on a surface as through a device context holding the stock
// black brush: filled shapes in opaque black, a pixel painted when its
// centre lies inside the shape, so a box's right and bottom edges stay
// outside. And the format copy: a surface copied into a new one of another
// format, samples of a colour key turning transparent black.

#include "idl/dxtransform.h"

namespace dxtransform {

class CDXSurfaceDC {
 public:
  // The surface stays the caller's; every shape locks it while it draws.
  explicit CDXSurfaceDC(IDXSurface* surface) : surface_(surface) {}

  // A rectangle whose corners are quarters of an ellipse of the given
  // width and height (a zero size gives square corners).
  HRESULT RoundRect(const RECT& box, int cornerWidth, int cornerHeight);
  // The ellipse inside `box`.
  HRESULT Ellipse(const RECT& box);
  // The polygon through `points` (closed, alternate filling).
  HRESULT Polygon(const POINT* points, int count);

 private:
  template <class Inside>
  HRESULT Fill(const RECT& bounds, Inside inside);

  IDXSurface* surface_;
};

// A new `format` surface of `source`'s size with its samples; with a
// `colorKey` (compared on blue, green and red) matching samples become
// transparent black and the others opaque.
HRESULT CopySurfaceFormat(IDXSurfaceFactory* factory, IDXSurface* source, const GUID& format,
                          const DXSAMPLE* colorKey, IDXSurface** copy);

}  // namespace dxtransform
