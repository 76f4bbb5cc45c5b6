#pragma once
// CFolderTree: the folder tree of the Data module's left pane. Selecting a
// folder shows it in the file list of the right pane; the tree keeps the
// Backward/Forward history of the folders shown, re-reads the shown
// folder's sub-folders when the folder watch reports a change below it
// (WM_FOLDERTREE_REFRESH), and re-creates the removable and optical drives
// when the frame sees a device change (InsertDrives). It tells the right
// pane whether its selection has files (WM_DATAPANE_NOTIFY), which enables
// the collection's Add File.
//
// History: entries are tree items; a new entry drops the entries after the
// position, the same item twice in a row is recorded once, there is no
// size limit. An item deleted from the tree (a folder gone, a drive gone,
// or below one of them) leaves the history, the position stays inside it
// and the Backward and Forward buttons follow it.
//
// The refresh drops only children whose folder no longer exists (a folder
// that refuses reading stays), looks at each child once, and inserts the
// missing sub-folders sorted. My Computer's children are left to
// InsertDrives, which does nothing while My Computer's item is unknown.
//
// Keys: Delete and F5 do nothing in the tree; Tab moves the skin focus
// ring. The tree keeps drawing its selection as focused when it loses the
// focus, and paints its own background.
//
// UI thread only.

#include <string>
#include <unordered_set>
#include <vector>

#include "import/datamodule/shell_file_list_tree.h"
#include "import/datamodule/shell_tree.h"

class CShellFileList;

// Control ids of the right pane's history buttons.
constexpr UINT ID_DATA_BACKWARD = 1375;
constexpr UINT ID_DATA_FORWARD = 1376;
constexpr UINT ID_DATA_UP = 1377;

// What the tree asks of the pane beside it: the file list, its buttons and
// the window told about the selection's files.
class IFolderTreePane {
 public:
  virtual ~IFolderTreePane() = default;
  // Null while the list does not exist yet.
  virtual CShellFileList* GetFileList() = 0;
  // One of ID_DATA_BACKWARD, ID_DATA_FORWARD, ID_DATA_UP.
  virtual void EnablePaneButton(UINT command, bool enable) = 0;
  virtual HWND GetPaneWindow() = 0;
};

class CFolderTree : public CShellTree, public IShellFileListTree {
 public:
  static constexpr UINT kTreeId = 0xE900;
  static constexpr DWORD kTreeStyle = 0x23;  // buttons, lines, selection always shown

  explicit CFolderTree(COLORREF background);
  ~CFolderTree() override;

  // The tree as a visible child with the given style (plus the child,
  // visible, clip-children and track-select styles).
  BOOL Create(CWindow* parent, const RECT& rect, UINT id = kTreeId, DWORD style = kTreeStyle);
  // The pane beside the tree; null until it exists.
  void SetRightPane(IFolderTreePane* pane) { m_pane = pane; }

  void InitImages();
  void BrowseSelection(HTREEITEM item);
  void GoBack();
  void GoForward();
  BOOL GoUp();
  void UpdateHistoryButtons();
  void InsertDrives();
  void NotifyFileData();
  // WM_FOLDERTREE_REFRESH: 0 without selection or for My Computer, 1
  // without a record or after the refresh.
  LRESULT OnRefreshFolder();

  // IShellFileListTree.
  HTREEITEM FindChildByPidl(LPCITEMIDLIST list) override;
  void ExpandTreeItem(HTREEITEM item) override;
  void SelectTreeItem(HTREEITEM item) override;
  bool HasParentFolder(HTREEITEM item) override;
  void AddToHistory(HTREEITEM item) override;
  void EnableUpButton(bool enable) override;
  HWND GetWatchWindow() override { return GetSafeHwnd(); }

  int GetHistoryPosition() const { return m_historyPos; }
  const CShellPidl& GetCurrentFolder() const { return m_current; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;

 private:
  CShellFileList* GetFileList() const;
  void EnableButton(UINT command, bool enable);
  // Deletes the children of `parent` whose folder no longer exists (a child
  // whose key is in `listed` was just listed by the folder and is kept
  // without a look at the disk); returns the children kept, in order.
  std::vector<HTREEITEM> PruneChildren(HTREEITEM parent, const std::unordered_set<std::string>& listed);
  // Inserts the children the folder lists and the tree lacks, keeping the
  // folder's order; `kept` (the children in order) follows.
  void InsertMissingChildren(HTREEITEM parent, IShellFolder* folder, LPCITEMIDLIST folderList, UINT flags,
                             const std::vector<CShellPidl>& missing, std::vector<HTREEITEM>& kept);
  // Every history entry of the item leaves; the position stays inside.
  void RemoveFromHistory(HTREEITEM item);
  void SelectFromHistory();

  HTREEITEM m_previous = nullptr;
  COLORREF m_background = 0;
  int m_historyPos = -1;
  bool m_navigating = false;
  CShellPidl m_current;
  IFolderTreePane* m_pane = nullptr;
};
