#pragma once
// CGraphListCtrl: the report list of the skinned pages, without a header,
// drawing every cell itself.
//
// The list keeps its own cell table (row x column count + column), each
// cell with its text, a flag and a picture that is drawn before the text
// (not owned: the caller keeps it alive while the list shows it), besides
// the rows' selected, focused and checked states. Cells are drawn by the
// virtual DrawCell: the cell filled with the selection or background
// colour, in the first column of lists with check boxes a check box (the
// check-mark picture when checked), the picture centred vertically at left
// + 1 and the text after it; the focused row gets a focus rectangle.
//
// Messages: a click on a cell calls OnCellClick(row, column); a double
// click posts WM_LIST_NOTIFY to the parent with the row under the pointer
// (the selected row when the click is outside all rows) and 0; NotifyParent
// posts WM_PREVIEW_NOTIFY. Tab goes to the focus manager's owner as
// WM_FOCUS_RING; Up and Down move the selection, Space toggles the check.
//
// The check-mark picture is the process-wide folder and name followed by
// "MenuChecked.UI" (SetCheckImageName; by default "MenuChecked.UI" of the
// skin folder), loaded on first use.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "platform/ui/controls/list_view_types.h"
#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/window.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_messages.h"

class CBaseImage;
class CImageBuffer;



// Cell texts hold at most this many bytes.
constexpr std::size_t kListCellTextBytes = 259;

struct GraphListCell {
  std::string text;
  std::int32_t flag = 0;  // unused, always 0
  CBaseImage* picture = nullptr;  // not owned
};

// Sets the folder (empty: the skin folder) and base name of the check-mark
// picture of every list.
void SetCheckImageName(std::string_view folder, std::string_view name);

class CGraphListCtrl : public CWindow, public CGraphElement {
 public:
  explicit CGraphListCtrl(int controlId = 0);
  ~CGraphListCtrl() override;

  // A child at rect with style | LVS_REPORT | LVS_NOCOLUMNHEADER.
  BOOL CreateAt(CWindow* parent, DWORD style, const RECT& rect, UINT id);
  // Element operation: a visible list at the element's rectangle.
  BOOL CreateWnd(CWindow* parent) override;

  // Appends a column; returns its index.
  int AddColumn(std::string_view text, int width, int format = LVCFMT_LEFT);
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  int GetColumnWidth(int column) const;
  // FALSE for a column that does not exist; negative widths become 0.
  BOOL SetColumnWidth(int column, int width);
  // Every row and cell goes.
  void DeleteAllItems();
  // Writes the cell (inserting rows up to `row` when needed); FALSE for a
  // negative row or a column outside the columns.
  BOOL SetItemText(int row, int column, std::string_view text, CBaseImage* picture = nullptr);
  std::string GetItemText(int row, int column) const;
  // The cell, null when it does not exist.
  const GraphListCell* GetCell(int row, int column) const;
  int GetItemCount() const { return static_cast<int>(m_rows.size()); }

  // Selects and focuses the row alone (and scrolls it into view); nothing
  // for an index outside the rows.
  void SelectItem(int index);
  // The first selected row, -1 when none.
  int GetSelectedItem() const;
  int GetFocusedItem() const { return m_focused; }
  BOOL IsItemSelected(int row) const;
  // Adds a row to the selection or takes it away, the others kept (lists
  // without LVS_SINGLESEL also do this on a click with Ctrl held).
  void SetItemSelected(int row, BOOL selected);
  // Every selected row in ascending order.
  std::vector<int> GetSelectedItems() const;

  // Check boxes in the first column.
  void SetCheckBoxes(BOOL flag);
  void SetCheck(int row, BOOL checked);
  BOOL GetCheck(int row) const;

  void SetBkColor(COLORREF colour);
  void SetTextColor(COLORREF colour);
  // The font of the cells.
  const LOGFONT& GetLogFont() const { return m_font; }
  // Rows at least this tall (the small icons' size); 0: none.
  void SetIconSize(int size);
  int GetRowHeight() const;
  // The first row shown.
  int GetTopIndex() const { return m_top; }
  // The row (and column) under a client point, -1 when none.
  int HitTest(POINT point, int* column = nullptr) const;
  // The cell's rectangle in client coordinates.
  RECT GetCellRect(int row, int column) const;
  // Side of the check box square of the first column.
  int GetCheckBoxSide() const;

  // Posts WM_PREVIEW_NOTIFY to the parent.
  void NotifyParent(WPARAM wParam, LPARAM lParam);

 protected:
  // A click on a cell; nothing in the base.
  virtual void OnCellClick(int row, int column);
  // Draws one cell (cell may be null for a row without one).
  virtual void DrawCell(int row, int column, CDC& dc, const RECT& rect, const GraphListCell* cell);

  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;
  void OnKillFocus(CWindow* newFocus) override;

 private:
  struct Column {
    std::string text;
    int width = 0;
    int format = LVCFMT_LEFT;
  };
  struct Row {
    bool selected = false;
    bool checked = false;
  };

  CImageBuffer* CheckPicture();
  int VisibleRows() const;
  void EnsureVisible(int row);

  std::vector<Column> m_columns;
  std::vector<Row> m_rows;
  COwnedPtrArray<GraphListCell> m_cells{30};
  int m_focused = -1;
  int m_top = 0;
  BOOL m_checkBoxes = FALSE;
  int m_iconSize = 0;
  COLORREF m_selectionBack;
  COLORREF m_selectionText;
  COLORREF m_backColour;
  COLORREF m_textColour;
  COLORREF m_disabledText;
  LOGFONT m_font{};
  std::unique_ptr<CImageBuffer> m_checkPicture;
  bool m_checkLoaded = false;
};
