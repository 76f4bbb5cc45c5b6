/*
 * Keeps a grid of text cells as rows of owned cell objects, with sizes, states, merged blocks and
 * sorting around them. m_rows and m_cols must agree with m_rowData, m_rowHeights and m_colWidths,
 * because GetCell checks an index against the counts and then indexes the rows directly; the count
 * setters and DeleteAllItems change them together. SetItemState updates m_selectedCells along with
 * a cell's selected bit, so cells are emptied before they are removed. New cells come from
 * CreateCell, which takes the font from the grid and the format from the cell above.
 */
#include "skin/grid/grid_ctrl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry/registry.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/controls/system_fonts.h"
#include "skin/grid/grid_in_place_edit.h"
#include "skin/grid/grid_title_tip.h"

// Falls back to 3 lines when the setting cannot be read or is not a string. The read leaves the
// last byte of the buffer free, because a registry string may lack its terminator. A stored
// 4294967295, a page per notch, comes out as -1.
int ReadWheelScrollLines() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) != ERROR_SUCCESS) return 3;
  char buffer[128] = {};
  DWORD size = sizeof(buffer) - 1;
  DWORD type = 0;
  const LONG rc = RegQueryValueEx(key, "WheelScrollLines", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return 3;
  buffer[std::min<DWORD>(size, sizeof(buffer) - 1)] = '\0';
  // An unsigned decimal, as the setting is stored.
  return static_cast<int>(std::strtoul(buffer, nullptr, 10));
}

CGridCtrl::CGridCtrl(int rows, int cols, int fixedRows, int fixedCols) {
  // Records the system colours that the grid's own colours start from; OnSysColorChange compares
  // against them to find the colours that should follow the system.
  m_sysWindowText = GetSysColor(COLOR_WINDOWTEXT);
  m_sysWindow = GetSysColor(COLOR_WINDOW);
  m_sysBtnFace = GetSysColor(COLOR_BTNFACE);
  m_sysBtnShadow = GetSysColor(COLOR_BTNSHADOW);
  m_rowsPerWheelNotch = ReadWheelScrollLines();
  // Set before the counts, since the count setters make the cells and CreateCell copies m_logFont
  // into each of them.
  m_logFont = GetMessageLogFont();
  SetRowCount(rows);
  SetColumnCount(cols);
  SetFixedRowCount(fixedRows);
  SetFixedColumnCount(fixedCols);
  m_textColour = m_sysWindowText;
  m_textBkColour = m_sysWindow;
  m_bkColour = m_sysBtnShadow;
  m_fixedTextColour = m_sysWindowText;
  m_fixedBkColour = m_sysBtnFace;
  m_selectedCells.clear();
  m_prevSelectedCells.clear();
}

CGridCtrl::~CGridCtrl() {
  DeleteAllItems();
  DestroyWindow();
}

BOOL CGridCtrl::Create(const RECT& rect, CWindow* parent, UINT id, DWORD style) {
  if (!CWindow::Create(parent, style, rect, id)) return FALSE;
  m_scrollBars = std::make_unique<CWindowScrollBars>(*this);
  if (m_titleTips) {
    m_titleTip = std::make_unique<CGridTitleTip>();
    m_titleTip->Create(this);
  }
  // Sizes set before this call are replaced by the defaults, so single heights and widths have to
  // be set after Create.
  m_rowHeights.assign(static_cast<size_t>(m_rows), m_defaultRowHeight);
  m_colWidths.assign(static_cast<size_t>(m_cols), m_defaultColWidth);
  ResetScrollBars();
  return TRUE;
}

int CGridCtrl::OnCreate(const CREATESTRUCT& create) { return CWindow::OnCreate(create); }

void CGridCtrl::OnDestroy() {
  m_scrollBars.reset();
  m_inPlaceEdit.reset();
  m_titleTip.reset();
  CWindow::OnDestroy();
}

// ---- counts ------------------------------------------------------------------------

