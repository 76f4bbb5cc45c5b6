/*
 * Keeps a draggable bar between two sibling panes, moving the edge they share and dividing up the
 * change when the parent is resized. The constructors take the bar's size and place from a
 * CGraphLayout, and SetPanes then creates the window and the layout's controls in it. Dragging and
 * SetPaneSize both work out a permitted position and hand it to MoveBarTo. ResizeTo places the
 * three windows itself, from the difference to the parent size it stored last. Pane rectangles are
 * read anew from the windows for each operation, in the parent's coordinates.
 */
#include "skin/controls/graph_split_wnd.h"

#include <algorithm>

#include "skin/pages/graph_wnd.h"
#include "skin/package/skin_requests.h"
#include "skin/package/wui_package.h"

const GraphControlRow kSplitBarControls[] = {{"SplitBar", 3}, {}};
static_assert(sizeof(kSplitBarGroup) <= sizeof(GraphControlRow::name));

CGraphSplitWnd::CGraphSplitWnd(CWuiPackage* package, const GraphControlRow* controlTable, const RECT* rect)
    : m_layout(std::make_unique<CGraphLayout>(package, controlTable)) {
  ApplyBounds();
  if (rect) {
    m_parentWidth = rect->Width();
    m_parentHeight = rect->Height();
  } else {
    m_parentWidth = package ? package->GetDesignWidth() : 0;
    m_parentHeight = package ? package->GetDesignHeight() : 0;
  }
}

CGraphSplitWnd::CGraphSplitWnd(CWindow* parent, std::string_view sectionName, const GraphControlRow* controlTable)
    : m_layout(std::make_unique<CGraphLayout>(sectionName, controlTable)) {
  ApplyBounds();
  if (parent && parent->GetSafeHwnd()) {
    RECT client;
    parent->GetClientRect(&client);
    m_parentWidth = client.Width();
    m_parentHeight = client.Height();
  }
}

CGraphSplitWnd::~CGraphSplitWnd() {
  // The window goes first, because its painting draws through the layout whose package is freed
  // next.
  DestroyWindow();
  m_layout->FreePackage();
}

void CGraphSplitWnd::ApplyBounds() {
  // The rectangle is noted before the controls are moved to the origin, so it still holds the
  // bar's place in the design, which SetPanes falls back on.
  m_designRect = m_layout->ComputeBounds();
  m_layout->MoveToOrigin(m_designRect);
  m_barWidth = m_layout->GetDesignWidth();
  m_barHeight = m_layout->GetDesignHeight();
  m_lastPosition = -1;
}

BOOL CGraphSplitWnd::SetPanes(CWindow* parent, BOOL vertical, BOOL keepFlag, CWindow* first, CWindow* second,
                              int x, int y, int length, int minimumFirst, int minimumSecond) {
  m_vertical = vertical ? TRUE : FALSE;
  m_keep = keepFlag ? TRUE : FALSE;
  m_first = first;
  m_second = second;
  // A minimum below 1 stands for the pane's present length, so both panes must already have their
  // starting size.
  m_minimumFirst = minimumFirst >= 1 ? minimumFirst : Length(ChildRectInParent(first));
  m_minimumSecond = minimumSecond >= 1 ? minimumSecond : Length(ChildRectInParent(second));
  if (length > 0) {
    if (m_vertical) {
      m_barHeight = length;
    } else {
      m_barWidth = length;
    }
  }
  const int left = x < 0 ? m_designRect.left : x;
  const int top = y < 0 ? m_designRect.top : y;
  if (!Create(parent, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{left, top, left + m_barWidth, top + m_barHeight})) {
    return FALSE;
  }
  // The controls need the bar's window as parent, and the layout is then fitted to a length that
  // may differ from the design.
  m_layout->CreateControls(this);
  m_layout->Resize(m_barWidth, m_barHeight);
  return TRUE;
}

void CGraphSplitWnd::SetPane(BOOL first, CWindow* window, int minimum) {
  (first ? m_first : m_second) = window;
  if (minimum > 0) (first ? m_minimumFirst : m_minimumSecond) = minimum;
}

// ---- moving the bar ----

