#include "playback/effects/image_effects/row_effects.h"

#include <cstdint>

#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"
#include "playback/effects/pixels/effect_pixels.h"
#include "playback/effects/pixels/effect_rows.h"

namespace {

using RowRule = void (*)(BYTE*, std::int64_t, const BYTE*, std::int64_t, int, int, int);

void ApplyRows(RowRule rule, CBaseImage* source, CBaseImage* destination) {
  if (!EffectPicturesMatch(source, destination)) return;
  CPictureLocks locks(*source, *destination);
  if (!locks.Ok()) return;
  rule(locks.Rows(1).bits, locks.Rows(1).pitch, locks.Rows(0).bits, locks.Rows(0).pitch, source->GetWidth(),
       source->GetHeight(), source->GetBitsPerPixel());
}

// Turns the source a quarter into a new picture of H x W and fits it into
// the destination on black.
void ApplyQuarterTurn(bool clockwise, CBaseImage* source, CBaseImage* destination) {
  if (!EffectPicturesMatch(source, destination)) return;
  const int W = source->GetWidth();
  const int H = source->GetHeight();
  const int bytes = source->GetBytesPerPixel();
  CImageBuffer turned(H, W, source->GetBitsPerPixel());
  if (turned.GetBits() == nullptr) return;
  turned.Clear();
  {
    CImageLock lock(*source);
    if (!lock) return;
    const std::int64_t pitch = source->GetPitch();
    for (int i = 0; i < W; ++i) {
      BYTE* out = turned.GetBits() + i * turned.GetPitch();
      for (int j = 0; j < H; ++j, out += bytes) {
        const BYTE* in = clockwise ? lock.Bits() + (H - 1 - j) * pitch + static_cast<std::int64_t>(i) * bytes
                                   : lock.Bits() + j * pitch + static_cast<std::int64_t>(W - 1 - i) * bytes;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
  }
  StretchImageInto(*destination, turned, true, 0);
}

}  // namespace

void CGrayEffect::Apply(CBaseImage* source, CBaseImage* destination, int) { ApplyRows(GrayRows, source, destination); }

void CMirrorHorizontalEffect::Apply(CBaseImage* source, CBaseImage* destination, int) {
  ApplyRows(MirrorRows, source, destination);
}

void CMirrorVerticalEffect::Apply(CBaseImage* source, CBaseImage* destination, int) {
  ApplyRows(FlipRows, source, destination);
}

void CRotate180Effect::Apply(CBaseImage* source, CBaseImage* destination, int) {
  ApplyRows(Rotate180Rows, source, destination);
}

void CRotate90Effect::Apply(CBaseImage* source, CBaseImage* destination, int) {
  ApplyQuarterTurn(true, source, destination);
}

void CRotate270Effect::Apply(CBaseImage* source, CBaseImage* destination, int) {
  ApplyQuarterTurn(false, source, destination);
}
