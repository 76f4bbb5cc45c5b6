// Media whose files were not found by the start-up sync.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/settings/path_helpers.h"
#include "import/detect/detect_library.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_detect_manager.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"

namespace {
// "Delete Media": the progress window's line while missing media go.
constexpr UINT IDS_DELETE_MEDIA = 11006;
}  // namespace

std::vector<std::int32_t> CMediaDetectManager::OnMissingMedia(std::vector<std::int32_t> ids,
                                                              const LockedStep& runLocked) {
  std::vector<std::int32_t> busy;
  if (ids.empty()) return busy;
  const auto run = [&runLocked](const std::function<void()>& step) {
    if (runLocked) return runLocked(step);
    step();
    return true;
  };
  auto progress = std::make_unique<CProgressWindow>(m_host.GetMainWindow());
  progress->SetCaption(LoadResString(IDS_DELETE_MEDIA), FALSE);
  const std::vector<std::string> absent = m_env.GetAbsentMountPoints();
  const DWORD count = static_cast<DWORD>(ids.size());
  DWORD index = 0;
  for (; index < count; ++index) {
    // Only media whose files are really gone: a file may have come back
    // (a drive mounted late) since the sync looked, and a file whose folder
    // is not there (its disk absent) is kept. The path is read under the
    // library's lock, as the scan worker may still be adding, and the disk
    // is looked at without it. The lock is not held across the progress
    // window, whose message loop must not keep other threads waiting for
    // the library. A step that found the library busy did nothing: its id
    // and those after it go back to the caller, untried (each try would
    // wait for the lock again).
    const std::int32_t id = ids[index];
    std::optional<std::string> path;
    bool had = run([&] { path = m_library.GetMediaPath(id); });
    if (had && path && !PathExists(*path) &&
        DetectEnvironment::IsFolderPresent(GetParentFolder(*path), absent)) {
      // Still the record of that path (not renamed meanwhile).
      had = run([&] {
        if (m_library.GetMediaPath(id) == path) m_library.RemoveMedia(id);
      });
    }
    if (!had) {
      busy.assign(ids.begin() + index, ids.end());
      break;
    }
    if (!progress->SetPos(index, count)) break;
  }
  progress->SetPos(index < count ? index : count - 1, count);
  m_host.RefreshMediaTree(0);
  progress.reset();
  return busy;
}
