#pragma once
// CListCtrl: the report list control. Items are rows with a text per
// column (sub-item 0 the label), an image, an item data value and the
// states LVIS_SELECTED and LVIS_FOCUSED. Every view mode (icon, small
// icon, list) is drawn as the report view: a header with the columns, then
// one row per item. Only the rows in view are painted, so that a list of
// many thousand items costs one screen of drawing.
//
// The header is a child window of the list (LVM_GETHEADER). A header
// object of the owner's (a skinned header) can take its place with
// SubclassHeader: its window is made where the list's own was, with the
// same columns, and the list follows its column widths from then on.
//
// Input is the control's default processing, so a window procedure set on
// the list (SetWindowProc) sees every message first:
// - left click selects the item under the mouse (Ctrl toggles it, Shift
//   extends from the focused item; not with LVS_SINGLESEL), empty space
//   clears the selection; a double click sends NM_DBLCLK and, on an item,
//   LVN_ITEMACTIVATE;
// - right click selects an unselected item under the mouse (on empty space
//   it clears the selection), sends
//   NM_RCLICK, then WM_CONTEXTMENU to the list itself, whose default passes
//   it to the parent;
// - WM_VSCROLL: SB_LINEUP and SB_LINEDOWN scroll one row, SB_PAGEUP and
//   SB_PAGEDOWN a page;
// - keys: LVN_KEYDOWN goes to the parent first; Up, Down, Home, End, Page
//   Up and Page Down move the focus and the selection; Enter sends NM_RETURN
//   and LVN_ITEMACTIVATE; F2 edits the focused item's label when the list
//   has LVS_EDITLABELS.
// Label editing (LVS_EDITLABELS only): LVN_BEGINLABELEDIT (non-zero
// refuses), an edit over the label, Enter ends it with LVN_ENDLABELEDIT
// carrying the new text (a TRUE answer keeps it as the label), Escape ends
// it with a null text.
//
// Notifications go first to the control itself (OnNotifyReflect, as
// reflected notifications) and, when it does not take them, to the parent
// as WM_NOTIFY: LVN_ITEMCHANGED for every change of an item's state, the
// ones above, NM_CLICK on a left button release and NM_RDBLCLK on a right
// double click, LVN_BEGINDRAG when the mouse moves more than kDragSlack
// pixels with the left button held after a press on an item,
// LVN_COLUMNCLICK when a header item is clicked (iItem -1, iSubItem the
// column), and NM_CUSTOMDRAW around the painting of the rows (custom
// colours per row through NMLVCUSTOMDRAW).
//
// Check boxes (LVS_EX_CHECKBOXES): every row shows a box before its label,
// its state image 1 (empty) or 2 (ticked); a click on the box or Space on
// the focused row toggles it, with LVN_ITEMCHANGED for the state image.
//
// Background: every paint starts with OnEraseBkgnd over the rows' area,
// which fills it with COLOR_WINDOW; a subclass may paint its own.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls/list_view_types.h"
#include "platform/ui/window/window.h"

class CHeaderCtrl;
class CEdit;

// Draws image `image` with its left top at (x, y).
using ListImageDrawer = std::function<void(CDC& dc, int image, int x, int y)>;

class CListCtrl : public CWindow {
 public:
  static constexpr int kRowHeight = 18;
  static constexpr int kDragSlack = 4;

  CListCtrl();
  ~CListCtrl() override;

  // ---- columns ------------------------------------------------------------------------
  // The new column's index (at most the count), -1 when refused.
  int InsertColumn(int index, std::string_view heading, int format = LVCFMT_LEFT, int width = 100);
  BOOL DeleteColumn(int index);
  int GetColumnCount() const;
  int GetColumnWidth(int column) const;
  BOOL SetColumnWidth(int column, int width);
  std::string GetColumnText(int column) const;

