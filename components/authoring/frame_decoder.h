#pragma once
// LFrameDecoder (CLSID_LFrameDecoder, IFrameDecoder): single frames of an
// MPEG file through the program's frame reader, scaled to the asked size
// as top-down 32-bit BGRA, opaque.

#include "platform/com/unknown.h"

HRESULT CreateLFrameDecoder(REFIID riid, void** out);
