/*
 * Loads or renders a whole picture for a viewer at 32 bits, choosing the reader by the name's
 * extension and never by the file's bytes. A negative width stands for the picture's own size.
 */
#include "library/helpers/media_image.h"

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/model/image_buffer.h"
#include "library/items/media_item.h"

std::unique_ptr<CImageBuffer> CreateImageBuffer(int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  return std::make_unique<CImageBuffer>(width, height, kScreenBitsPerPixel);
}

bool IsImageFilePath(const char* path) {
  return path && GetImageTypeFromName(path) != kImageTypeOther;
}

bool KeepsPictureReader(std::string_view oldName, std::string_view newName) {
  return GetImageTypeFromName(oldName) == GetImageTypeFromName(newName);
}

std::unique_ptr<CBaseImage> LoadPictureImage(const char* path, int width, int height) {
  if (!path) return nullptr;
  // A negative width makes the height meaningless, so both are passed as "own size" together.
  if (width < 0) height = -1;
  // Shown upright, as its thumbnails are.
  return LoadUprightImageFile(path, width, height, 32, true);
}

std::unique_ptr<CBaseImage> RenderMediaItemImage(CMediaItem& item, int width, int height) {
  if (width == -1) {
    width = item.m_info.m_width;
    height = item.m_info.m_height;
  }
  // Also catches an item whose file information holds no size, and negative widths other than -1.
  if (width <= 0 || height <= 0) return nullptr;
  return item.GetImage(width, height, 32, nullptr);
}