BOOL CGridCtrl::SetRowCount(int n) {
  if (n == m_rows) return TRUE;
  if (n < 0) return FALSE;
  if (n < m_fixedRows) m_fixedRows = n;
  if (m_focusCell.row >= n) SetFocusCell(-1, -1);
  // Emptying goes before the shrink, since it takes the cells out of m_selectedCells; otherwise
  // the map would keep ids of rows that are gone.
  for (int row = n; row < m_rows; ++row) {
    for (int col = 0; col < m_cols; ++col) EmptyCell(GetCell(row, col), row, col);
  }
  const int old = m_rows;
  // The new count and the resized vectors come before the cells, because CreateCell looks up the
  // row above through GetCell, which tests against m_rows. Added rows thus inherit their formats
  // from the row before them.
  m_rows = n;
  m_rowData.resize(static_cast<size_t>(n));
  m_rowHeights.resize(static_cast<size_t>(n));
  for (int row = old; row < n; ++row) {
    m_rowHeights[static_cast<size_t>(row)] = m_defaultRowHeight;
    CGridRow& cells = m_rowData[static_cast<size_t>(row)];
    cells.resize(static_cast<size_t>(m_cols));
    for (int col = 0; col < m_cols; ++col) cells[static_cast<size_t>(col)] = CreateCell(row, col);
  }
  if (GetSafeHwnd() && m_allowDraw) {
    ResetScrollBars();
    Invalidate();
  }
  return TRUE;
}

BOOL CGridCtrl::SetColumnCount(int n) {
  if (n == m_cols) return TRUE;
  if (n < 0) return FALSE;
  if (n < m_fixedCols) m_fixedCols = n;
  if (m_focusCell.col >= n) SetFocusCell(-1, -1);
  for (int row = 0; row < m_rows; ++row) {
    for (int col = n; col < m_cols; ++col) EmptyCell(GetCell(row, col), row, col);
  }
  const int old = m_cols;
  m_cols = n;
  for (CGridRow& cells : m_rowData) cells.resize(static_cast<size_t>(n));
  m_colWidths.resize(static_cast<size_t>(n));
  for (int col = old; col < n; ++col) m_colWidths[static_cast<size_t>(col)] = m_defaultColWidth;
  // Goes down row by row, so the cell above already exists when CreateCell looks for its format.
  for (int row = 0; row < m_rows; ++row) {
    for (int col = old; col < n; ++col) m_rowData[static_cast<size_t>(row)][static_cast<size_t>(col)] = CreateCell(row, col);
  }
  if (GetSafeHwnd() && m_allowDraw) {
    ResetScrollBars();
    Invalidate();
  }
  return TRUE;
}

// A fixed count above the row count enlarges the grid, so 3 fixed rows in a 2-row grid make it 3
// rows. A focus that would lie in the fixed part is dropped.
BOOL CGridCtrl::SetFixedRowCount(int n) {
  if (n < 0) return FALSE;
  if (n > m_rows && !SetRowCount(n)) return FALSE;
  if (m_focusCell.row >= 0 && m_focusCell.row < n) SetFocusCell(-1, -1);
  m_fixedRows = n;
  if (GetSafeHwnd() && m_allowDraw) Invalidate();
  return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int n) {
  if (n < 0) return FALSE;
  if (n > m_cols && !SetColumnCount(n)) return FALSE;
  if (m_focusCell.col >= 0 && m_focusCell.col < n) SetFocusCell(-1, -1);
  m_fixedCols = n;
  if (GetSafeHwnd() && m_allowDraw) Invalidate();
  return TRUE;
}

// ---- sizes --------------------------------------------------------------------------

int CGridCtrl::GetRowHeight(int row) const {
  if (row < 0 || row >= static_cast<int>(m_rowHeights.size())) return -1;
  return m_rowHeights[static_cast<size_t>(row)];
}

int CGridCtrl::GetColumnWidth(int col) const {
  if (col < 0 || col >= static_cast<int>(m_colWidths.size())) return -1;
  return m_colWidths[static_cast<size_t>(col)];
}

BOOL CGridCtrl::SetRowHeight(int row, int height) {
  if (row < 0 || row >= static_cast<int>(m_rowHeights.size()) || height < 0) return FALSE;
  m_rowHeights[static_cast<size_t>(row)] = height;
  return TRUE;
}

BOOL CGridCtrl::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= static_cast<int>(m_colWidths.size()) || width < 0) return FALSE;
  m_colWidths[static_cast<size_t>(col)] = width;
  return TRUE;
}

