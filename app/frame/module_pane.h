#pragma once
// CModulePane: a pane of a module (the left and right panes of the library,
// Data, Internet and Capture modules) or the task area, as the module
// container and the main frame see it. Each pane answers what concerns it;
// the base does nothing, so a pane overrides only its own part:
// - every right pane: its ShowLeft button while the left pane is hidden;
// - the media pane: its audio bar, search by picture, layout and view focus;
// - the Capture right pane: the devices that record or take snapshots, and
//   stopping and resuming them;
// - the Internet right pane: going to its current address again;
// - the task area: its buttons for a module mask.
//
// IModulePaneFactory makes the panes; the container creates their windows.
//
// UI thread only.

#include <memory>
#include <string_view>

#include "skin/pages/graph_wnd.h"

class CWuiPackage;
class ICaptureDevices;
class IMediaPaneMenu;

// The command of a right pane's ShowLeft button and its tool tip.
inline constexpr UINT kShowLeftCommand = 9830;
inline constexpr UINT IDS_SHOW_LEFT_TREE = 12735;

class CModulePane : public CGraphWnd {
 public:
  using CGraphWnd::CGraphWnd;

  // ---- right panes -------------------------------------------------------
  virtual void ShowLeftButton() {}
  virtual void HideLeftButton() {}
  // The layout of the pane's module was shown again with existing panes
  // (Capture: the current device resumes; Internet: its address reloads).
  virtual void OnModuleShownAgain() {}

  // ---- the media pane -----------------------------------------------------
  virtual void OpenAudioBar() {}
  virtual void CloseAudioBar() {}
  virtual void EnableSearchByPicture(bool /*enable*/) {}
  virtual void SetPaneLayout(int /*layout*/) {}
  virtual void FocusView() {}

  // ---- the Capture right pane ------------------------------------------------
  virtual bool IsDVRecording() const { return false; }
  virtual bool IsTVRecording() const { return false; }
  virtual bool IsContinuousSnapshot() const { return false; }
  virtual void StopDVRecording() {}
  virtual void StopTVRecording() {}
  virtual void StopContinuousSnapshot() {}
  // The audio CD player, DV camcorder, TV tuner and DVD window stop.
  virtual void StopAllDevices() {}
  // ---- the Capture left pane ------------------------------------------------------
  // The device tree selects its DVD category.
  virtual void SelectDVDCategory() {}

  // ---- the task area ---------------------------------------------------------
  virtual void BuildTaskButtons(int /*moduleMask*/) {}

  // ---- the media pane's search panel ----------------------------------------
  // Opens it, or closes it when open; closes it.
  virtual void ToggleSearchPanel() {}
  virtual void CloseSearchPanel() {}

  // ---- the main menu and the system events (pane_hooks.h) ---------------------
  // The media pane's menu rules and commands; the Capture right pane's
  // device windows. Null: the pane has none.
  virtual IMediaPaneMenu* GetMediaPaneMenu() { return nullptr; }
  virtual ICaptureDevices* GetCaptureDevices() { return nullptr; }
  // The Data left pane's folder tree rebuilds its drive list.
  virtual void RefreshDriveList() {}
};

enum class ModulePaneId : int {
  kLibraryLeft = 0,
  kLibraryRight,
  kDataLeft,
  kDataRight,
  kInternetLeft,
  kInternetRight,
  kCaptureLeft,
  kCaptureRight,
  kTaskArea,
};

class IModulePaneFactory {
 public:
  virtual ~IModulePaneFactory() = default;
  // A new pane (its window not yet created); `package` is the main frame's
  // skin package, for panes built over it. Null when none can be made.
  virtual std::unique_ptr<CModulePane> CreatePane(ModulePaneId id, CWuiPackage* package) = 0;
};
