#pragma once
// CLibraryLeftPane: the module container's left pane of the library
// modules: a page of the pane's size over the main frame's package that
// holds the library browser's left tree pane (browser/tree) filling it.
//
// It is also the host of the scan progress panel (IScanProgressHost) that
// the main frame's scan handlers and the library's reports talk to: it
// hands them to the tree pane, which slides the panel made by the given
// CScanShowWindowFactory up from its bottom edge. The library panes live as
// long as the module container, so the host stays valid while other
// modules are shown (the panel then waits in the hidden pane).
//
// UI thread, apart from UpdateScanCounts (any thread: it goes to the
// factory, which guards the shown panel against its end).

#include <memory>

#include "app/frame/module_pane.h"
#include "import/files/scan_progress_host.h"

class CLeftTreePane;
class CScanShowWindowFactory;
class IBrowserHost;

class CLibraryLeftPane : public CModulePane, public IScanProgressHost {
 public:
  // `scanWindows` (it must outlive the pane) may be null: no scan panel is
  // shown.
  CLibraryLeftPane(CWuiPackage* package, IBrowserHost& host, CScanShowWindowFactory* scanWindows);
  ~CLibraryLeftPane() override;

  // The tree pane, null before the window exists.
  CLeftTreePane* GetTreePane() const { return m_tree.get(); }
  // The factory of the scan panels, null when none was given.
  CScanShowWindowFactory* GetScanWindows() const { return m_scanWindows; }
  void RegisterFocus() override;

  // ---- IScanProgressHost -------------------------------------------------------
  void ShowScanProgress(WPARAM wParam) override;
  void HideScanProgress(int fromHeight, int toHeight) override;
  void EndScanProgress() override;
  void StopScan() override;
  void UpdateScanFile(const std::string& folder, int count) override;
  void UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                        int faces) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;

 private:
  // The tree pane while its window exists.
  CLeftTreePane* TreeWindow() const;

  CWuiPackage* m_package;
  IBrowserHost& m_host;
  CScanShowWindowFactory* m_scanWindows;
  std::unique_ptr<CLeftTreePane> m_tree;
};
