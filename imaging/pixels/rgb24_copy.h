#pragma once
// A 24-bit RGB copy of any picture: the form in which thumbnails and face
// pictures are stored.

#include <memory>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"

// A new 24-bit memory image of the source's size: planar YUV through
// ConvertYuvToRgb, YUY2 surfaces and overlays through ConvertYuy2ToRgb,
// memory images and RGB surfaces through ConvertImageDepth, anything else
// through BlitImage. Null when the copy cannot be made.
std::unique_ptr<CImageBuffer> CopyAsRgb24(CBaseImage& source);
