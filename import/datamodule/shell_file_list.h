#pragma once
// CShellFileList: the Data module's file list. It lists nothing itself: it
// hosts the shell's folder view (IShellView) of the current folder and is
// that view's browser (IShellBrowser and ICommDlgBrowser parts sharing one
// count, which never deletes the object: its life is its window's).
//
// - BrowseTo replaces the view by one of the given folder (the view mode
//   carries over; the first view is the report view with flags 4); a
//   folder whose view cannot be made leaves the list on the folder shown
//   before (that fallback runs once) and answers FALSE. Unless the request
//   came from the tree, the tree follows: the folder's item below the
//   tree's selection is expanded and selected without the tree browsing
//   again, the Up button follows it, the history records it and the folder
//   watch moves to the folder ("C:\" for a folder without a path, which
//   starts no watch).
// - The view's list control (id 1) is subclassed under the property
//   "ShellViewWnd": its labels cannot be edited in place, its header is
//   the skinned header (colour 0xC0C0C0), Tab goes to the skin's focus ring
//   (WM_FOCUS_RING), Ctrl+V and Ctrl+X reach the list untranslated (so the
//   view's cut and paste never fire), other keys go to the view's
//   accelerators first, and F5 refreshes the view. Delete deletes through
//   the view.
// - A right click on the selection shows menu 255 ("Add To Project",
//   "E-Mail...", a separator) with the shell's Properties command (57600 to
//   58600); in My Computer, or for a selection without files, the shell's
//   command alone. Without a selection the view shows its background menu.
// - A double click or Enter (OpenSelection): a sub-folder opens inside the
//   list, a shortcut to a folder opens the folder, anything else opens with
//   its program.
// - A selection that gives files tells the parent (WM_DATAPANE_NOTIFY 0, 1)
//   and takes the Data module's selection from the tree; one without files
//   tells it (0, 0) only while the file list holds that selection.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "import/datamodule/shell_context_menu.h"
#include "import/datamodule/shell_file_list_tree.h"
#include "platform/shell/shell_pidl.h"
#include "platform/shell/shell_view_interfaces.h"
#include "platform/ui/window/window.h"

class CListCtrl;
class CSkinHeaderCtrl;

inline constexpr const char* kShellViewWndProp = "ShellViewWnd";
inline constexpr COLORREF kFileListHeaderColor = 0xC0C0C0;
// The Up button's state goes to the right pane through the tree; the view
// asks its owner for the browser with CWM_GETISHELLBROWSER (0x407).

class CShellFileList : public CWindow {
 public:
  // Commands of the shell's menu in the list's menu 255.
  static constexpr UINT kShellCommandFirst = 57600;
  static constexpr UINT kShellCommandLast = 58600;
  // The first view's folder settings.
  static constexpr UINT kInitialViewMode = FVM_DETAILS;
  static constexpr UINT kInitialViewFlags = 4;

  CShellFileList();
  ~CShellFileList() override;

  void SetFolderTree(IShellFileListTree* tree) { m_tree = tree; }
  // Shows the folder of the absolute list.
  BOOL BrowseTo(LPCITEMIDLIST list, BOOL fromTree);
  // The selection's files onto the clipboard.
  void CopyToClipboard();
  // Whether the view's selection gives CF_HDROP data.
  BOOL HasFileData();
  // The default command of the view's selection; FALSE when it found
  // nothing to do.
  BOOL OpenSelection();
  // Follows a shortcut: the HRESULT of the last call made; on success the
  // target's path ("" when it has none) and list.
  HRESULT ResolveShortcut(HWND owner, const std::string& path, std::string* targetPath, CShellPidl* targetList);
  void OnSelectionChange();

  IShellBrowser* GetShellBrowser();
  ICommDlgBrowser* GetCommDlgBrowser();
  IShellView* GetView() const { return m_view; }
  HWND GetViewWindow() const { return m_viewWindow; }
  CListCtrl* GetListCtrl() const;
  CSkinHeaderCtrl* GetHeader() const { return m_header.get(); }
  const CShellPidl& GetCurrentList() const { return m_current; }
  const CShellPidl& GetPreviousList() const { return m_previous; }
  const FOLDERSETTINGS& GetFolderSettings() const { return m_settings; }
  ULONG GetReferenceCount() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnSetFocus(CWindow* oldFocus) override;

 private:
  struct Parts;

  HRESULT CreateView();
  void HookListView();
  void UnhookListView();
  static LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL FilterListMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL OnListContextMenu(LPARAM lParam);
  void OnAddToProject();
  void OnEmail();
  // The selection's CF_HDROP block; `gotData` tells whether the selection
  // gave a data object at all.
  std::vector<BYTE> GetSelectionDropData(bool* gotData = nullptr);
  void PlaceView();

  std::unique_ptr<Parts> m_parts;
  IShellView* m_view = nullptr;
  IShellView* m_oldView = nullptr;
  HWND m_viewWindow = nullptr;
  HWND m_listWindow = nullptr;
  WNDPROC m_listProc = nullptr;
  CShellFolderPtr m_folder;
  CShellPidl m_current;
  CShellPidl m_previous;
  FOLDERSETTINGS m_settings{0, 0};
  bool m_lastCreateFailed = false;
  bool m_inFallback = false;
  IShellFileListTree* m_tree = nullptr;
  CShellContextMenu m_contextMenu;
  std::unique_ptr<CSkinHeaderCtrl> m_header;
};
