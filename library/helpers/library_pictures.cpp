#include "library/helpers/library_pictures.h"

#include <exception>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/pixels/blit.h"
#include "platform/win/trace_file.h"
#include "library/helpers/export_estimate.h"
#include "library/helpers/library_host.h"
#include "library/helpers/media_image.h"
#include "library/helpers/supported_extensions.h"
#include "library/items/media_item.h"
#include "library/items/media_item_factory.h"
#include "library/media_library.h"

namespace {

// The image fitted into width x height (never enlarged); the image itself
// when it fits already or cannot be copied.
std::unique_ptr<CBaseImage> FitInto(std::unique_ptr<CBaseImage> image, int width, int height) {
  if (!image || width <= 0 || height <= 0) return image;
  // Both sides must fit: a 200 x 500 image asked into 320 x 320 is still resized because of its
  // height.
  if (image->GetWidth() <= width && image->GetHeight() <= height) return image;
  std::unique_ptr<CBaseImage> fitted = ResizeImage(*image, width, height, false);
  return fitted ? std::move(fitted) : std::move(image);
}

std::unique_ptr<CBaseImage> CopyOf(CBaseImage* image) {
  // The host's badge arrives as a raw pointer and is drawn on later, so callers get their own copy
  // and the host's image stays unmarked.
  if (image == nullptr) return nullptr;
  return CImageBufferCopy(*image);
}

// The picture of a path that is not in the library, through its media
// item; null when no item reads it (the caller shows the missing badge).
std::unique_ptr<CBaseImage> RenderPath(const char* path, int width, int height) {
  std::unique_ptr<CMediaItem> item;
  try {
    item = CreateMediaItem(path, 0, 0, 0);
  } catch (const std::exception& error) {
    WriteTrace(0, "%s cannot be opened: %s\n", path, error.what());
    return nullptr;
  }
  if (!item) return nullptr;
  try {
    return FitInto(item->GetImage(width, height, kScreenBitsPerPixel, nullptr), width, height);
  } catch (const std::exception& error) {
    WriteTrace(0, "%s cannot be drawn: %s\n", path, error.what());
    return nullptr;
  }
}

void DrawKindBadge(CBaseImage& image, const char* path) {
  const int category = GetMediaCategory(path);
  // A name with an unknown extension has the category kMediaCategoryOther, not none, so it still
  // asks the host for an icon; a null icon simply draws nothing.
  if (category == kMediaCategoryNone) return;
  CBaseImage* badge = GetLibraryHelperHost().GetMediaKindIcon(category);
  // The badge must be strictly smaller on both sides: a 32 x 32 badge is not drawn on a 32 x 100
  // picture, which it would cover across its full width.
  if (badge == nullptr || badge->GetWidth() >= image.GetWidth() || badge->GetHeight() >= image.GetHeight()) return;
  const RECT corner{0, 0, badge->GetWidth(), badge->GetHeight()};
  BlitImage(image, &corner, *badge, nullptr);
}

}  // namespace

std::unique_ptr<CBaseImage> GetMediaThumbnail(CMediaLibrary& library, const char* path, int width, int height) {
  if (path == nullptr) return nullptr;
  ILibraryHelperHost& host = GetLibraryHelperHost();
  std::unique_ptr<CBaseImage> image;
  std::int32_t index = -1;
  // The loader thread calls this too, so the path index and the records
  // are read under the media table's lock.
  const bool read = library.RunLocked([&] {
    index = library.FindMedia(path);
    if (index < 0) return;
    // One side above the limit is enough: 320 x 320 takes the small thumbnail, 321 x 100 the large
    // one.
    if (width > kSmallThumbnailCellLimit || height > kSmallThumbnailCellLimit) {
      image = library.GetLargeThumbnail(index);
    } else {
      image = library.GetThumbnailImage(index);
    }
  });
  // Rendering reads the file, so it happens after the locked call. It needs a lookup that ran and
  // found nothing; a library media whose thumbnail is null goes to the badge instead of being
  // rendered from its file.
  if (read && index < 0 && !host.IsExcludedMedia(path)) image = RenderPath(path, width, height);
  if (!image) image = CopyOf(host.GetMissingBadge());
  if (image) DrawKindBadge(*image, path);
  return image;
}

std::unique_ptr<CBaseImage> GetMediaImage(CMediaLibrary& library, const char* path, std::int32_t id, int width,
                                          int height) {
  if (path == nullptr) return nullptr;
  std::unique_ptr<CBaseImage> image;
  if (!IsImageFilePath(path)) {
    std::unique_ptr<CMediaItem> item = library.CreateItem(id);
    if (!item) return nullptr;
    try {
      image = RenderMediaItemImage(*item, width, height);
    } catch (const std::exception& error) {
      // The exception is swallowed with the image still null, so an offline media can still reach
      // its large thumbnail below.
      WriteTrace(0, "%s cannot be drawn: %s\n", path, error.what());
    }
  } else {
    image = LoadPictureImage(path, width, height);
  }
  if (image || library.GetLinkState(id) != kLinkOffline) return image;

  std::unique_ptr<CBaseImage> large = library.GetLargeThumbnail(id);
  if (!large) return nullptr;
  // With width -1 the stored thumbnail keeps its own size, since there is no box to fit it into.
  if (width > 0) large = FitInto(std::move(large), width, height);
  if (large->GetBitsPerPixel() == 32) return large;
  std::unique_ptr<CBaseImage> deep = CreateImageOfDepth(*large, 32);
  return deep ? std::move(deep) : std::move(large);
}

std::int64_t EstimateExportSize(CMediaLibrary& library, std::int32_t id, int width, int height, int quality) {
  std::unique_ptr<CMediaItem> item = library.CreateItem(id);
  if (!item) return 0;
  // Done before the estimate because that works from the item's thumbnail.
  library.GetItemThumbnail(*item, 2);
  return EstimateExportBytes(*item, width, height, quality);
}
