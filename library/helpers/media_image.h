#pragma once
// Pictures of a media for the viewers, print and export: the whole picture
// of an image file, the rendering of a media item, and blank images at the
// screen's depth.

#include <memory>

class CBaseImage;
class CImageBuffer;
class CMediaItem;

// The depth of images made "at the screen's depth".
inline constexpr int kScreenBitsPerPixel = 32;

// A new memory image of (width, height) at the screen's depth (pixels not
// cleared); null for a size below 1.
std::unique_ptr<CImageBuffer> CreateImageBuffer(int width, int height);

// Whether the path names an image file by its extension (any image type
// code of the codec layer: BMP, JPEG, PGM, TGA, PCX, GIF, PNG, TIFF, WMF).
bool IsImageFilePath(const char* path);

// The picture of an image file at 32 bits, shown upright (its Exif
// Orientation applied): width -1 its own size, else fitted into (width,
// height) without enlarging. Null when the file cannot be read.
std::unique_ptr<CBaseImage> LoadPictureImage(const char* path, int width, int height);

// The rendering of a media item at 32 bits: width -1 takes the item's own
// width and height (from its file information). Null when it cannot be
// rendered.
std::unique_ptr<CBaseImage> RenderMediaItemImage(CMediaItem& item, int width, int height);
