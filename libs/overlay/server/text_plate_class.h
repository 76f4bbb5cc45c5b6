#pragma once
// The title effect as the server's class: a transform without input that
// composes its text and shadow over the output; `ITextPlate` (dual, after
// IDispatch, DISPIDs 1-21), the 1076-byte keyed block, the "TextPlate"
// stream (older streams with 52-byte key records), its bag names (the font
// travels only in the stream), filter profiles with the after-load hook
// (a profile named after a layout places the text), keys that follow a
// moved clip and a resized frame, and caps bit 1.

#include "platform/com/unknown.h"

namespace overlay {

HRESULT CreateTextPlate(REFIID riid, void** out);

}  // namespace overlay
