#include "imaging/display/display_image_files.h"

#include <new>

#include "imaging/codecs/image_files.h"
#include "imaging/core/my_error.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"

std::unique_ptr<CBaseImage> LoadImageGdiplusScaled(const char* path, int* width, int* height,
                                                   int* bitsPerPixel, bool keepAspect,
                                                   CDDrawDisplay* display) {
  if (!width || !height || !bitsPerPixel) return nullptr;
  int w = *width;
  int h = *height;
  int bits = *bitsPerPixel;
  // The picture in memory, already at the size asked for; then moved onto a
  // surface of the same size and depth.
  std::unique_ptr<CBaseImage> result = LoadImageGdiplusScaled(path, &w, &h, &bits, keepAspect);
  if (!result) return nullptr;
  if (display) {
    try {
      std::unique_ptr<CBaseImage> surface = CreateImageForDisplay(
          result->GetWidth(), result->GetHeight(), result->GetBitsPerPixel(), display, false, false);
      if (!surface || !CopyImageData(*surface, *result)) return nullptr;
      result = std::move(surface);
    } catch (const EMyError&) {
      return nullptr;  // a display that cannot make the surface: no picture
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  *width = w;
  *height = h;
  *bitsPerPixel = bits;
  return result;
}
