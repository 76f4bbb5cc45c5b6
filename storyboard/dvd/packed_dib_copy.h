#pragma once
// Copies a packed DIB (the header followed by its rows, bottom-up for a
// positive height) into a new top-down image of the same size and depth.
// Only 24 and 32 bits per pixel are taken; any other depth, a null or an
// empty header gives null. The DIB is only read.
//
// Plain C++; any thread.

#include <memory>

#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dib_types.h"

std::unique_ptr<CImageBuffer> CopyPackedDibTopDown(const BITMAPINFOHEADER* dib);
