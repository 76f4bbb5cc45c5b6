#pragma once
// IDisplaySurface: one surface of the display (an off-screen RGB surface, a
// YUY2 surface or an overlay), as the surface images see it. The display
// makes surfaces and hands each to a surface image, which then owns it.
//
// The contract the display's surfaces keep:
// - Describe() gives the size, the pitch, the bit count and the kind of the
//   surface (RGB, or YUV with its FourCC; overlay or not).
// - Lock() locks the whole surface, waiting while it is busy, and hands out
//   the address of the top row and the pitch; every successful Lock is
//   followed by one Unlock.
// - A surface can be lost (its memory given up, for example after a display
//   mode change): IsLost() tells, Restore() gets the memory back.
// - Blt() copies a rectangle of another surface of the same display into a
//   rectangle of this one, stretching when the sizes differ and waiting
//   while either is busy; null rectangles mean the whole surface. It returns
//   DDERR_SURFACEBUSY when a surface stayed busy, another failure code when
//   the blit was refused.
// - ColorFill() fills a rectangle (null: the whole surface) with a raw pixel
//   value of the surface's format.

#include <cstdint>

// The result codes of surface operations (DDERR_SURFACEBUSY,
// DDERR_SURFACELOST, ...) and the FourCCs of YUV surfaces come with the
// display layer's records.
#include "platform/ui/display/display_types.h"
#include "platform/win/types.h"

struct SurfaceDescription {
  int width = 0;
  int height = 0;
  std::int64_t pitch = 0;
  // RGB surfaces: the pixel format's bit count; YUV surfaces: the YUV bit count.
  int bitsPerPixel = 0;
  // 0 for RGB surfaces; the FourCC of a YUV surface.
  DWORD fourCC = 0;
  bool isOverlay = false;
};

class IDisplaySurface {
 public:
  virtual ~IDisplaySurface() = default;

  virtual SurfaceDescription Describe() const = 0;
  virtual HRESULT Lock(BYTE** bits, std::int64_t* pitch) = 0;
  virtual HRESULT Unlock() = 0;
  virtual bool IsLost() const = 0;
  virtual HRESULT Restore() = 0;
  virtual HRESULT Blt(const RECT* destRect, IDisplaySurface& source, const RECT* sourceRect) = 0;
  virtual HRESULT ColorFill(const RECT* rect, DWORD value) = 0;
};
