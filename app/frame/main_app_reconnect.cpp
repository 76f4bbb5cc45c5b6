/*
 * Carries the reconnect dialog's requests to the application object, the library browser's host
 * and the frame's window. Settings, tree refreshes and opening a library go to the application;
 * deletions, watched-folder tests and media pane updates go through the browser host. The last
 * method runs the other way and starts the dialog for one media.
 */
#include "app/frame/main_app_reconnect.h"

#include "app/app_settings.h"
#include "app/frame/main_app_frame.h"
#include "app/frame/main_frame.h"
#include "app/main_app.h"
#include "idl/messages.h"
#include "browser/dialogs/reconnect/media_reconnect_dlg.h"
#include "browser/tree/browser_host.h"
#include "platform/win/trace_file.h"

HWND CMainAppReconnectHost::GetFrameHwnd() const { return m_frame != nullptr ? m_frame->GetSafeHwnd() : nullptr; }

bool CMainAppReconnectHost::IsFolderWatched(const std::string& folder) const {
  return m_browser.IsFolderWatched(folder);
}

bool CMainAppReconnectHost::DeleteMediaItems(const std::vector<std::int32_t>& ids) {
  // The false is deleteFiles: the items leave the library while their files stay on disk.
  return m_browser.DeleteMediaItems(ids, false);
}

void CMainAppReconnectHost::RefreshMediaTree(int mode) { m_app.RefreshMediaTree(mode); }

void CMainAppReconnectHost::ReloadMediaView() {
  m_browser.ReloadMediaPaneItems();
  m_browser.RefreshMediaView();
}

void CMainAppReconnectHost::ShowWaitCursor(bool wait) { m_browser.ShowWaitCursor(wait); }

std::string CMainAppReconnectHost::GetLibraryFolder() const {
  const CAppSettings* settings = m_app.GetSettings();
  return settings != nullptr ? settings->MediaLibPath : std::string();
}

void CMainAppReconnectHost::SetLibraryFolder(const std::string& folder) {
  CAppSettings* settings = m_app.GetSettings();
  if (settings == nullptr) return;
  settings->MediaLibPath = folder;
  // A failed save is only traced; the new folder stays in the settings held in memory.
  if (!settings->SaveGeneral()) WriteTrace(0, "The General settings could not be saved\n");
}

void CMainAppReconnectHost::OpenLibraryFile(const std::string& mediaTablePath) {
  m_app.OpenLibraryFile(mediaTablePath.c_str());
}

void CMainAppReconnectHost::RequestFullCheck() {
  // Posted to the frame's window, so the check does not run inside this call; without a window
  // nothing is sent.
  if (HWND frame = GetFrameHwnd()) PostLibraryCheckAll(frame);
}

// ---- the thumbnail view's request ------------------------------------------------------

void CMainAppBrowserHost::RequestReconnect(std::int32_t media) {
  CMediaLibrary* library = m_app.GetMediaLibrary();
  if (library == nullptr || m_frame == nullptr) return;
  CMediaReconnectDlg::RequestReconnect(*library, m_frame->GetSafeHwnd(), media);
}
