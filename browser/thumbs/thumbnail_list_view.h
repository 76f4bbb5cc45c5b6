#pragma once
// CThumbnailListView: the details list a media pane shows for layouts with
// the list bit: a column header above the rows (one column per field line
// of the layout, owner drawn, the line's index as item data), the rows
// scrolled horizontally under it, and sorting by a clicked column (the same
// column twice sorts the other way). The sorted ids go to the sink the pane
// installs, which shows them flat.
//
// After a horizontal step the header's geometry (dragged dividers,
// reordered columns) is copied back into the layout's lines in memory, so
// the rows are drawn under their columns. Each item is one row as wide as
// the columns (less what is scrolled off to the left), however wide the
// window: the row lines, the hit test and the selection follow the
// columns' widths.
//
// A column's sort keeps the view's groups: the rows of each group follow
// the library's order for that column.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "browser/thumbs/thumbnail_view.h"

class CSkinHeaderCtrl;

// The header's control id, height and window style.
constexpr UINT kListHeaderId = 1;
constexpr int kListHeaderHeight = 20;
constexpr DWORD kListHeaderStyle = 0x500000C7;

// The library's sort key for a column's field (256 name, 267 time, 258
// size, 259 created, 260 modified, 264 resolution, any other field text).
int ListSortTypeOfField(int fieldId);

class CThumbnailListView : public CThumbnailGridView {
 public:
  using SortedIdsSink = std::function<void(std::vector<std::int32_t>)>;

  CThumbnailListView(IBrowserHost& host, COLORREF background);
  ~CThumbnailListView() override;

  // The view, then its header; FALSE (and no view) when the header cannot
  // be made.
  BOOL Create(CWindow* parent, DWORD style, const RECT& rect, UINT id);

  CSkinHeaderCtrl* GetHeader() const { return m_header.get(); }
  int GetHeaderHeight() const { return m_headerHeight; }
  int GetSortColumn() const { return m_sortColumn; }
  bool IsAscending() const { return m_ascending != 0; }
  void SetSortedIdsSink(SortedIdsSink sink) { m_sink = std::move(sink); }

  void InsertColumns();
  void DeleteColumns();
  // Each line whose column exists takes the column's left (plus offset) and
  // width; the rows end where the columns end (plus offset).
  void SyncColumns(int offset);
  // Horizontal: the client width; vertical: the client height under the
  // header.
  int GetRowsPage(int bar) const;
  // Sorts by the header item (as a click on it does).
  void SortByColumn(int item);

  // ---- overrides ---------------------------------------------------------------
  int IsItemFullyVisible(int index) override;
  // The whole row of an item answers a click.
  int HitTest(int x, int y) override;
  RECT GetLayoutRect(int offset) const override;
  // One row per item, no spacing.
  ThumbColumns GetColumns() override;
  void ReadCellSize() override;
  bool LayoutVisible(int y, int code, ScrollState* bar) override;
  int GetExtent(int bar) override;
  int GetPage(int bar) const override;
  void Redraw() override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  void OnHorizontalScroll(int position);
  int GetHorizontalPosition();
  // The right end of the columns in header coordinates; -1 without
  // columns.
  int GetColumnsRight() const;

  COLORREF m_background;
  std::unique_ptr<CSkinHeaderCtrl> m_header;
  int m_headerHeight = kListHeaderHeight;
  int m_sortColumn = 0;
  int m_ascending = 1;
  SortedIdsSink m_sink;
};
