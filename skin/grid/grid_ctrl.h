#pragma once
// CGridCtrl: a spreadsheet-like child window of text cells with fixed
// (heading) rows and columns, per-cell colours, fonts and formats, merged
// blocks, selection, in-place editing and clipboard transfer.
//
// Sources: grid_ctrl.cpp (model: counts, sizes, cells, merging, sorting,
// fonts), grid_draw.cpp (geometry, painting, scrolling), grid_input.cpp
// (mouse, keyboard, selection, editing, title tip), grid_clipboard.cpp
// (copy, cut, paste, clear), grid_print.cpp (printing).
//
// Scroll bars: the grid keeps its scroll positions and ranges
// (GetScrollPos / GetScrollRange) and shows the vertical ones on the
// window's own vertical bar (scroll_bars.h), whose steps come back as
// WM_VSCROLL. The vertical range is set by ResetScrollBars, the horizontal
// one never is, so the grid scrolls vertically only, as its users lay it
// out. The bar lies over the right edge of the client area.
//
// UI thread only.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/controls/scroll_bars.h"  // SB_ bars and codes
#include "platform/ui/window/window.h"
#include "skin/grid/grid_cell.h"

class CDC;
class CFont;
class CGridInPlaceEdit;
class CGridTitleTip;
class COleDataObject;
class COleDataSource;
struct CPrintInfo;

class CGridCtrl : public CWindow {
 public:
  // Messages and answers of the dialog keyboard interface.
  static constexpr UINT kGetDlgCode = 0x0087;  // WM_GETDLGCODE
  static constexpr LRESULT kDlgcWantArrows = 0x01;
  static constexpr LRESULT kDlgcWantTab = 0x02;
  static constexpr LRESULT kDlgcWantChars = 0x80;
  static constexpr UINT_PTR kAutoScrollTimer = 513;
  static constexpr UINT kEditId = 8;
  // Posted to itself to delete an editor that ended (it cannot be deleted
  // inside its own focus handling).
  static constexpr UINT kDeleteEditors = WM_USER + 0x1F0;

  // Mouse modes.
  enum MouseMode {
    kNothing = 0,
    kSelectAll = 1,
    kSelectCols = 2,
    kSelectRows = 3,
    kSelectCells = 4,
    kOverRowDivide = 6,
    kSizingRow = 7,
    kOverColDivide = 8,
    kSizingCol = 9,
    kPrepareEdit = 10,
  };

  CGridCtrl(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0);
  ~CGridCtrl() override;

  BOOL Create(const RECT& rect, CWindow* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP);

  // ---- counts and sizes ------------------------------------------------------
  int GetRowCount() const { return m_rows; }
  int GetColumnCount() const { return m_cols; }
  int GetFixedRowCount() const { return m_fixedRows; }
  int GetFixedColumnCount() const { return m_fixedCols; }
  BOOL SetRowCount(int n);
  BOOL SetColumnCount(int n);
  BOOL SetFixedRowCount(int n);
  BOOL SetFixedColumnCount(int n);
  int GetRowHeight(int row) const;
  int GetColumnWidth(int col) const;
  BOOL SetRowHeight(int row, int height);
  BOOL SetColumnWidth(int col, int width);
  int GetFixedRowHeight() const;
  int GetFixedColumnWidth() const;
  long GetVirtualWidth() const;
  long GetVirtualHeight() const;
  int GetDefaultRowHeight() const { return m_defaultRowHeight; }
  int GetDefaultColumnWidth() const { return m_defaultColWidth; }
  int GetMargin() const { return m_margin; }

  // ---- cells ---------------------------------------------------------------------
  CGridCtrlCell* GetCell(int row, int col) const;
  bool IsValid(int row, int col) const { return row >= 0 && row < m_rows && col >= 0 && col < m_cols; }
  bool IsValid(const CGridCellId& cell) const { return IsValid(cell.row, cell.col); }
  bool IsValid(const CGridCellRange& range) const;
  virtual std::string GetItemText(int row, int col) const;
  BOOL SetItemText(int row, int col, std::string_view text);
  UINT GetItemState(int row, int col) const;
  BOOL SetItemState(int row, int col, UINT state);
  UINT GetItemFormat(int row, int col) const;
  BOOL SetItemFormat(int row, int col, UINT format);
  int GetItemImage(int row, int col) const;
  LOGFONT GetItemFont(int row, int col) const;
  BOOL SetItem(const CGridCtrlItem* item);
  BOOL GetItem(CGridCtrlItem* item) const;
  BOOL SetModified(BOOL modified = TRUE, int row = -1, int col = -1);
  BOOL GetModified(int row = -1, int col = -1) const;
  BOOL IsCellEditable(int row, int col) const;
  void MergeCells(int row, int col, int rowSpan, int colSpan, BOOL locked);
  BOOL DeleteAllItems();

