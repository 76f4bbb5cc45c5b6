#pragma once
// The common task panel in the program: the collection container's pages
// as the application makes them (CAppCollectionPages: the task panel is
// CCommonArea; the burn manager window stays an empty page that sets up the
// table burn services' project for the task; the export window of the
// export and e-mail tasks, see app_export_tasks.h), the panel's host over the application object and the main
// frame (CMainAppTaskPanelHost), and the idle step that keeps the panel's
// OK button up to date (CTaskPanelIdle).
//
// The burn services are the application's burn manager (its recorders and
// discs); the disc project of the task is the table stand-in's until the
// project model exists. Without a burn manager (tests) the table services
// serve alone, with the image recorder.
//
// UI thread only.

#include <functional>
#include <memory>

#include "app/tasks/task_panel_host.h"
#include "browser/collection/collection_container.h"
#include "burning/table_burn_services.h"
#include "print/window/print_window_host.h"

class CAppExportTasks;
class CAppStoryboardHost;
class CAppWritePageHost;
class CBurnManager;
class CMainApp;
class CMainFrame;
class IFrameHost;

class CMainAppTaskPanelHost : public ITaskPanelHost, public IPrintWindowHost {
 public:
  CMainAppTaskPanelHost(CMainApp& app, IFrameHost& frameHost, IBurnServices& burn);
  ~CMainAppTaskPanelHost() override;
  void SetFrame(CMainFrame* frame);

  int GetProjectType() const override;
  IBurnServices* GetBurnServices() override { return &m_burn; }
  std::string GetUIFolder() const override;
  bool HasMainFrame() const override { return m_frame != nullptr; }
  HWND GetShownTaskPage() const override;
  HWND PushTaskPage(std::unique_ptr<CWindow> page, bool replace) override;
  void CloseTaskPages(bool refresh) override;
  void EndTaskMode() override;
  void RefreshMediaView() override;
  void ClearCollection() override;
  void CloseProjectViews() override;
  void ShowProjectView(int mode) override;
  void RestartLayoutTimer() override;
  void EnableContainerBody(bool enable) override;
  int GetCollectionItemCount() const override;
  // The export window's four lists.
  int GetExportItemCount() const override;
  bool RunExportTask(int type) override;
  const CAppExportTasks& GetExportTasks() const { return *m_exportTasks; }
  // Over the main window.
  void ShowMessage(UINT textId) override;
  // The frame's drive-change flag, cleared.
  bool TakeDeviceChangeFlag() override;
  CCollectionList* GetCollectionList() const override;
  IPrintWindowHost* GetPrintWindowHost() override { return this; }
  std::unique_ptr<CWindow> CreateStoryboardEditor() override;
  IWritePageHost* GetWritePageHost() override;
  // Where the task panel keeps its window's handle.
  void SetPanelWindowSlot(const HWND* panel);

  // ---- the print window's host ----
  void PopTaskPage() override;
  // After the current message: the print window's own command closes it.
  void CancelTask() override;
  std::string GetUserDataFolder() const override;
  std::string GetConfigFolder() const override;

  CMainApp& GetApp() { return m_app; }
  CMainFrame* GetFrame() const { return m_frame; }
  IFrameHost& GetFrameHost() { return m_frameHost; }
  // The main window's module (kModulePhoto...; kModuleNone without one).
  int GetCurrentModule() const;

 private:
  CCollectionCommonWnd* Container() const;

  CMainApp& m_app;
  IFrameHost& m_frameHost;
  IBurnServices& m_burn;
  CMainFrame* m_frame = nullptr;
  // The storyboard editor's host (the editor keeps a reference to it).
  std::unique_ptr<CAppStoryboardHost> m_storyboard;
  // The write pages' host.
  std::unique_ptr<CAppWritePageHost> m_writePages;
  // The dialogs and the share of the export tasks.
  std::unique_ptr<CAppExportTasks> m_exportTasks;
};

class CAppCollectionPages : public ICollectionPages {
 public:
  CAppCollectionPages(CMainApp& app, IFrameHost& frameHost);
  ~CAppCollectionPages() override;
  void SetFrame(CMainFrame* frame) { m_panelHost.SetFrame(frame); }

  std::unique_ptr<CCollectionContentPage> CreatePage(CollectionPageKind kind) override;
  IBurnServices& GetBurnServices() { return m_services; }
  // The project and manager window of the running task.
  CTableBurnServices& GetProjectTable() { return m_table; }
  CMainAppTaskPanelHost& GetPanelHost() { return m_panelHost; }

  // The task panel's window, null while it has none.
  HWND GetPanelWindow() const { return IsWindow(m_panel) ? m_panel : nullptr; }

  // A disc task's Add File: `copy` puts the module's selection on the
  // clipboard (false: it copied nothing). The burn manager's page then
  // pastes it: the library's files (Photo to Document module) through its
  // shown view, the Data module's through `paste`. Set by the main window.
  void SetModuleSelectionCopy(std::function<bool(int module)> copy, std::function<void()> paste) {
    m_copySelection = std::move(copy);
    m_pasteSelection = std::move(paste);
  }
  // A data or bootable disc project shown in the Data module: the module's
  // panes are told (set by the main window).
  void SetDataModuleNotice(std::function<void()> notice) { m_dataModuleNotice = std::move(notice); }
  void CopySelectionForDisc(int module) override;
  // The disc project stays open for the task that set it up: a task that
  // ended without closing its views leaves no open project to the next.
  bool IsDiscProjectOpen() const override;
  void SetDiscProjectOpen(bool open) override;

 private:
  class CAppBurnManagerPage;

  // The module whose selection the last Add File put on the clipboard,
  // taken (-1: none; a stale clipboard is never pasted).
  int TakeCopiedModule();
  // The Data module's paste of the clipboard into the project.
  void PasteDataSelection();

  CTableBurnServices m_burn;
  IBurnServices& m_services;
  CTableBurnServices& m_table;
  // The burn manager that makes and holds the task's project (null: the
  // table services' project stands in).
  CBurnManager* m_manager = nullptr;
  CMainAppTaskPanelHost m_panelHost;
  HWND m_panel = nullptr;
  std::function<bool(int)> m_copySelection;
  std::function<void()> m_pasteSelection;
  std::function<void()> m_dataModuleNotice;
  int m_copiedModule = -1;
  // The project type set up while the disc project is open, else -1.
  int m_openProjectType = -1;
};

// While it lives, the task panel of the frame's collection container
// updates its OK button whenever the event loop is about to wait.
class CTaskPanelIdle {
 public:
  explicit CTaskPanelIdle(CMainFrame& frame);
  ~CTaskPanelIdle();
  CTaskPanelIdle(const CTaskPanelIdle&) = delete;
  CTaskPanelIdle& operator=(const CTaskPanelIdle&) = delete;

  // One idle step (also what the tests call).
  void Run();

 private:
  struct Connection;
  CMainFrame& m_frame;
  std::unique_ptr<Connection> m_connection;
};