int CGridCtrl::GetFixedRowHeight() const {
  int sum = 0;
  for (int row = 0; row < m_fixedRows; ++row) sum += GetRowHeight(row);
  return sum;
}

int CGridCtrl::GetFixedColumnWidth() const {
  int sum = 0;
  for (int col = 0; col < m_fixedCols; ++col) sum += GetColumnWidth(col);
  return sum;
}

long CGridCtrl::GetVirtualWidth() const {
  long sum = 0;
  for (int w : m_colWidths) sum += w;
  return sum;
}

long CGridCtrl::GetVirtualHeight() const {
  long sum = 0;
  for (int h : m_rowHeights) sum += h;
  return sum;
}

// ---- cells ----------------------------------------------------------------------------

bool CGridCtrl::IsValid(const CGridCellRange& range) const {
  return range.minRow >= 0 && range.minCol >= 0 && range.maxRow >= 0 && range.maxCol >= 0 &&
         range.maxRow < m_rows && range.maxCol < m_cols && range.minRow <= range.maxRow &&
         range.minCol <= range.maxCol;
}

// Null outside the grid. The row owns the cell, so the pointer holds until its row or column is
// removed, but sorting can move the cell to another row.
CGridCtrlCell* CGridCtrl::GetCell(int row, int col) const {
  if (!IsValid(row, col)) return nullptr;
  return m_rowData[static_cast<size_t>(row)][static_cast<size_t>(col)].get();
}

std::unique_ptr<CGridCtrlCell> CGridCtrl::CreateCell(int row, int col) {
  auto cell = std::make_unique<CGridCtrlCell>();
  if (row > 0 && col >= 0 && col < m_cols) {
    if (const CGridCtrlCell* above = GetCell(row - 1, col)) cell->format = above->format;
  }
  cell->font = m_logFont;
  return cell;
}

// The state goes to 0, which also drops the read-only and modified bits; format, colours, font and
// merging stay. row and col must name the same cell as the pointer, since the selection entry is
// found by them.
void CGridCtrl::EmptyCell(CGridCtrlCell* cell, int row, int col) {
  if (!cell) return;
  SetItemState(row, col, 0);
  cell->text.clear();
}

std::string CGridCtrl::GetItemText(int row, int col) const {
  const CGridCtrlCell* cell = GetCell(row, col);
  return cell ? cell->text : std::string();
}

BOOL CGridCtrl::SetItemText(int row, int col, std::string_view text) {
  CGridCtrlCell* cell = GetCell(row, col);
  if (!cell) return FALSE;
  cell->text = std::string(text);
  return TRUE;
}

UINT CGridCtrl::GetItemState(int row, int col) const {
  const CGridCtrlCell* cell = GetCell(row, col);
  return cell ? cell->state : 0;
}

// Replaces all the state bits, so a caller that changes one passes the others along. When the
// selected bit flips, the entry in m_selectedCells is added or erased to match.
BOOL CGridCtrl::SetItemState(int row, int col, UINT state) {
  CGridCtrlCell* cell = GetCell(row, col);
  if (!cell) return FALSE;
  const bool was = (cell->state & GVIS_SELECTED) != 0;
  const bool now = (state & GVIS_SELECTED) != 0;
  if (was && !now) m_selectedCells.erase({row, col});
  if (!was && now) m_selectedCells[{row, col}] = CGridCellId(row, col);
  cell->state = state;
  return TRUE;
}

UINT CGridCtrl::GetItemFormat(int row, int col) const {
  const CGridCtrlCell* cell = GetCell(row, col);
  return cell ? cell->format : 0;
}

BOOL CGridCtrl::SetItemFormat(int row, int col, UINT format) {
  CGridCtrlCell* cell = GetCell(row, col);
  if (!cell) return FALSE;
  cell->format = format;
  return TRUE;
}

int CGridCtrl::GetItemImage(int row, int col) const {
  const CGridCtrlCell* cell = GetCell(row, col);
  return cell ? cell->image : -1;
}

LOGFONT CGridCtrl::GetItemFont(int row, int col) const {
  const CGridCtrlCell* cell = GetCell(row, col);
  return cell ? cell->font : m_logFont;
}