void CGraphSplitWnd::MoveBarTo(int position, BOOL redraw) {
  // Nothing is clamped here; the callers do that. With a vertical bar going from 200 to 230, d is
  // 30: the first pane's right edge, the bar and the second pane's left edge all move by 30, and
  // the outer edges stay.
  m_lastPosition = position;
  RECT bar = ChildRectInParent(this);
  const int d = position - Start(bar);
  if (d == 0) return;
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (redraw ? 0 : SWP_NOREDRAW);
  auto place = [&](CWindow* window, RECT rect) {
    if (!window || !window->GetSafeHwnd()) return;
    window->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), flags);
    if (redraw) window->UpdateWindow();
  };
  if (m_first) {
    RECT rect = ChildRectInParent(m_first);
    (m_vertical ? rect.right : rect.bottom) += d;
    place(m_first, rect);
  }
  if (m_vertical) {
    bar.left += d;
    bar.right += d;
  } else {
    bar.top += d;
    bar.bottom += d;
  }
  place(this, bar);
  if (m_second) {
    RECT rect = ChildRectInParent(m_second);
    (m_vertical ? rect.left : rect.top) += d;
    place(m_second, rect);
  }
}

void CGraphSplitWnd::SetPaneSize(BOOL first, int size, BOOL redraw) {
  const RECT one = ChildRectInParent(m_first);
  const RECT two = ChildRectInParent(m_second);
  const int origin = Start(one);
  const int total = End(two) - origin;
  const int t = GetThickness();
  int position = 0;
  if (first) {
    // The other pane's minimum is applied last and wins when both do not fit. With origin 0, total
    // 500, thickness 6 and a second minimum of 100, asking for 450 gives position 394.
    size = std::max(size, m_minimumFirst);
    position = origin + std::min(size, total - m_minimumSecond - t);
  } else {
    size = std::max(size, m_minimumSecond);
    position = origin + total - t - std::min(size, total - m_minimumFirst - t);
  }
  MoveBarTo(position, redraw);
}

void CGraphSplitWnd::ResizeTo(int width, int height) {
  // Returning before the sizes are stored lets the next successful call make up for the whole
  // change.
  if (!m_first || !m_second || !m_first->GetSafeHwnd() || !m_second->GetSafeHwnd()) return;
  const int dx = width - m_parentWidth;
  const int dy = height - m_parentHeight;
  m_parentWidth = width;
  m_parentHeight = height;
  m_lastPosition = -1;

  const bool firstShown = m_first->IsWindowVisible() != FALSE;
  const bool secondShown = m_second->IsWindowVisible() != FALSE;
  bool firstTakes = m_keep != FALSE;
  // When one pane alone is visible it takes the change, whatever the keep flag says.
  if (firstShown != secondShown) firstTakes = firstShown;

  RECT one = ChildRectInParent(m_first);
  RECT bar = ChildRectInParent(this);
  RECT two = ChildRectInParent(m_second);
  const int along = m_vertical ? dx : dy;
  const int across = m_vertical ? dy : dx;
  const int s1 = Length(one);
  const int s2 = Length(two);
  int n1 = s1;
  int n2 = s2;
  int shift = 0;  // of the bar and the second pane's start
  if (firstTakes) {
    n1 = s1 + along;
    shift = along;
    // What the first pane cannot absorb goes to the second: s1 200, minimum 150 and along -80 give
    // n1 150 and shift -50, so n2 loses the other 30.
    if (n1 < m_minimumFirst) {
      n1 = m_minimumFirst;
      shift = m_minimumFirst - s1;
      n2 = std::max(s2 + along - shift, m_minimumSecond);
    }
  } else {
    n2 = s2 + along;
    if (n2 < m_minimumSecond) {
      n2 = m_minimumSecond;
      // The same in the other direction: s2 200, minimum 150 and along -80 leave rest = -30 for
      // the first pane, and the bar moves by what that pane really changed.
      const int rest = along - (m_minimumSecond - s2);
      n1 = std::max(s1 + rest, m_minimumFirst);
      shift = n1 - s1;
    }
  }
  auto setAlong = [&](RECT& rect, int start, int length) {
    if (m_vertical) {
      rect.left = start;
      rect.right = start + length;
    } else {
      rect.top = start;
      rect.bottom = start + length;
    }
  };
  setAlong(one, Start(one), n1);
  setAlong(bar, Start(bar) + shift, GetThickness());
  setAlong(two, Start(two) + shift, n2);
  for (RECT* rect : {&one, &bar, &two}) {
    if (m_vertical) {
      rect->bottom += across;
    } else {
      rect->right += across;
    }
  }
  if (one.Width() < 1 || one.Height() < 1) return;
  auto place = [](CWindow* window, const RECT& rect) {
    window->MoveWindow(std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), rect.Width(), rect.Height(),
                       TRUE);
  };
  place(m_first, one);
  m_barWidth = bar.Width();
  m_barHeight = bar.Height();
  place(this, bar);
  m_layout->Resize(m_barWidth, m_barHeight);
  place(m_second, two);
}

