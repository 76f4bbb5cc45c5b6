#pragma once
// The blur, brightness and monochrome effects as the server's classes: each
// is its key frame track, its property interface (dual, after IDXEffect),
// and the transform its host executes, over the pixel work of
// libs/overlay/effects. Blur and brightness key their one value (4-byte
// records, default keys 75 at the start and 25 at the end), name their
// track by their registered description, clear bit 0 of the timeline caps
// and keep their value in a stream of its own ("Blur", "Brightness"; bag
// names "Blur", "BR"). Monochrome keeps nothing: its persistence answers
// E_FAIL and it has no timeline, page or key frame interfaces. All three
// last 4.0 s as periodic effects.

#include "platform/com/unknown.h"

namespace overlay {

HRESULT CreateWyvFilterBlur(REFIID riid, void** out);
HRESULT CreateWyvFilterBrightness(REFIID riid, void** out);
HRESULT CreateWyvFilterMonochrome(REFIID riid, void** out);

}  // namespace overlay
