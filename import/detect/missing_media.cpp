// Media whose files were not found by the start-up sync.

#include <memory>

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

void CMediaDetectManager::OnMissingMedia(std::vector<std::int32_t> ids) {
  if (ids.empty()) return;
  auto progress = std::make_unique<CProgressWindow>(m_host.GetMainWindow());
  progress->SetCaption(LoadResString(IDS_DELETE_MEDIA), FALSE);
  const std::vector<std::string> absent = m_env.GetAbsentMountPoints();
  const DWORD count = static_cast<DWORD>(ids.size());
  DWORD index = 0;
  for (; index < count; ++index) {
    // Only media whose files are really gone: a file may have come back
    // (a drive mounted late) since the sync looked, and a file whose folder
    // is not there (its disk absent) is kept. The path is read under the
    // library's lock, as the scan worker may still be adding; a path not
    // read (library busy) removes nothing. The lock is not held across the
    // progress window, whose message loop must not keep other threads
    // waiting for the library.
    const std::optional<std::string> path = m_library.GetMediaPath(ids[index]);
    if (path && !PathExists(*path) && DetectEnvironment::IsFolderPresent(GetParentFolder(*path), absent)) {
      m_library.RemoveMedia(ids[index]);
    }
    if (!progress->SetPos(index, count)) break;
  }
  progress->SetPos(index < count ? index : count - 1, count);
  m_host.RefreshMediaTree(0);
  progress.reset();
}
