#pragma once
// CShellTree: the shell namespace as a folder tree, the Desktop its one root
// and each folder's sub-folders loaded when it is first expanded. Every item
// carries its folder's absolute item-id list, so folders without a path
// (the Desktop, My Computer) behave like the others. On an item the user
// gets menu 255 ("Add To Project", "E-Mail...") with the shell's Properties
// command, can copy the folder to the clipboard and drag it out.
//
// Hidden folders are listed while the registry's Explorer setting shows
// hidden files, read at every load; the Internet item is never listed. A
// folder on a drive that is not fixed (removable, optical, network) that
// shows no sub-folder keeps its button, so that it can be opened again once
// a disc is in.
//
// UI thread only.

#include <memory>
#include <vector>

#include "import/datamodule/lazy_tree_ctrl.h"
#include "import/datamodule/shell_context_menu.h"
#include "platform/shell/shell_pidl.h"

// The record of one tree item (its item data), owned by the tree.
struct CShellTreeItem {
  CShellFolderPtr parentFolder;  // IShellFolder of the item's parent
  CShellPidl list;               // the item's absolute list
  UINT flags = 0;                // passed on to the children's enumeration

  bool IsValid() const { return parentFolder.Folder() != nullptr && !list.IsEmpty(); }
};

class CShellTree : public CLazyTreeCtrl {
 public:
  // Commands of the shell's menu in the tree's menu 255.
  static constexpr UINT kShellCommandFirst = 10000;
  static constexpr UINT kShellCommandLast = 11000;

  CShellTree();
  ~CShellTree() override;

  // The Desktop below TVI_ROOT.
  HTREEITEM InsertRoot();
  HTREEITEM InsertShellItem(HTREEITEM parent, IShellFolder* parentFolder, LPCITEMIDLIST parentList,
                            LPCITEMIDLIST childList, UINT flags, HTREEITEM insertAfter);
  BOOL LoadChildren(HTREEITEM item, LPCITEMIDLIST folderList, UINT flags);
  BOOL PopulateChildren(HTREEITEM item) override;
  // The system image list as the tree's images, with the overlays of shared
  // and linked items; the background colour of the list.
  void SetSystemImageList(COLORREF background);
  // A copy of the item's absolute list (empty without a record).
  CShellPidl GetItemPidl(HTREEITEM item) const;
  CShellTreeItem* GetItemRecord(HTREEITEM item) const;
  // Whether the selected item is a file-system object (gives CF_HDROP).
  BOOL HasFileData();
  // The right-clicked (else the selected) item onto the clipboard as a file
  // list; with `drag` a copy drag of it starts too.
  void CopyToClipboard(BOOL drag);
  static int CompareItems(LPARAM first, LPARAM second, LPARAM sortParam);

  HTREEITEM GetMyComputerItem() const { return m_myComputer; }
  HTREEITEM GetRightClickedItem() const { return m_rightClicked; }
  bool IsLoaded() const { return m_loaded; }
  std::vector<HTREEITEM>& GetHistory() { return m_history; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;
  // Text, images, children flag and state of an item of a record.
  void FillItemInfo(HTREEITEM item, const CShellTreeItem& record);
  void OnContextMenu(HWND window, POINT screen);
  BOOL CreateItemContextMenu(HTREEITEM item);
  void OnAddToProject();
  void OnEmail();
  void OnBeginDrag(HTREEITEM item);
  // The CF_HDROP block of an item; empty when it has none.
  std::vector<BYTE> GetItemDropData(HTREEITEM item, HWND owner) const;

  IShellFolder* m_desktop = nullptr;
  HTREEITEM m_rightClicked = nullptr;
  CShellContextMenu m_contextMenu;
  std::vector<HTREEITEM> m_history;
  HTREEITEM m_myComputer = nullptr;
  bool m_loaded = false;
};
