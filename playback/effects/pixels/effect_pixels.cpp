/*
 * Decides whether two pictures can be walked with one geometry, and keeps the pixel memory of two
 * or three pictures locked for as long as a CPictureLocks lives.
 */
#include "playback/effects/pixels/effect_pixels.h"

bool IsEffectPicture(const CBaseImage& image) {
  const int bits = image.GetBitsPerPixel();
  return image.GetWidth() > 0 && image.GetHeight() > 0 && (bits == 24 || bits == 32) && !image.IsYuvFormat();
}

bool PicturesMatch(const CBaseImage& first, const CBaseImage& second) {
  return IsEffectPicture(first) && IsEffectPicture(second) && first.GetWidth() == second.GetWidth() &&
         first.GetHeight() == second.GetHeight() && first.GetBitsPerPixel() == second.GetBitsPerPixel();
}

CPictureLocks::CPictureLocks(CBaseImage& first, CBaseImage& second) {
  Lock(0, first);
  Lock(1, second);
}

CPictureLocks::CPictureLocks(CBaseImage& first, CBaseImage& second, CBaseImage& third) {
  Lock(0, first);
  Lock(1, second);
  Lock(2, third);
}

void CPictureLocks::Lock(int index, CBaseImage& image) {
  const auto slot = static_cast<std::size_t>(index);
  m_locks[slot].emplace(image);
  m_rows[slot] = PixelRows{m_locks[slot]->Bits(), image.GetPitch()};
  // The flag is only ever cleared, so one failed lock marks the whole set even when later ones
  // succeed.
  if (m_rows[slot].bits == nullptr) m_ok = false;
}

bool EffectPicturesMatch(CBaseImage* source, CBaseImage* destination) {
  // The null tests must come first because PicturesMatch takes references.
  return source != nullptr && destination != nullptr && source != destination && PicturesMatch(*source, *destination);
}
