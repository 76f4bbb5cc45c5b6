/*
 * Fades one picture toward another in place, settling both ends of the progress without blending
 * and holding both locks while the rows are written.
 */
#include "playback/effects/pixels/blend_toward.h"

#include "imaging/model/image_copy.h"
#include "playback/effects/pixels/blend_rows.h"
#include "playback/effects/pixels/effect_pixels.h"

void BlendImageToward(CBaseImage* image, CBaseImage* target, int progress) {
  if (image == nullptr || target == nullptr || image == target || !PicturesMatch(*image, *target)) return;
  // A blend at 0xFFFF would stop short, since 0 toward 255 gives (65535 * 255) >> 16 = 254.
  if (progress >= 0xFFFF) {
    CopyImageData(*image, *target);
    return;
  }
  if (progress <= 0) return;
  CPictureLocks locks(*image, *target);
  if (!locks.Ok()) return;
  const PixelRows rows = locks.Rows(0);
  const PixelRows toward = locks.Rows(1);
  BlendRows4(rows.bits, rows.pitch, toward.bits, toward.pitch, image->GetWidth(), image->GetHeight(),
             image->GetBitsPerPixel(), progress);
}
