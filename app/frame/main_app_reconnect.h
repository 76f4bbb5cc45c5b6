#pragma once
// What the reconnect dialog and "Maintain Media Library" work through in
// the program: the application object (its library, settings and library
// opening) and the browser's host (removals, the trees and views, the wait
// cursor, the monitored folders).
//
// UI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "browser/dialogs/reconnect/reconnect_hosts.h"

class CMainApp;
class CMainFrame;
class IBrowserHost;

class CMainAppReconnectHost : public IReconnectHost, public ILibraryLocationHost {
 public:
  CMainAppReconnectHost(CMainApp& app, IBrowserHost& browser) : m_app(app), m_browser(browser) {}
  void SetFrame(CMainFrame* frame) { m_frame = frame; }

  // ---- IReconnectHost ----
  HWND GetFrameHwnd() const override;
  bool IsFolderWatched(const std::string& folder) const override;
  bool DeleteMediaItems(const std::vector<std::int32_t>& ids) override;
  void RefreshMediaTree(int mode) override;
  void ReloadMediaView() override;
  void ShowWaitCursor(bool wait) override;

  // ---- ILibraryLocationHost ----
  std::string GetLibraryFolder() const override;
  void SetLibraryFolder(const std::string& folder) override;
  void OpenLibraryFile(const std::string& mediaTablePath) override;
  void RequestFullCheck() override;

 private:
  CMainApp& m_app;
  IBrowserHost& m_browser;
  CMainFrame* m_frame = nullptr;
};
