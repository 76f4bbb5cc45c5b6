#include "playback/effects/image_effect.h"

#include "imaging/model/base_image.h"
#include "imaging/model/image_copy.h"
#include "imaging/pixels/blit.h"

void CCopyEffect::Apply(CBaseImage* source, CBaseImage* destination, int /*progress*/) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  if (source->GetWidth() == destination->GetWidth() && source->GetHeight() == destination->GetHeight() &&
      source->GetBitsPerPixel() == destination->GetBitsPerPixel() && source->GetFormat() == destination->GetFormat())
    CopyImageData(*destination, *source);
  else
    BlitImage(*destination, nullptr, *source, nullptr);
}

std::unique_ptr<CImageEffect> CreateImageEffect(unsigned /*type*/) { return std::make_unique<CCopyEffect>(); }
