#pragma once
// Image files by extension: the type code of a file name, and the loading
// and saving helpers that route each type to its codec.
//
// Type codes, by the file name's extension (from the last dot of the name,
// compared without regard to case):
//
// | extension              | code | LoadImageFile            | SaveImageFile          |
// |------------------------|------|--------------------------|------------------------|
// | .jpg .jp .jpeg         | 1    | CJpegCodec               | CJpegCodec, quality = option |
// | .gif                   | 16   | system picture reader    | CGifCodec (24/32 bits) |
// | .png                   | 17   | system picture reader    | CPngCodec (24/32 bits) |
// | .tif .tiff             | 18   | system picture reader    | CTiffCodec             |
// | .wmf                   | 32   | refused                  | refused                |
// | .pgm                   | 2    | refused                  | refused                |
// | .bmp .ui               | 0    | CBmpCodec                | CBmpCodec              |
// | .tga                   | 4    | CTgaCodec                | CTgaCodec (24/32 bits) |
// | .pcx                   | 5    | CPcxCodec                | CPcxCodec (24/32 bits) |
// | anything else          | -1   | refused                  | refused                |
//
// Codes 16 to 47 are the system picture range: LoadImageFile and
// LoadImageGdiplusScaled read them with the system picture reader
// (ReadSystemPicture: GIF through giflib, PNG through libpng with every
// depth, TIFF through libtiff; WMF is not read), while the own PNG codec
// serves LoadImageFileScaled, LoadPngAlphaImage and saving.
//
// Paths are UTF-8. No operation throws: failures give null or false. The
// images made for the own codecs and the TIFF reader to decode into start
// zero-filled, so pixels a file leaves unset (rows after a run-length
// end-of-bitmap code, a BMP depth no decoder reads) come out black, with a
// fourth byte of 0.

#include <memory>
#include <string>
#include <string_view>

#include "imaging/model/base_image.h"

class CImageBuffer;
class CImageCodec;
class CStream;

enum ImageFileType : int {
  kImageTypeOther = -1,
  kImageTypeBmp = 0,
  kImageTypeJpeg = 1,
  kImageTypePgm = 2,
  kImageTypeTga = 4,
  kImageTypePcx = 5,
  kImageTypeGif = 16,
  kImageTypePng = 17,
  kImageTypeTiff = 18,
  kImageTypeWmf = 32,
};

// The system picture range of type codes.
constexpr int kSystemPictureFirstType = 16;
constexpr int kSystemPictureLastType = 47;

inline bool IsSystemPictureType(int type) {
  return type >= kSystemPictureFirstType && type <= kSystemPictureLastType;
}

// The type code of a file name (table above); -1 for a name without a dot.
int GetImageTypeFromName(std::string_view path);

// A new image of the file, or null. width and height -1 mean the file's own
// size: the system picture path looks at the width alone, the own codecs
// resize only when both are positive, the JPEG path keeps the file's size
// when either is negative. With keepAspect the picture is fitted into
// (width, height) without enlarging. `format` nonzero asks a colour JPEG for
// a CYuvImage and is ignored by the other types. bitsPerPixel is the depth
// of the image made (24 or 32 for system pictures).
std::unique_ptr<CBaseImage> LoadImageFile(const char* path, int width, int height, int format,
                                          int bitsPerPixel, bool keepAspect);

// Decodes the file into the caller's image, fitted into its aspect box
// (CAspectBox: aspectX : aspectY, bands filled with fillColor when it is 0
// or more, enlarging only with `stretch`). JPEG through LoadJpegFileScaled;
// BMP, TGA, PCX and PNG through the own codec and BlitImage; GIF and TIFF
// through the system picture reader and the resize table. False when the
// file cannot be read (WMF and PGM never can).
bool LoadImageFileScaled(const char* path, CBaseImage& target, int aspectX, int aspectY,
                         int fillColor, bool stretch);

// Decodes a stream by type: JPEG through DecodeJpegResized; BMP, TGA, PCX
// and PNG through their codec opened on the stream (the PNG codec reads
// only by path, so PNG gives null here) and DecodeImageResized; any other
// type null.
std::unique_ptr<CBaseImage> DecodeImageByType(int type, CStream& stream, int width, int height,
                                              int format, int bitsPerPixel, bool keepAspect);

// Decodes an opened codec into a new image of bitsPerPixel at its natural
// size, then, when width and height are both positive and differ from it,
// resizes it to (width, height) (fitted without enlarging with keepAspect)
// with the resize table at the current CPU level. Null when the decode or
// the resize fails.
std::unique_ptr<CImageBuffer> DecodeImageResized(CImageCodec& codec, int width, int height,
                                                 int bitsPerPixel, bool keepAspect);

// Reads a file of the system picture range (ReadSystemPicture) at
// *bitsPerPixel (24 or 32). *width < 0: the picture at its own size.
// Otherwise it is scaled into (*width, *height) (fitted without enlarging
// with keepAspect) with BlitImage. On success *width and *height are set to
// the file's size and *bitsPerPixel to the file's own depth.
std::unique_ptr<CImageBuffer> LoadImageGdiplusScaled(const char* path, int* width, int* height,
                                                     int* bitsPerPixel, bool keepAspect);

// The system picture reader: a new image of the file's size at
// bitsPerPixel (24 or 32) for a type of the system range. GIF (first frame;
// transparent pixels alpha 0), PNG (every colour type and depth, with the
// PNG codec's gamma rule, so plain and scaled loads agree) and TIFF (first
// picture) are read; WMF and the rest of the range are refused.
// *fileBitsPerPixel receives the file's own depth; *error the reason of a
// failure. Both are optional.
std::unique_ptr<CImageBuffer> ReadSystemPicture(const char* path, int type, int bitsPerPixel,
                                                int* fileBitsPerPixel, std::string* error);

// Writes the image in the format of the path's type: BMP, JPEG (option =
// quality), TGA, PCX, GIF, PNG through their codec opened on the path, TIFF
// through CTiffCodec. False for WMF, PGM, unknown types, depths the encoder
// does not take (TGA, PCX, GIF and PNG take 24 and 32 bits) and failed
// writes.
bool SaveImageFile(const char* path, CBaseImage& image, int option);
// The same for a type code given apart from the name (a file written under
// a passing name and renamed to its own after).
bool SaveImageFileOfType(const char* path, int type, CBaseImage& image, int option);

// A new 32-bit image of a PNG file through the own codec, alpha from the
// file (255 without one), or null.
std::unique_ptr<CImageBuffer> LoadPngAlphaImage(const char* path);

// A new image of a BMP file read from `stream` (not owned) or, without one,
// from `path`; bitsPerPixel < 0 keeps the file's depth. Null on failure.
std::unique_ptr<CImageBuffer> LoadBmpFile(const char* path, int bitsPerPixel, CStream* stream);
