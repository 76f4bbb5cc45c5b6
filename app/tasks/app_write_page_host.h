#pragma once
// The write pages' host in the program (CAppWritePageHost): the burn
// manager of the application, the main frame's task pages through the
// task panel's host, Cancel done after the page's command has returned,
// the image file asked with the save-file dialog, and the burning status
// dialog's end telling the task panel to read the disc again.
//
// UI thread only.

#include "burning/pages/write_page_host.h"
#include "platform/win/types.h"

class CMainApp;
class CMainAppTaskPanelHost;

class CAppWritePageHost : public IWritePageHost {
 public:
  CAppWritePageHost(CMainApp& app, CMainAppTaskPanelHost& panelHost) : m_app(app), m_panelHost(panelHost) {}

  // Where the task panel keeps its window's handle (told of disc changes).
  void SetPanelWindowSlot(const HWND* panel) { m_panel = panel; }

  CBurnManager* GetBurnManager() override;
  bool HasMainFrame() const override;
  void PopTaskPage() override;
  void CancelTask() override;
  void PrepareWriteOptions(CWriteOptionCtrl& options) override;
  BurningStatusHooks GetStatusHooks() override;

 private:
  CMainApp& m_app;
  CMainAppTaskPanelHost& m_panelHost;
  const HWND* m_panel = nullptr;
};
