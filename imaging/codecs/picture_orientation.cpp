#include "imaging/codecs/picture_orientation.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_markers.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_codec.h"
#include "imaging/pixels/blit.h"

namespace {

// The orientation of an Exif block handed to libexif as it is: the block's
// own values, none added or changed by the library's repairs.
int OrientationOf(const std::vector<BYTE>& payload) {
  ExifData* data = exif_data_new();
  if (data == nullptr) return kOrientationUpright;
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data, payload.data(), static_cast<unsigned int>(payload.size()));
  int orientation = kOrientationUpright;
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data != nullptr &&
      entry->size >= 2) {
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data));
    if (value >= 1 && value <= 8) orientation = value;
  }
  exif_data_unref(data);
  return orientation;
}

}  // namespace

int ReadJpegOrientation(CStream& stream) {
  if (stream.Seek(0, 0) < 0) return kOrientationUpright;
  std::vector<BYTE> payload;
  if (!FindExifApp1(stream, nullptr, &payload)) return kOrientationUpright;
  return OrientationOf(payload);
}

int ReadPictureOrientation(const std::string& path) {
  if (GetImageTypeFromName(path) != kImageTypeJpeg) return kOrientationUpright;
  CWin32FileStream stream(path, 0);
  if (stream.GetHandle() < 0) return kOrientationUpright;
  return ReadJpegOrientation(stream);
}

bool OrientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

bool OrientationMirrors(int orientation) {
  return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

std::unique_ptr<CBaseImage> OrientImage(std::unique_ptr<CBaseImage> image, int orientation) {
  if (!image || orientation <= kOrientationUpright || orientation > 8) return image;
  if (image->GetFormat() != kImageFormatMemory) return image;
  const int bytes = image->GetBytesPerPixel();
  if (bytes != 3 && bytes != 4) return image;
  const int w = image->GetWidth();
  const int h = image->GetHeight();
  if (w < 1 || h < 1) return image;
  const bool swap = OrientationSwapsSides(orientation);
  auto upright = std::make_unique<CImageBuffer>(swap ? h : w, swap ? w : h, image->GetBitsPerPixel());
  BYTE* out = upright->GetBits();
  if (out == nullptr) return image;
  {
    CImageLock lock(*image);
    if (!lock) return image;
    const BYTE* in = lock.Bits();
    const std::int64_t inPitch = image->GetPitch();
    const std::int64_t outPitch = upright->GetPitch();
    const int outW = upright->GetWidth();
    const int outH = upright->GetHeight();
    for (int y = 0; y < outH; ++y) {
      BYTE* row = out + static_cast<std::int64_t>(y) * outPitch;
      for (int x = 0; x < outW; ++x) {
        // The stored pixel that shows at (x, y).
        int sx = x;
        int sy = y;
        switch (orientation) {
          case 2: sx = w - 1 - x; break;
          case 3: sx = w - 1 - x; sy = h - 1 - y; break;
          case 4: sy = h - 1 - y; break;
          case 5: sx = y; sy = x; break;
          case 6: sx = y; sy = h - 1 - x; break;
          case 7: sx = w - 1 - y; sy = h - 1 - x; break;
          case 8: sx = w - 1 - y; sy = x; break;
          default: break;
        }
        const BYTE* pixel = in + static_cast<std::int64_t>(sy) * inPitch + static_cast<std::int64_t>(sx) * bytes;
        for (int b = 0; b < bytes; ++b) row[x * bytes + b] = pixel[b];
      }
    }
  }
  return upright;
}

std::unique_ptr<CBaseImage> LoadUprightImageFile(const char* path, int width, int height, int bitsPerPixel,
                                                 bool keepAspect) {
  if (path == nullptr) return nullptr;
  const int orientation = ReadPictureOrientation(path);
  if (orientation == kOrientationUpright) return LoadImageFile(path, width, height, 0, bitsPerPixel, keepAspect);
  // The stored picture is decoded into the box as the picture lies in the
  // file, so that it fills the asked box once turned.
  const bool swap = OrientationSwapsSides(orientation);
  return OrientImage(LoadImageFile(path, swap ? height : width, swap ? width : height, 0, bitsPerPixel, keepAspect),
                     orientation);
}

bool LoadUprightImageFileScaled(const char* path, CBaseImage& target, int aspectX, int aspectY, int fillColor,
                                bool stretch) {
  if (path == nullptr) return false;
  const int orientation = ReadPictureOrientation(path);
  if (orientation == kOrientationUpright) {
    return LoadImageFileScaled(path, target, aspectX, aspectY, fillColor, stretch);
  }
  // Only JPEG files carry an orientation. The aspect box is laid out for
  // the upright picture at the size the decoder scales it to; the stored
  // picture is decoded into that place turned back, then turned upright
  // into it.
  try {
    CJpegCodec codec;
    if (!codec.Open(path, kCodecRead, nullptr)) return false;
    const bool swap = OrientationSwapsSides(orientation);
    LONG storedWidth = swap ? target.GetHeight() : target.GetWidth();
    LONG storedHeight = swap ? target.GetWidth() : target.GetHeight();
    codec.ChooseScale(&storedWidth, &storedHeight);
    std::unique_ptr<CAspectBox> box;
    CBaseImage* place = &target;
    if (aspectX != 0 && aspectY != 0) {
      box = std::make_unique<CAspectBox>(target, static_cast<int>(swap ? storedHeight : storedWidth),
                                         static_cast<int>(swap ? storedWidth : storedHeight), aspectX, aspectY,
                                         fillColor, stretch);
      place = &box->GetImage();
    }
    const int placeWidth = place->GetWidth();
    const int placeHeight = place->GetHeight();
    if (placeWidth < 1 || placeHeight < 1) return false;
    const int depth = target.GetBitsPerPixel() == 24 ? 24 : 32;
    auto stored = std::make_unique<CImageBuffer>(swap ? placeHeight : placeWidth, swap ? placeWidth : placeHeight,
                                                 depth);
    if (stored->GetBits() == nullptr || !codec.Decode(*stored)) return false;
    const std::unique_ptr<CBaseImage> upright = OrientImage(std::move(stored), orientation);
    return upright && BlitImage(*place, nullptr, *upright, nullptr) != 0;
  } catch (...) {
    return false;
  }
}