BOOL CGridCtrl::SetItem(const CGridCtrlItem* item) {
  if (!item) return FALSE;
  CGridCtrlCell* cell = GetCell(item->row, item->col);
  if (!cell) return FALSE;
  if (item->mask & GVIF_TEXT) cell->text = item->text;
  if (item->mask & GVIF_PARAM) cell->lParam = item->lParam;
  if (item->mask & GVIF_IMAGE) cell->image = item->image;
  if (item->mask & GVIF_STATE) cell->state = item->state;
  if (item->mask & GVIF_FORMAT) cell->format = item->format;
  if (item->mask & GVIF_BKCLR) cell->bkColour = item->bkColour;
  if (item->mask & GVIF_FGCLR) cell->fgColour = item->fgColour;
  // The font bit, 0x80, is the highest one defined: the others together make 0x7F and stay below,
  // so the comparison picks out masks with the font.
  if (item->mask >= GVIF_FONT) cell->font = item->font;
  return TRUE;
}

BOOL CGridCtrl::GetItem(CGridCtrlItem* item) const {
  if (!item) return FALSE;
  const CGridCtrlCell* cell = GetCell(item->row, item->col);
  if (!cell) return FALSE;
  if (item->mask & GVIF_TEXT) item->text = GetItemText(item->row, item->col);
  if (item->mask & GVIF_PARAM) item->lParam = cell->lParam;
  if (item->mask & GVIF_IMAGE) item->image = cell->image;
  if (item->mask & GVIF_STATE) item->state = cell->state;
  if (item->mask & GVIF_FORMAT) item->format = cell->format;
  if (item->mask & GVIF_BKCLR) item->bkColour = cell->bkColour;
  if (item->mask & GVIF_FGCLR) item->fgColour = cell->fgColour;
  if (item->mask >= GVIF_FONT) item->font = cell->font;
  return TRUE;
}

// A row or column below 1 addresses the grid's own flag. Marking a cell also marks the grid, while
// unmarking one leaves a marked grid marked, as other cells may still be changed. Whenever the
// grid's flag ends up FALSE, the bit is cleared in all cells.
BOOL CGridCtrl::SetModified(BOOL modified, int row, int col) {
  if (row < 1 || col < 1) {
    m_modified = modified;
  } else if (CGridCtrlCell* cell = GetCell(row, col)) {
    if (modified) {
      cell->state |= GVIS_MODIFIED;
      m_modified = TRUE;
    } else {
      cell->state &= ~GVIS_MODIFIED;
    }
  }
  if (!m_modified) {
    for (CGridRow& cells : m_rowData) {
      for (auto& cell : cells) {
        if (cell) cell->state &= ~GVIS_MODIFIED;
      }
    }
  }
  return TRUE;
}

BOOL CGridCtrl::GetModified(int row, int col) const {
  if (row < 0 || col < 0) return m_modified;
  return (GetItemState(row, col) & GVIS_MODIFIED) != 0;
}

BOOL CGridCtrl::IsCellEditable(int row, int col) const {
  const CGridCtrlCell* cell = GetCell(row, col);
  return m_editable && cell && !cell->locked && !(cell->state & GVIS_READONLY);
}

CGridCellId CGridCtrl::MasterOf(int row, int col) const {
  const CGridCtrlCell* cell = GetCell(row, col);
  if (cell && cell->covered) return CGridCellId(cell->masterRow, cell->masterCol);
  return CGridCellId(row, col);
}

// The spans count further rows and columns: at row 2, column 1 with spans 1 and 2 the block is
// rows 2 to 3 and columns 1 to 3. Blocks that leave the grid, start in the fixed part or touch an
// existing merge are ignored.
void CGridCtrl::MergeCells(int row, int col, int rowSpan, int colSpan, BOOL locked) {
  if (!IsValid(row, col)) return;
  rowSpan = std::abs(rowSpan);
  colSpan = std::abs(colSpan);
  if (row + rowSpan >= m_rows || col + colSpan >= m_cols) return;
  if (row < m_fixedRows || col < m_fixedCols) return;
  // Tests the whole block before writing, so a refused merge leaves no cell half changed.
  for (int r = row; r <= row + rowSpan; ++r) {
    for (int c = col; c <= col + colSpan; ++c) {
      const CGridCtrlCell* cell = GetCell(r, c);
      if (cell->covered || cell->rowSpan > 0 || cell->colSpan > 0) return;
    }
  }
  CGridCtrlCell* master = GetCell(row, col);
  if (rowSpan > 0) master->rowSpan = rowSpan;
  if (colSpan > 0) master->colSpan = colSpan;
  master->locked = locked;
  for (int r = row; r <= row + rowSpan; ++r) {
    for (int c = col; c <= col + colSpan; ++c) {
      if (r == row && c == col) continue;
      CGridCtrlCell* cell = GetCell(r, c);
      cell->locked = locked;
      cell->covered = 1;
      cell->masterRow = row;
      cell->masterCol = col;
    }
  }
}

