#pragma once
// The sub-picture effect as the server's class: `ISubPicture` (dual, after
// IDXEffect, DISPIDs 1-13 with PropertiesUpdated 4), the 32-byte keyed
// block with Shape and a reserved value after it in the "OverLay" stream,
// the property bag bound by DISPID (its "Center" entry carries Shape and
// "CenterY" carries Center), keys that follow the clip and the frame size,
// the position preview, and per frame the input composed into its
// sub-window by the transform platform's objects.

#include "platform/com/unknown.h"

namespace overlay {

HRESULT CreateSubPicture(REFIID riid, void** out);

}  // namespace overlay
