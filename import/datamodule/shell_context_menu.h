#pragma once
// CShellContextMenu: puts the shell's last command of an item's context menu
// (its Properties command) into a menu of the program and runs it when it is
// picked. While the program's menu is open the host subclasses the owner
// window (under the window property "ShellContextMenu") so that the shell
// menu's owner-drawn items, menu characters and help texts work; the help
// text of an item under the mouse goes to the top-level frame as its status
// text (WM_SETMESSAGESTRING).
//
// UI thread only.

#include <string>

#include "platform/shell/shell_interfaces.h"
#include "platform/shell/shell_pidl.h"
#include "platform/ui/window/window.h"

// The frame's status text: lParam the text (const char*).
constexpr UINT WM_SETMESSAGESTRING = 0x362;
inline constexpr const char* kShellContextMenuProp = "ShellContextMenu";

class CShellContextMenu {
 public:
  CShellContextMenu() = default;
  ~CShellContextMenu();
  CShellContextMenu(const CShellContextMenu&) = delete;
  CShellContextMenu& operator=(const CShellContextMenu&) = delete;

  // The context menu of `count` items (lists relative to `parent`), with
  // `owner` as the window the commands run for. TRUE when a menu is held.
  BOOL Create(IShellFolder* parent, LPCITEMIDLIST* items, UINT count, HWND owner);
  // Holds a menu given by someone else (one more reference).
  BOOL Attach(IContextMenu* menu, HWND owner);
  void Release();

  // Lets the shell fill a temporary menu with ids from `first` to `last`
  // and inserts its last item into `target` after `position`. FALSE (and
  // no range) without a menu or when the shell refuses.
  BOOL AddLastShellItem(CMenu* target, int position, UINT first, UINT last);
  BOOL InvokeCommand(UINT id);
  BOOL IsOwnCommand(UINT id) const;
  // Ends a running subclassing (always when `window` is null), then
  // subclasses `window`.
  void SetOwnerWindow(HWND window);
  // Whether the message was the shell menu's; *result is the answer.
  bool HandleMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL GetHelpText(UINT id, std::string* text);

  bool HasMenu() const { return m_menu.As<IContextMenu>() != nullptr; }
  UINT GetFirstId() const { return m_first; }
  UINT GetLastId() const { return m_last; }
  HWND GetSubclassedWindow() const { return m_subclassed; }

 private:
  static LRESULT HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void EndSubclass();
  IContextMenu* Menu() const { return m_menu.As<IContextMenu>(); }

  CShellFolderPtr m_menu;
  UINT m_first = 0;
  UINT m_last = 0;
  HWND m_owner = nullptr;
  HWND m_subclassed = nullptr;
  WNDPROC m_previousProc = nullptr;
};
