/*
 * Shows a text too wide for its cell in a popup laid over that cell. Show measures the text,
 * places the window and captures the mouse, so that later mouse input arrives here. A move outside
 * the hover rectangle, a button press or a key hides the tip and posts the message on, mouse input
 * to the window beneath and keys to the parent. Show creates the window on demand, using the
 * parent last given to Create.
 */
#include "skin/grid/grid_title_tip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/window_qt.h"

namespace {

// A steady clock keeps click intervals right when the system time is changed.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The coordinates are read as signed values, since captured mouse positions can be left of or
// above the tip.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// The right and bottom edges lie outside, which is why Show adds 1 to the inclusive edges of the
// hover rectangle.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

CGridTitleTip::CGridTitleTip() {
  if (QApplication::instance()) m_doubleClickMs = QApplication::doubleClickInterval();
}

CGridTitleTip::~CGridTitleTip() { DestroyTip(); }

// The added flags and attribute keep the tip on top without taking focus or activation from the
// window in use.
QWidget* CGridTitleTip::MakeWidget(QWidget* parent, int flags) {
  const int tool = static_cast<int>((Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus).toInt());
  QWidget* widget = CWindow::MakeWidget(parent, flags | tool);
  if (widget) widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
  return widget;
}

// The parent is stored even when the window already exists, so a repeated call can change it. The
// popup is created without an owner; the parent serves for coordinates and as a target for
// messages.
BOOL CGridTitleTip::Create(CWindow* parent) {
  m_parent = parent;
  if (m_created) return TRUE;
  if (!CWindow::Create(nullptr, WS_POPUP | WS_BORDER, RECT{0, 0, 1, 1})) return FALSE;
  m_created = true;
  return TRUE;
}

BOOL CGridTitleTip::DestroyTip() {
  m_created = false;
  return DestroyWindow();
}

bool CGridTitleTip::IsShown() const { return GetSafeHwnd() && IsWindowVisible(); }

void CGridTitleTip::Show(const RECT& titleRect, const std::string& text, int xOffset, const RECT* hoverRect,
                         const LOGFONT* font, COLORREF textColour, COLORREF bkColour) {
  if (!m_created && !Create(m_parent)) return;
  // A visible tip is left as it is, so Hide must come before a Show for another cell.
  if (titleRect.right <= titleRect.left || titleRect.bottom <= titleRect.top || IsShown()) return;
  const RECT hover = hoverRect ? *hoverRect : titleRect;
  // Stored relative to the title's top left corner. A hover rectangle from 10 to 59 over a title
  // starting at 10 becomes 0 to 50, so x 49 is inside and 50 is not.
  m_hoverRect = RECT{hover.left - titleRect.left, hover.top - titleRect.top, hover.right + 1 - titleRect.left,
                     hover.bottom + 1 - titleRect.top};
  if (!::GetFocus()) return;
  m_text = " " + text + " ";
  if (font) {
    m_font = *font;
  } else {
    m_font = LOGFONT{};
  }
  std::unique_ptr<CDC> dc = CDC::CreateScreenDC();
  std::unique_ptr<CFont> cfont = CFont::CreateFontIndirect(m_font);
  if (!dc || !cfont) return;
  dc->SelectObject(cfont.get());
  const SIZE size = dc->GetTextExtent(m_text);
  // Shown only when the text does not fit.
  if (titleRect.right - xOffset >= size.cx + titleRect.left + 2 * xOffset) {
    m_text.clear();
    return;
  }
  m_textColour = textColour;
  m_bkColour = bkColour;
  POINT topLeft{titleRect.left + xOffset, titleRect.top};
  // The popup is positioned in screen coordinates, while the title rectangle is in the parent's
  // client area.
  if (m_parent) m_parent->ClientToScreen(&topLeft);
  m_textRect = RECT{0, 0, size.cx + xOffset, titleRect.bottom - titleRect.top};
  SetWindowPos(HWND_TOP, topLeft.x, topLeft.y, size.cx + xOffset, titleRect.bottom - titleRect.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ShowWindow(SW_SHOWNA);
  Invalidate();
  // With the capture held, moves beyond the tip's edges still reach OnMouseMove, which can then
  // hide it.
  SetCapture();
}

void CGridTitleTip::Hide() {
  if (!GetSafeHwnd()) return;
  // Releases the capture only if the tip holds it, leaving another window's capture alone.
  if (::GetCapture() == this) ::ReleaseCapture();
  ShowWindow(SW_HIDE);
}

void CGridTitleTip::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  // The value 0xFF000000 stands for no colour given and selects the system colour, here and for
  // the text.
  dc.FillSolidRect(client, m_bkColour != 0xFF000000 ? m_bkColour : GetSysColor(COLOR_INFOBK));
  dc.SetTextColor(m_textColour != 0xFF000000 ? m_textColour : GetSysColor(COLOR_WINDOWTEXT));
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  if (font) dc.SelectObject(font.get());
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(0, 0, m_text);
}

CWindow* CGridTitleTip::WindowUnder(POINT screen) const {
  // The tip is hidden first, so the widget found is the one beneath it; a
  // widget of its own (a line edit of an edit window) stands for the
  // nearest window it belongs to.
  for (QWidget* widget = QApplication::widgetAt(QPoint(screen.x, screen.y)); widget;
       widget = widget->parentWidget()) {
    CWindow* window = WindowFromWidget(widget);
    if (window == this) break;
    if (window) return window;
  }
  // Reached when no other window is found under the point; the result is null if the parent has no
  // window either.
  return m_parent && m_parent->GetSafeHwnd() ? m_parent : nullptr;
}

void CGridTitleTip::OnMouseMove(UINT flags, POINT point) {
  if (Inside(m_hoverRect, point)) return;
  PassOn(WM_MOUSEMOVE, flags, point);
}

// The point goes from the tip's client area through the screen to the target's client area. The
// message is posted, so the target handles it after this handler has returned.
void CGridTitleTip::PassOn(UINT message, UINT flags, POINT point) {
  Hide();
  POINT screen = point;
  ClientToScreen(&screen);
  CWindow* target = WindowUnder(screen);
  if (!target) return;
  POINT p = screen;
  target->ScreenToClient(&p);
  ::PostMessage(target->GetSafeHwnd(), message, flags, MakePointLParam(p.x, p.y));
}

LRESULT CGridTitleTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A second press within the double-click time is a double click, the
      // first press having gone to the window beneath.
      const long long now = NowMs();
      // A negative time means no earlier press. With an interval of 400, presses at 1000 and 1300
      // make a double click, while presses at 1000 and 1500 stay single.
      const bool dbl = m_lastClickMs >= 0 && now - m_lastClickMs <= m_doubleClickMs;
      m_lastClickMs = now;
      PassOn(dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, static_cast<UINT>(wParam), PointOf(lParam));
      return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      PassOn(message, static_cast<UINT>(wParam), PointOf(lParam));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Keys always belong to the grid.
      Hide();
      if (m_parent && m_parent->GetSafeHwnd()) ::PostMessage(m_parent->GetSafeHwnd(), message, wParam, lParam);
      return 0;
    default: break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}