// ---- dragging ----

void CGraphSplitWnd::UpdateCursor() {
  m_cursor = m_vertical ? IDC_SIZEWE : IDC_SIZENS;
  SetCursor(m_cursor);
}

void CGraphSplitWnd::BeginDrag() {
  CWindow* focus = ::GetFocus();
  // A handle is kept instead of the pointer, so EndDrag can ask IsWindow whether that window still
  // exists.
  m_focusBefore = focus ? focus->GetSafeHwnd() : nullptr;
  SetCapture();
  SetFocus();
  UpdateWindow();
  m_dragging = TRUE;
  UpdateCursor();
}

void CGraphSplitWnd::EndDrag(BOOL) {
  const bool wasDragging = m_dragging != FALSE;
  // Cleared before the capture is released, so a message raised by the release finds the drag
  // already over.
  m_dragging = FALSE;
  if (::GetCapture() == this) ReleaseCapture();
  if (wasDragging && IsWindow(m_focusBefore)) {
    if (CWindow* window = CWindow::FromHandle(m_focusBefore)) window->SetFocus();
  }
  m_focusBefore = nullptr;
}

void CGraphSplitWnd::OnLButtonDown(UINT, POINT point) {
  if (m_dragging) return;
  m_dragOffset = m_vertical ? point.x : point.y;
  BeginDrag();
}

void CGraphSplitWnd::OnMouseMove(UINT, POINT point) {
  if (!m_dragging) {
    UpdateCursor();
    return;
  }
  if (::GetCapture() != this) {
    EndDrag(FALSE);
    return;
  }
  POINT inParent = point;
  // Client coordinates shift with the bar as it moves; the parent's stay fixed for the whole drag.
  ClientPointToParent(this, &inParent);
  int p = (m_vertical ? inParent.x : inParent.y) - m_dragOffset;
  p = std::max(p, Start(ChildRectInParent(m_first)) + m_minimumFirst);
  p = std::min(p, End(ChildRectInParent(m_second)) - m_minimumSecond - GetThickness());
  if (p != m_lastPosition) MoveBarTo(p, TRUE);
}

void CGraphSplitWnd::OnLButtonUp(UINT, POINT) {
  if (m_dragging) EndDrag(TRUE);
}

void CGraphSplitWnd::OnLButtonDblClk(UINT, POINT) { EndDrag(FALSE); }

void CGraphSplitWnd::OnKeyDown(UINT vk, UINT, UINT) {
  if (!m_dragging) return;
  if (vk == VK_RETURN) EndDrag(TRUE);
  if (vk == VK_ESCAPE) EndDrag(FALSE);
}

LRESULT CGraphSplitWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows sends this when something such as a dialog interrupts the window's mouse mode; the
  // capture must not outlive it.
  if (message == WM_CANCELMODE) {
    EndDrag(FALSE);
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

// ---- painting ----

void CGraphSplitWnd::OnPaint(CDC&) { m_layout->Paint(this); }

void CGraphSplitWnd::OnSize(UINT type, int cx, int cy) {
  Invalidate(FALSE);  // the whole bar repaints on every size change
  CWindow::OnSize(type, cx, cy);
}
