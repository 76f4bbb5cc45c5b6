#include "imaging/codecs/picture_orientation.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_markers.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_codec.h"
#include "imaging/model/yuv_image.h"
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

// The stored position (sx, sy) of a picture of w x h shown at (x, y).
inline void StoredPosition(int orientation, int w, int h, int x, int y, int& sx, int& sy) {
  sx = x;
  sy = y;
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
}

// One plane of a planar picture turned: each sample of the new plane takes
// the stored sample under the same point of the picture. Planes are given
// with their sample spacing in picture pixels (1 for luma and 4:4:4
// chroma, 2 across a subsampled direction).
struct SPlane {
  BYTE* bits;
  std::int64_t pitch;
  int width, height;
  int stepX, stepY;
};

void OrientPlane(const SPlane& stored, const SPlane& shown, int orientation, int storedWidth, int storedHeight,
                 int shownWidth, int shownHeight) {
  if (stored.width < 1 || stored.height < 1) return;
  for (int y = 0; y < shown.height; ++y) {
    BYTE* row = shown.bits + static_cast<std::int64_t>(y) * shown.pitch;
    const int py = std::min(y * shown.stepY, shownHeight - 1);
    for (int x = 0; x < shown.width; ++x) {
      int sx = 0;
      int sy = 0;
      StoredPosition(orientation, storedWidth, storedHeight, std::min(x * shown.stepX, shownWidth - 1), py, sx, sy);
      const int cx = std::min(sx / stored.stepX, stored.width - 1);
      const int cy = std::min(sy / stored.stepY, stored.height - 1);
      row[x] = stored.bits[static_cast<std::int64_t>(cy) * stored.pitch + cx];
    }
  }
}

// A planar picture turned: the same layout, but 4:2:2 (chroma halved
// across) turned a quarter becomes 4:4:4, as its chroma would be halved
// down otherwise. Null when the new picture cannot be made.
std::unique_ptr<CYuvImage> OrientYuvImage(CYuvImage& image, int orientation) {
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  const bool swap = OrientationSwapsSides(orientation);
  const int sub = image.GetSubType();
  const int shownSub = swap && sub == kLayoutYuv422 ? kLayoutYuv444 : sub;
  auto shown = std::make_unique<CYuvImage>(swap ? h : w, swap ? w : h, shownSub);
  if (shown->GetBlock() == nullptr || image.GetBlock() == nullptr) return nullptr;
  shown->SetStudioRange(image.IsStudioRange());
  auto chromaPlane = [](CYuvImage& picture, BYTE* bits) {
    const int sub = picture.GetSubType();
    const bool halfAcross = sub != kLayoutYuv444;
    const bool halfDown = sub == kLayoutYuv420 || sub == kLayoutGrey420;
    return SPlane{bits, picture.GetUPitch(), static_cast<int>(picture.GetUPitch()), picture.GetChromaRows(),
                  halfAcross ? 2 : 1, halfDown ? 2 : 1};
  };
  const int sw = shown->GetWidth();
  const int sh = shown->GetHeight();
  OrientPlane(SPlane{image.GetYPlane(), image.GetYPitch(), w, h, 1, 1},
              SPlane{shown->GetYPlane(), shown->GetYPitch(), sw, sh, 1, 1}, orientation, w, h, sw, sh);
  if (sub != kLayoutGrey420) {
    OrientPlane(chromaPlane(image, image.GetUPlane()), chromaPlane(*shown, shown->GetUPlane()), orientation, w, h,
                sw, sh);
    OrientPlane(chromaPlane(image, image.GetVPlane()), chromaPlane(*shown, shown->GetVPlane()), orientation, w, h,
                sw, sh);
  }
  return shown;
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
  if (auto* planar = dynamic_cast<CYuvImage*>(image.get())) {
    if (planar->GetWidth() < 1 || planar->GetHeight() < 1) return image;
    std::unique_ptr<CYuvImage> shown = OrientYuvImage(*planar, orientation);
    if (!shown) return image;
    return shown;
  }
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
        int sx = 0;
        int sy = 0;
        StoredPosition(orientation, w, h, x, y, sx, sy);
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
