/*
 * Keeps pixels in one contiguous array and gives access to them through locks. A lock on a
 * CDXSurface checks the region and the interface asked for, then returns a CSurfacePointer, which
 * holds a reference to the surface and walks a cursor over that region, converting between plain
 * and premultiplied samples. The generation number moves on when a writable pointer is let go, not
 * when samples are written. Code in this module can pass over the cursor and use the rows in place
 * through OwnPremultipliedRows, for as long as it holds the pointer.
 */
#include "components/dxtransform/dx_surface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "platform/com/com_ptr.h"

namespace dxtransform {
namespace {

// The in-place view of a locked region, answered only to this module's own
// code: the interface's id ends in the address of this module's copy of a
// variable, so another module's pointers do not answer it and no call
// crosses into a copy of this code whose types this one does not know.
struct IDXOwnRows : IUnknown {
  virtual const PixelRowsOut* OwnRows(const void* moduleToken) = 0;
};
const char g_moduleToken = 0;
// Keeps the first eight bytes of the literal and overwrites the last eight with the address of
// g_moduleToken, widened to 64 bits so that Data4 is filled whole on a 32-bit build too.
IID OwnRowsIid() {
  IID iid = MakeGuid("{5B0D3E21-7A4C-4F0E-9C61-2E8B1F6A7D30}");
  const auto token = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&g_moduleToken));
  std::memcpy(iid.Data4, &token, sizeof iid.Data4);
  return iid;
}
const IID IID_IDXOwnRows = OwnRowsIid();

// A locked region of a CDXSurface. The surface stays alive while the
// pointer does; a released read-write pointer advances its generation.
class CSurfacePointer final : public IDXARGBReadWritePtr, public IDXOwnRows {
 public:
  CSurfacePointer(CDXSurface* surface, RECT region, bool writable)
      : surface_(surface), region_(region), writable_(writable) {
    surface_->AddRef();
    // Rows of the region lie a full surface width apart, so the last value is the surface's width
    // and not the region's.
    rows_ = {surface_->Row(region.top) + region.left, Width(), Height(), surface_->Width()};
  }

  const PixelRowsOut* OwnRows(const void* moduleToken) override {
    // The token is compared as well as the interface id. An RGB32 surface yields null, since only
    // premultiplied samples may be used in place.
    return moduleToken == &g_moduleToken && surface_->Premultiplied() ? &rows_ : nullptr;
  }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // The read-write id is answered only for a writable lock, so a reader cannot turn its pointer
    // into a writer.
    if (riid == IID_IUnknown || riid == IID_IDXARGBReadPtr || (writable_ && riid == IID_IDXARGBReadWritePtr)) {
      *object = static_cast<IDXARGBReadWritePtr*>(this);
      AddRef();
      return S_OK;
    }
    if (riid == IID_IDXOwnRows) {
      *object = static_cast<IDXOwnRows*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      // Advance has to come before the surface's Release, which may delete the surface.
      if (writable_) surface_->Advance();
      surface_->Release();
      delete this;
    }
    return left;
  }

  void GetLockedSize(ULONG* width, ULONG* height) override {
    if (width) *width = static_cast<ULONG>(Width());
    if (height) *height = static_cast<ULONG>(Height());
  }
  void MoveToRow(ULONG y) override { MoveToXY(0, y); }
  // Positions count from the region's corner. The column may rest at Width(), one past the last
  // sample, where Clip gives 0; the row stops at the last one, or at 0 in an empty region.
  void MoveToXY(ULONG x, ULONG y) override {
    x_ = std::min<ULONG>(x, static_cast<ULONG>(Width()));
    y_ = std::min<ULONG>(y, static_cast<ULONG>(std::max(Height() - 1, 0)));
  }
  // Only the column moves, so once the end of a row is reached further reads give nothing until
  // MoveToRow or MoveToXY. An RGB32 surface reports alpha 255 whatever its array holds.
  DXSAMPLE* Unpack(DXSAMPLE* buffer, ULONG count, BOOL move) override {
    const ULONG n = Clip(count);
    const DXPMSAMPLE* from = Current();
    if (!surface_->Premultiplied()) {
      for (ULONG i = 0; i < n; ++i) buffer[i] = {from[i].Blue, from[i].Green, from[i].Red, 255};
    } else {
      for (ULONG i = 0; i < n; ++i) buffer[i] = Unpremultiply(from[i]);
    }
    if (move) x_ += n;
    return buffer;
  }
  DXPMSAMPLE* UnpackPremult(DXPMSAMPLE* buffer, ULONG count, BOOL move) override {
    const ULONG n = Clip(count);
    const DXPMSAMPLE* from = Current();
    if (surface_->Premultiplied()) {
      if (n) std::memcpy(buffer, from, n * sizeof(DXPMSAMPLE));
    } else {
      for (ULONG i = 0; i < n; ++i) buffer[i] = {from[i].Blue, from[i].Green, from[i].Red, 255};
    }
    if (move) x_ += n;
    return buffer;
  }
  void PackAndMove(const DXSAMPLE* samples, ULONG count) override {
    const ULONG n = Clip(count);
    DXPMSAMPLE* to = Current();
    if (surface_->Premultiplied()) {
      for (ULONG i = 0; i < n; ++i) to[i] = Premultiply(samples[i]);
    } else {
      for (ULONG i = 0; i < n; ++i) to[i] = {samples[i].Blue, samples[i].Green, samples[i].Red, 255};
    }
    x_ += n;
  }
  void PackPremultAndMove(const DXPMSAMPLE* samples, ULONG count) override {
    const ULONG n = Clip(count);
    DXPMSAMPLE* to = Current();
    if (surface_->Premultiplied()) {
      if (n) std::memcpy(to, samples, n * sizeof(DXPMSAMPLE));
    } else {
      for (ULONG i = 0; i < n; ++i) to[i] = {samples[i].Blue, samples[i].Green, samples[i].Red, 255};
    }
    x_ += n;
  }
  // The rectangle is relative to the locked region and is cut to it; a reversed or outlying one
  // paints nothing. The cursor is neither used nor moved.
  void FillRect(const RECT* rect, DXPMSAMPLE sample, BOOL over) override {
    RECT r = rect ? *rect : RECT{0, 0, Width(), Height()};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, Width());
    r.bottom = std::min(r.bottom, Height());
    // With alpha 255 nothing of the old sample is kept by Over, so on RGB32 both modes store the
    // plain colour.
    if (!surface_->Premultiplied()) sample.Alpha = 255;
    for (int y = r.top; y < r.bottom; ++y) {
      DXPMSAMPLE* row = surface_->Row(region_.top + y) + region_.left;
      for (int x = r.left; x < r.right; ++x) {
        DXPMSAMPLE v = over ? Over(sample, row[x]) : sample;
        if (!surface_->Premultiplied()) v.Alpha = 255;
        row[x] = v;
      }
    }
  }

 private:
  int Width() const { return region_.right - region_.left; }
  int Height() const { return region_.bottom - region_.top; }
  // The samples left between the cursor and the region's right edge, at most `count`. In a region
  // 10 wide with x_ at 7, a count of 5 becomes 3; the caller is not told, and the rest of its
  // buffer stays as it was. The subtraction cannot wrap because x_ stays at or below Width().
  ULONG Clip(ULONG count) const {
    if (Height() <= 0) return 0;
    return std::min<ULONG>(count, static_cast<ULONG>(Width()) - x_);
  }
  DXPMSAMPLE* Current() { return surface_->Row(region_.top + static_cast<int>(y_)) + region_.left + x_; }

  std::atomic<ULONG> refs_{1};
  CDXSurface* surface_;
  RECT region_;
  bool writable_;
  PixelRowsOut rows_;
  ULONG x_ = 0;
  ULONG y_ = 0;
};

}  // namespace

