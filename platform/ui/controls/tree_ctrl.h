#pragma once
// CTreeCtrl: the tree-view control. Items form a tree under an invisible
// root (TVI_ROOT); each item has a text, a 32-bit item data value
// (lParam), state bits (TVIS_EXPANDED, TVIS_SELECTED, the check state in
// the state-image bits) and a handle (HTREEITEM) that stays valid until the
// item is deleted. Handles are numbers counted up from 1 per control,
// never reused, so a handle fits in 32 bits (HandleToStamp) for callers
// that keep it in a 32-bit field.
//
// The window is a QTreeView (rows, scrolling, expansion), but every row is
// painted by this control through a CDC: each paint asks for custom draw
// (NM_CUSTOMDRAW, custom_draw.h) and an item answered with
// CDRF_SKIPDEFAULT keeps nothing of any default drawing; otherwise the
// control draws the row itself (background, a box button with + or -, a
// check box, the text). No connecting lines are drawn.
//
// Item geometry: rows have the item height (the image height or the
// text height + 4, whichever is larger, unless set). The item's level is
// its depth, plus one when TVS_LINESATROOT is set with buttons or lines;
// the button takes the last `indent` pixels before level x indent; then
// come the check box (16 pixels unless set, with TVS_CHECKBOXES), the image (its
// width + 3, when an image size is set) and the label (the text's width +
// 6). All of it moves left by the horizontal scroll position; the whole
// row always starts at 0.
//
// Input: mouse and key messages reach the window's handlers (subclasses
// override them); the handlers of this class are the control's default
// processing: a click on the button toggles the item, on the check box
// toggles the check, on the icon or label selects it (NM_CLICK); a double
// click on icon or label toggles it (NM_DBLCLK); a right click sends
// NM_RCLICK; the arrow keys, Home, End, Page Up and Page Down move the
// selection, Left and Right collapse and expand, + and - expand and
// collapse, Space toggles a check box; the wheel scrolls three rows a
// notch. WM_VSCROLL (SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_TOP,
// SB_BOTTOM) scrolls by rows.
//
// Notifications go first to the control itself (OnNotifyReflect, as
// reflected notifications) and, when it does not take them, to the parent
// as WM_NOTIFY: TVN_SELCHANGING (non-zero cancels) and TVN_SELCHANGED
// around every change of the selection (also when deleting the selected
// item moves it: to the next sibling, else the previous one, else the
// parent), TVN_ITEMEXPANDING (non-zero cancels) and TVN_ITEMEXPANDED,
// NM_CUSTOMDRAW, NM_CLICK, NM_DBLCLK, NM_RCLICK, TVN_KEYDOWN, TVN_DELETEITEM
// and TVN_BEGINDRAG (the left button pressed on an item's icon or label and
// the mouse moved 4 pixels or more with it held; not with
// TVS_DISABLEDRAGDROP). Collapsing an
// item whose branch holds the selection selects that item. Expanding an
// item without children fails and changes nothing.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/controls/scroll_bars.h"  // SB_ bars and codes
#include "platform/ui/controls/state_image.h"
#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/notify.h"
#include "platform/ui/window/window.h"

using HTREEITEM = struct _TREEITEM*;

// Pseudo handles of insertion.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

// The handle as a 32-bit number and back (0 for none).
inline std::int32_t HandleToStamp(HTREEITEM item) {
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(item));
}
inline HTREEITEM StampToHandle(std::int32_t stamp) {
  return stamp > 0 ? reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(stamp)) : nullptr;
}

// Styles.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_CHECKBOXES = 0x0100;
// The item under the mouse (its icon or label) is hot: its label is drawn
// underlined in the hot-track colour until the mouse leaves it.
constexpr DWORD TVS_TRACKSELECT = 0x0200;
// Stored only: expanding is left to the user, and items carry no tips.
constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
constexpr DWORD TVS_INFOTIP = 0x0800;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;
constexpr DWORD TVS_NOHSCROLL = 0x8000;

// Item states.
constexpr UINT TVIS_SELECTED = 0x0002;
// Drawn dimmed (an item cut to the clipboard, a hidden folder).
constexpr UINT TVIS_CUT = 0x0004;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
// Set by the first expansion; cleared only by TVE_COLLAPSE | TVE_COLLAPSERESET.
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
// The overlay drawn over the item's image (1-15, SetOverlayImage; 0 none).
constexpr UINT TVIS_OVERLAYMASK = 0x0F00;
constexpr UINT INDEXTOOVERLAYMASK(UINT index) { return index << 8; }
constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;

