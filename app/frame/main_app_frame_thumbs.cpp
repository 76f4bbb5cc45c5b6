// What the thumbnail view asks of the application object and the main
// frame: imports of dropped and pasted files, the task panel and tree
// refreshes, the tag-icon setting and the modal-loop test.

#include <QApplication>

#include "app/app_settings.h"
#include "app/frame/main_app_frame.h"
#include "app/main_app.h"
#include "browser/tags/tag_icon_cache.h"

void CMainAppBrowserHost::DropFiles(const std::vector<std::string>& paths) {
  if (m_frame != nullptr && !paths.empty()) m_frame->OnDropFiles(paths);
}

void CMainAppBrowserHost::RefreshTaskPanel() { m_app.RefreshTaskPanel(); }

void CMainAppBrowserHost::RefreshTreeAfterFieldChange(int field, std::int32_t media) {
  m_app.RefreshTreeAfterFieldChange(field, media);
}

bool CMainAppBrowserHost::AreTagIconsShown() const {
  const CAppSettings* settings = m_app.GetSettings();
  return settings != nullptr && settings->ShowTagIcons != 0;
}

void CMainAppBrowserHost::ToggleTagIcons() {
  CAppSettings* settings = m_app.GetSettings();
  if (settings == nullptr) return;
  settings->ShowTagIcons = settings->ShowTagIcons != 0 ? 0 : 1;
  settings->Save();
  // The cache hands out the icons by this setting: it reads it again so the
  // cells drawn next follow the switch.
  if (CTagIconCache* cache = GetTagIconCache()) cache->ReloadSettings();
}

bool CMainAppBrowserHost::IsInModalLoop() const { return QApplication::activeModalWidget() != nullptr; }
