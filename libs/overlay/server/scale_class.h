#pragma once
// The scale, move, rotate and perspective effect as the server's class:
// `IWyvFilterScale` (dual, after IDXEffect, DISPIDs 1-10), the 36-byte
// keyed block, the "Scale" stream, the bag entry "SCALE" (ScaleW only),
// filter profiles with their after-load hook, and per frame the whole
// input warped onto the four corner points: by the host's surfaces when
// both offer their fast path, else by our own warp.

#include "platform/com/unknown.h"

namespace overlay {

HRESULT CreateWyvFilterScale(REFIID riid, void** out);

}  // namespace overlay
