#pragma once
// A surface of the tests' outside host: an IDXSurface of the transform
// platform held inside, which may also answer IEffectSurface as a host's
// surfaces do: a packed DIB (slot 13), a planar 4:2:0 picture (17), the
// commit after the planes were written (28), a blur of another host
// surface into this one (30, recorded, not done) and the availability test
// (31). Every IEffectSurface slot called is logged in order.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "idl/orlenth.h"
#include "platform/ui/gdi/dib_types.h"

namespace overlay_test {

class TestHostSurface final : public IDXSurface, public IEffectSurface {
 public:
  // Holds a reference to `inner`; the new surface's count is 1.
  explicit TestHostSurface(IDXSurface* inner) : inner_(inner) { inner_->AddRef(); }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDXSurface) {
      *object = static_cast<IDXSurface*>(this);
    } else if (riid == IID_IEffectSurface && offersEffectSurface) {
      *object = static_cast<IEffectSurface*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetPixelFormat(GUID* format) override { return inner_->GetPixelFormat(format); }
  HRESULT GetBounds(RECT* bounds) override { return inner_->GetBounds(bounds); }
  HRESULT LockSurface(const RECT* region, ULONG timeoutMs, DWORD flags, REFIID riid, void** pointer,
                      ULONG* generation) override {
    ++locks;
    return inner_->LockSurface(region, timeoutMs, flags, riid, pointer, generation);
  }

  HRESULT HostSlot3() override { return Other(3); }
  HRESULT HostSlot4() override { return Other(4); }
  HRESULT HostSlot5() override { return Other(5); }
  HRESULT HostSlot6() override { return Other(6); }
  HRESULT HostSlot7() override { return Other(7); }
  HRESULT HostSlot8() override { return Other(8); }
  HRESULT HostSlot9() override { return Other(9); }
  HRESULT HostSlot10() override { return Other(10); }
  HRESULT HostSlot11() override { return Other(11); }
  HRESULT HostSlot12() override { return Other(12); }
  HRESULT GetDib(const BITMAPINFO** info, const void** bits) override {
    calls.push_back(13);
    if (!info || !bits) return E_POINTER;
    if (dibInfo_.empty()) return E_NOTIMPL;
    *info = reinterpret_cast<const BITMAPINFO*>(dibInfo_.data());
    *bits = dibBits_.data();
    return S_OK;
  }
  HRESULT HostSlot14() override { return Other(14); }
  HRESULT HostSlot15() override { return Other(15); }
  HRESULT HostSlot16() override { return Other(16); }
  HRESULT GetPlanarPicture(EffectPlanarDescriptor** descriptor) override {
    calls.push_back(17);
    if (!descriptor) return E_POINTER;
    *descriptor = planes.empty() ? nullptr : &descriptor_;
    return planes.empty() ? E_NOTIMPL : S_OK;
  }
  HRESULT HostSlot18() override { return Other(18); }
  HRESULT HostSlot19() override { return Other(19); }
  HRESULT WarpFrom(IEffectSurface*, const RECT*, const double*) override { return Other(20); }
  HRESULT HostSlot21() override { return Other(21); }
  HRESULT BeginWarp() override { return Other(22); }
  HRESULT HostSlot23() override { return Other(23); }
  HRESULT HostSlot24() override { return Other(24); }
  HRESULT HostSlot25() override { return Other(25); }
  HRESULT HostSlot26() override { return Other(26); }
  HRESULT HostSlot27() override { return Other(27); }
  HRESULT Commit() override {
    calls.push_back(28);
    if (keepCommittedPlanes) committedPlanes = planes;
    return S_OK;
  }
  HRESULT HostSlot29() override { return Other(29); }
  HRESULT BlurFrom(IEffectSurface* input, int radius) override {
    calls.push_back(30);
    blurInput = input;
    blurRadius = radius;
    return blurResult;
  }
  HRESULT FastPathAvailable() override {
    calls.push_back(31);
    return available;
  }

  // A 4:2:0 picture of sizeX x sizeY: the luma plane, then the two chroma
  // planes of a quarter of its size each, in one block.
  void SetPlanar(int sizeX, int sizeY) {
    const std::size_t luma = static_cast<std::size_t>(sizeX) * static_cast<std::size_t>(sizeY);
    planes.assign(luma + 2 * (luma / 4), 0);
    descriptor_.sizeX = sizeX;
    descriptor_.sizeY = sizeY;
    descriptor_.luma = planes.data();
  }
  // A packed DIB: the header (with any colour table after it) and its rows.
  void SetDib(const BITMAPINFOHEADER& header, const std::vector<std::uint8_t>& bits,
              const std::vector<RGBQUAD>& colours = {}) {
    dibInfo_.assign(sizeof(BITMAPINFO) + colours.size() * sizeof(RGBQUAD), 0);
    std::memcpy(dibInfo_.data(), &header, sizeof header);
    if (!colours.empty()) std::memcpy(dibInfo_.data() + sizeof header, colours.data(), colours.size() * sizeof(RGBQUAD));
    dibBits_ = bits;
  }
  EffectPlanarDescriptor& Descriptor() { return descriptor_; }

  bool offersEffectSurface = true;
  HRESULT available = S_OK;  // slot 31's answer
  HRESULT blurResult = S_OK;  // slot 30's answer
  std::vector<int> calls;
  std::vector<std::uint8_t> planes;
  std::vector<std::uint8_t> committedPlanes;  // the planes as they were at the commit
  bool keepCommittedPlanes = true;  // a benchmark's host keeps no copy
  IEffectSurface* blurInput = nullptr;
  int blurRadius = 0;
  int locks = 0;

 private:
  ~TestHostSurface() { inner_->Release(); }
  HRESULT Other(int slot) {
    calls.push_back(slot);
    return E_NOTIMPL;
  }

  std::atomic<ULONG> refs_{1};
  IDXSurface* inner_;
  EffectPlanarDescriptor descriptor_;
  std::vector<std::uint8_t> dibInfo_;
  std::vector<std::uint8_t> dibBits_;
};

}  // namespace overlay_test
