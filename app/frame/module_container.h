#pragma once
// CModuleContainer: the child window of the main frame that holds the panes
// of all modules and the one split bar between a left and a right pane.
//
// The library panes (left tree pane and media pane, shared by Photo, Video,
// Music and Document) exist from the container's creation; the Data,
// Internet and Capture panes are made the first time their module is shown.
// Showing a module's layout puts its two panes into the split window (its
// left pane hidden when the module's left-pane flag is clear), hides and
// disables the panes of every other module, and stops the devices of the
// Capture right pane when that module is left. The four left-pane flags
// (library, Data, Internet, Capture) start set and last as long as the
// process; they are not saved.
//
// A skinned page over the main frame's package with the groups "Margin1"
// and "Split1"; without either, creation fails. The library panes start
// at their design sizes as the split bar's minimums, then fill the
// container's height, the right pane reaching its right edge.
//
// UI thread only.

#include <functional>
#include <memory>

#include "app/frame/frame_host.h"
#include "app/frame/module_pane.h"
#include "skin/controls/graph_split_wnd.h"
#include "skin/pages/graph_wnd.h"

// The split bar between a module's left and right pane (the skin's
// vertical bar, section "Split1"). It remembers the two panes it holds.
class CMediaSplitWnd : public CGraphSplitWnd {
 public:
  explicit CMediaSplitWnd(CWindow* parent);
  // Makes the two windows its panes.
  void AssignPanes(CWindow* first, CWindow* second);
  CWindow* GetFirstPane() const { return m_firstPane; }
  CWindow* GetSecondPane() const { return m_secondPane; }
  BOOL Attach(CWindow* parent, CWindow* first, CWindow* second, int x, int minimumFirst, int minimumSecond);

 private:
  CWindow* m_firstPane = nullptr;
  CWindow* m_secondPane = nullptr;
};

// Module kinds of the container: which pair of panes a module shows.
enum class ModuleKind : int { kLibrary = 0, kData = 1, kInternet = 2, kCapture = 3 };

// The kind of a module number (0-3 library, 4 Data, 5 Internet, 6
// Capture); false for any other value.
bool ModuleKindOf(int module, ModuleKind* kind);

class CModuleContainer : public CGraphWnd {
 public:
  // Over the frame's package (it must outlive the container); the host
  // gives the current module, the factory the panes.
  CModuleContainer(CWuiPackage* package, IFrameHost& host, IModulePaneFactory& factory);
  ~CModuleContainer() override;

  void ShowLibraryLayout();
  void ShowDataLayout();
  void ShowInternetLayout();
  void ShowDeviceLayout();

  // Shows or hides the left pane of the current module's kind.
  void ShowLeftPane(BOOL show);
  // The left-pane flag of the current module's kind (TRUE for a module
  // value outside 0-6).
  BOOL IsLeftPaneShown() const;
  BOOL GetLeftPaneFlag(ModuleKind kind) const { return m_leftFlags[static_cast<int>(kind)]; }

  // Called when a right pane's ShowLeft button is pressed (the frame shows
  // the left pane again).
  void SetShowLeftHandler(std::function<void()> handler) { m_showLeftHandler = std::move(handler); }

  // The pane, null while it does not exist.
  CModulePane* GetPane(ModulePaneId id) const;
  CModulePane* GetMediaPane() const { return GetPane(ModulePaneId::kLibraryRight); }
  CModulePane* GetCaptureRightPane() const { return GetPane(ModulePaneId::kCaptureRight); }
  CMediaSplitWnd* GetSplitWnd() const { return m_split.get(); }

  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // Makes the pane's object and window at (x, 0) with its design size.
  CModulePane* CreatePaneAt(ModulePaneId id, int x);
  // The shared steps of the four layouts. A pane that cannot be made (its
  // skin section lacks an element it needs) is reported; the module then
  // shows no pane at all.
  void ShowLayout(ModuleKind kind);
  void HideEveryPane();
  static ModulePaneId LeftOf(ModuleKind kind);
  static ModulePaneId RightOf(ModuleKind kind);
  // The left edge of the right panes, the bar's position.
  int RightPaneLeft() const { return m_rightPaneLeft; }

  CWuiPackage* m_package;
  IFrameHost& m_host;
  IModulePaneFactory& m_factory;
  std::unique_ptr<CModulePane> m_panes[8];
  std::unique_ptr<CMediaSplitWnd> m_split;
  BOOL m_leftFlags[4] = {TRUE, TRUE, TRUE, TRUE};
  int m_rightPaneLeft = 0;
  int m_barLeft = 0;
  std::function<void()> m_showLeftHandler;
};
