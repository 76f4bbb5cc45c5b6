/*
 * Paints filled shapes by testing pixel centres against an inside function, and copies a surface
 * row by row into a new one of another format. RoundRect, Ellipse and Polygon each come down to a
 * bounding box and such a function, and Fill walks the part of the box that lies on the surface.
 * Both jobs go through IDXSurface and its locked pointers, reading plain samples with Unpack and
 * writing them with PackAndMove, so the surface behind the pointer decides how they are stored.
 */
#include "components/dxtransform/dx_surface_dc.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/com/com_ptr.h"

namespace dxtransform {

// `inside` receives pixel centres in surface coordinates, while the locked pointer counts from the
// corner of the clipped region; hence the subtractions of `left` and `top` below.
template <class Inside>
HRESULT CDXSurfaceDC::Fill(const RECT& bounds, Inside inside) {
  if (!surface_) return E_POINTER;
  RECT whole{};
  if (HRESULT hr = surface_->GetBounds(&whole); FAILED(hr)) return hr;
  const LONG left = std::max(bounds.left, whole.left);
  const LONG top = std::max(bounds.top, whole.top);
  const LONG right = std::min(bounds.right, whole.right);
  const LONG bottom = std::min(bounds.bottom, whole.bottom);
  // A shape wholly off the surface is a success that paints nothing, and no lock is taken.
  if (left >= right || top >= bottom) return S_OK;
  const RECT region{left, top, right, bottom};
  CComPtr<IDXARGBReadWritePtr> rw;
  if (HRESULT hr = surface_->LockSurface(&region, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                         reinterpret_cast<void**>(&rw.p), nullptr);
      FAILED(hr))
    return hr;
  const ULONG width = static_cast<ULONG>(right - left);
  std::vector<DXSAMPLE> row(width);
  const DXSAMPLE black{0, 0, 0, 255};
  for (LONG y = top; y < bottom; ++y) {
    rw->MoveToRow(static_cast<ULONG>(y - top));
    rw->Unpack(row.data(), width, FALSE);
    bool any = false;
    for (LONG x = left; x < right; ++x) {
      if (inside(x + 0.5, y + 0.5)) {
        row[static_cast<std::size_t>(x - left)] = black;
        any = true;
      }
    }
    // Rows the shape does not touch are not written back. The cursor is set again so that writing
    // starts at the row's first sample.
    if (any) {
      rw->MoveToRow(static_cast<ULONG>(y - top));
      rw->PackAndMove(row.data(), width);
    }
  }
  return S_OK;
}

namespace {

// The test is strict, so a centre exactly on the curve stays out. In a 4 x 4 box the corner pixel
// gives 0.75² + 0.75² = 1.125 and is left unpainted; in a 3 x 3 box it gives about 0.89 and is
// painted.
bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  if (rx <= 0 || ry <= 0) return false;
  const double dx = (x - cx) / rx;
  const double dy = (y - cy) / ry;
  return dx * dx + dy * dy < 1.0;
}

}  // namespace

HRESULT CDXSurfaceDC::RoundRect(const RECT& box, int cornerWidth, int cornerHeight) {
  const double l = box.left, t = box.top, r = box.right, b = box.bottom;
  // The radii are at most half the box, so opposite corners never overlap; an oversized corner
  // turns the box into a full ellipse. The sign of a corner size is ignored.
  const double rx = std::min(std::abs(cornerWidth) / 2.0, (r - l) / 2.0);
  const double ry = std::min(std::abs(cornerHeight) / 2.0, (b - t) / 2.0);
  return Fill(box, [=](double x, double y) {
    if (x < l || x >= r || y < t || y >= b) return false;
    if (rx <= 0 || ry <= 0) return true;
    // Outside the corner squares the rectangle is whole.
    const double cx = x < l + rx ? l + rx : x > r - rx ? r - rx : x;
    // (cx, cy) is the centre of the nearest corner ellipse, or the point's own coordinate on an
    // axis where it lies between the corners. With a box from 0 to 10 and 4 x 4 corners, the
    // centre (0.5, 0.5) is measured from (2, 2) and falls outside, while (1.5, 0.5) gives 0.625
    // and is painted.
    const double cy = y < t + ry ? t + ry : y > b - ry ? b - ry : y;
    if (cx == x || cy == y) return true;
    return InEllipse(x, y, cx, cy, rx, ry);
  });
}

