#pragma once
// IWritePageHost: what a write page asks of the program around it: the
// burn manager that holds the task's project, recorders and options, the
// main frame's task pages, leaving the task, and the program's settings of
// the write (the image file dialog, the burning status dialog's hooks).
// The program implements it over its main frame and task panel; tests give
// a recording one.
//
// UI thread only.

#include <cstdint>

#include "burning/manager/output/burning_status_dlg.h"

class CBurnManager;
class CBurnManagerWnd;
class CWriteOptionCtrl;

class IWritePageHost {
 public:
  virtual ~IWritePageHost() = default;

  // The burn manager of the task (null: the page makes no controllers and
  // cannot burn).
  virtual CBurnManager* GetBurnManager() = 0;
  virtual bool HasMainFrame() const = 0;
  // One task page back; the write page lives on.
  virtual void PopTaskPage() = 0;
  // Every task page closed (the write page among them), the project views
  // closed, the collection emptied, task mode left. The write page calls it
  // from its own command: the host does the work once that command has
  // returned, so that nothing runs on a deleted page.
  virtual void CancelTask() = 0;

  // The program's settings of the write options (the image file dialog,
  // the documents and work folders).
  virtual void PrepareWriteOptions(CWriteOptionCtrl&) {}
  // The program's hooks of the page's own project views.
  virtual void PrepareBurnManagerWnd(CBurnManagerWnd&) {}
  // The burning status dialog's hooks.
  virtual BurningStatusHooks GetStatusHooks() { return {}; }
  // Runs the prepared status dialog modally (the default: Run).
  virtual INT_PTR RunStatusDialog(CBurningStatusDlg& dialog) { return dialog.Run(); }
};
