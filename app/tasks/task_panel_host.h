#pragma once
// What the common task panel asks of the application, the main frame and
// the collection container: the task, the burn services, the task pages
// (PushTaskPage answers the page's handle, null when the frame refused the
// page), leaving task mode, the collection and the container's views, the
// printers. The program implements it over CMainApp and CMainFrame; tests
// give a recording fake.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CCollectionList;
class CWindow;
class IBurnServices;
class IPrintWindowHost;
class IWritePageHost;

class ITaskPanelHost {
 public:
  virtual ~ITaskPanelHost() = default;
  virtual int GetProjectType() const = 0;
  // The burn services; null while there is no burn manager.
  virtual IBurnServices* GetBurnServices() = 0;
  virtual std::string GetUIFolder() const = 0;

  // ---- the main frame ----------------------------------------------------------------
  virtual bool HasMainFrame() const = 0;
  // The task page the frame shows now; null when none.
  virtual HWND GetShownTaskPage() const = 0;
  // Shows the page over the main panes; the frame owns it from now on. The
  // page's handle, null when the frame refused it (the page is gone then).
  virtual HWND PushTaskPage(std::unique_ptr<CWindow> page, bool replace) = 0;
  // Destroys every stacked task page.
  virtual void CloseTaskPages(bool refresh) = 0;
  // Task mode off (project type -1).
  virtual void EndTaskMode() = 0;
  // The keyboard focus to the media pane's view.
  virtual void RefreshMediaView() = 0;
  // Whether the frame saw a device change since the last call (the flag is
  // cleared).
  virtual bool TakeDeviceChangeFlag() { return false; }

  // ---- the collection and its container -------------------------------------------------
  virtual void ClearCollection() = 0;
  virtual void CloseProjectViews() = 0;
  virtual void ShowProjectView(int mode) = 0;
  virtual void RestartLayoutTimer() = 0;
  virtual void EnableContainerBody(bool enable) = 0;
  // Items of the collection thumbnail view's list.
  virtual int GetCollectionItemCount() const = 0;
  // Items the export view holds (0 until it exists).
  virtual int GetExportItemCount() const { return 0; }
  // The OK of the export (199), e-mail (224) and photo-sharing (160)
  // tasks: the task's dialog or share, before the task's views close. False
  // keeps the task and its views: a backup that failed or was cancelled
  // leaves the user's gathered selection in place to try again.
  virtual bool RunExportTask(int /*type*/) { return true; }

  // The list of the collection thumbnail view (what the print window
  // prints); null while there is none.
  virtual CCollectionList* GetCollectionList() const { return nullptr; }

  // ---- messages and printers -------------------------------------------------------------
  // An information message box of the string.
  virtual void ShowMessage(UINT textId);
  // The printers of the print system: the CUPS destinations, then the
  // "Print to PDF" file printer, which is always there.
  virtual std::vector<std::string> GetPrinters() const;
  // What the print window asks of the frame; null: the print task opens
  // the placeholder page.
  virtual IPrintWindowHost* GetPrintWindowHost() { return nullptr; }
  // What the write pages of the disc tasks ask of the program; null: the
  // disc tasks open the placeholder page.
  virtual IWritePageHost* GetWritePageHost() { return nullptr; }
  // The DVD video task's movie editor, not created yet; null: the task's
  // placeholder page opens instead.
  virtual std::unique_ptr<CWindow> CreateStoryboardEditor() { return nullptr; }
};
