#pragma once
// CGraphSplitWnd: a skinned splitter bar between two pane windows of a
// parent.
//
// The bar's look is the layout of its own skin section (a group such as
// "Split1"). Dragging the bar moves it live and resizes both panes, each
// keeping its minimum size along the moving axis; Enter or releasing the
// button ends the drag, Esc, a double click or WM_CANCELMODE end it too
// (the bar stays where the drag left it). When the parent is resized
// (ResizeTo, called from the parent's WM_SIZE) one pane keeps its size and
// the other takes the change, never below its minimum.
//
// A vertical bar has its panes left and right and moves across; a
// horizontal one has them above and below and moves down. Positions are in
// the parent's client coordinates.
//
// UI thread only.

#include <memory>
#include <string_view>

#include "platform/ui/window/window.h"
#include "skin/pages/graph_layout.h"

class CWuiPackage;

// The control table of the skin's split bars (sections kSplitVerticalSection
// and kSplitHorizontalSection of skin_requests.h): their one group.
extern const GraphControlRow kSplitBarControls[];

class CGraphSplitWnd : public CWindow {
 public:
  // The layout over an open package shared with other windows (it must
  // outlive the bar); the parent size is the rectangle's size, or the
  // package's design size when rect is null.
  CGraphSplitWnd(CWuiPackage* package, const GraphControlRow* controlTable, const RECT* rect);
  // The layout of the named section (skin folder); the parent size is the
  // parent's client size. EMyUIError when the package cannot be opened.
  CGraphSplitWnd(CWindow* parent, std::string_view sectionName, const GraphControlRow* controlTable);
  ~CGraphSplitWnd() override;

  // Stores the orientation (non-zero: vertical), the panes (not owned) and
  // the keep flag (non-zero: the second pane keeps its size on a parent
  // resize); a minimum below 1 becomes the pane's current size along the
  // axis. The bar starts at (x, y) (a negative coordinate takes the design
  // rectangle's) with the design size, a length > 0 replacing its height
  // (vertical) or width (horizontal); creates the bar as a visible child
  // with its skin controls. FALSE when the window cannot be created.
  BOOL SetPanes(CWindow* parent, BOOL vertical, BOOL keepFlag, CWindow* first, CWindow* second, int x, int y,
                int length, int minimumFirst, int minimumSecond);
  // Replaces the first (or second) pane and, when minimum > 0, its minimum.
  void SetPane(BOOL first, CWindow* window, int minimum);

  // Moves the bar to the position along the axis: the first pane keeps its
  // origin and takes the difference, the second pane moves and gives it.
  void MoveBarTo(int position, BOOL redraw);
  // Gives the pane the size (at least its minimum, at most what the other
  // pane's minimum leaves) by moving the bar.
  void SetPaneSize(BOOL first, int size, BOOL redraw);
  // The parent's client area is now width x height.
  void ResizeTo(int width, int height);

  // ---- drag operations (virtual, in this order) ----------------------------------------
  // The cursor of the bar: IDC_SIZEWE (vertical) or IDC_SIZENS.
  virtual void UpdateCursor();
  // Remembers the focus, captures the mouse, takes the focus.
  virtual void BeginDrag();
  // Releases the capture, stops dragging, gives the focus back to the
  // window that had it when that one still exists. `accept` has no effect:
  // the bar stays where it is.
  virtual void EndDrag(BOOL accept);

  // ---- state ------------------------------------------------------------------------------
  BOOL IsVertical() const { return m_vertical; }
  BOOL IsDragging() const { return m_dragging; }
  int GetLastPosition() const { return m_lastPosition; }
  int GetBarWidth() const { return m_barWidth; }
  int GetBarHeight() const { return m_barHeight; }
  // The bar's thickness along the moving axis.
  int GetThickness() const { return m_vertical ? m_barWidth : m_barHeight; }
  int GetMinimum(BOOL first) const { return first ? m_minimumFirst : m_minimumSecond; }
  SIZE GetParentSize() const { return SIZE{m_parentWidth, m_parentHeight}; }
  int GetCursorId() const { return m_cursor; }
  const RECT& GetDesignRect() const { return m_designRect; }
  CGraphLayout& GetLayout() { return *m_layout; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  void ApplyBounds();
  int Start(const RECT& rect) const { return m_vertical ? rect.left : rect.top; }
  int End(const RECT& rect) const { return m_vertical ? rect.right : rect.bottom; }
  int Length(const RECT& rect) const { return m_vertical ? rect.Width() : rect.Height(); }

  std::unique_ptr<CGraphLayout> m_layout;
  RECT m_designRect{};
  int m_barWidth = 0;
  int m_barHeight = 0;
  int m_parentWidth = 0;
  int m_parentHeight = 0;
  int m_lastPosition = -1;
  int m_dragOffset = 0;
  BOOL m_dragging = FALSE;
  HWND m_focusBefore = nullptr;
  BOOL m_vertical = TRUE;
  CWindow* m_first = nullptr;
  CWindow* m_second = nullptr;
  int m_minimumFirst = 0;
  int m_minimumSecond = 0;
  BOOL m_keep = FALSE;
  int m_cursor = IDC_ARROW;
};