  // ---- items --------------------------------------------------------------------------
  // The new item's index (at most the count), -1 when refused.
  int InsertItem(int index, std::string_view text, int image = -1);
  BOOL DeleteItem(int index);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  std::string GetItemText(int item, int subItem) const;
  BOOL SetItemText(int item, int subItem, std::string_view text);
  LPARAM GetItemData(int item) const;
  BOOL SetItemData(int item, LPARAM data);
  int GetItemImage(int item) const;
  BOOL SetItemImage(int item, int image);
  UINT GetItemState(int item, UINT mask) const;
  // Item -1: every item. Sends LVN_ITEMCHANGED for each item that changed.
  BOOL SetItemState(int item, UINT state, UINT mask);
  // The next item after `start` (-1: from the first) with every state of
  // `flags` (LVNI_ALL: any); -1 when none.
  int GetNextItem(int start, UINT flags) const;
  // Extended styles (LVS_EX_*); Set answers the ones before.
  DWORD SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle() const { return m_exStyle; }
  // The row's check box: ticked or not (state image 2 or 1).
  BOOL GetCheck(int item) const;
  BOOL SetCheck(int item, BOOL check = TRUE);
  // The first row after `start` (-1: from the first) whose label matches
  // (LVFI_STRING, LVFI_PARTIAL), or -1.
  int FindItem(const LVFINDINFO* find, int start = -1) const;
  // Orders the rows by a stable merge sort: `compare` (two row indexes of
  // the order before the sort) answers a positive value when the first row
  // goes after the second. Rows keep their data, states and texts.
  void SortItems(const std::function<int(int first, int second)>& compare);
  UINT GetSelectedCount() const;

  // ---- view ---------------------------------------------------------------------------
  DWORD GetView() const { return m_view; }
  // Any mode is accepted and drawn as details; returns 1.
  DWORD SetView(DWORD view);
  void SetImageDrawer(ListImageDrawer drawer) { m_imageDrawer = std::move(drawer); }
  void SetRedraw(BOOL redraw);
  int GetTopIndex() const { return m_top; }
  int GetCountPerPage() const;
  BOOL EnsureVisible(int item);
  // The row's rectangle in client coordinates; FALSE when not in view.
  BOOL GetItemRect(int item, RECT* rect) const;
  // The item under the client point, -1 when none.
  int HitTest(POINT point) const;
  // The rows painted by the last paint.
  int GetPaintedRowCount() const { return m_paintedRows; }
  // Draws the row's texts (image and label first) into dc with the row's
  // top-left at `origin`, in the context's text colour, without selection
  // or background: the row's drag image.
  void DrawRowImage(CDC& dc, int item, POINT origin) const;

  // ---- header -------------------------------------------------------------------------
  // The header in use (the list's own or the one that subclassed it).
  CHeaderCtrl* GetHeaderCtrl() const;
  // `header` (not yet created, owned by the caller) takes the place of the
  // header in use; null gives the list its own header back. FALSE without
  // a window or when the header cannot be made.
  BOOL SubclassHeader(CHeaderCtrl* header);

  // ---- label editing ------------------------------------------------------------------
  // The edit over the item's label; null without LVS_EDITLABELS, for no
  // item, or when the parent refused.
  CEdit* EditLabel(int item);
  // Ends a running edit: `commit` sends the text, else a null text.
  void EndEditLabel(bool commit);
  bool IsEditingLabel() const { return m_editItem >= 0; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // Reflected notifications: TRUE when taken (*result is the answer), and
  // the parent does not see them. The default takes none.
  virtual BOOL OnNotifyReflect(NMHDR* header, LRESULT* result);
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnRButtonUp(UINT flags, POINT point) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  struct Column {
    std::string text;
    int format = LVCFMT_LEFT;
    int width = 100;
  };
  struct Item {
    std::vector<std::string> texts;
    int image = -1;
    LPARAM data = 0;
    UINT state = 0;
  };

  int HeaderHeight() const;
  void LayoutHeader();
  BOOL MakeHeader(CHeaderCtrl* header);
  void ReadHeaderWidths();
  LRESULT Notify(NMHDR& header, UINT code);
  void NotifyItemChanged(int item, UINT oldState, UINT newState);
  // Moves the focus (and the selection unless `keepSelection`) to `item`.
  void FocusItem(int item, bool keepSelection);
  void SelectRange(int from, int to);
  void Scroll(int rows);
  // Draws the texts of one row from x = `left` at `top`.
  void DrawRowTexts(CDC& dc, const Item& item, int left, int top, int right) const;
  // The check box's place in a row starting at x = 0 and `top`.
  RECT CheckBoxRect(int top) const;

  std::vector<Column> m_columns;
  std::vector<Item> m_items;
  DWORD m_exStyle = 0;
  DWORD m_view = LV_VIEW_DETAILS;
  int m_top = 0;
  bool m_redraw = true;
  int m_paintedRows = 0;
  ListImageDrawer m_imageDrawer;
  std::unique_ptr<CHeaderCtrl> m_ownHeader;
  CHeaderCtrl* m_header = nullptr;  // the header in use
  HWND m_headerHwnd = nullptr;
  std::unique_ptr<CEdit> m_edit;
  int m_editItem = -1;
  // A left press on an item that may still become a drag (-1: none).
  int m_pressItem = -1;
  POINT m_pressPoint{};
  // The press was on one item of a larger selection.
  bool m_narrowOnRelease = false;
};