  // ---- sizing and sorting -----------------------------------------------------------
  void ExpandColumnsToFit();
  BOOL AutoSizeColumn(int col);
  BOOL AutoSizeRow(int row);
  virtual SIZE MeasureCell(int row, int col, CDC& dc);
  BOOL SortColumn(int col, BOOL ascending);
  BOOL SortRows(int col, BOOL ascending, int low = 0, int high = -1);

  // ---- font ---------------------------------------------------------------------------
  // The font of WM_SETFONT: becomes every cell's font and sets the margin
  // and the default row height and column width.
  void SetFont(const LOGFONT& logFont);
  // The display font (WM_GETFONT).
  const LOGFONT& GetFont() const { return m_logFont; }

  // ---- colours and flags -------------------------------------------------------------
  void SetBkColor(COLORREF c) { m_bkColour = c; }
  COLORREF GetBkColor() const { return m_bkColour; }
  void SetGridColor(COLORREF c) { m_gridColour = c; }
  COLORREF GetGridColor() const { return m_gridColour; }
  void SetTextColor(COLORREF c) { m_textColour = c; }
  COLORREF GetTextColor() const { return m_textColour; }
  COLORREF GetTextBkColor() const { return m_textBkColour; }
  COLORREF GetFixedTextColor() const { return m_fixedTextColour; }
  COLORREF GetFixedBkColor() const { return m_fixedBkColour; }
  void SetEditable(BOOL editable) { m_editable = editable; }
  BOOL IsEditable() const { return m_editable; }
  void SetEditLimit(int limit) { m_editLimit = limit; }
  int GetEditLimit() const { return m_editLimit; }
  void SetGridLines(int lines) { m_gridLines = lines; }
  int GetGridLines() const { return m_gridLines; }
  void SetListMode(BOOL on) { m_listMode = on; }
  BOOL GetListMode() const { return m_listMode; }
  void SetSingleSelection(BOOL on) { m_singleSelection = on; }
  void EnableSelection(BOOL on) { m_enableSelection = on; }
  void SetRedraw(BOOL allow) { m_allowDraw = allow; }
  void EnableTitleTips(BOOL on) { m_titleTips = on; }
  void SetHandleTabKey(BOOL on) { m_handleTab = on; }
  void SetDoubleBuffering(BOOL on) { m_doubleBuffer = on; }
  int GetRowsPerWheelNotch() const { return m_rowsPerWheelNotch; }
  void SetRowsPerWheelNotch(int n) { m_rowsPerWheelNotch = n; }
  int GetTimerInterval() const { return m_timerInterval; }
  int GetResizeCaptureRange() const { return m_resizeCaptureRange; }
  int GetSortColumn() const { return m_sortColumn; }
  BOOL GetSortAscending() const { return m_sortAscending; }
  int GetMouseMode() const { return m_mouseMode; }
  // The title tip window (null with title tips off or before Create).
  CGridTitleTip* GetTitleTip() const { return m_titleTip.get(); }
  // The system colours changed: colours that followed them take the new ones.
  void OnSysColorChange();

  // ---- geometry and scrolling ----------------------------------------------------------------
  CGridCellId GetTopleftNonFixedCell() const;
  CGridCellRange GetVisibleNonFixedCellRange(RECT* rect = nullptr) const;
  CGridCellRange GetUnobstructedNonFixedCellRange() const;
  BOOL GetCellOrigin(int row, int col, POINT* p) const;
  BOOL GetCellRect(int row, int col, RECT* rect) const;
  BOOL IsCellVisible(int row, int col) const;
  CGridCellId GetCellFromPoint(POINT point, BOOL allowFixed = FALSE) const;
  void EnsureCellVisible(int row, int col);
  BOOL RedrawCell(int row, int col);
  BOOL InvalidateCellRect(int row, int col);
  void ResetScrollBars();
  int GetScrollPos(int bar) const { return bar == SB_VERT ? m_vScroll.pos : m_hScroll.pos; }
  void GetScrollRange(int bar, int* minPos, int* maxPos) const;
  int GetScrollMax(int bar) const { return bar == SB_VERT ? m_vScrollMax : m_hScrollMax; }
  // Sets the position inside the range (the vertical bar follows); returns
  // the previous one.
  int SetScrollPos(int bar, int pos);
  // Whether the window's scroll bar shows now (only the vertical one ever
  // does).
  bool IsScrollBarShown(int bar) const;

