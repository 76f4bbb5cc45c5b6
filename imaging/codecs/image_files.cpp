/*
 * Maps a file name's extension to a type code and uses that code to pick the reader or writer of a
 * picture. A load runs in one of two ways: types of the system range go by path through
 * ReadSystemPicture, the others through a codec opened on a path or stream, whose header gives the
 * size of the image to decode into. Scaling to a wanted size or aspect box comes after the decode,
 * except for JPEG, which has its own helpers. The functions share no state; codecs and streams
 * made here last for one call. Exceptions from the codecs end as null or false.
 */
#include "imaging/codecs/image_files.h"

#include <string>

#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/gif_encoder.h"
#include "imaging/codecs/gif_reader.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/pcx_codec.h"
#include "imaging/codecs/png_codec.h"
#include "imaging/codecs/tga_codec.h"
#include "imaging/codecs/tiff_codec.h"
#include "imaging/core/cpu_info.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_codec.h"
#include "imaging/model/image_geometry.h"
#include "imaging/pixels/blit.h"
#include "imaging/pixels/resample.h"
#include "platform/win/module_path.h"
#include "platform/win/text.h"

namespace {

// The extension is stored with its dot, since it is compared whole with what PathExtension
// returns.
struct ExtensionType {
  const char* extension;
  int type;
};

// In the order they are compared.
constexpr ExtensionType kExtensionTypes[] = {
    {".jpg", kImageTypeJpeg}, {".jp", kImageTypeJpeg},  {".jpeg", kImageTypeJpeg},
    {".gif", kImageTypeGif},  {".png", kImageTypePng},  {".tif", kImageTypeTiff},
    {".tiff", kImageTypeTiff}, {".wmf", kImageTypeWmf}, {".pgm", kImageTypePgm},
    {".bmp", kImageTypeBmp},  {".ui", kImageTypeBmp},   {".tga", kImageTypeTga},
    {".pcx", kImageTypePcx},
};

// The own codec of a type that has one (the GIF codec writes only).
std::unique_ptr<CImageCodec> MakeCodec(int type) {
  switch (type) {
    case kImageTypeBmp:
      return std::make_unique<CBmpCodec>();
    case kImageTypeJpeg:
      return std::make_unique<CJpegCodec>();
    case kImageTypeTga:
      return std::make_unique<CTgaCodec>();
    case kImageTypePcx:
      return std::make_unique<CPcxCodec>();
    case kImageTypeGif:
      return std::make_unique<CGifCodec>();
    case kImageTypePng:
      return std::make_unique<CPngCodec>();
    // TIFF lands here too, although it has a codec: ReadTiffPicture and SaveImageFileOfType make a
    // CTiffCodec themselves.
    default:
      return nullptr;
  }
}

// A new image for a codec to decode into, zero-filled: a decoder may leave
// pixels unwritten (rows after a run-length end-of-bitmap code, a BMP depth
// it does not know), and those must come out black, never as whatever the
// heap held. Null pixels when memory runs out.
std::unique_ptr<CImageBuffer> NewDecodeTarget(int width, int height, int bitsPerPixel) {
  return CImageBufferFilled(width, height, bitsPerPixel, nullptr);
}

// The depth a system picture is made at for a wanted depth.
int SystemPictureDepth(int bitsPerPixel) { return bitsPerPixel <= 24 ? 24 : 32; }

// Both output pointers are written without a test, so they must not be null; ReadSystemPicture
// passes its own locals. The depth is set after a successful decode, the error text on each
// failure.
std::unique_ptr<CImageBuffer> ReadTiffPicture(const char* path, int bitsPerPixel,
                                              int* fileBitsPerPixel, std::string* error) {
  CTiffCodec codec;
  if (!codec.Open(path, kCodecRead, nullptr)) {
    *error = codec.GetErrorText();
    return nullptr;
  }
  auto image = NewDecodeTarget(codec.GetWidth(), codec.GetHeight(), bitsPerPixel);
  if (!image->GetBits()) {
    *error = "not enough memory for the TIFF picture";
    return nullptr;
  }
  if (!codec.Decode(*image)) {
    *error = codec.GetErrorText();
    return nullptr;
  }
  *fileBitsPerPixel = codec.GetBitsPerPixel();
  return image;
}

}  // namespace

