#pragma once
// Turning a picture file a quarter turn on disk.

#include <memory>
#include <string>

class CBaseImage;

enum class RotateFileResult {
  kDone,         // the file holds the turned picture
  kNotLoaded,    // the picture could not be read
  kNotRotated,   // the picture could not be turned (memory)
  kNotSaved,     // the turned picture could not be written; the file is unchanged
  kNotReplaced,  // the new file could not take the old one's place; the file is unchanged
};

// The quality of the turned picture when the file is a JPEG.
inline constexpr int kRotateJpegQuality = 90;

// Loads the picture at its own size and 32 bits, turns it a quarter turn
// (RotateImage90, counter-clockwise when asked) and saves it in the format
// of the file's extension (JPEG at quality 90). The new picture is written to
// a new file beside the old one, which it replaces only once the write has
// fully succeeded; on any failure the old file stays as it was and the new
// one is removed. A JPEG keeps the Exif, XMP, colour profile and IPTC
// segments (APP1, APP2 and APP13) of the old file after its JFIF header
// (imaging/codecs/jpeg_metadata.h): the Exif block's size tags say the new
// size and its thumbnail of the old picture is unlinked; nothing else
// changes. The new file gets the old one's permission bits.
//
// The turn is of the picture as it is shown. A JPEG whose Exif Orientation
// is not 1 is written upright and turned, and the Orientation value of its
// kept Exif block becomes 1. When that value cannot be changed in place the
// tag stays and the stored pixels are turned so that the shown picture
// still turns the asked way.
RotateFileResult RotatePictureFile(const std::string& path, bool counterClockwise);

// The pictures a rotation hands back: with width below 0 only the thumbnail
// (the file fitted into 96 x 96) and a null result; otherwise the file
// fitted into (width, height) as the result, and that image fitted into
// 96 x 96 as the thumbnail. 32 bits each, shown upright (the file's Exif
// Orientation applied). `thumbnail` receives null when the file cannot be
// read.
std::unique_ptr<CBaseImage> LoadPictureAndThumbnail(const std::string& path, int width, int height,
                                                    std::unique_ptr<CBaseImage>* thumbnail);

// The side of the square a rotated picture's thumbnail is fitted into.
inline constexpr int kRotateThumbnailSide = 96;
