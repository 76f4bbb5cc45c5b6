/*
 * Applies colour rules and picture filters from a source to a destination picture. Each Apply
 * first checks that the two pictures match and returns without writing when they do not. The rule
 * effects then lock the pixels and work on rows with the progress, while the others ignore the
 * progress and hand the pictures to an imaging filter.
 */
#include "playback/effects/image_effects/colour_effects.h"

#include "imaging/filters/image_filters.h"
#include "imaging/filters/sharpen_smooth.h"
#include "imaging/model/image_copy.h"
#include "playback/effects/pixels/effect_pixels.h"

void CColourRuleEffect::Apply(CBaseImage* source, CBaseImage* destination, int progress) {
  if (!EffectPicturesMatch(source, destination)) return;
  CPictureLocks locks(*source, *destination);
  // Tested before the rows are used, so a failed lock leaves the destination as it was.
  if (!locks.Ok()) return;
  ColourRows(m_rule, progress, locks.Rows(1).bits, locks.Rows(1).pitch, locks.Rows(0).bits, locks.Rows(0).pitch,
             source->GetWidth(), source->GetHeight(), source->GetBitsPerPixel());
}

void CEmbossEffect::Apply(CBaseImage* source, CBaseImage* destination, int) {
  if (!EffectPicturesMatch(source, destination)) return;
  EmbossImage(*source, *destination, 2);
}

void CBlurEffect::Apply(CBaseImage* source, CBaseImage* destination, int) {
  if (!EffectPicturesMatch(source, destination)) return;
  // The filter does not write the outer ring of 24-bit pictures, nor any
  // picture under 9 pixels a side.
  if (source->GetBitsPerPixel() == 24 || source->GetWidth() < 9 || source->GetHeight() < 9)
    CopyImageData(*destination, *source);
  // Has to follow the copy: blurred pixels replace the copied ones, and those the filter skips
  // keep the source. The other order would overwrite the blur.
  SmoothImage(*source, *destination, true);
}

void CNegativeEffect::Apply(CBaseImage* source, CBaseImage* destination, int) {
  if (!EffectPicturesMatch(source, destination)) return;
  InvertImage(*source, *destination);
}

void CSepiaEffect::Apply(CBaseImage* source, CBaseImage* destination, int) {
  if (!EffectPicturesMatch(source, destination)) return;
  SepiaImage(*source, *destination);
}

void CSharpenEffect::Apply(CBaseImage* source, CBaseImage* destination, int) {
  if (!EffectPicturesMatch(source, destination)) return;
  // One short side is enough: 15 x 200 is copied, 16 x 16 is sharpened.
  if (source->GetWidth() < 16 || source->GetHeight() < 16) {
    CopyImageData(*destination, *source);
    return;
  }
  SharpenImage(*source, *destination, 256);
}
