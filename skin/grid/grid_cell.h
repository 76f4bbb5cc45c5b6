#pragma once
// The grid's cell model: cell ids and ranges, the cell object, the item
// record that carries cell data in and out, and the notification records
// the grid sends to its owner.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/messages.h"

// A cell colour of this value stands for the grid's own colour.
constexpr COLORREF kGridDefaultColour = 0xFF000000;

// Cell state bits.
constexpr UINT GVIS_FOCUSED = 0x01;
constexpr UINT GVIS_SELECTED = 0x02;
constexpr UINT GVIS_DROPHILITED = 0x04;
constexpr UINT GVIS_READONLY = 0x08;
constexpr UINT GVIS_MODIFIED = 0x20;

// Item mask bits.
constexpr UINT GVIF_TEXT = 0x01;
constexpr UINT GVIF_IMAGE = 0x02;
constexpr UINT GVIF_PARAM = 0x04;
constexpr UINT GVIF_STATE = 0x08;
constexpr UINT GVIF_BKCLR = 0x10;
constexpr UINT GVIF_FGCLR = 0x20;
constexpr UINT GVIF_FORMAT = 0x40;
constexpr UINT GVIF_FONT = 0x80;

// Notification codes of WM_NOTIFY from the grid.
constexpr int GVN_SELCHANGING = -100;
constexpr int GVN_SELCHANGED = -101;
constexpr int GVN_BEGINLABELEDIT = -105;
constexpr int GVN_ENDLABELEDIT = -106;

// Sent to the grid's parent when a cell's text changed through editing,
// pasting, cutting or clearing.
constexpr UINT WM_GRID_CELL_CHANGED = WM_USER + 100;

struct CGridCellId {
  int row = -1;
  int col = -1;
  CGridCellId() = default;
  CGridCellId(int r, int c) : row(r), col(c) {}
  bool operator==(const CGridCellId&) const = default;
};

struct CGridCellRange {
  int minRow = -1;
  int minCol = -1;
  int maxRow = -1;
  int maxCol = -1;
  CGridCellRange() = default;
  CGridCellRange(int r0, int c0, int r1, int c1) : minRow(r0), minCol(c0), maxRow(r1), maxCol(c1) {}
  bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0 && minRow <= maxRow && minCol <= maxCol; }
  bool InRange(int row, int col) const { return row >= minRow && row <= maxRow && col >= minCol && col <= maxCol; }
  bool operator==(const CGridCellRange&) const = default;
};

class CGridCtrlCell {
 public:
  virtual ~CGridCtrlCell() = default;

  int covered = 0;    // 1 inside another cell's merged block
  int locked = 0;     // non-zero: not editable, not pasted into
  int rowSpan = 0;    // merge master: further rows of the block
  int colSpan = 0;    // merge master: further columns of the block
  int masterRow = 0;  // covered cell: the block's top-left cell
  int masterCol = 0;
  UINT state = 0;
  UINT format = 0;
  std::string text;
  int image = -1;
  COLORREF bkColour = kGridDefaultColour;
  COLORREF fgColour = kGridDefaultColour;
  LOGFONT font{};
  LPARAM lParam = 0;
};

// One row: a cell per column, owned by the row.
using CGridRow = std::vector<std::unique_ptr<CGridCtrlCell>>;

struct CGridCtrlItem {
  int row = 0;
  int col = 0;
  UINT mask = 0;
  UINT state = 0;
  UINT format = 0;
  std::string text;
  int image = -1;
  COLORREF bkColour = kGridDefaultColour;
  COLORREF fgColour = kGridDefaultColour;
  LPARAM lParam = 0;
  LOGFONT font{};
};

struct GRID_NMHDR {
  HWND hwndFrom = nullptr;
  UINT idFrom = 0;
  int code = 0;
};

// WM_NOTIFY lParam of the grid's cell notifications.
struct NM_GRIDVIEW {
  GRID_NMHDR hdr;
  int row = -1;
  int col = -1;
};

// WM_NOTIFY lParam of the in-place editor's end-of-edit notification.
struct GV_DISPINFO {
  GRID_NMHDR hdr;
  CGridCtrlItem item;
};
