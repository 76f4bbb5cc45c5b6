#pragma once
// What the application object asks of the library browser's panes when it
// ties them together after the library changed (main_app_views.cpp): the
// left tree pane with its media tree and tag tree views, the media pane
// with its thumbnail view and view tool bar, and the collection container.
// The main frame's module container hands them out through one
// IBrowserPanes; every pane may be missing (null), and each operation of
// the application object then does only what needs no pane.
//
// Everything here runs on the UI thread.

#include <cstdint>
#include <string>

#include "browser/tree/tree_pane_interfaces.h"
#include "platform/win/types.h"

class CBaseImage;
class CMediaItemList;

// The left tree pane and its two trees (IMediaTreeView, ITagTreeView,
// ILeftTreePane) are declared by the library browser, which implements
// them.

class IThumbnailView {
 public:
  virtual ~IThumbnailView() = default;
  virtual bool IsVisible() const = 0;
  // Lays out at the current position and draws.
  virtual void Redraw() = 0;
  // Reports the view's selection (the number of selected media) to its
  // listeners.
  virtual void NotifySelectionChanged(int count) = 0;
  // The large-thumbnail loader finished the media's picture: the view takes
  // it (TakeLoadedThumbnail) when one of its cells shows the media.
  virtual void OnThumbnailReady(std::int32_t media) = 0;
};

class IThumbnailToolBar {
 public:
  virtual ~IThumbnailToolBar() = default;
  virtual void EnableEdit(bool enable) = 0;
  virtual void EnableDelete(bool enable) = 0;
};

class IMediaPane {
 public:
  virtual ~IMediaPane() = default;
  // Null when the pane has made none yet.
  virtual IThumbnailView* GetThumbnailView() = 0;
  virtual IThumbnailToolBar* GetToolBar() = 0;
  // Reloads the current node's media and picks and applies its layout.
  virtual void RefreshForLibraryView() = 0;
  // Reloads the media and moves the view: 0 refresh, 1 top, 2 bottom, 3 and
  // 4 page steps.
  virtual void Navigate(int mode) = 0;
  // Clears the selection and marks and shows the media (-1: none; with
  // redraw the view is drawn again).
  virtual void SelectMedia(std::int32_t media, bool redraw) = 0;
  // Redraws the media's visible cell from fresh data.
  virtual void RefreshMediaCell(std::int32_t media) = 0;
  // The current item's media id, -1 none.
  virtual std::int32_t GetCurrentMediaId() const = 0;
  // The item list of the current view, null none.
  virtual CMediaItemList* GetItemList() = 0;
  // Gives the thumbnail view the keyboard focus.
  virtual void FocusThumbnailView() = 0;

  // For the video scene commands (defaults: no pane behind them).
  // The first id of the view and the first selected one; -1 none.
  virtual std::int32_t GetFirstId() const { return -1; }
  virtual std::int32_t GetFirstSelectedId() const { return -1; }
  // Switches to layout n (100 the scene list).
  virtual void SetLayout(int /*n*/, int /*keepPosition*/, int /*recreate*/) {}
  // The scene list's layout (true) or back to the saved user layout.
  virtual void UseSpecialLayout(bool /*special*/) {}
};

// The collection container of task mode: its title bar and its body (the
// burn manager window, the collection thumbnail view or the export window).
class ICollectionContainer {
 public:
  virtual ~ICollectionContainer() = default;
  // The title bar's Add File button.
  virtual void EnableAddFile(bool enable) = 0;
  // Select-all of the burn manager window and of the export window, the
  // selection reset of the collection thumbnail view.
  virtual void SelectAllBurnItems() = 0;
  virtual void SelectAllExportItems() = 0;
  virtual void ClearCollectionSelection() = 0;
  // Repaints the body.
  virtual void RepaintBody() = 0;
};

// The panes of the main frame's module container, and the few frame
// services that the operations need with them.
class IBrowserPanes {
 public:
  virtual ~IBrowserPanes() = default;
  virtual ILeftTreePane* GetLeftTreePane() = 0;
  virtual IMediaPane* GetMediaPane() = 0;
  // Null outside task mode.
  virtual ICollectionContainer* GetCollectionContainer() = 0;
  // Repaints the main frame.
  virtual void RepaintFrame() = 0;
  // Runs a command of the main frame (a module button, 500-506).
  virtual void RunFrameCommand(UINT command) = 0;
  // The wait cursor on (true) or off.
  virtual void ShowWaitCursor(bool wait) = 0;
  // The tag icon cache's picture of audio items (kept by the cache; callers
  // copy it), null none.
  virtual CBaseImage* GetMusicThumbnail() = 0;
  // The tag icon cache's missing-file badge and its media-kind badge of a
  // kind (1 video, 3 scene; kept by the cache, callers copy them), null
  // none.
  virtual CBaseImage* GetMissingBadge() { return nullptr; }
  virtual CBaseImage* GetMediaKindIcon(int /*kind*/) { return nullptr; }

  // For the video scene commands: the main window is painted now.
  virtual void UpdateFrameNow() {}
};

// The panes' parts, null where the panes or the part do not exist.
inline ILeftTreePane* LeftPaneOf(IBrowserPanes* panes) {
  return panes != nullptr ? panes->GetLeftTreePane() : nullptr;
}
inline IMediaPane* MediaPaneOf(IBrowserPanes* panes) { return panes != nullptr ? panes->GetMediaPane() : nullptr; }
inline IMediaTreeView* MediaTreeViewOf(IBrowserPanes* panes) {
  ILeftTreePane* pane = LeftPaneOf(panes);
  return pane != nullptr ? pane->GetMediaTreeView() : nullptr;
}

// The collection of the current task, as far as opening a project file.
class ICollectionProject {
 public:
  virtual ~ICollectionProject() = default;
  // Loads a storyboard project file (.mws); nonzero on success.
  virtual int LoadProjectFile(const std::string& path) = 0;
};
