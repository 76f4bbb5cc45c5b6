#pragma once
// The transform platform's memory surfaces: premultiplied ARGB32 or RGB32
// samples, row 0 first, locked into read or read-write pointers over a
// region. Other modules see them only through IDXSurface.

#include <atomic>
#include <cstdint>
#include <vector>

#include "components/dxtransform/dx_pixel_rows.h"
#include "idl/dxtransform.h"

namespace dxtransform {

// Sample helpers shared by the transforms (premultiplied unless named).
inline DXPMSAMPLE Premultiply(DXSAMPLE s) {
  const auto mul = [a = s.Alpha](BYTE c) { return static_cast<BYTE>((c * a + 127) / 255); };
  return {mul(s.Blue), mul(s.Green), mul(s.Red), s.Alpha};
}
inline DXSAMPLE Unpremultiply(DXPMSAMPLE s) {
  if (s.Alpha == 0) return {};
  if (s.Alpha == 255) return s;
  const auto div = [a = s.Alpha](BYTE c) {
    const int v = (c * 255 + a / 2) / a;
    return static_cast<BYTE>(v > 255 ? 255 : v);
  };
  return {div(s.Blue), div(s.Green), div(s.Red), s.Alpha};
}
// A premultiplied sample over another.
inline DXPMSAMPLE Over(DXPMSAMPLE top, DXPMSAMPLE under) {
  const int keep = 255 - top.Alpha;
  const auto mix = [keep](BYTE t, BYTE u) { return static_cast<BYTE>(t + (u * keep + 127) / 255); };
  return {mix(top.Blue, under.Blue), mix(top.Green, under.Green), mix(top.Red, under.Red),
          mix(top.Alpha, under.Alpha)};
}
// A premultiplied sample scaled by `weight` / 255.
inline DXPMSAMPLE Scale(DXPMSAMPLE s, int weight) {
  const auto mul = [weight](BYTE c) { return static_cast<BYTE>((c * weight + 127) / 255); };
  return {mul(s.Blue), mul(s.Green), mul(s.Red), mul(s.Alpha)};
}

class CDXSurface final : public IDXSurface {
 public:
  // A new surface (refcount 1) cleared to transparent black; null for a
  // format other than the two, or a size below 0 or too large.
  static CDXSurface* Create(int width, int height, const GUID& format);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT GetPixelFormat(GUID* format) override;
  HRESULT GetBounds(RECT* bounds) override;
  HRESULT LockSurface(const RECT* region, ULONG timeoutMs, DWORD flags, REFIID riid, void** pointer,
                      ULONG* generation) override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Premultiplied() const { return premultiplied_; }
  DXPMSAMPLE* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
  void Advance() { ++generation_; }
  // Held by someone besides its one owner.
  bool Shared() const { return refs_.load() > 1; }

 private:
  CDXSurface(int width, int height, bool premultiplied);

  std::atomic<ULONG> refs_{1};
  std::atomic<ULONG> generation_{1};
  int width_;
  int height_;
  bool premultiplied_;
  std::vector<DXPMSAMPLE> pixels_;
};

// The rows of a region locked through a pointer of one of this module's
// premultiplied surfaces, for use in place while the pointer lives; null
// for any other pointer (another module's copy of this code included).
const PixelRowsOut* OwnPremultipliedRows(IDXARGBReadPtr* pointer);

// The bounds of any surface as a width and height; false when they cannot
// be read.
bool SurfaceSize(IDXSurface* surface, int* width, int* height);

}  // namespace dxtransform