HRESULT CDXSurfaceDC::Ellipse(const RECT& box) {
  const double cx = (box.left + box.right) / 2.0;
  const double cy = (box.top + box.bottom) / 2.0;
  const double rx = (box.right - box.left) / 2.0;
  const double ry = (box.bottom - box.top) / 2.0;
  return Fill(box, [=](double x, double y) { return InEllipse(x, y, cx, cy, rx, ry); });
}

HRESULT CDXSurfaceDC::Polygon(const POINT* points, int count) {
  // Fewer than three points enclose no area, which counts as success.
  if (!points || count < 3) return S_OK;
  RECT bounds{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; ++i) {
    bounds.left = std::min(bounds.left, points[i].x);
    bounds.top = std::min(bounds.top, points[i].y);
    bounds.right = std::max(bounds.right, points[i].x);
    bounds.bottom = std::max(bounds.bottom, points[i].y);
  }
  std::vector<POINT> p(points, points + count);
  return Fill(bounds, [&p](double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
      const double yi = p[i].y, yj = p[j].y;
      // An edge counts only when its ends lie on different sides of the sample's height, so
      // horizontal edges drop out and the division below cannot be by zero. Vertices are whole
      // numbers and centres end in .5, so no vertex lies exactly at that height.
      if ((yi > y) != (yj > y)) {
        const double xc = p[i].x + (y - yi) * (p[j].x - p[i].x) / (yj - yi);
        // Each crossing to the right flips the state. In a square from (0, 0) to (4, 4), the
        // centre (0.5, 0.5) has only the right edge beyond it, one flip, so it is inside.
        if (x < xc) in = !in;
      }
    }
    return in;
  });
}

HRESULT CopySurfaceFormat(IDXSurfaceFactory* factory, IDXSurface* source, const GUID& format,
                          const DXSAMPLE* colorKey, IDXSurface** copy) {
  if (!factory || !source || !copy) return E_POINTER;
  *copy = nullptr;
  RECT bounds{};
  if (HRESULT hr = source->GetBounds(&bounds); FAILED(hr)) return hr;
  const SIZE size{bounds.right - bounds.left, bounds.bottom - bounds.top};
  CComPtr<IDXSurface> made;
  if (HRESULT hr = factory->CreateSurface(&size, &format, IID_IDXSurface, reinterpret_cast<void**>(&made.p)); FAILED(hr))
    return hr;
  {
    // Both pointers live in this inner block, so the locks are released before the copy is handed
    // to the caller.
    CComPtr<IDXARGBReadPtr> in;
    if (HRESULT hr = source->LockSurface(nullptr, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&in.p),
                                         nullptr);
        FAILED(hr))
      return hr;
    CComPtr<IDXARGBReadWritePtr> out;
    if (HRESULT hr = made->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                       reinterpret_cast<void**>(&out.p), nullptr);
        FAILED(hr))
      return hr;
    const ULONG width = static_cast<ULONG>(size.cx);
    std::vector<DXSAMPLE> row(width);
    for (LONG y = 0; y < size.cy; ++y) {
      in->MoveToRow(static_cast<ULONG>(y));
      in->Unpack(row.data(), width, FALSE);
      if (colorKey) {
        for (DXSAMPLE& s : row) {
          // Unpack gives colours with alpha divided out, so the key is compared with the plain
          // colour and the sample's own alpha plays no part.
          if (s.Blue == colorKey->Blue && s.Green == colorKey->Green && s.Red == colorKey->Red) {
            s = DXSAMPLE{};
          } else {
            s.Alpha = 255;
          }
        }
      }
      out->MoveToRow(static_cast<ULONG>(y));
      out->PackAndMove(row.data(), width);
    }
  }
  *copy = made.Detach();
  return S_OK;
}

}  // namespace dxtransform
