#pragma once
// The colour key effect as the server's class: its track keys `BR` (4-byte
// records, default keys 75 at the start and 25 at the end) under no name,
// its property interface `IColorKey` (dual, after IDXEffect), the
// "ColorKey" stream and bag names of libs/overlay/effects, bit 0 of the
// timeline caps set, 4.0 s, and the transform its host executes.

#include "platform/com/unknown.h"

namespace overlay {

HRESULT CreateColorKey(REFIID riid, void** out);

}  // namespace overlay
