#pragma once
// What the art album asks of the application, answered over the
// application object: its template set, the current project type, the
// program and skin folders and the library.

#include "print/album/album_host.h"

class CMainApp;

class CAppAlbumHost : public IAlbumHost {
 public:
  explicit CAppAlbumHost(CMainApp& app) : m_app(app) {}

  CAlbumTemplateSet* GetAlbumConfig() override;
  int GetCurrentProjectType() override;
  std::string GetModuleFilePath(const std::string& relative) override;
  std::string GetUIFolder() override;
  CMediaLibrary* GetMediaLibrary() override;
  // The main window's tag icon cache (null before the window exists).
  CTagIconCache* GetTagIconCache() override;

 private:
  CMainApp& m_app;
};
