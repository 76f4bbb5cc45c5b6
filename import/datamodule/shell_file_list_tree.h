#pragma once
// What the shell file list asks of the Data module's folder tree, so that
// the tree follows a folder the list opened itself (a double click on a
// sub-folder or a shortcut): the child of the tree's selected item that
// names the folder, its expansion and selection without the tree browsing
// again, whether it has a parent folder (the Up button), the history entry
// and the window the folder watch reports to.
//
// The two process-wide flags the tree, the file list and the library
// browser's Add File command share live here:
// - SkipTreeBrowse: the next selection change of the tree comes from the
//   file list, which shows the folder already (the tree clears it and does
//   nothing else);
// - DataTreeActive: the tree, not the file list, holds the selection that
//   Add File takes (set when the tree gets the focus, cleared when the file
//   list's selection gives files).
//
// UI thread only.

#include "platform/shell/shell_interfaces.h"
#include "platform/ui/controls/tree_ctrl.h"

extern bool SkipTreeBrowse;
extern bool DataTreeActive;

class IShellFileListTree {
 public:
  virtual ~IShellFileListTree() = default;
  // The child of the selected item whose absolute list equals `list` (the
  // selected item is expanded first, which loads its children); null when
  // none does.
  virtual HTREEITEM FindChildByPidl(LPCITEMIDLIST list) = 0;
  virtual void ExpandTreeItem(HTREEITEM item) = 0;
  // Selects the item; the file list sets SkipTreeBrowse around the call.
  virtual void SelectTreeItem(HTREEITEM item) = 0;
  // Whether the item's parent is neither TVI_ROOT nor none.
  virtual bool HasParentFolder(HTREEITEM item) = 0;
  virtual void AddToHistory(HTREEITEM item) = 0;
  // The right pane's Up button.
  virtual void EnableUpButton(bool enable) = 0;
  // The window the folder watch posts WM_FOLDERTREE_REFRESH to.
  virtual HWND GetWatchWindow() = 0;
};
