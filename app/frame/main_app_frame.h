#pragma once
// The main frame in the program: the application object as the frame's
// host, the frame as the application's main window, and the factory that
// start-up asks for it.
//
// UI thread only.

#include <memory>
#include <string>

#include "app/frame/frame_host.h"
#include "app/frame/main_frame.h"
#include "app/frame/placeholder_pane.h"
#include "app/main_frame_host.h"

class CMainApp;

// IFrameHost over the application object.
class CMainAppFrameHost : public IFrameHost {
 public:
  explicit CMainAppFrameHost(CMainApp& app) : m_app(app) {}

  int GetCurrentModule() const override;
  void SetCurrentModule(int module) override;
  int GetCurrentProjectType() const override;
  bool IsBusy() const override;
  bool SupportsTVFunctions() const override;
  // The order of the task configuration; every module in the default
  // order when the application has no module list.
  std::array<std::int32_t, kModuleSlotCount> GetModuleOrder() const override;
  // The library's filter, when the library is open.
  void SetLibraryFilter(int filter) override;
  void RefreshMediaTree(int mode) override;
  // The burn manager comes with disc projects.
  void OnFrameClosing() override {}
  // Storyboard projects come with the storyboard editor.
  void OpenCollectionFile(const std::string& /*path*/) override {}
  CMediaLibrary* GetMediaLibrary() const override;
  CExcludedMediaList* GetExcludedMediaList() const override;
  CMediaDetectManager* CreateMediaDetectManager() override;
  CMediaDetectManager* GetMediaDetectManager() const override;
  void DeleteMediaDetectManager() override;
  void PauseMediaDetection(bool pause) override;
  void SelectTreeMedia(int node) override;
  // The media pane's selection (nothing while the library browser's panes
  // do not exist).
  void ClearMediaSelection() override;

 private:
  CMainApp& m_app;
};

// The application's main window: a CMainFrame with its host and panes.
class CMainFrameWindow : public IMainFrame {
 public:
  CMainFrameWindow(const std::string& skinSection, CMainApp& app);
  ~CMainFrameWindow() override;

  bool Create(const RECT& rect, DWORD style) override;
  HWND GetHwnd() const override;
  void ShowAtStart() override;
  // Task mode comes with the task pages.
  void BeginTaskMode() override {}
  void EndTaskMode() override {}
  void SetMenuHotKeys(bool enabled) override;
  // To the frame's scan progress panel (any thread).
  bool ReportScan(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                  int faces) override;

  CMainFrame& GetFrame() { return *m_frame; }

 private:
  CMainAppFrameHost m_host;
  CPlaceholderPaneFactory m_panes;
  std::unique_ptr<CMainFrame> m_frame;
};

// Makes the main window of the running application object (GetMainApp);
// null when there is none.
class CMainFrameFactory : public IMainFrameFactory {
 public:
  std::unique_ptr<IMainFrame> CreateMainFrame(const std::string& skinSection) override;
};
