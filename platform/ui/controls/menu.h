#pragma once
// CMenu: menus and pop-up menus, and the tracking of a pop-up menu.
//
// A menu is a list of items: a command (id and text), a separator, or a
// pop-up item that opens a sub-menu (another CMenu, not owned). Owner-drawn
// items (MF_OWNERDRAW) carry an item-data value instead of a text and are
// measured and drawn by the menu's virtual MeasureItem and DrawItem (the
// owner's WM_MEASUREITEM and WM_DRAWITEM, reflected to the menu as the
// classic application framework does); other items are drawn plainly.
//
// TrackPopupMenu shows the menu at a screen point as a pop-up window and
// runs a loop of its own until an item is chosen or the menu is cancelled:
// - the mouse highlights items and opens sub-menus; a release over an
//   enabled command chooses it; a press outside every open menu cancels;
// - Up and Down move the highlight (past separators, wrapping), Right opens
//   a sub-menu, Left closes one, Esc closes one level, Enter chooses; a
//   character goes to the owner as WM_MENUCHAR (MNC_EXECUTE chooses,
//   MNC_SELECT highlights, MNC_CLOSE cancels) and, when the owner ignores
//   it, matches the "&" mnemonics of plain items;
// - the owner hears WM_ENTERMENULOOP, WM_INITMENUPOPUP for every menu that
//   opens, WM_MENUSELECT for every highlight, WM_EXITMENULOOP, and at last
//   WM_COMMAND with the chosen id (not with TPM_RETURNCMD, which returns
//   it, nor with TPM_NONOTIFY).
// A message filter (SetMenuMessageFilter, the thread's menu message hook)
// sees every key and mouse message of the open menus first and may eat it.
// EndMenu cancels the menu being tracked.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/controls/owner_draw.h"
#include "platform/ui/window/window.h"

// Item flags.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// Menu messages to the owner window.
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_INITMENUPOPUP = 0x0117;  // wParam: the CMenu*, lParam: its position
constexpr UINT WM_MENUSELECT = 0x011F;     // wParam: MAKEWPARAM(id or position, flags), lParam: the CMenu*
constexpr UINT WM_MENUCHAR = 0x0120;       // wParam: MAKEWPARAM(character, MF_POPUP), lParam: the CMenu*
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
// Answers to WM_MENUCHAR: MAKELRESULT(position, code).
constexpr WORD MNC_IGNORE = 0;
constexpr WORD MNC_CLOSE = 1;
constexpr WORD MNC_EXECUTE = 2;
constexpr WORD MNC_SELECT = 3;
constexpr LRESULT MakeMenuCharResult(WORD position, WORD code) {
  return static_cast<LRESULT>(MAKELONG(position, code));
}

class CMenu {
 public:
  struct Item {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text;
    ULONG_PTR data = 0;
    CMenu* popup = nullptr;
  };

  CMenu();
  virtual ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // A menu exists from CreatePopupMenu (or CreateMenu) to DestroyMenu.
  BOOL CreatePopupMenu();
  BOOL CreateMenu();
  // Removes every item (sub-menus are not destroyed: they are not owned).
  BOOL DestroyMenu();
  bool IsCreated() const { return m_created; }

  // Appends (inserts) an item: with MF_POPUP, idOrPopup is the sub-menu as
  // reinterpret_cast<UINT_PTR>(CMenu*); with MF_OWNERDRAW, data is the
  // item data. FALSE while the menu does not exist or for a null sub-menu.
  BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, std::string_view text = {}, ULONG_PTR data = 0);
  // position -1 (or past the end): appended. With MF_BYCOMMAND `position`
  // is the id of the item to insert before.
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, std::string_view text = {},
                  ULONG_PTR data = 0);
  BOOL RemoveMenu(UINT item, UINT flags);

  int GetMenuItemCount() const { return m_created ? static_cast<int>(m_items.size()) : -1; }
  // The command id; 0xFFFFFFFF for a pop-up item or no item.
  UINT GetMenuItemID(int position) const;
  // The item's flags (MF_*), 0xFFFFFFFF when there is none.
  UINT GetMenuState(UINT item, UINT flags) const;
  std::string GetMenuString(UINT item, UINT flags) const;
  CMenu* GetSubMenu(int position) const;
  // The item, null when there is none.
  const Item* GetItem(int position) const;
  Item* GetItem(int position);
  // Sets MF_GRAYED / MF_DISABLED (MF_ENABLED clears them); returns the
  // previous state, 0xFFFFFFFF when there is no such item.
  UINT EnableMenuItem(UINT item, UINT flags);
  UINT CheckMenuItem(UINT item, UINT flags);
  // The default item (drawn bold by owner-drawn menus); -1 clears.
  BOOL SetDefaultItem(int position);
  int GetDefaultItem() const { return m_default; }

  // Owner drawing (called for MF_OWNERDRAW items).
  virtual void MeasureItem(MEASUREITEMSTRUCT& item);
  virtual void DrawItem(const DRAWITEMSTRUCT& item);

  // Shows the menu with its top-left at the screen point (TPM_VERTICAL:
  // below an excluded rectangle when one is given) and tracks it. Returns
  // the chosen id with TPM_RETURNCMD, else non-zero when something was
  // chosen; 0 when cancelled, when the menu is empty or does not exist, or
  // when a menu is tracked already.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWindow* owner, const RECT* exclude = nullptr);

 private:
  // The index of an item by command or position; -1 when none.
  int Find(UINT item, UINT flags) const;

  bool m_created = false;
  std::vector<Item> m_items;
  int m_default = -1;
};

// Menu resources: the program registers its menus by id at start-up (the
// resource script's menus); LoadMenu-style code reads them back. A pop-up
// entry has MF_POPUP and children; a separator MF_SEPARATOR.
struct MenuTemplateItem {
  std::string text;
  UINT id = 0;
  UINT flags = 0;
  std::vector<MenuTemplateItem> children;
};
// Replaces the menu of that id.
void RegisterMenuTemplate(UINT menuId, std::vector<MenuTemplateItem> items);
// Null when no menu of that id is registered.
const std::vector<MenuTemplateItem>* FindMenuTemplate(UINT menuId);

// A menu message as the filter sees it: the message (WM_KEYDOWN, WM_CHAR,
// WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MENUSELECT), its
// parameters (mouse messages: lParam the point in screen coordinates), the
// menu it concerns and that menu's depth (0 the tracked menu).
struct MenuMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  POINT screen{};
  CMenu* menu = nullptr;
  int level = 0;
};
// true: the message is taken and the menu does nothing with it.
using MenuMessageFilter = std::function<bool(const MenuMessage&)>;
// Installs the filter of the menus tracked from now on (empty: none);
// returns the previous one.
MenuMessageFilter SetMenuMessageFilter(MenuMessageFilter filter);

// Cancels the menu being tracked (nothing when none is).
void EndMenu();
// Whether a menu is tracked now.
bool IsMenuTracked();
// The window of the open menu at that depth (0 the tracked menu), null when
// none; the item highlighted in it (-1 none).
CWindow* GetMenuWindow(int level);
int GetMenuHighlight(int level);
// The deepest open menu's depth, -1 when none is open.
int GetMenuDepth();
// The item's rectangle in screen coordinates (empty when none).
RECT GetMenuItemRect(int level, int index);
// The menu shown at that depth, null when none.
CMenu* GetTrackedMenu(int level);
