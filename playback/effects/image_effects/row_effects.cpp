#include "playback/effects/image_effects/row_effects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "imaging/core/cpu_info.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_geometry.h"
#include "imaging/pixels/blit.h"
#include "imaging/pixels/turned_area_reducer.h"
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
// the destination on black. The turn goes in tiles of kTurnTile x kTurnTile
// pixels, so the source rows a tile reads down stay in the cache while the
// tile's output rows are written; the fourth byte of a 32-bit pixel is 0.
constexpr int kTurnTile = 16;

// Where the level has a reducer of turned pictures and the turned picture
// gets narrower and shorter to fit: the fitted rectangle reduced straight
// from the source (the bytes of turning, then fitting) and the border around
// it in colour 0. False with nothing written otherwise.
bool ReduceTurned(bool clockwise, CBaseImage& source, CBaseImage& destination) {
  const ReduceTurnedAreaRoutine reduce = SelectRoutine(kReduceTurnedAreaTable);
  if (reduce == nullptr || source.GetBitsPerPixel() != 32) return false;
  const int W = source.GetWidth();
  const int H = source.GetHeight();
  RECT fitted{};
  FitSizeCentered(H, W, destination.GetWidth(), destination.GetHeight(), &fitted);
  const int dw = fitted.right - fitted.left;
  const int dh = fitted.bottom - fitted.top;
  {
    CPictureLocks locks(source, destination);
    if (!locks.Ok()) return false;
    const PixelRows to = locks.Rows(1);
    if (!reduce(to.Row(fitted.top) + static_cast<std::int64_t>(fitted.left) * 4, to.pitch, dw, dh, locks.Rows(0).bits,
                locks.Rows(0).pitch, W, H, clockwise)) {
      return false;
    }
  }
  FillImageBorders(destination, fitted.left, fitted.top, dw, dh, 0);
  return true;
}

void ApplyQuarterTurn(bool clockwise, CBaseImage* source, CBaseImage* destination) {
  if (!EffectPicturesMatch(source, destination)) return;
  if (ReduceTurned(clockwise, *source, *destination)) return;
  const int W = source->GetWidth();
  const int H = source->GetHeight();
  const int bytes = source->GetBytesPerPixel();
  CImageBuffer turned(H, W, source->GetBitsPerPixel());
  if (turned.GetBits() == nullptr) return;
  const std::int64_t turnedPitch = turned.GetPitch();
  // Every byte of a 32-bit row is written below; other rows keep padding.
  if (bytes != 4 || turnedPitch != static_cast<std::int64_t>(H) * 4) turned.Clear();
  {
    CImageLock lock(*source);
    if (!lock) return;
    const std::int64_t pitch = source->GetPitch();
    // Output pixel (j, i) reads source pixel (i, H - 1 - j) turning
    // clockwise, (W - 1 - i, j) the other way.
    const std::int64_t stepDown = clockwise ? -pitch : pitch;
    for (int i0 = 0; i0 < W; i0 += kTurnTile) {
      const int i1 = std::min(W, i0 + kTurnTile);
      for (int j0 = 0; j0 < H; j0 += kTurnTile) {
        const int j1 = std::min(H, j0 + kTurnTile);
        for (int i = i0; i < i1; ++i) {
          BYTE* out = turned.GetBits() + i * turnedPitch + static_cast<std::int64_t>(j0) * bytes;
          const BYTE* in = clockwise ? lock.Bits() + (H - 1 - j0) * pitch + static_cast<std::int64_t>(i) * bytes
                                     : lock.Bits() + j0 * pitch + static_cast<std::int64_t>(W - 1 - i) * bytes;
          if (bytes == 4) {
            for (int j = j0; j < j1; ++j, out += 4, in += stepDown) {
              std::uint32_t pixel;
              std::memcpy(&pixel, in, 4);
              pixel &= 0x00FFFFFFu;
              std::memcpy(out, &pixel, 4);
            }
          } else {
            for (int j = j0; j < j1; ++j, out += bytes, in += stepDown) {
              out[0] = in[0];
              out[1] = in[1];
              out[2] = in[2];
            }
          }
        }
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
