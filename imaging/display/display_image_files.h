#pragma once
// Pictures of the system picture range (GIF, PNG, TIFF) loaded onto a
// surface of the display, for code that shows them without copying them
// again. The memory form of the same load is in imaging/codecs/image_files.h.

#include <memory>

#include "imaging/model/base_image.h"

class CDDrawDisplay;

// As the memory form of LoadImageGdiplusScaled (the picture at its own size
// when *width < 0, else scaled into (*width, *height), fitted without
// enlarging with keepAspect), but the result is a surface image of
// `display` of that size at *bitsPerPixel (24 or 32), made with
// CreateImageForDisplay; without a display it is the memory image. On
// success *width and *height are set to the file's size and *bitsPerPixel
// to the file's own depth; on failure (an unreadable file, a surface that
// cannot be made, null out-arguments) the result is null and the
// out-arguments keep their values. Never throws.
std::unique_ptr<CBaseImage> LoadImageGdiplusScaled(const char* path, int* width, int* height,
                                                   int* bitsPerPixel, bool keepAspect,
                                                   CDDrawDisplay* display);