  // ---- selection and focus --------------------------------------------------------------------
  CGridCellId GetFocusCell() const { return m_focusCell; }
  CGridCellId SetFocusCell(int row, int col);
  CGridCellId SetFocusCell(CGridCellId cell) { return SetFocusCell(cell.row, cell.col); }
  void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, BOOL forceRedraw = FALSE);
  CGridCellRange GetSelectedCellRange() const;
  int GetSelectedCount() const { return static_cast<int>(m_selectedCells.size()); }
  BOOL IsCellSelected(int row, int col) const;

  // ---- editing ---------------------------------------------------------------------------------------
  std::string GetEditText() const;
  virtual void OnEditCell(int row, int col, UINT firstChar);
  virtual void CreateCellEditor(const RECT& rect, DWORD style, UINT id, int row, int col,
                                const std::string& text, UINT firstChar);
  virtual void CommitCellEdit(int row, int col, const std::string& text);
  virtual void OnHeadingColumnClick(CGridCellId cell);
  virtual void OnHeadingRowClick(CGridCellId cell);

  // ---- clipboard -------------------------------------------------------------------------------------
  // The selection as clipboard text: one line per row of the selection's
  // bounding range, "\n" between lines, "\t" between fields; a selected cell
  // gives its text (" " when empty), an unselected one an empty field. FALSE
  // when nothing is selected.
  BOOL MakeSelectionText(std::string* text) const;
  virtual std::unique_ptr<COleDataSource> MakeSelectionData() const;
  virtual void ClearSelection();
  virtual BOOL PasteText(int row, int col, COleDataObject& data);
  // Pastes clipboard text from the cell onward; TRUE when pasted.
  BOOL PasteTextAt(int row, int col, const std::string& text);
  virtual void CutSelection();
  virtual void CopySelection();
  virtual void PasteClipboard();
  virtual void SelectAllCells();
  BOOL CanCopy() const;
  BOOL CanCut() const;
  BOOL CanPaste() const;
  BOOL CanSelectAll() const { return m_enableSelection; }

  // ---- printing (a print job owner drives these, print_job.h) --------------------------
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
  virtual void OnPrint(CDC* dc, CPrintInfo* info);
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
  virtual void PrintHeadingRows(CDC* dc, CPrintInfo* info);
  virtual void PrintHeader(CDC* dc, CPrintInfo* info);
  virtual void PrintFooter(CDC* dc, CPrintInfo* info);

  // ---- drawing ---------------------------------------------------------------------------------------
  virtual void OnDraw(CDC& dc, const RECT& clip);
  virtual BOOL DrawFixedCell(CDC& dc, int row, int col, RECT rect, BOOL erase = FALSE);
  virtual BOOL DrawCell(CDC& dc, int row, int col, RECT rect, BOOL erase = FALSE);

 protected:
  virtual std::unique_ptr<CGridCtrlCell> CreateCell(int row, int col);
  virtual void EmptyCell(CGridCtrlCell* cell, int row, int col);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnCaptureChanged(CWindow* newCapture) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  virtual void OnVScroll(UINT code, UINT pos);
  virtual void OnHScroll(UINT code, UINT pos);
  void ScrollAxis(int bar, UINT code, UINT thumb);

 private:
  // Selection maps keyed by the whole row and column, so no two cells share
  // a key however large the table grows.
  using CellMap = std::map<std::pair<int, int>, CGridCellId>;

  void SendNotify(int code, int row, int col);
  void SendCellChanged(WPARAM wParam, LPARAM lParam);
  CWindow* NotifyTarget() const;
  void OnEndInPlaceEdit(const GV_DISPINFO& info);
  // Extends the selection to the cell by the mouse mode.
  void OnSelecting(const CGridCellId& cell);
  void ResetSelectedRange();
  bool MouseOverRowResizeArea(POINT point) const;
  bool MouseOverColumnResizeArea(POINT point) const;
  void UpdateDividerMode(POINT point);
  // The line that follows the pointer while a column (a vertical line) or a
  // row (a horizontal one) is resized: 2 pixels across the client area,
  // inverted over what the grid paints beneath it.
  void MoveTrackLine(POINT point);
  void HideTrackLine();
  RECT TrackLineRect() const;
  // The point held inside the cursor clip while one is set.
  POINT ClipPoint(POINT point) const;
  CGridCellId MasterOf(int row, int col) const;
  // The rectangle of a merged block from its first visible part to its last
  // cell; FALSE when nothing of it has a rectangle.
  BOOL GetMergedRect(int masterRow, int masterCol, RECT* rect) const;
  void ShowTitleTip(POINT point);
  static bool IsPrintingDC(const CDC& dc);
  // The first scrollable row of a page.
  int FirstRowOfPage(UINT page) const;
  void RedrawFixedHeadings(int row, int col, bool columnChanged, bool rowChanged);
  // Gives the window's vertical bar the grid's range, page and position.
  void ShowVerticalBar();

  struct ScrollState {
    int minPos = 0;
    int maxPos = 0;
    int pos = 0;
  };

  COLORREF m_textColour;
  COLORREF m_textBkColour;
  COLORREF m_bkColour;
  COLORREF m_fixedTextColour;
  COLORREF m_fixedBkColour;
  COLORREF m_gridColour = 0xC0C0C0;
  COLORREF m_sysWindowText, m_sysWindow, m_sysBtnFace, m_sysBtnShadow;
  int m_gridLines = 3;
  BOOL m_editable = TRUE;
  BOOL m_modified = FALSE;
  BOOL m_listMode = FALSE;
  BOOL m_singleSelection = FALSE;
  BOOL m_allowDraw = TRUE;
  BOOL m_enableSelection = TRUE;
  BOOL m_sortOnClick = TRUE;
  BOOL m_handleTab = TRUE;
  BOOL m_doubleBuffer = TRUE;
  BOOL m_titleTips = TRUE;
  int m_rows = 0, m_fixedRows = 0, m_cols = 0, m_fixedCols = 0;
  std::vector<int> m_rowHeights;
  std::vector<int> m_colWidths;
  int m_margin = 0;
  int m_defaultColWidth = 30;
  int m_defaultRowHeight = 10;
  int m_vScrollMax = 0, m_hScrollMax = 0;
  // The scrollable height of the client area (the vertical bar's page).
  int m_vScrollPage = 0;
  // The window's scroll bars (made with the window).
  std::unique_ptr<CWindowScrollBars> m_scrollBars;
  bool m_trackLineShown = false;
  bool m_trackLineVertical = true;
  int m_trackLinePos = 0;
  // While a column or row is resized the pointer is held in this part of
  // the client area (right of the column's left edge, below the row's top):
  // the positions the grid takes are clipped to it.
  bool m_cursorClipped = false;
  RECT m_cursorClip{};
  LOGFONT m_logFont{};
  std::vector<CGridRow> m_rowData;
  int m_editLimit = 20;
  int m_mouseMode = kNothing;
  POINT m_leftClickDownPoint{}, m_lastMousePoint{};
  CGridCellId m_leftClickDownCell, m_selectionStartCell, m_focusCell;
  UINT_PTR m_timerId = 0;
  int m_timerInterval = 25;
  int m_resizeCaptureRange = 3;
  BOOL m_allowRowResize = TRUE, m_allowColResize = TRUE;
  int m_rowsPerWheelNotch = 3;
  CellMap m_selectedCells;
  CellMap m_prevSelectedCells;
  BOOL m_sortAscending = TRUE;
  int m_sortColumn = -1;
  ScrollState m_vScroll, m_hScroll;
  std::unique_ptr<CFont> m_printFont;
  int m_charWidth = 0, m_charHeight = 0, m_pageBodyHeight = 0;
  int m_paperWidth = 0, m_paperHeight = 0, m_pageWidth = 0, m_pageHeight = 0;
  std::unique_ptr<CGridInPlaceEdit> m_inPlaceEdit;
  std::vector<std::unique_ptr<CGridInPlaceEdit>> m_endedEdits;
  std::unique_ptr<CGridTitleTip> m_titleTip;
  bool m_inSize = false;
};

// Rows per wheel notch from "WheelScrollLines" of "Control Panel\Desktop",
// 3 when the value cannot be read.
int ReadWheelScrollLines();
