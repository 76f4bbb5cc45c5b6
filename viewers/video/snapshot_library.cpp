/*
 * Saves a frame as a snapshot file and adds it to the media library. The file comes first: if it
 * fails, the library is not touched.
 */
#include "viewers/video/snapshot_library.h"

#include "library/media_library.h"
#include "viewers/video/snapshot_entries.h"
#include "viewers/viewer_host.h"

namespace {

// The tree refresh after media were added.
constexpr int kSnapshotTreeRefresh = 0;

}  // namespace

CSnapshotOutcome SaveSnapshotToLibrary(IViewerHost& host, CBaseImage& frame, const std::string& folder,
                                       const SnapshotClock& clock, bool keepSize, int width, int height) {
  CSnapshotOutcome outcome;
  outcome.path = WriteSnapshotFile(frame, folder, clock, keepSize, width, height);
  if (outcome.path.empty()) {
    outcome.message = kSnapshotSaveFailedText;
    return outcome;
  }
  CMediaLibrary* library = host.GetMediaLibrary();
  // The file stays and its path is returned even without a library; no message is set.
  if (library == nullptr) return outcome;
  library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
  CMediaLibrary::CAddMediaArgs args;
  args.path = outcome.path;
  const int added = library->AddMedia(args);
  library->EndAddBatch();
  // A negative result leaves media at -1; the tree is refreshed either way.
  if (added >= 0) outcome.media = added;
  host.RefreshMediaTree(kSnapshotTreeRefresh);
  return outcome;
}
