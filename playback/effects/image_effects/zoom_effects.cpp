/*
 * Zooms and pans by choosing a source rectangle for the given progress and stretching it over the
 * destination. Each effect class only names its kind of movement; ApplyZoom works out the
 * rectangle in 1/256 pixel, so the window can move by less than a pixel between frames. Nothing is
 * kept between calls, so frames may be drawn in any order.
 */
#include "playback/effects/image_effects/zoom_effects.h"

#include <cstdint>

#include "imaging/model/image_copy.h"
#include "playback/effects/pixels/effect_pixels.h"
#include "playback/effects/pixels/zoom_rect.h"

namespace {

// ((size >> 3) x p) >> 8: an eighth of the size at the given share, in
// 1/256 pixel.
inline LONG EighthAt(int size, int p) {
  // The product is taken in 64 bits so that it cannot overflow. For size 640 and p = 65536 it
  // gives 80 x 65536 >> 8 = 20480, which is 80 pixels.
  return static_cast<LONG>((static_cast<std::int64_t>(size >> 3) * p) >> 8);
}

enum class Zoom { kIn, kOut, kRight, kDown, kLeft, kUp };

void ApplyZoom(Zoom zoom, CBaseImage* source, CBaseImage* destination, int progress) {
  if (!EffectPicturesMatch(source, destination)) return;
  const int p = ClampProgress(progress);
  // At these ends the share is 0 and the rectangle would be the whole picture, so a copy does.
  if ((zoom == Zoom::kIn && p == 0) || (zoom == Zoom::kOut && p == kFullProgress)) {
    CopyImageData(*destination, *source);
    return;
  }
  const LONG w = destination->GetWidth();
  const LONG h = destination->GetHeight();
  RECT r{};
  switch (zoom) {
    case Zoom::kIn:
    case Zoom::kOut: {
      const int share = zoom == Zoom::kIn ? p : kFullProgress - p;
      r.left = EighthAt(w, share);
      r.top = EighthAt(h, share);
      r.right = w * 256 - r.left;
      r.bottom = h * 256 - r.top;
      break;
    }
    // The pans keep a window of 224/256 of each side, centred across the movement by the margins
    // 16 and 240. For w = 640 it is 560 pixels wide and starts at the left edge.
    case Zoom::kRight:
      r.left = EighthAt(w, p);
      r.top = h * 16;
      r.right = w * 224 + r.left;
      r.bottom = h * 240;
      break;
    case Zoom::kDown:
      r.left = w * 16;
      r.top = EighthAt(h, p);
      r.right = w * 240;
      r.bottom = h * 224 + r.top;
      break;
    // Runs from the far edge back: at p = 0 and w = 640 the window spans pixels 80 to 640.
    case Zoom::kLeft:
      r.right = w * 256 - EighthAt(w, p);
      r.left = r.right - w * 224;
      r.top = h * 16;
      r.bottom = h * 240;
      break;
    case Zoom::kUp:
      r.bottom = h * 256 - EighthAt(h, p);
      r.top = r.bottom - h * 224;
      r.left = w * 16;
      r.right = w * 240;
      break;
  }
  ZoomRectInto(*destination, *source, r);
}

}  // namespace

void CRunInEffect::Apply(CBaseImage* source, CBaseImage* destination, int progress) {
  ApplyZoom(Zoom::kIn, source, destination, progress);
}

void CRunOutEffect::Apply(CBaseImage* source, CBaseImage* destination, int progress) {
  ApplyZoom(Zoom::kOut, source, destination, progress);
}

void CPanRightEffect::Apply(CBaseImage* source, CBaseImage* destination, int progress) {
  ApplyZoom(Zoom::kRight, source, destination, progress);
}

void CPanDownEffect::Apply(CBaseImage* source, CBaseImage* destination, int progress) {
  ApplyZoom(Zoom::kDown, source, destination, progress);
}

void CPanLeftEffect::Apply(CBaseImage* source, CBaseImage* destination, int progress) {
  ApplyZoom(Zoom::kLeft, source, destination, progress);
}

void CPanUpEffect::Apply(CBaseImage* source, CBaseImage* destination, int progress) {
  ApplyZoom(Zoom::kUp, source, destination, progress);
}
