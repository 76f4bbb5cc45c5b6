#pragma once
// Helpers of the grid tests: a parent window that records notifications
// and cell-change messages, and the storyboard title editor's layout.

#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "testing/ui/gui_test_environment.h"
#include "skin/grid/grid_ctrl.h"
#include "skin/controls/tests/control_test_support.h"

namespace grid_test {

struct Note {
  int code;
  int row;
  int col;
};

class GridParent : public control_test::RecordingWindow {
 public:
  std::vector<Note> notes;
  std::vector<std::pair<WPARAM, LPARAM>> changes;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
      notes.push_back({nm->hdr.code, nm->row, nm->col});
      return 0;
    }
    if (message == WM_GRID_CELL_CHANGED) changes.emplace_back(wParam, lParam);
    return control_test::RecordingWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<int> Codes() const {
    std::vector<int> out;
    for (const Note& n : notes) out.push_back(n.code);
    return out;
  }
};

// A fixed font so that sizes do not depend on the desktop.
inline LOGFONT TestFont() {
  LOGFONT lf{};
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", "DejaVu Sans");
  return lf;
}

// The storyboard title editor's grid: 52 rows x 2 columns, one format,
// row 1 merged across both columns, row 0 hidden.
inline void SetUpTitleGrid(CGridCtrl& grid, CWindow& parent, int width = 200, int height = 150) {
  ASSERT_TRUE(grid.Create(RECT{0, 0, width, height}, &parent, 5, 0x50210000));
  grid.SetFont(TestFont());
  grid.SetEditLimit(40);
  grid.SetGridColor(0xBA976B);
  grid.SetTextColor(0x7A5318);
  grid.SetBkColor(RGB(200, 200, 200));
  grid.SetRowCount(52);
  grid.SetColumnCount(2);
  grid.ExpandColumnsToFit();
  for (int row = 0; row < 52; ++row) {
    for (int col = 0; col < 2; ++col) {
      CGridCtrlItem item;
      item.row = row;
      item.col = col;
      item.mask = GVIF_TEXT | GVIF_FORMAT;
      item.format = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
      item.text = row == 1 && col == 0 ? "Title" : (row > 1 ? "r" + std::to_string(row) + "c" + std::to_string(col) : "");
      grid.SetItem(&item);
    }
  }
  grid.MergeCells(1, 0, 0, 1, FALSE);
  grid.SetRowHeight(0, 0);
  grid.ResetScrollBars();
}

inline QImage Shot(CWindow& window) {
  PumpPending();
  return window.GetWidget()->grab().toImage();
}

}  // namespace grid_test
