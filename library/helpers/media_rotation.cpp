#include "library/helpers/media_rotation.h"

#include "imaging/core/stream.h"
#include "imaging/model/base_image.h"
#include "imaging/settings/trace_file.h"
#include "library/helpers/library_host.h"
#include "library/helpers/picture_rotation.h"
#include "library/items/image_item.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"

namespace {

// Stops folder watching for one scope when it runs.
class CWatchingPause {
 public:
  CWatchingPause() : m_host(GetLibraryHelperHost()), m_watching(m_host.IsWatching()) {
    if (m_watching) m_host.StopWatching();
  }
  ~CWatchingPause() {
    if (m_watching) m_host.StartWatching();
  }
  CWatchingPause(const CWatchingPause&) = delete;
  CWatchingPause& operator=(const CWatchingPause&) = delete;

 private:
  ILibraryHelperHost& m_host;
  bool m_watching;
};

}  // namespace

std::unique_ptr<CBaseImage> RotateMediaFile(CMediaLibrary& library, const std::string& path, std::int32_t id,
                                            bool counterClockwise, int width, int height) {
  CWatchingPause pause;
  const RotateFileResult turned = RotatePictureFile(path, counterClockwise);
  if (turned != RotateFileResult::kDone) {
    WriteTrace(0, "%s could not be rotated (%d)\n", path.c_str(), static_cast<int>(turned));
    return nullptr;
  }

  std::unique_ptr<CBaseImage> thumbnail;
  std::unique_ptr<CBaseImage> large = LoadPictureAndThumbnail(path, width, height, &thumbnail);

  CImageItem item(path);
  item.m_mediaId = id;
  {
    CWin32FileStream stream(path, 0);
    if (stream.GetHandle() >= 0) item.m_info.ReadFileTimes(stream);
  }
  item.SetThumbnail(std::move(thumbnail));
  // The record's own size, turned; an id without record updates nothing.
  if (const CMediaFileInfo* info = library.GetFileInfo(id)) {
    item.m_info.m_width = info->m_height;
    item.m_info.m_height = info->m_width;
  }
  UpdateMediaFromItem(library, item);
  return large;
}
