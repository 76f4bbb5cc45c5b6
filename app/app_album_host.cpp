/*
 * Forwards each album request to the application object when it is asked and keeps no copy; only
 * the tag icon cache takes a second step, through the main frame, which may be null.
 */
#include "app/app_album_host.h"

#include "app/main_app.h"
#include "app/main_frame_host.h"

CAlbumTemplateSet* CAppAlbumHost::GetAlbumConfig() { return m_app.GetAlbumConfig(); }

int CAppAlbumHost::GetCurrentProjectType() { return m_app.GetCurrentProjectType(); }

std::string CAppAlbumHost::GetModuleFilePath(const std::string& relative) {
  return m_app.GetModuleFilePath(relative);
}

std::string CAppAlbumHost::GetUIFolder() { return m_app.GetUIFolder(); }

CMediaLibrary* CAppAlbumHost::GetMediaLibrary() { return m_app.GetMediaLibrary(); }

CTagIconCache* CAppAlbumHost::GetTagIconCache() {
  IMainFrame* frame = m_app.GetMainFrame();
  return frame != nullptr ? frame->GetTagIconCache() : nullptr;
}