// TVITEM masks.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;

// Expand codes.
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;
// With TVE_COLLAPSE: the children are deleted and TVIS_EXPANDEDONCE cleared.
constexpr UINT TVE_COLLAPSERESET = 0x8000;

// GetNextItem codes.
constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr UINT TVGN_DROPHILITE = 0x0008;
constexpr UINT TVGN_CARET = 0x0009;
constexpr UINT TVGN_LASTVISIBLE = 0x000A;

// Hit-test flags.
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr UINT TVHT_ABOVE = 0x0100;
constexpr UINT TVHT_BELOW = 0x0200;
constexpr UINT TVHT_TORIGHT = 0x0400;
constexpr UINT TVHT_TOLEFT = 0x0800;

// Notifications (WM_NOTIFY codes).
constexpr UINT TVN_FIRST = static_cast<UINT>(-400);
constexpr UINT TVN_SELCHANGING = TVN_FIRST - 1;
constexpr UINT TVN_SELCHANGED = TVN_FIRST - 2;
constexpr UINT TVN_ITEMEXPANDING = TVN_FIRST - 5;
constexpr UINT TVN_ITEMEXPANDED = TVN_FIRST - 6;
constexpr UINT TVN_BEGINDRAG = TVN_FIRST - 7;
// Sent for every item as it is deleted (children first), itemOld naming it
// with its item data, so that an owner can free what the data points to.
constexpr UINT TVN_DELETEITEM = TVN_FIRST - 9;
constexpr UINT TVN_KEYDOWN = TVN_FIRST - 12;

// How a selection changed.
constexpr UINT TVC_UNKNOWN = 0;
constexpr UINT TVC_BYMOUSE = 1;
constexpr UINT TVC_BYKEYBOARD = 2;

struct TVITEM {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  LPARAM lParam = 0;
};

struct NMTREEVIEW {
  NMHDR hdr;
  UINT action = 0;
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag{};
};

struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};

struct TVHITTESTINFO {
  POINT pt{};
  UINT flags = 0;
  HTREEITEM hItem = nullptr;
};

// Draws image `image` of the control's image list with its left top at
// (x, y); the control calls it for items with an image (0 or more).
using TreeImageDrawer = std::function<void(CDC& dc, int image, int x, int y)>;

// Sorting: negative when the first item goes first.
using PFNTVCOMPARE = int (*)(LPARAM first, LPARAM second, LPARAM sortParam);

class CTreeCtrl : public CWindow {
 public:
  struct Data;

  CTreeCtrl();
  ~CTreeCtrl() override;

  // ---- items ------------------------------------------------------------------
  // A new item under `parent` (TVI_ROOT or null: a root-level item) after
  // `insertAfter` (TVI_FIRST, TVI_LAST, TVI_SORT by text without regard
  // to case, or a child of `parent`); null when the parent or the item to
  // follow is not one of this control's. A parent that was expanded before
  // it had children shows the new item.
  HTREEITEM InsertItem(std::string_view text, HTREEITEM parent = TVI_ROOT, HTREEITEM insertAfter = TVI_LAST);
  HTREEITEM InsertItem(std::string_view text, LPARAM data, HTREEITEM parent, HTREEITEM insertAfter);
  // Deletes the item with its children (TVI_ROOT or null: every item).
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  // Whether the handle names a live item of this control.
  BOOL IsItem(HTREEITEM item) const;
  UINT GetCount() const;

