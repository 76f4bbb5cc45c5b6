#pragma once
// The Exif Orientation of a picture (TIFF tag 274 in IFD 0) and the pixel
// transform that shows a decoded picture upright.
//
// A camera that was held turned stores the pixels as the sensor read them
// and says in the tag how they are to be shown: 1 as stored, 2 mirrored
// left to right, 3 turned half round, 4 mirrored top to bottom, 5
// transposed, 6 to be turned a quarter clockwise, 7 transversed, 8 to be
// turned a quarter counter-clockwise. Orientations 5 to 8 exchange width
// and height. A missing, unreadable or out-of-range tag counts as 1.
//
// Every place that shows a picture file goes through the loaders below, so
// that the thumbnails, the picture page, full screen, the slide show and the
// editor agree on which way up a picture is.

#include <memory>
#include <string>

#include "platform/win/types.h"

class CBaseImage;
class CStream;

inline constexpr int kOrientationUpright = 1;
inline constexpr int kExifTagOrientation = 274;

// The orientation of the JPEG on the stream (read from its start; the
// stream is left anywhere), through libexif; 1 for other files.
int ReadJpegOrientation(CStream& stream);
// The orientation of the picture file at the path: JPEG files only (by
// extension), 1 for every other type or a file that cannot be opened.
int ReadPictureOrientation(const std::string& path);

// True for the orientations that exchange width and height (5 to 8).
bool OrientationSwapsSides(int orientation);
// True for the mirrored orientations (2, 4, 5, 7).
bool OrientationMirrors(int orientation);

// The picture as it is to be shown: a new memory image of the same depth
// with the orientation applied (width and height exchanged for 5 to 8),
// every byte of a pixel copied. A planar YUV picture (CYuvImage) gives a
// planar picture of the same layout, each plane turned (a 4:2:2 picture
// turned a quarter gives 4:4:4), keeping its studio-range mark. The image
// itself for orientation 1 or an unknown value, and for an image that is
// neither a 24- or 32-bit memory image nor a planar picture, or cannot be
// locked.
std::unique_ptr<CBaseImage> OrientImage(std::unique_ptr<CBaseImage> image, int orientation);

// The picture file as LoadImageFile decodes it (format 0), shown upright:
// with width and height positive the upright picture is fitted into that
// box (without enlarging with keepAspect), the stored one being decoded into
// the box turned with it; -1 keeps the file's own size.
std::unique_ptr<CBaseImage> LoadUprightImageFile(const char* path, int width, int height, int bitsPerPixel,
                                                 bool keepAspect);

// LoadImageFileScaled of the upright picture: the target receives the
// picture shown upright, fitted into its aspect box the same way. A file
// with orientation 1 (every file but a turned or mirrored JPEG) goes
// straight to LoadImageFileScaled.
bool LoadUprightImageFileScaled(const char* path, CBaseImage& target, int aspectX, int aspectY, int fillColor,
                                bool stretch);
