/*
 * Builds a page window around a layout: both constructors fill the layout and then normalise its
 * bounds, so size and default position are known before any window exists. Creation then makes the
 * controls' windows, and later size and paint messages are passed on to the layout. The free
 * functions at the end convert between a control's and its parent's coordinates and switch a
 * window's visibility together with its enabled state.
 */
#include "skin/pages/graph_wnd.h"

#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"

CGraphWnd::CGraphWnd(std::string_view sectionName, const GraphControlRow* controlTable)
    : m_layout(sectionName, controlTable) {
  ApplyBounds();
}

CGraphWnd::CGraphWnd(CWuiPackage* package, const GraphControlRow* controlTable)
    : m_layout(package, controlTable), m_sharedPackage(true) {
  ApplyBounds();
}

CGraphWnd::~CGraphWnd() {
  if (!m_sharedPackage) m_layout.FreePackage();
}

void CGraphWnd::ApplyBounds() {
  // The bounds are taken before the elements move, so m_designRect keeps the package position that
  // Create falls back on.
  m_designRect = m_layout.ComputeBounds();
  m_layout.SetDesignSize(m_designRect.Width(), m_designRect.Height());
  m_layout.MoveToOrigin(m_designRect);
}

BOOL CGraphWnd::Create(CWindow* parent, DWORD style, const RECT* rect) {
  return CWindow::Create(parent, style | WS_CLIPCHILDREN, rect ? *rect : m_designRect, 0);
}

RECT CGraphWnd::ResolveEdges(int left, int top, int right, int bottom) const {
  const int width = m_layout.GetDesignWidth();
  const int height = m_layout.GetDesignHeight();
  // A negative left marks an edge to be derived, not a coordinate. With a design width of 300,
  // (-1, 500) gives left 200, and (10, 0) gives right 310.
  if (left < 0) {
    if (right > 0) {
      left = right - width;
    } else {
      left = m_designRect.left;
      right = m_designRect.right;
    }
  } else if (right < 1) {
    right = left + width;
  }
  if (top < 0) {
    if (bottom < 1) {
      top = m_designRect.top;
      bottom = m_designRect.bottom;
    } else {
      top = bottom - height;
    }
  } else if (bottom < 1) {
    bottom = top + height;
  }
  return RECT{left, top, right, bottom};
}

BOOL CGraphWnd::CreateAt(CWindow* parent, DWORD style, int left, int top, int right, int bottom) {
  const RECT rect = ResolveEdges(left, top, right, bottom);
  return Create(parent, style, &rect);
}

void CGraphWnd::RegisterFocus() {}

int CGraphWnd::OnCreate(const CREATESTRUCT& create) {
  // A failed base creation returns before any control window is made.
  if (CWindow::OnCreate(create) == -1) return -1;
  m_layout.CreateControls(this);
  return 0;
}

void CGraphWnd::OnPaint(CDC&) { m_layout.Paint(this); }

void CGraphWnd::FillWithGroupEdgeColour(CDC& dc, const char* groupName) {
  CGraphGroup* group = m_layout.FindGroup(groupName);
  const CImageBuffer* picture = group ? group->GetPicture() : nullptr;
  const int bytes = picture ? picture->GetBitsPerPixel() / 8 : 0;
  if (!picture || (bytes != 3 && bytes != 4) || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) return;
  // Last pixel of the middle row: at 100 x 40 and 3 bytes per pixel, row 20, byte 297. Bytes are
  // read as blue, green, red; a fourth is ignored.
  const BYTE* pixel = picture->GetBits() + picture->GetPitch() * (picture->GetHeight() / 2) +
                      static_cast<std::int64_t>(bytes) * (picture->GetWidth() - 1);
  RECT client{};
  GetClientRect(&client);
  dc.FillSolidRect(client, RGB(pixel[2], pixel[1], pixel[0]));
}

void CGraphWnd::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  m_layout.Resize(cx, cy);
  ++m_sizeCount;
}

void CGraphWnd::MoveChildRightBy(CWindow* child, const char* rectName, int dx) {
  RECT rect{};
  if (child == nullptr || child->GetSafeHwnd() == nullptr || !m_layout.FindRect(rectName, &rect)) return;
  const RECT now = ChildRectInParent(child);
  // The shift starts from the layout rectangle, not the present position, so repeated calls do not
  // add up.
  child->MoveWindow(rect.left + dx, rect.top, now.right - now.left, now.bottom - now.top, TRUE);
}

BOOL GetChildRectInParent(const CWindow* control, RECT* rect) {
  if (!control || !control->GetSafeHwnd() || !rect) return FALSE;
  RECT r;
  control->GetWindowRect(&r);
  // Without a parent the rectangle stays in screen coordinates.
  if (const CWindow* parent = control->GetParent()) parent->ScreenToClient(&r);
  *rect = r;
  return TRUE;
}

RECT ChildRectInParent(const CWindow* control) {
  RECT rect{};
  GetChildRectInParent(control, &rect);
  return rect;
}

void ShowAndEnable(CWindow* window, bool on) {
  if (!window || !window->GetSafeHwnd()) return;
  window->ShowWindow(on ? SW_SHOW : SW_HIDE);
  window->EnableWindow(on ? TRUE : FALSE);
}

void ClientPointToParent(const CWindow* control, POINT* point) {
  if (!control || !point) return;
  const CWindow* parent = control->GetParent();
  // Without a parent the point is left unchanged.
  if (!parent) return;
  control->ClientToScreen(point);
  parent->ScreenToClient(point);
}
