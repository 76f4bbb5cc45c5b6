// The video decoder's output into the program's images: the image forms of
// OutputPicture, DecodeToImage and DecodeForDisplay, and the plane writer
// that they share with the raw-target forms.
#include <cstdint>

#include "imaging/model/base_image.h"
#include "imaging/model/yuv_image.h"
#include "mpeg/video/mpeg_video_decoder.h"
#include "mpeg/video/picture_conversion.h"

void CMpegVideoDecoder::WritePlanes(std::uint8_t* const planes[3], const SOutputTarget& target, int format,
                                    bool decodeOrderRgb) {
  if (target.bits == nullptr || planes[0] == nullptr) {
    return;
  }
  switch (format) {
    case kOutputYuy2:
      ConvertYuv420ToYuy2(cpuLevel, planes, outputWidth, outputHeight, target.bits, target.pitch);
      break;
    case kOutputPlanar:
      CopyPlanes(target.bits, planes, outputWidth, outputHeight, outputWidth);
      break;
    case kOutputYv12Surface:
      CopyPlanesYv12(target.bits, planes, outputWidth, outputHeight, target.pitch);
      break;
    case kOutputRgb32:
      if (decodeOrderRgb && cpuLevel == 0 && scaleShift == 0) {
        ConvertToRgb32(planes, target.bits, target.pitch);
      } else {
        ConvertYuv420ToRgb32(cpuLevel, planes, outputWidth, outputHeight, target.bits, target.pitch);
      }
      break;
    default:
      ConvertYuv420ToRgb24(cpuLevel, planes, outputWidth, outputHeight, target.bits, target.pitch);
      break;
  }
}

bool CMpegVideoDecoder::ChooseImageFormat(CBaseImage& image, bool allowRgb24, int* format) const {
  if (!m_storesAllocated || outputWidth <= 0 || outputHeight <= 0 || image.GetWidth() != outputWidth ||
      image.GetHeight() != outputHeight) {
    return false;
  }
  const std::int64_t width = outputWidth;
  const std::int64_t height = outputHeight;
  const std::int64_t pitch = image.GetPitch();
  if (pitch <= 0) {
    return false;
  }
  switch (image.GetFormat()) {
    case kImageFormatMemory:
    case kImageFormatRgbSurface: {
      std::int64_t pixelBytes = 0;
      if (image.GetBitsPerPixel() == 32) {
        *format = kOutputRgb32;
        pixelBytes = 4 * width;
      } else if (image.GetBitsPerPixel() == 24 && allowRgb24) {
        *format = kOutputRgb24;
        pixelBytes = 3 * width;
      } else {
        return false;
      }
      // Every row holds a picture row and the last one ends inside the
      // image's bytes.
      return pitch >= pixelBytes && image.GetImageSize() >= (height - 1) * pitch + pixelBytes;
    }
    case kImageFormatYuvMemory: {
      // CopyPlanes puts Y, U and V where a 4:2:0 CYuvImage of this size
      // keeps them; the plane sizes are checked rather than assumed.
      const auto* planar = dynamic_cast<const CYuvImage*>(&image);
      if (planar == nullptr || planar->GetSubType() != kLayoutYuv420) {
        return false;
      }
      const std::int64_t ySize = RoundUp16(width * height);
      *format = kOutputPlanar;
      return planar->GetYSize() == ySize && planar->GetUSize() == RoundUp16(ySize / 4) &&
             planar->GetVSize() >= width * height / 4;
    }
    case kImageFormatYuvPlainSurface:
    case kImageFormatYuy2Overlay:
      // A YUY2 surface holds `height` rows at its pitch.
      *format = kOutputYuy2;
      return pitch >= 2 * width;
    case kImageFormatYv12Overlay:
      // A YV12 surface holds `height` luma rows at its pitch and two chroma
      // planes of height / 2 rows at half the pitch.
      *format = kOutputYv12Surface;
      return pitch >= width;
    default:
      return false;
  }
}

HRESULT CMpegVideoDecoder::ConvertIntoImage(std::uint8_t* const planes[3], CBaseImage& image, bool allowRgb24,
                                            bool decodeOrderRgb) {
  int format = 0;
  // Checked again after a decoding: a sequence header met between two
  // fields can have changed the picture size.
  if (planes[0] == nullptr || !ChooseImageFormat(image, allowRgb24, &format)) {
    return E_FAIL;
  }
  CImageLock lock(image);
  if (!lock) {
    return E_FAIL;
  }
  WritePlanes(planes, SOutputTarget{lock.Bits(), image.GetPitch()}, format, decodeOrderRgb);
  // The planes keep the video's levels: whoever turns them into RGB later
  // expands them.
  if (format == kOutputPlanar) static_cast<CYuvImage&>(image).SetStudioRange(true);
  return S_OK;
}

HRESULT CMpegVideoDecoder::OutputPicture(CBaseImage& image) {
  return ConvertIntoImage(displayPlanes, image, true, false);
}

HRESULT CMpegVideoDecoder::DecodeToImage(CBaseImage& image) {
  int format = 0;
  if (!ChooseImageFormat(image, false, &format)) {
    return E_FAIL;
  }
  DecodeCore();
  for (int i = 0; i < 3; ++i) {
    writePlanes[i] = m_decodedPlanes[i];
  }
  return ConvertIntoImage(m_decodedPlanes, image, false, true);
}

HRESULT CMpegVideoDecoder::DecodeForDisplay(CBaseImage& image, bool decode) {
  int format = 0;
  if (!ChooseImageFormat(image, true, &format)) {
    return E_FAIL;
  }
  if (decode && SizeChangePending()) {
    // As the raw form: the waiting picture of the old size, then the new
    // stores and the decode.
    HRESULT result = E_FAIL;
    if (PrepareDisplayPlanes(backwardRef)) {
      result = ConvertIntoImage(displayPlanes, image, true, false);
    }
    DecodeCore();
    return result;
  }
  if (decode) {
    DecodeCore();
  }
  if (!PrepareDisplayPlanes()) {
    return E_FAIL;
  }
  return ConvertIntoImage(displayPlanes, image, true, false);
}