// The first match in table order wins: "scan.JPG" gives ".JPG", which equals ".jpg" without regard
// to case, so the result is 1.
int GetImageTypeFromName(std::string_view path) {
  const std::string_view extension = PathExtension(path);
  if (extension.empty()) return kImageTypeOther;
  for (const ExtensionType& e : kExtensionTypes) {
    if (EqualsNoCase(extension, e.extension)) return e.type;
  }
  return kImageTypeOther;
}

// Results are gathered in locals and handed out at the end, so the optional pointers are tested in
// one place and *fileBitsPerPixel keeps its old value on failure.
std::unique_ptr<CImageBuffer> ReadSystemPicture(const char* path, int type, int bitsPerPixel,
                                                int* fileBitsPerPixel, std::string* error) {
  std::string reason;
  int fileBits = 0;
  std::unique_ptr<CImageBuffer> picture;
  try {
    if (!path) {
      reason = "no file name";
    } else if (bitsPerPixel != 24 && bitsPerPixel != 32) {
      reason = "pictures are read at 24 or 32 bits";
    } else {
      switch (type) {
        case kImageTypeGif:
          picture = LoadGifFirstFrame(path, bitsPerPixel, &reason);
          // Set even when the load failed, which does no harm: the depth is passed on only
          // together with a picture.
          fileBits = 8;
          break;
        case kImageTypePng:
          picture = ReadPngPicture(path, bitsPerPixel, &fileBits, &reason);
          break;
        case kImageTypeTiff:
          picture = ReadTiffPicture(path, bitsPerPixel, &fileBits, &reason);
          break;
        case kImageTypeWmf:
          reason = "WMF pictures are not supported";
          break;
        default:
          reason = "not a picture type the system reader knows";
          break;
      }
    }
  } catch (...) {
    // Leaves the picture null so that the code below reports the reason and not a success.
    picture.reset();
    reason = "the picture could not be read";
  }
  // Covers a reader that returned null without giving a reason, so a failure does not come back
  // with an empty text.
  if (!picture && reason.empty()) reason = "the picture could not be read";
  if (picture && fileBitsPerPixel) *fileBitsPerPixel = fileBits;
  // A success clears whatever text the caller's string held before.
  if (error) *error = picture ? std::string() : reason;
  return picture;
}

// The three pointers carry the wanted size and depth in and the file's own values out. They are
// written only once the result is certain, so after a null return they still hold what the caller
// asked for.
std::unique_ptr<CImageBuffer> LoadImageGdiplusScaled(const char* path, int* width, int* height,
                                                     int* bitsPerPixel, bool keepAspect) {
  if (!width || !height || !bitsPerPixel) return nullptr;
  try {
    // A string_view cannot be made from a null pointer, hence the substitute; ReadSystemPicture
    // gets the null path itself and refuses it.
    const int type = GetImageTypeFromName(path ? path : "");
    int fileBits = 0;
    auto picture = ReadSystemPicture(path, type, *bitsPerPixel, &fileBits, nullptr);
    if (!picture) return nullptr;
    const int naturalWidth = picture->GetWidth();
    const int naturalHeight = picture->GetHeight();
    // The height is not looked at here: a positive width with height -1 is not a request for the
    // natural size.
    if (*width < 0) {
      *width = naturalWidth;
      *height = naturalHeight;
      *bitsPerPixel = fileBits;
      return picture;
    }
    int w = *width;
    int h = *height;
    if (keepAspect) {
      // Only the size of the centred rectangle is used, because the new image is made exactly that
      // large and has no bands. A 400 x 200 picture fitted into 100 x 100 gives an image of 100 x
      // 50.
      RECT fit{};
      FitSizeCentered(naturalWidth, naturalHeight, w, h, &fit);
      w = fit.right - fit.left;
      h = fit.bottom - fit.top;
    }
    // A wanted width of 0 is not negative, so it passes the natural-size test above and is caught
    // here.
    if (w <= 0 || h <= 0) return nullptr;
    auto result = std::make_unique<CImageBuffer>(w, h, *bitsPerPixel);
    if (!result->GetBits() || !BlitImage(*result, nullptr, *picture, nullptr)) return nullptr;
    *width = naturalWidth;
    *height = naturalHeight;
    *bitsPerPixel = fileBits;
    return result;
  } catch (...) {
    return nullptr;
  }
}

