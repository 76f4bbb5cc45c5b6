/*
 * Plays a display surface for tests by steering its calls through public fields. A test sets flags
 * and result codes first, hands the surface to an image, and afterwards reads the counters and
 * recorded arguments. The flag lost makes Lock fail until Restore succeeds and clears it; blits,
 * fills and Unlock do not look at it.
 */
#pragma once
// A display surface in memory for the surface image tests: it keeps its
// pixels in a vector, counts locks and unlocks, can be made lost, busy or
// refusing, and records blits and colour fills.

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/model/display_surface.h"

class FakeSurface : public IDisplaySurface {
 public:
  // The pixel memory is pitch times height bytes, all 0xEE, so row padding and unwritten bytes
  // stand out: 3 x 2 at pitch 16 takes 32 bytes.
  FakeSurface(int width, int height, std::int64_t pitch, int bits, DWORD fourCC = 0,
              bool overlay = false)
      : memory(static_cast<std::size_t>(pitch * height), 0xEE) {
    desc.width = width;
    desc.height = height;
    desc.pitch = pitch;
    desc.bitsPerPixel = bits;
    desc.fourCC = fourCC;
    desc.isOverlay = overlay;
    lockPitch = pitch;
  }

  SurfaceDescription Describe() const override { return desc; }

  HRESULT Lock(BYTE** bits, std::int64_t* pitch) override {
    // A refused lock leaves both outputs unwritten and is not counted, while Unlock and Restore
    // count failed calls too.
    if (lost || failLock) return DDERR_SURFACELOST;
    ++locks;
    *bits = memory.data();
    *pitch = lockPitch;
    return S_OK;
  }
  HRESULT Unlock() override {
    ++unlocks;
    return failUnlock ? E_FAIL : S_OK;
  }
  bool IsLost() const override { return lost; }
  HRESULT Restore() override {
    ++restores;
    if (restoreFails) return E_FAIL;
    lost = false;
    return S_OK;
  }
  HRESULT Blt(const RECT* destRect, IDisplaySurface& source, const RECT* sourceRect) override {
    ++blts;
    lastSource = &source;
    // The rectangle is copied, since the caller's may be gone when the test looks; nullopt records
    // a null pointer.
    lastDest = destRect ? std::optional<RECT>(*destRect) : std::nullopt;
    lastSourceRect = sourceRect ? std::optional<RECT>(*sourceRect) : std::nullopt;
    return bltResult;
  }
  HRESULT ColorFill(const RECT* rect, DWORD value) override {
    ++fills;
    lastFillRect = rect ? std::optional<RECT>(*rect) : std::nullopt;
    lastFillValue = value;
    return fillResult;
  }

  SurfaceDescription desc;
  std::vector<BYTE> memory;
  // Can be set apart from desc.pitch, so that a lock reports another pitch than Describe.
  std::int64_t lockPitch = 0;
  bool lost = false;
  bool restoreFails = false;
  bool failLock = false;
  bool failUnlock = false;
  HRESULT bltResult = S_OK;
  HRESULT fillResult = S_OK;
  int locks = 0;
  int unlocks = 0;
  int restores = 0;
  int blts = 0;
  int fills = 0;
  IDisplaySurface* lastSource = nullptr;
  std::optional<RECT> lastDest;
  std::optional<RECT> lastSourceRect;
  std::optional<RECT> lastFillRect;
  DWORD lastFillValue = 0;
};
