/*
 * Makes a new 24-bit copy of an image of the same size, choosing the conversion by the source's
 * format and returning null when the copy has no pixel memory or the chosen conversion reports
 * failure.
 */
#include "imaging/pixels/rgb24_copy.h"

#include "imaging/core/cpu_info.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/blit.h"
#include "imaging/pixels/yuv_convert.h"

std::unique_ptr<CImageBuffer> CopyAsRgb24(CBaseImage& source) {
  auto copy = std::make_unique<CImageBuffer>(source.GetWidth(), source.GetHeight(), 24);
  if (copy->GetBits() == nullptr) return nullptr;
  bool ok = false;
  switch (source.GetFormat()) {
    case kImageFormatYuvMemory:
      // The cast relies on the format alone: a source reporting kImageFormatYuvMemory must really
      // be a CYuvImage.
      ConvertYuvToRgb(CCpuInfo().GetLevel(), *copy, static_cast<CYuvImage&>(source));
      ok = true;
      break;
    case kImageFormatYuvPlainSurface:
    case kImageFormatYuy2Overlay:
      ok = ConvertYuy2ToRgb(source, *copy);
      break;
    case kImageFormatMemory:
    case kImageFormatRgbSurface:
      ok = ConvertImageDepth(*copy, source);
      break;
    default:
      ok = BlitImage(*copy, nullptr, source, nullptr) != 0;
      break;
  }
  return ok ? std::move(copy) : nullptr;
}