BOOL CGridCtrl::DeleteAllItems() {
  ResetSelectedRange();
  m_focusCell = CGridCellId();
  m_colWidths.clear();
  m_rowHeights.clear();
  // The cells are emptied while the counts still stand, since GetCell finds none once m_rows and
  // m_cols are 0.
  for (int row = 0; row < m_rows; ++row) {
    for (int col = 0; col < m_cols; ++col) EmptyCell(GetCell(row, col), row, col);
  }
  m_rowData.clear();
  m_selectedCells.clear();
  m_rows = m_cols = m_fixedRows = m_fixedCols = 0;
  ResetScrollBars();
  return TRUE;
}

// ---- sizing ----------------------------------------------------------------------------------

void CGridCtrl::ExpandColumnsToFit() {
  if (m_cols <= 0) return;
  RECT client{};
  GetClientRect(&client);
  const long d = (client.right - client.left) - GetVirtualWidth();
  // The division cuts towards zero, and the remainder is spread one pixel at a time from the left.
  // Three columns of 100 in a 310-pixel client: d is 10, share 3, rest 1, so they become 104, 103
  // and 103. At 290, d is -10, share -3, and they become 96, 97 and 97.
  const long share = d / m_cols;
  for (int col = 0; col < m_cols; ++col) m_colWidths[static_cast<size_t>(col)] += static_cast<int>(share);
  if (d < 1) {
    const long rest = (-d) % m_cols;
    for (long col = 0; col < rest; ++col) m_colWidths[static_cast<size_t>(col)] -= 1;
  } else {
    const long rest = d % m_cols;
    for (long col = 0; col < rest; ++col) m_colWidths[static_cast<size_t>(col)] += 1;
  }
  if (m_allowDraw && GetSafeHwnd()) Invalidate();
}

// Fixed cells are measured at weight 600, other cells in their own font. The margin counts four
// times in width and twice in height: with a margin of 3, a 40 by 13 text needs 52 by 19.
SIZE CGridCtrl::MeasureCell(int row, int col, CDC& dc) {
  LOGFONT lf = GetItemFont(row, col);
  if (row < m_fixedRows || col < m_fixedCols) lf.lfWeight = 600;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(lf);
  CFont* old = font ? dc.SelectObject(font.get()) : nullptr;
  const SIZE text = dc.GetTextExtent(GetItemText(row, col));
  if (old) dc.SelectObject(old);
  return SIZE{text.cx + 4 * m_margin, text.cy + 2 * m_margin};
}

// Fits the widest cell, fixed rows included, so a column can shrink as well as grow.
BOOL CGridCtrl::AutoSizeColumn(int col) {
  if (col < 0 || col >= m_cols) return FALSE;
  std::unique_ptr<CDC> dc = CDC::CreateScreenDC();
  if (!dc) return FALSE;
  int width = 0;
  for (int row = 0; row < m_rows; ++row) width = std::max<int>(width, MeasureCell(row, col, *dc).cx);
  m_colWidths[static_cast<size_t>(col)] = width;
  ResetScrollBars();
  return TRUE;
}

BOOL CGridCtrl::AutoSizeRow(int row) {
  if (row < 0 || row >= m_rows) return FALSE;
  std::unique_ptr<CDC> dc = CDC::CreateScreenDC();
  if (!dc) return FALSE;
  int height = 0;
  for (int col = 0; col < m_cols; ++col) height = std::max<int>(height, MeasureCell(row, col, *dc).cy);
  m_rowHeights[static_cast<size_t>(row)] = height;
  ResetScrollBars();
  return TRUE;
}

// ---- fonts and colours ---------------------------------------------------------------------

