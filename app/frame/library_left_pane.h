#pragma once
// CLibraryLeftPane: the module container's left pane of the library
// modules: a page of the pane's size over the main frame's package that
// holds the library browser's left tree pane (browser/tree) filling it.
//
// UI thread only.

#include <memory>

#include "app/frame/module_pane.h"

class CLeftTreePane;
class IBrowserHost;
class IScanProgressWindowFactory;

class CLibraryLeftPane : public CModulePane {
 public:
  // `scanWindows` may be null (no scan window is shown).
  CLibraryLeftPane(CWuiPackage* package, IBrowserHost& host, IScanProgressWindowFactory* scanWindows);
  ~CLibraryLeftPane() override;

  // The tree pane, null before the window exists.
  CLeftTreePane* GetTreePane() const { return m_tree.get(); }
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;

 private:
  CWuiPackage* m_package;
  IBrowserHost& m_host;
  IScanProgressWindowFactory* m_scanWindows;
  std::unique_ptr<CLeftTreePane> m_tree;
};
