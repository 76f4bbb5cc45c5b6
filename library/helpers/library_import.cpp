/*
 * Adds a single file to the library as its own batch, holding media detection off through a scope
 * object while a scan is running, and hands import minimums straight to the library.
 */
#include "library/helpers/library_import.h"

#include "library/helpers/library_host.h"
#include "library/media_library.h"

namespace {

// Pauses media detection for one scope when the scan runs.
class CDetectionPause {
 public:
  CDetectionPause() : m_host(GetLibraryHelperHost()), m_paused(m_host.IsScanRunning()) {
    if (m_paused) m_host.PauseMediaDetection(true);
  }
  ~CDetectionPause() {
    if (m_paused) m_host.PauseMediaDetection(false);
  }
  CDetectionPause(const CDetectionPause&) = delete;
  CDetectionPause& operator=(const CDetectionPause&) = delete;

 private:
  ILibraryHelperHost& m_host;
  // Read once on construction, so the destructor resumes detection exactly when the constructor
  // paused it, even if the scan starts or ends in between.
  bool m_paused;
};

}  // namespace

int AddFileToLibrary(CMediaLibrary& library, const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  // Declared before the batch opens, so it is destroyed after EndAddBatch and the pause covers the
  // whole batch.
  CDetectionPause pause;
  library.BeginAddBatch(nullptr, nullptr, nullptr, 0);
  CMediaLibrary::CAddMediaArgs args;
  args.path = path;
  args.makeLargeThumbnail = true;
  library.AddMedia(args);
  library.EndAddBatch();
  return 1;
}

void SetThumbnailGeometry(CMediaLibrary& library, int minPictureWidth, int minPictureHeight, int minVideoWidth,
                          int minVideoHeight, int minAudioSeconds) {
  library.SetImportMinimums(minPictureWidth, minPictureHeight, minVideoWidth, minVideoHeight, minAudioSeconds);
}
