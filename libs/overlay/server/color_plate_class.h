#pragma once
// The colour plate effect as the server's class: a transform without input
// that paints its plate over the output; `IColorPlate` (dual, after
// IDispatch, DISPIDs 1-13), the 48-byte keyed block (default keys at times
// 15 and 29), the "ColorPlate" stream, its bag names, filter profiles with
// their after-load hook, keys that follow a moved or trimmed clip and a
// resized frame, and the gradient mode change as the host's undo step
// "Change Color Plate" (none without an undo manager).

#include "platform/com/unknown.h"

namespace overlay {

HRESULT CreateColorPlate(REFIID riid, void** out);

}  // namespace overlay
