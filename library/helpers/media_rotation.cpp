#include "library/helpers/media_rotation.h"

#include "imaging/model/base_image.h"
#include "platform/win/trace_file.h"
#include "library/helpers/library_host.h"
#include "library/helpers/picture_rotation.h"
#include "library/media_library.h"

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
                                            bool counterClockwise, int width, int height, bool* turned) {
  if (turned != nullptr) *turned = false;
  CWatchingPause pause;
  const RotateFileResult result = RotatePictureFile(path, counterClockwise);
  if (result != RotateFileResult::kDone) {
    WriteTrace(0, "%s could not be rotated (%d)\n", path.c_str(), static_cast<int>(result));
    return nullptr;
  }
  if (turned != nullptr) *turned = true;
  // Both thumbnails and the record's size come from the turned file, as
  // Update Thumbnails makes them: a small thumbnail alone would leave the
  // large one showing the old picture, and a record without a fresh size
  // would lay its cell out for the old shape.
  library.RebuildThumbnails(id);
  GetLibraryHelperHost().OnMediaUpdated(id);
  if (width < 0) return nullptr;
  return LoadPictureAndThumbnail(path, width, height, nullptr);
}