// The codec must already be open for reading, since its size is asked for before the decode. While
// resizing, the full-size and the resized image are both in memory.
std::unique_ptr<CImageBuffer> DecodeImageResized(CImageCodec& codec, int width, int height,
                                                 int bitsPerPixel, bool keepAspect) {
  try {
    const int naturalWidth = codec.GetWidth();
    const int naturalHeight = codec.GetHeight();
    bool resize = width > 0 && height > 0 && (width != naturalWidth || height != naturalHeight);
    if (resize && keepAspect) {
      RECT fit{};
      FitSizeCentered(naturalWidth, naturalHeight, width, height, &fit);
      width = fit.right - fit.left;
      height = fit.bottom - fit.top;
      // Fitting never enlarges, so it can end at the natural size: 100 x 50 fitted into 200 x 200
      // stays 100 x 50, and the decoded image is returned without a resize pass.
      resize = width != naturalWidth || height != naturalHeight;
    }
    auto decoded = NewDecodeTarget(naturalWidth, naturalHeight, bitsPerPixel);
    if (!decoded->GetBits() || !codec.Decode(*decoded)) return nullptr;
    if (!resize) return decoded;
    auto resized = std::make_unique<CImageBuffer>(width, height, bitsPerPixel);
    if (!resized->GetBits() || !SelectRoutine(ResizeImageTable)(*resized, *decoded)) return nullptr;
    return resized;
  } catch (...) {
    return nullptr;
  }
}