// An RGB32 surface starts as opaque black instead, so its stored alpha is 255 from the beginning.
CDXSurface::CDXSurface(int width, int height, bool premultiplied)
    : width_(width),
      height_(height),
      premultiplied_(premultiplied),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
              premultiplied ? DXPMSAMPLE{} : DXPMSAMPLE{0, 0, 0, 255}) {}

CDXSurface* CDXSurface::Create(int width, int height, const GUID& format) {
  const bool premultiplied = format == DXFORMAT_PMARGB32;
  if (!premultiplied && format != DXFORMAT_RGB32) return nullptr;
  constexpr long long kMaxSamples = 1LL << 28;
  // The product is taken in 64 bits because it can exceed an int: 65536 x 65536 is 2^32. A width
  // or height of 0 passes and gives an empty surface.
  if (width < 0 || height < 0 || static_cast<long long>(width) * height > kMaxSamples) return nullptr;
  return new (std::nothrow) CDXSurface(width, height, premultiplied);
}

HRESULT CDXSurface::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDXSurface) {
    *object = static_cast<IDXSurface*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CDXSurface::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CDXSurface::GetPixelFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = premultiplied_ ? DXFORMAT_PMARGB32 : DXFORMAT_RGB32;
  return S_OK;
}

HRESULT CDXSurface::GetBounds(RECT* bounds) {
  if (!bounds) return E_POINTER;
  *bounds = {0, 0, width_, height_};
  return S_OK;
}

HRESULT CDXSurface::LockSurface(const RECT* region, ULONG, DWORD flags, REFIID riid, void** pointer,
                                ULONG* generation) {
  if (!pointer) return E_POINTER;
  *pointer = nullptr;
  const RECT r = region ? *region : RECT{0, 0, width_, height_};
  // An empty region (left equal to right, or top to bottom) is accepted and gives a pointer that
  // moves no samples; a reversed one is refused.
  if (r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_ || r.left > r.right || r.top > r.bottom) {
    return E_INVALIDARG;
  }
  const bool writable = (flags & DXLOCKF_READWRITE) != 0;
  // A read-write lock may also be asked for as a read pointer; it still counts as writable, so its
  // release advances the generation.
  if (riid != IID_IDXARGBReadPtr && !(writable && riid == IID_IDXARGBReadWritePtr)) return E_NOINTERFACE;
  auto* locked = new (std::nothrow) CSurfacePointer(this, r, writable);
  if (!locked) return E_OUTOFMEMORY;
  *pointer = static_cast<IDXARGBReadWritePtr*>(locked);
  // This is the number at the time of the lock; a writable pointer's own changes show only after
  // its release.
  if (generation) *generation = generation_;
  return S_OK;
}

const PixelRowsOut* OwnPremultipliedRows(IDXARGBReadPtr* pointer) {
  if (!pointer) return nullptr;
  IDXOwnRows* own = nullptr;
  if (FAILED(pointer->QueryInterface(IID_IDXOwnRows, reinterpret_cast<void**>(&own))) || !own) return nullptr;
  // The rows are a member of the pointer object, so the result must not be used after the caller
  // lets go of `pointer`.
  const PixelRowsOut* rows = own->OwnRows(&g_moduleToken);
  own->Release();  // the caller's pointer keeps the object alive
  return rows;
}

bool SurfaceSize(IDXSurface* surface, int* width, int* height) {
  RECT bounds{};
  if (!surface || FAILED(surface->GetBounds(&bounds))) return false;
  *width = bounds.right - bounds.left;
  *height = bounds.bottom - bounds.top;
  return *width >= 0 && *height >= 0;
}

}  // namespace dxtransform
