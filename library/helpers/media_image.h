#pragma once
// Pictures of a media for the viewers, print and export: the whole picture
// of an image file, the rendering of a media item, and blank images at the
// screen's depth.

#include <memory>
#include <string_view>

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

// The import's picture rule: the extension of a picture's name picks the
// reader of one format (the image type code of the codec layer), and the
// file is a picture of the library only when that reader makes its
// thumbnail. The bytes are never sniffed, so a file holding another
// format's bytes (PNG bytes named .jpg, JPEG bytes named .png) is no
// picture to the library, wherever it is found. True when a file keeps its
// reader under the new name: both names pictures of the same format, or
// both no pictures. A rename that changes the reader makes the file one the
// library has to read anew.
bool KeepsPictureReader(std::string_view oldName, std::string_view newName);

// The picture of an image file at 32 bits, shown upright (its Exif
// Orientation applied): width -1 its own size, else fitted into (width,
// height) without enlarging. Null when the file cannot be read.
std::unique_ptr<CBaseImage> LoadPictureImage(const char* path, int width, int height);

// The rendering of a media item at 32 bits: width -1 takes the item's own
// width and height (from its file information). Null when it cannot be
// rendered.
std::unique_ptr<CBaseImage> RenderMediaItemImage(CMediaItem& item, int width, int height);
