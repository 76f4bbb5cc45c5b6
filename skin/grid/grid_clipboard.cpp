// Copy, cut, paste and clearing of the grid's cells.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/transfer/clipboard.h"
#include "skin/grid/grid_ctrl.h"

namespace {

// Blank text becomes empty, which turns the single space written for an empty cell back into an
// empty cell on pasting.
std::string Trim(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

}  // namespace

BOOL CGridCtrl::CanCopy() const {
  const CGridCellRange range = GetSelectedCellRange();
  return IsValid(range) ? TRUE : FALSE;
}

BOOL CGridCtrl::CanCut() const { return m_editable && CanCopy(); }

BOOL CGridCtrl::CanPaste() const {
  if (!IsValid(m_focusCell) || !IsCellEditable(m_focusCell.row, m_focusCell.col)) return FALSE;
  COleDataObject data;
  return data.AttachClipboard() && data.IsDataAvailable(CF_TEXT);
}

// Covers the rectangle around the selection. A selected empty cell is written as one space,
// because pasting drops empty fields: a row of a, empty and b gives "a", tab, space, tab, "b",
// which pastes back into three cells.
BOOL CGridCtrl::MakeSelectionText(std::string* text) const {
  const CGridCellRange range = GetSelectedCellRange();
  if (!IsValid(range)) return FALSE;
  text->clear();
  for (int row = range.minRow; row <= range.maxRow; ++row) {
    for (int col = range.minCol; col <= range.maxCol; ++col) {
      if (col > range.minCol) *text += '\t';
      if (IsCellSelected(row, col)) {
        const std::string cell = GetItemText(row, col);
        *text += cell.empty() ? std::string(" ") : cell;
      }
    }
    if (row < range.maxRow) *text += '\n';
  }
  return TRUE;
}

std::unique_ptr<COleDataSource> CGridCtrl::MakeSelectionData() const {
  std::string text;
  if (!MakeSelectionText(&text)) return nullptr;
  std::vector<BYTE> bytes(text.begin(), text.end());
  // CF_TEXT ends with a zero byte, and PasteText reads up to the first one.
  bytes.push_back(0);
  auto source = std::make_unique<COleDataSource>();
  source->CacheGlobalData(CF_TEXT, std::move(bytes));
  return source;
}

void CGridCtrl::CopySelection() {
  if (std::unique_ptr<COleDataSource> source = MakeSelectionData()) COleDataSource::SetClipboard(std::move(source));
}

void CGridCtrl::CutSelection() {
  if (!m_editable) return;
  // The data is built before anything is cleared, because clearing removes both the texts and the
  // selection it is made from.
  std::unique_ptr<COleDataSource> source = MakeSelectionData();
  if (!source) return;
  COleDataSource::SetClipboard(std::move(source));
  ClearSelection();
}

void CGridCtrl::ClearSelection() {
  if (!m_editable) return;
  // A copy, because EmptyCell clears the selected bit through SetItemState, which erases the entry
  // from m_selectedCells while the loop is still running.
  const CellMap selected = m_selectedCells;
  for (const auto& [key, cell] : selected) {
    CGridCtrlCell* item = GetCell(cell.row, cell.col);
    if (!item || !IsCellEditable(cell.row, cell.col)) continue;
    SendNotify(GVN_BEGINLABELEDIT, cell.row, cell.col);
    EmptyCell(item, cell.row, cell.col);
    // Comes after EmptyCell, which sets the whole state to 0 and would wipe the modified bit.
    SetModified(TRUE, cell.row, cell.col);
    SendNotify(GVN_ENDLABELEDIT, cell.row, cell.col);
  }
  if (GetSafeHwnd()) Invalidate();
}

void CGridCtrl::PasteClipboard() {
  if (!m_editable) return;
  CGridCellId target = m_focusCell;
  if (!IsValid(target)) target = GetTopleftNonFixedCell();
  if (!IsValid(target)) return;
  COleDataObject data;
  if (data.AttachClipboard()) PasteText(target.row, target.col, data);
}

BOOL CGridCtrl::PasteText(int row, int col, COleDataObject& data) {
  if (!IsValid(row, col) || !IsCellEditable(row, col) || !data.IsDataAvailable(CF_TEXT)) return FALSE;
  const std::vector<BYTE> bytes = data.GetGlobalData(CF_TEXT);
  // A clipboard block may be longer than its text; without a zero byte the whole block is taken.
  const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
  return PasteTextAt(row, col, std::string(bytes.begin(), end));
}

// Fields are split at tabs only (lines at line feeds), what copying writes:
// cell texts with commas paste back whole.
BOOL CGridCtrl::PasteTextAt(int row, int col, const std::string& text) {
  if (!IsValid(row, col) || !IsCellEditable(row, col)) return FALSE;
  size_t start = 0;
  for (int line = 0;; ++line) {
    const size_t newline = text.find('\n', start);
    std::string lineText = text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
    // An empty line in the middle still yields one field, which clears the first cell of its row,
    // while the empty rest after a final line feed yields none.
    if (lineText.empty() && newline != std::string::npos) lineText.assign(1, ' ');
    // Runs of tabs count as one separator; empty fields vanish.
    std::vector<std::string> fields;
    size_t pos = 0;
    while (pos <= lineText.size()) {
      const size_t tab = lineText.find('\t', pos);
      const std::string field = lineText.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos);
      if (!field.empty()) fields.push_back(field);
      if (tab == std::string::npos) break;
      pos = tab + 1;
    }
    const int targetRow = row + line;
    for (size_t i = 0; i < fields.size(); ++i) {
      const int targetCol = col + static_cast<int>(i);
      CGridCtrlCell* cell = GetCell(targetRow, targetCol);
      // A field that falls outside the grid or on a locked cell is dropped, not moved to the next
      // cell; the grid does not grow.
      if (!cell || cell->locked) continue;
      SendNotify(GVN_BEGINLABELEDIT, targetRow, targetCol);
      cell->text = Trim(fields[i]);
      SetModified(TRUE, targetRow, targetCol);
      SendNotify(GVN_ENDLABELEDIT, targetRow, targetCol);
      // Read after SetModified so the modified bit stays; SetItemState also takes the cell out of
      // m_selectedCells.
      SetItemState(targetRow, targetCol, cell->state & ~GVIS_SELECTED);
    }
    if (newline == std::string::npos) break;
    start = newline + 1;
  }
  if (GetSafeHwnd()) Invalidate();
  return TRUE;
}