void CGridCtrl::SetFont(const LOGFONT& logFont) {
  m_logFont = logFont;
  for (CGridRow& cells : m_rowData) {
    for (auto& cell : cells) {
      if (cell) cell->font = logFont;
    }
  }
  std::unique_ptr<CDC> dc = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(logFont);
  if (dc && font) {
    dc->SelectObject(font.get());
    // The width of a space serves as the margin. With a space of 3, height 13, no external leading
    // and an average width of 5, rows default to 19 and columns to 2 × (3 + 30) = 66. Existing
    // sizes stay; the defaults serve rows and columns added later.
    m_margin = dc->GetTextExtent(" ").cx;
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    m_defaultRowHeight = tm.tmExternalLeading + 2 * m_margin + tm.tmHeight;
    m_defaultColWidth = 2 * (m_margin + 6 * tm.tmAveCharWidth);
  }
  if (GetSafeHwnd()) Invalidate();
}

// A colour that still equals the recorded system colour follows the change; one set to something
// else stays.
void CGridCtrl::OnSysColorChange() {
  const COLORREF windowText = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const COLORREF btnFace = GetSysColor(COLOR_BTNFACE);
  const COLORREF btnShadow = GetSysColor(COLOR_BTNSHADOW);
  if (m_textColour == m_sysWindowText) m_textColour = windowText;
  if (m_textBkColour == m_sysWindow) m_textBkColour = window;
  if (m_bkColour == m_sysBtnShadow) m_bkColour = btnShadow;
  if (m_fixedTextColour == m_sysWindowText) m_fixedTextColour = windowText;
  if (m_fixedBkColour == m_sysBtnFace) m_fixedBkColour = btnFace;
  m_sysWindowText = windowText;
  m_sysWindow = window;
  m_sysBtnFace = btnFace;
  m_sysBtnShadow = btnShadow;
}

// ---- sorting ---------------------------------------------------------------------------------

BOOL CGridCtrl::SortColumn(int col, BOOL ascending) {
  // Selection and focus are kept by position, and the rows are about to change places, so both are
  // cleared first.
  SetSelectedRange(-1, -1, -1, -1);
  SetFocusCell(-1, -1);
  return SortRows(col, ascending, m_fixedRows, -1);
}

// Quicksort around the middle row's text; with high -1 the range ends at the last row. Take rows 1
// to 3 holding c, a, b, ascending: the pivot is a, c and a change places, and the second recursive
// call sorts the remaining c, b. Rows with equal texts may change their order, and "10" comes
// before "9".
BOOL CGridCtrl::SortRows(int col, BOOL ascending, int low, int high) {
  if (col < 0 || col >= m_cols) return FALSE;
  if (high == -1) high = m_rows - 1;
  if (low >= high) return FALSE;
  // Byte-wise comparison, case-sensitive.
  auto text = [&](int row) -> const std::string& { return m_rowData[static_cast<size_t>(row)][static_cast<size_t>(col)]->text; };
  // A copy, since the row that holds the pivot may be swapped away during the loop.
  const std::string pivot = text((low + high) / 2);
  int i = low;
  int j = high;
  while (i <= j) {
    if (ascending) {
      while (i < high && text(i).compare(pivot) < 0) ++i;
      while (j > low && text(j).compare(pivot) > 0) --j;
    } else {
      while (i < high && text(i).compare(pivot) > 0) ++i;
      while (j > low && text(j).compare(pivot) < 0) --j;
    }
    if (i <= j) {
      if (text(i) != text(j)) {
        std::swap(m_rowData[static_cast<size_t>(i)], m_rowData[static_cast<size_t>(j)]);
        std::swap(m_rowHeights[static_cast<size_t>(i)], m_rowHeights[static_cast<size_t>(j)]);
      }
      ++i;
      --j;
    }
  }
  // The test also keeps j, which can reach -1 when low is 0, from being taken as the last row.
  if (low < j) SortRows(col, ascending, low, j);
  if (i < high) SortRows(col, ascending, i, high);
  return TRUE;
}

// Looks for the editor among the child windows by kEditId; no editor and an empty one both give an
// empty string.
std::string CGridCtrl::GetEditText() const {
  CWindow* edit = GetDlgItem(kEditId);
  return edit ? edit->GetWindowText() : std::string();
}