// The stream stays the caller's and is needed only during the call, as the codec reading it is
// gone on return. `format` reaches the JPEG path alone.
std::unique_ptr<CBaseImage> DecodeImageByType(int type, CStream& stream, int width, int height,
                                              int format, int bitsPerPixel, bool keepAspect) {
  try {
    switch (type) {
      case kImageTypeJpeg:
        return DecodeJpegResized(nullptr, width, height, bitsPerPixel, format, keepAspect, &stream);
      case kImageTypeBmp:
      case kImageTypeTga:
      case kImageTypePcx:
      case kImageTypePng: {
        auto codec = MakeCodec(type);
        if (!codec || !codec->Open(nullptr, kCodecRead, &stream)) return nullptr;
        return DecodeImageResized(*codec, width, height, bitsPerPixel, keepAspect);
      }
      // GIF and TIFF end here as well; LoadImageFile sends them to the system reader before it
      // opens a stream.
      default:
        return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<CBaseImage> LoadImageFile(const char* path, int width, int height, int format,
                                          int bitsPerPixel, bool keepAspect) {
  if (!path) return nullptr;
  const int type = GetImageTypeFromName(path);
  // PGM has code 2 and passes this test; it gets its null from the default case of
  // DecodeImageByType.
  if (type < 0) return nullptr;
  if (IsSystemPictureType(type)) {
    // The addresses are those of this function's own parameter copies, so the file's size and
    // depth written back are dropped.
    return LoadImageGdiplusScaled(path, &width, &height, &bitsPerPixel, keepAspect);
  }
  try {
    CCrtFileStream stream(std::string(path), kCodecRead);
    // A handle below 1 counts as a file that did not open.
    if (stream.GetHandle() < 1) return nullptr;
    return DecodeImageByType(type, stream, width, height, format, bitsPerPixel, keepAspect);
  } catch (...) {
    return nullptr;
  }
}

bool LoadImageFileScaled(const char* path, CBaseImage& target, int aspectX, int aspectY,
                         int fillColor, bool stretch) {
  if (!path) return false;
  const int type = GetImageTypeFromName(path);
  if (type < 0) return false;
  try {
    switch (type) {
      // JPEG can be reduced while decoding: a 1600 x 1200 file for a 400 x 300 image is decoded at
      // a quarter of its size, as an eighth (200 x 150) would no longer cover it.
      case kImageTypeJpeg:
        return LoadJpegFileScaled(path, target, nullptr, aspectX, aspectY, fillColor, stretch);
      case kImageTypeBmp:
      case kImageTypeTga:
      case kImageTypePcx:
      case kImageTypePng: {
        auto codec = MakeCodec(type);
        if (!codec || !codec->Open(path, kCodecRead, nullptr)) return false;
        // The box needs the file's size, so it comes after Open, and it must outlive the blit,
        // which writes into the image it supplies.
        CAspectBox box(target, codec->GetWidth(), codec->GetHeight(), aspectX, aspectY, fillColor,
                       stretch);
        auto decoded =
            NewDecodeTarget(codec->GetWidth(), codec->GetHeight(), target.GetBitsPerPixel());
        if (!decoded->GetBits() || !codec->Decode(*decoded)) return false;
        return BlitImage(box.GetImage(), nullptr, *decoded, nullptr) != 0;
      }
      // The reader takes 24 or 32 bits alone, so a 16-bit target is served from a 24-bit picture.
      default: {
        // The system picture range (PGM and WMF fail in the reader).
        auto picture = ReadSystemPicture(path, type, SystemPictureDepth(target.GetBitsPerPixel()),
                                         nullptr, nullptr);
        if (!picture) return false;
        CAspectBox box(target, picture->GetWidth(), picture->GetHeight(), aspectX, aspectY,
                       fillColor, stretch);
        return SelectRoutine(ResizeImageTable)(box.GetImage(), *picture) != 0;
      }
    }
  } catch (...) {
    return false;
  }
}

bool SaveImageFile(const char* path, CBaseImage& image, int option) {
  // Tested here as well as in SaveImageFileOfType, because the type lookup would already build a
  // string_view from the null path.
  if (!path) return false;
  return SaveImageFileOfType(path, GetImageTypeFromName(path), image, option);
}

bool SaveImageFileOfType(const char* path, int type, CBaseImage& image, int option) {
  if (!path || type < 0) return false;
  try {
    // Refused depths fail before the file is opened, so that an existing
    // file is not truncated by a save that cannot be made.
    const int depth = image.GetBitsPerPixel();
    // BMP, JPEG and TIFF are not held to these depths; whether they take the image shows when
    // Encode runs, after the file was opened for writing.
    if ((type == kImageTypeTga || type == kImageTypePcx || type == kImageTypeGif ||
         type == kImageTypePng) &&
        depth != 24 && depth != 32) {
      return false;
    }
    std::unique_ptr<CImageCodec> codec;
    if (type == kImageTypeTiff) {
      codec = std::make_unique<CTiffCodec>();
    } else {
      codec = MakeCodec(type);  // null for WMF and PGM
    }
    // The null test comes first, so a type without a codec never reaches Open and an existing file
    // of that name is left alone.
    if (!codec || !codec->Open(path, kCodecWrite, nullptr)) return false;
    const bool encoded = codec->Encode(image, option) != 0;
    // Finish stands on the left so that it also runs after a failed Encode; with the operands
    // swapped, && would skip it. Both must succeed for true.
    return codec->Finish() && encoded;
  } catch (...) {
    return false;
  }
}

std::unique_ptr<CImageBuffer> LoadPngAlphaImage(const char* path) {
  try {
    CPngCodec codec;
    if (!codec.Open(path, kCodecRead, nullptr)) return nullptr;
    // The depth is fixed at 32 bits to have room for the alpha byte.
    auto image = NewDecodeTarget(codec.GetWidth(), codec.GetHeight(), 32);
    if (!image->GetBits() || !codec.Decode(*image)) return nullptr;
    return image;
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<CImageBuffer> LoadBmpFile(const char* path, int bitsPerPixel, CStream* stream) {
  try {
    CBmpCodec codec;
    if (!codec.Open(path, kCodecRead, stream)) return nullptr;
    // The file's depth is known only after Open, so the substitution cannot move up. With -1 and
    // an 8-bit file the image is made at 8 bits; a depth of 0 is not replaced.
    if (bitsPerPixel < 0) bitsPerPixel = codec.GetBitsPerPixel();
    auto image = NewDecodeTarget(codec.GetWidth(), codec.GetHeight(), bitsPerPixel);
    if (!image->GetBits() || !codec.Decode(*image)) return nullptr;
    return image;
  } catch (...) {
    return nullptr;
  }
}
