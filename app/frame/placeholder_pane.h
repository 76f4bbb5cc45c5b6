#pragma once
// CPlaceholderPane: the pane of a module whose own page is not built yet:
// an empty skinned page of the pane's skin section (one group of the
// section's name), or of a group of the main frame's package (the library's
// left pane and the task area). Right panes show the ShowLeft button while
// their module's left pane is hidden; its command goes to the parent (the
// module container). The task area keeps the module mask it was given.
//
// CPlaceholderPaneFactory makes one for every pane.
//
// UI thread only.

#include <memory>
#include <string>

#include "app/frame/module_pane.h"
#include "skin/pages/graph_layout.h"

class CGraphButton;

// The skin section (or, for panes over the frame's package, the group) of
// each pane.
const char* GetModulePaneSection(ModulePaneId id);
// Whether the pane is built over the main frame's package.
bool IsModulePaneOnFramePackage(ModulePaneId id);
// Whether the pane is a right pane (with a ShowLeft button).
bool IsRightModulePane(ModulePaneId id);

class CPlaceholderPane : public CModulePane {
 public:
  // Over the pane's own section (EMyUIError when it cannot be opened).
  explicit CPlaceholderPane(ModulePaneId id);
  // Over the main frame's package.
  CPlaceholderPane(ModulePaneId id, CWuiPackage* package);
  ~CPlaceholderPane() override;

  void ShowLeftButton() override;
  void HideLeftButton() override;
  void BuildTaskButtons(int moduleMask) override { m_moduleMask = moduleMask; }

  ModulePaneId GetPaneId() const { return m_id; }
  // The ShowLeft button, null until first shown.
  CGraphButton* GetShowLeftButton() const { return m_showLeft.get(); }
  int GetModuleMask() const { return m_moduleMask; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnDestroy() override;
  // The page's picture covers its design size; beyond it the page is
  // filled with the picture's colour at its right edge.
  void OnPaint(CDC& dc) override;

 private:
  ModulePaneId m_id;
  std::unique_ptr<CGraphButton> m_showLeft;
  int m_moduleMask = 0;
};

class CPlaceholderPaneFactory : public IModulePaneFactory {
 public:
  std::unique_ptr<CModulePane> CreatePane(ModulePaneId id, CWuiPackage* package) override;
};
