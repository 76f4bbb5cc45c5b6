/*
 * Keeps a window's picture in two off-screen surfaces and copies the back one to the screen on
 * each paint. Render makes the display and surfaces on demand and is the common route back to a
 * usable state: resizing, a lost surface and a failed paint all end in it. It leaves new surfaces
 * holding only the background colour, so a derived view has to draw its items again, which
 * PresentBack requests through Redraw after a loss.
 */
#include "browser/thumbs/item_scroll_view.h"

#include "browser/thumbs/thumbnail_geometry.h"
#include "imaging/core/my_error.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/surface_image.h"
#include "platform/win/trace_file.h"

CItemScrollView::CItemScrollView(COLORREF background, BYTE flag)
    : m_backgroundColor(background), m_flag(flag), m_scrollBars(*this) {}

CItemScrollView::~CItemScrollView() {
  // The window goes first, while the surfaces and display that its last messages may reach still
  // exist.
  DestroyWindow();
  m_back.reset();
  m_background.reset();
  m_display.reset();
}

BOOL CItemScrollView::CreateView(CWindow* parent, DWORD style, const RECT& rect, UINT id) {
  // The flag is only stored: Render and PresentBack do not test it, so drawing code has to ask
  // IsDrawEnabled itself.
  m_drawEnabled = 0;
  const BOOL made = Create(parent, style, rect, id);
  m_drawEnabled = 1;
  return made;
}

bool CItemScrollView::IsSurfaceLost(CBaseImage* image) {
  // Null, or an image of another class, fails the cast and counts as not lost.
  auto* surface = dynamic_cast<CRgbSurfaceImage*>(image);
  return surface != nullptr && surface->IsLost();
}

void CItemScrollView::Render() {
  if (!m_display) {
    if (GetSafeHwnd() == nullptr) return;
    try {
      m_display = std::make_unique<CDDrawDisplay>(GetSafeHwnd(), DDSCL_NORMAL);
    } catch (const EMyError& error) {
      const char* message = error.GetMessage();
      WriteTrace(0, "The view's display cannot be made: %s\n", message != nullptr ? message : "");
      return;
    }
  }
  RECT client{};
  GetClientRect(&client);
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  // Dropping just one lost surface is enough to fail the test below, so both are made again as a
  // pair.
  if (IsSurfaceLost(m_background.get())) m_background.reset();
  if (IsSurfaceLost(m_back.get())) m_back.reset();
  if (m_background && m_back && SurfacesFit(w, h, m_background->GetWidth(), m_background->GetHeight())) return;
  OnBeforeChange();
  m_back.reset();
  m_background.reset();
  // Screen-format surfaces the display may lose (and the view then makes
  // again), so that a mode change reaches them.
  m_back = m_display->CreateSurfaceImage(w + kSurfaceMargin, h + kSurfaceMargin, 0, false, 0);
  m_background = m_display->CreateSurfaceImage(w + kSurfaceMargin, h + kSurfaceMargin, 0, false, 0);
  if (m_back && m_background) {
    ClearBackground();
    // The back surface starts as a copy of the cleared background, so a paint before any item is
    // drawn shows plain colour.
    if (auto* back = dynamic_cast<CRgbSurfaceImage*>(m_back.get())) back->BltFrom(*m_background, nullptr, nullptr);
  }
}

void CItemScrollView::ReleaseSurfaces() {
  m_back.reset();
  m_background.reset();
}

int CItemScrollView::InitState() {
  Render();
  return 1;
}

void CItemScrollView::SetScrollPos(int bar, int position, BOOL redraw) {
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = position;
  m_scrollBars.SetScrollInfo(bar, info, redraw);
}

void CItemScrollView::ClearBackground() {
  if (m_background) {
    // COLORREF holds red in its low byte and the fill wants it swapped: pure red 0x0000FF is
    // passed as 0xFF0000.
    FillImageRect(*m_background, 0, 0, m_background->GetWidth(), m_background->GetHeight(),
                  SwapRedBlue(m_backgroundColor));
  }
  m_backgroundFlag = 0;
}

void CItemScrollView::PresentBack() {
  if (!m_back) return;
  try {
    if (IsSurfaceLost(m_back.get()) || IsSurfaceLost(m_background.get())) {
      Render();
      Redraw();
    }
    // Render may have returned without a display or back surface, so both are tested again.
    if (!m_back || !m_display) return;
    // Source and destination sizes match, so nothing is scaled and the surface's margin stays off
    // screen.
    RECT source{0, 0, m_clientWidth, m_clientHeight};
    if (m_clientWidth > 0 && m_clientHeight > 0) {
      m_display->Present(*m_back, 0, 0, &source, m_clientWidth, m_clientHeight);
    }
  } catch (const EMyError&) {
    WriteTrace(0, "The view's paint failed on the display\n");
    RecoverFromFailedPaint();
  } catch (const std::exception& error) {
    WriteTrace(0, "The view's paint failed: %s\n", error.what());
    RecoverFromFailedPaint();
  }
}

void CItemScrollView::RecoverFromFailedPaint() {
  // Fresh display objects for the next paint; nothing to tell the user.
  ++m_paintRecoveries;
  m_back.reset();
  m_background.reset();
  m_display.reset();
  Render();
}

void CItemScrollView::OnPaint(CDC& /*dc*/) { PresentBack(); }

void CItemScrollView::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  m_clientWidth = cx;
  m_clientHeight = cy;
  m_scrollBars.Relayout();
  Render();
}

BOOL CItemScrollView::OnMouseWheel(UINT flags, short delta, POINT /*point*/) {
  // With the left button held the wheel is swallowed, so the view does not scroll during a press
  // or drag.
  if ((flags & MK_LBUTTON) != 0) return TRUE;
  const int lines = WheelLines(delta);
  const WPARAM code = delta < 0 ? kScrollLineDown : kScrollLineUp;
  // One message per line sends the wheel through the same WM_VSCROLL handling as a scroll bar's
  // arrows.
  for (int i = 0; i < lines; ++i) SendMessage(WM_VSCROLL, code, 0);
  return TRUE;
}

LRESULT CItemScrollView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      // A press activates the view: it takes the keyboard before the press
      // is handled, so that the keys that follow a click act on what was
      // clicked (the tree or whatever had the keyboard before keeps it
      // otherwise).
      if (::GetFocus() != this) SetFocus();
      break;
    default:
      break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}
