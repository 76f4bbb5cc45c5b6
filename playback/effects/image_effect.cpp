/*
 * Makes the effect object for a type number. The switch in the unnamed namespace picks the class,
 * and the public function around it turns a failed allocation into a null pointer, so callers have
 * to test the result before using it, as CClipEffect does.
 */
#include "playback/effects/image_effect.h"

#include <new>

#include "playback/effects/image_effects/colour_effects.h"
#include "playback/effects/image_effects/fire_effect.h"
#include "playback/effects/image_effects/plasma_effect.h"
#include "playback/effects/image_effects/row_effects.h"
#include "playback/effects/image_effects/water_wave_effect.h"
#include "playback/effects/image_effects/zoom_effects.h"

namespace {

// The numbers are shared with the effect names (string 24200 + type), so a class has to keep its
// number. A new type needs a case here and a higher kImageEffectTypeCount; without the case it
// would silently become the plasma effect.
std::unique_ptr<CImageEffect> MakeImageEffect(unsigned type) {
  switch (type) {
    case 0:
      return std::make_unique<CRunInEffect>();
    case 1:
      return std::make_unique<CRunOutEffect>();
    case 2:
      return std::make_unique<CDarkenEffect>();
    case 3:
      return std::make_unique<CBrightenEffect>();
    case 4:
      return std::make_unique<CThresholdEffect>();
    case 5:
      return std::make_unique<CGrayEffect>();
    case 6:
      return std::make_unique<CWaterWaveEffect>();
    case 7:
      return std::make_unique<CFireEffect>();
    case 9:
      return std::make_unique<CFadeInFromBlackEffect>();
    case 10:
      return std::make_unique<CFadeInFromWhiteEffect>();
    case 11:
      return std::make_unique<CFadeOutToBlackEffect>();
    case 12:
      return std::make_unique<CFadeOutToWhiteEffect>();
    case 13:
      return std::make_unique<CMirrorHorizontalEffect>();
    case 14:
      return std::make_unique<CMirrorVerticalEffect>();
    case 15:
      return std::make_unique<CRotate180Effect>();
    case 16:
      return std::make_unique<CRotate90Effect>();
    case 17:
      return std::make_unique<CRotate270Effect>();
    case 18:
      return std::make_unique<CEmbossEffect>();
    case 19:
      return std::make_unique<CBlurEffect>();
    case 20:
      return std::make_unique<CNegativeEffect>();
    case 21:
      return std::make_unique<CSepiaEffect>();
    case 22:
      return std::make_unique<CSharpenEffect>();
    case 23:
      return std::make_unique<CPanRightEffect>();
    case 24:
      return std::make_unique<CPanDownEffect>();
    case 25:
      return std::make_unique<CPanLeftEffect>();
    case 26:
      return std::make_unique<CPanUpEffect>();
    // A negative int also lands here: -1 arrives as the unsigned 4294967295.
    default:
      return std::make_unique<CPlasmaEffect>();  // 8 and every number above 26
  }
}

}  // namespace

// Catches std::bad_alloc both from allocating the object and from its constructor; make_unique has
// already freed the object's memory in the second case. Any other exception passes through to the
// caller.
std::unique_ptr<CImageEffect> CreateImageEffect(unsigned type) {
  try {
    return MakeImageEffect(type);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
