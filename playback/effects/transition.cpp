#include "playback/effects/transition.h"

#include "imaging/model/base_image.h"
#include "imaging/model/image_copy.h"

void CFadeTransition::Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) {
  if (from == nullptr || to == nullptr || destination == nullptr) return;
  if (progress >= 0xFFFF) {
    CopyImageData(*destination, *to);
    return;
  }
  const int width = destination->GetWidth();
  const int height = from->GetHeight();
  const int bytes = destination->GetBitsPerPixel() / 8;
  if (width <= 0 || height <= 0 || bytes < 3 || to->GetHeight() < height || destination->GetHeight() < height ||
      from->GetWidth() < width || to->GetWidth() < width || from->GetBitsPerPixel() != destination->GetBitsPerPixel() ||
      to->GetBitsPerPixel() != destination->GetBitsPerPixel())
    return;
  CImageLock fromLock(*from);
  CImageLock toLock(*to);
  CImageLock destinationLock(*destination);
  if (!fromLock || !toLock || !destinationLock) return;
  for (int y = 0; y < height; ++y) {
    const BYTE* f = fromLock.Bits() + y * from->GetPitch();
    const BYTE* t = toLock.Bits() + y * to->GetPitch();
    BYTE* d = destinationLock.Bits() + y * destination->GetPitch();
    for (int x = 0; x < width; ++x, f += bytes, t += bytes, d += bytes) {
      for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(f[c] + ((progress * (t[c] - f[c])) >> 16));
    }
  }
}

std::unique_ptr<CTransition> CreateTransition(int /*type*/) { return std::make_unique<CFadeTransition>(); }