  std::string GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, std::string_view text);
  LPARAM GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, LPARAM data);
  // The image drawn before the label (-1, the default: none) and the one
  // drawn while the item is selected.
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  // The state bits of the mask: TVIS_SELECTED (the selected item),
  // TVIS_EXPANDED, TVIS_DROPHILITED, TVIS_BOLD, the state image.
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  // TVIS_EXPANDED goes through Expand; TVIS_SELECTED is the selection's.
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  // Whether the item shows a button: its children flag when one was set,
  // else whether it has children.
  BOOL ItemHasChildren(HTREEITEM item) const;
  // The children flag (TVIF_CHILDREN): 1 shows the button and lets the item
  // expand before it has children (TVN_ITEMEXPANDING may insert them), 0
  // shows none, -1 (the default) follows the children. Inserting a child
  // under an item whose flag is 0 puts the flag back to -1.
  BOOL SetItemChildren(HTREEITEM item, int children);
  int GetItemChildren(HTREEITEM item) const;
  // The check state of TVS_CHECKBOXES: state image 2 checked, 1 not.
  BOOL GetCheck(HTREEITEM item) const;
  BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);

  // ---- walking ------------------------------------------------------------------
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  // The hot item of TVS_TRACKSELECT, null when none.
  HTREEITEM GetHotItem() const;
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
  // Number of ancestors (0 for root-level items); -1 for no item.
  int GetItemDepth(HTREEITEM item) const;
  // Every item in post-order (children before their parent): the deepest
  // first descendant of the first root item first; null after the last.
  HTREEITEM GetFirstPostOrderItem() const;
  HTREEITEM GetNextPostOrderItem(HTREEITEM item) const;

  // ---- selection and expansion ----------------------------------------------------
  // TVGN_CARET selects (null clears the selection), TVGN_DROPHILITE marks
  // the drop highlight, TVGN_FIRSTVISIBLE scrolls the item to the top.
  BOOL Select(HTREEITEM item, UINT code);
  BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
  BOOL Expand(HTREEITEM item, UINT code);
  // Expands the item's ancestors and scrolls it into view.
  BOOL EnsureVisible(HTREEITEM item);
  // Sorts the children of `parent` (TVI_ROOT: the root-level items) with
  // the comparison of their item data; the order of equal items is kept.
  BOOL SortChildrenCB(HTREEITEM parent, PFNTVCOMPARE compare, LPARAM sortParam);

  // ---- geometry -------------------------------------------------------------------------
  // The whole row (textOnly FALSE) or the label; FALSE when the item is
  // not shown (an ancestor is collapsed, or there is no window).
  BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
  HTREEITEM HitTest(POINT point, UINT* flags = nullptr) const;
  HTREEITEM HitTest(TVHITTESTINFO* info) const;
  UINT GetIndent() const;
  void SetIndent(UINT indent);
  // Rows (0 or less: back to the automatic height).
  int GetItemHeight() const;
  int SetItemHeight(int height);
  // The size of the item images laid out before each label (0, 0: none).
  void SetImageSize(int width, int height);
  // The width of the check boxes of TVS_CHECKBOXES (0 or less: 16), as a
  // state image list of that width sets it.
  void SetStateImageWidth(int width);
  // The image list: its drawer and image size (a null drawer with 0, 0
  // detaches it; the images it draws stay the caller's).
  void SetImageList(TreeImageDrawer drawer, int width, int height);
  // The image drawn over an item's image for overlay `overlay` (1-15) of
  // TVIS_OVERLAYMASK; -1 removes it.
  BOOL SetOverlayImage(int image, int overlay);
  // Redraw off: the control does not paint (nor scroll into view) until it
  // is switched on again, which repaints it.
  void SetRedraw(BOOL redraw);
  // Number of whole rows the window shows.
  UINT GetVisibleCount() const;
  COLORREF GetBkColor() const;
  // The background (CLR_INVALID: the system window colour); returns the
  // previous one.
  COLORREF SetBkColor(COLORREF color);
  COLORREF SetTextColor(COLORREF color);
  // The font the control measures and draws its labels with.
  void SetItemFont(const LOGFONT& font);
  const LOGFONT& GetItemFont() const;
  // SB_HORZ: pixels; SB_VERT: the index of the first row shown.
  int GetScrollPos(int bar) const;
  int SetScrollPos(int bar, int position);

  // ---- painting --------------------------------------------------------------------------
  // Paints the rows that meet the clip rectangle (null: the client area)
  // into the context as the window paints them, custom draw included.
  void PrintClient(CDC& dc, const RECT* clip = nullptr);
  // Repaints one row (nothing when it is not shown).
  void InvalidateItem(HTREEITEM item);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  Data& GetData() { return *m_data; }

 protected:
  // Reflected notifications: TRUE when taken (*result is the answer), and
  // then the parent is not asked.
  virtual BOOL OnNotifyReflect(NMHDR* header, LRESULT* result);

  QWidget* MakeWidget(QWidget* parent, int flags) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnRButtonUp(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseLeave() override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;
  void OnKillFocus(CWindow* newFocus) override;

  // Sends a notification: reflected first, then to the parent.
  LRESULT Notify(NMHDR& header, UINT code);

 private:
  void PaintRow(CDC& dc, HTREEITEM item, const RECT& row, int level);
  void DrawDefaultRow(CDC& dc, HTREEITEM item, const RECT& row);
  BOOL ChangeSelection(HTREEITEM item, UINT action);
  void ScrollRows(int rows);

  std::unique_ptr<Data> m_data;
};
