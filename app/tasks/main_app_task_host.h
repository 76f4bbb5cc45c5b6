#pragma once
// CMainAppTaskHost: the task area's host over the application object: the
// task list's tasks of a module, a task started by storing the project type
// and turning task mode on (CMainApp::SetTaskMode), the UI and program
// folders, the main window. The photo-sharing messenger is never found
// until export and sharing exist; the Internet module's media search runs
// what the program set (the Internet right pane's grab), else nothing.
//
// UI thread only.

#include <functional>

#include "app/tasks/task_area_host.h"

class CMainApp;

class CMainAppTaskHost : public ITaskAreaHost {
 public:
  explicit CMainAppTaskHost(CMainApp& app) : m_app(app) {}

  std::vector<std::int32_t> QueryTasks(std::int32_t moduleMask) const override;
  void StartTask(int projectType) override;
  std::string GetUIFolder() const override;
  std::string GetProgramFolder() const override;
  HWND GetMainWindow() const override;
  // Whether the photo-sharing messenger's key is there.
  bool FindMessenger() override;
  void SearchPageMedia() override {
    if (m_searchPageMedia) m_searchPageMedia();
  }
  // What the grab command runs (the Internet right pane's grab).
  void SetSearchPageMedia(std::function<void()> search) { m_searchPageMedia = std::move(search); }

 private:
  CMainApp& m_app;
  std::function<void()> m_searchPageMedia;
};
