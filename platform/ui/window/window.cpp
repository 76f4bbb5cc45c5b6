// CWindow's members, the widget link, destruction of a window and its
// children, the focus and capture functions and the tool-tip control.

#include "platform/ui/window/window.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/dc_qt.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/gdi/region.h"
#include "platform/ui/window/resize_cursors.h"
#include "platform/ui/window/window_private.h"
#include "platform/ui/window/window_qt.h"
#include "platform/ui/window/window_table.h"

using window_private::DispatchScope;
using window_private::g_dispatchDepth;
using window_private::IsUiThread;
using window_private::LookupWindow;
using window_private::NotifyGeometry;
using window_private::RegisterWindow;
using window_private::ResolveWindowWidget;
using window_private::ToHandle;
using window_private::UnregisterWindow;

namespace {

// The last SetFocus target.
QPointer<QWidget> g_focusRequest;

// The halves are read as signed 16-bit values, so a point left of or above the window, as seen
// during mouse capture, keeps its negative coordinates.
POINT PointFromLParam(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Ids without a case of their own give the arrow, so SetCursor has a shape to set whatever id it
// gets.
Qt::CursorShape CursorShapeOf(int cursorId) {
  switch (cursorId) {
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    case IDC_DRAG_POSSIBLE: return Qt::OpenHandCursor;
    case IDC_DRAGGING: return Qt::ClosedHandCursor;
    default: return Qt::ArrowCursor;
  }
}

// Ends one window: WM_DESTROY, timers, capture, handle, link. Its child
// windows follow (parents first, as the classic window system does it).
void TearDown(QWidget* widget) {
  if (!widget) return;
  // WM_DESTROY below runs handler code that may delete the widget; the guard shows afterwards
  // whether the raw pointer can still be used.
  QPointer<QWidget> guard(widget);
  // A plain Qt widget has no CWindow behind it and skips this block, but its children are still
  // walked below, so windows nested inside foreign widgets get their WM_DESTROY too.
  if (CWindow* window = WindowFromWidget(widget)) {
    CWindow::Impl& impl = window->GetImpl();
    // The loop is told before WM_DESTROY goes out. RunModalLoop, further down the stack, reads the
    // flag to learn that it must not touch the object again. Clearing both pointers here keeps a
    // nested teardown from using them a second time, and IsInModalLoop is already false inside
    // OnDestroy.
    if (impl.modalLoop != nullptr) {
      if (impl.modalTornDown != nullptr) *impl.modalTornDown = true;
      impl.modalLoop->exit(-1);
      impl.modalLoop = nullptr;
      impl.modalTornDown = nullptr;
    }
    {
      DispatchScope scope;
      window->Dispatch(WM_DESTROY, 0, 0);
    }
    if (!guard) return;
    for (const auto& [id, qtId] : impl.timers) widget->killTimer(qtId);
    impl.timers.clear();
    // The capture is given back without a WM_CAPTURECHANGED: the window has had its WM_DESTROY,
    // after which no further message is sent from here.
    if (QWidget::mouseGrabber() == widget) widget->releaseMouse();
    UnregisterWindow(impl.handle);
    impl.handle = 0;
    // A null widget is what the other members take as "no window": GetSafeHwnd gives null and most
    // calls return early. It also lets the same object go through Create again.
    impl.widget = nullptr;
    impl.screen.reset();
    impl.geometryKnown = false;
    if (auto* link = dynamic_cast<WindowWidgetLink*>(widget)) link->Unlink();
  }
  // The list is copied into guarded pointers because the handlers of one child may delete its
  // siblings or change the child list. With children A and B, if A's OnDestroy deletes B, B's
  // entry turns null and TearDown returns at once for it.
  std::vector<QPointer<QWidget>> children;
  for (QObject* child : widget->children()) {
    if (child->isWidgetType()) children.emplace_back(static_cast<QWidget*>(child));
  }
  for (const QPointer<QWidget>& child : children) TearDown(child.data());
}

}  // namespace

// Compares the widget's geometry with what the window was last told and sends only the difference:
// going from 100x50 to 120x50 at the same place gives one WM_SIZE and no WM_MOVE. With `force`, or
// before the first full round, both are sent. The new values are stored before each dispatch, so a
// handler that calls back into here without changing the size or place again is not sent the same
// message endlessly.
void window_private::NotifyGeometry(CWindow& window, bool force) {
  CWindow::Impl& impl = window.GetImpl();
  QWidget* widget = impl.widget;
  if (!widget) return;
  const QRect geometry = widget->geometry();
  if (force || !impl.geometryKnown || geometry.size() != impl.lastSize) {
    impl.lastSize = geometry.size();
    impl.erasePending = true;
    // A window that keeps its pixels tracks its own invalid area; a new size makes all of it due
    // for painting, not just the strip that was added.
    if (impl.keepPixels) impl.invalid = QRect(QPoint(0, 0), geometry.size());
    // Child windows report SIZE_RESTORED in every case; the minimized and maximized states are
    // looked at for top-level windows only.
    WPARAM type = SIZE_RESTORED;
    if (widget->isWindow() && (widget->windowState() & Qt::WindowMinimized)) type = SIZE_MINIMIZED;
    if (widget->isWindow() && (widget->windowState() & Qt::WindowMaximized)) type = SIZE_MAXIMIZED;
    DispatchScope scope;
    window.Dispatch(WM_SIZE, type, MakePointLParam(geometry.width(), geometry.height()));
  }
  // The WM_SIZE handler may have destroyed the window, in which case there is nothing left to send
  // WM_MOVE to.
  if (!impl.widget) return;
  if (force || !impl.geometryKnown || geometry.topLeft() != impl.lastPos) {
    impl.lastPos = geometry.topLeft();
    DispatchScope scope;
    window.Dispatch(WM_MOVE, 0, MakePointLParam(geometry.x(), geometry.y()));
  }
  impl.geometryKnown = true;
}

// ---- Qt side --------------------------------------------------------------------------------------

QWidget* CorvalaWindowWidget(HWND hwnd) { return IsUiThread() ? ResolveWindowWidget(hwnd) : nullptr; }

HWND CorvalaWidgetWindow(QWidget* widget) {
  if (!IsUiThread()) return nullptr;
  CWindow* window = WindowFromWidget(widget);
  return window ? window->GetSafeHwnd() : nullptr;
}

// The address of the static is the answer, not its value; it stays the same for the whole run.
const void* WindowWidgetLink::WindowLayerCopy() {
  static const char copy = 0;
  return &copy;
}

// The cast goes sideways from QObject to the link class, so it works for any object: null and
// plain Qt widgets give a null result. A widget class that does not derive from WindowWidgetLink
// is therefore invisible to the window layer.
CWindow* WindowFromWidget(const QObject* widget) {
  const auto* link = dynamic_cast<const WindowWidgetLink*>(widget);
  return link ? link->GetOwner() : nullptr;
}

// When the window has been torn down before, GetWidget() is already null and TearDown returns at
// once, so WM_DESTROY is not sent twice.
void window_qt::WidgetDeleted(CWindow& window) { TearDown(window.GetWidget()); }

// ---- CWindow -----------------------------------------------------------------------------------------

CWindow::CWindow() : m_impl(std::make_unique<Impl>()) {}

// The derived part of the object is gone by now, so a WM_DESTROY sent from here ends in CWindow's
// own empty OnDestroy. A derived class that needs its handler to run must call DestroyWindow
// before this, in its own destructor at the latest.
CWindow::~CWindow() { DestroyWindow(); }

// A replacement for this widget has to carry the owner link as WindowWidget does; without it
// WindowFromWidget finds no owner, and TearDown would pass the window by. CreateUnder stores the
// style before the call, so GetStyle can be used here.
QWidget* CWindow::MakeWidget(QWidget* parent, int flags) {
  return new WindowWidget<QWidget>(this, parent, Qt::WindowFlags::fromInt(flags));
}

// A parent object whose own window is not made yet counts as no parent: the call then fails for
// WS_CHILD and goes on for a top-level window.
BOOL CWindow::Create(CWindow* parent, DWORD style, const RECT& rect, UINT id, std::string_view text) {
  return CreateUnder(parent ? parent->GetWidget() : nullptr, parent ? parent->GetSafeHwnd() : nullptr, style, rect, id,
                     text);
}

// The host is any Qt widget, perhaps without a window handle, so WM_CREATE is given a null
// hwndParent. WS_CHILD is forced because the window lives inside the host.
BOOL CWindow::CreateInWidget(QWidget* parent, DWORD style, const RECT& rect, UINT id) {
  if (!parent) return FALSE;
  return CreateUnder(parent, nullptr, style | WS_CHILD, rect, id, {});
}

// Makes the widget and handle first and only then sends messages, in this order: WM_CREATE, the
// forced WM_SIZE and WM_MOVE, then WM_SHOWWINDOW if WS_VISIBLE is set. Each of them runs handler
// code that may destroy the window, which is why m_impl->widget is checked again after every step.
// Refused off the UI thread and while the object already has a window.
BOOL CWindow::CreateUnder(QWidget* parentWidget, HWND parentHandle, DWORD style, const RECT& rect, UINT id,
                          std::string_view text) {
  if (m_impl->widget || !IsUiThread()) return FALSE;
  window_private::MakeMessageDispatcher();
  const bool child = (style & WS_CHILD) != 0;
  if (child && !parentWidget) return FALSE;
  Qt::WindowFlags flags = child ? Qt::Widget : Qt::Window;
  if (!child && (style & WS_POPUP)) flags |= Qt::FramelessWindowHint;

  // The static runs its initializer once, at the first window made, and before
  // CDisplayWindow::ForHandle below is given a handle to work with.
  static const bool resolverInstalled = [] {
    SetDisplayWidgetResolver(&ResolveWindowWidget);
    return true;
  }();
  (void)resolverInstalled;

  // The style is known before the widget is made: a control may choose its
  // widget by it (a multi-line edit box).
  m_impl->style = style & ~(WS_VISIBLE | WS_DISABLED);
  QWidget* widget = MakeWidget(parentWidget, static_cast<int>(flags.toInt()));
  m_impl->widget = widget;
  m_impl->id = id;
  m_impl->text = std::string(text);
  m_impl->erasePending = true;
  m_impl->geometryKnown = false;
  // Without tracking, Qt reports mouse moves only while a button is down, and WM_MOUSEMOVE and the
  // tool tips need the others as well.
  widget->setMouseTracking(true);
  if (!child) {
    widget->setWindowTitle(QString::fromStdString(m_impl->text));
    // Tool tips show while the pointer rests on a control, whether or not
    // the window system has made the window the active one (without a
    // window manager it never does).
    widget->setAttribute(Qt::WA_AlwaysShowToolTips, true);
  }
  // Registered once m_impl->widget is set, since GetSafeHwnd needs both; ForHandle and Dispatch
  // below rely on a valid handle.
  m_impl->handle = RegisterWindow(this);
  // A reversed rectangle gives an empty window: left 10 and right 5 make a width of -5, which is
  // raised to 0.
  widget->setGeometry(rect.left, rect.top, std::max<LONG>(rect.Width(), 0), std::max<LONG>(rect.Height(), 0));
  // The state is set directly, so no WM_ENABLE is sent for a window that starts out disabled.
  if (style & WS_DISABLED) widget->setEnabled(false);
  // An explicit hide makes Qt leave the child hidden when its parent is shown later. Top-level
  // windows stay hidden until the WM_CREATE and geometry handlers have run.
  if (!child || !(style & WS_VISIBLE)) widget->hide();
  m_impl->screen = CDisplayWindow::ForHandle(GetSafeHwnd());
  if (m_impl->keepPixels) SetKeepsPixels(true);  // asked for before the window was made

  CREATESTRUCT create;
  create.hwndParent = parentHandle;
  create.x = rect.left;
  create.y = rect.top;
  create.cx = rect.Width();
  create.cy = rect.Height();
  // This is the style as asked for, with WS_VISIBLE and WS_DISABLED. The stored style lacks both,
  // because GetStyle reads them from the widget's present state.
  create.style = style;
  create.id = id;
  LRESULT created = 0;
  {
    DispatchScope scope;
    // The structure lives on this stack frame, so a handler must copy what it wants to keep.
    created = Dispatch(WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
  }
  // A handler refuses creation with -1. If it destroyed the window itself, the DestroyWindow here
  // finds no widget and does nothing.
  if (created == -1 || !m_impl->widget) {
    DestroyWindow();
    return FALSE;
  }
  NotifyGeometry(*this, true);
  if (!m_impl->widget) return FALSE;
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return m_impl->widget ? TRUE : FALSE;
}

BOOL CWindow::DestroyWindow() {
  // A guarded copy of its own is needed: TearDown clears m_impl->widget, and the handlers it runs
  // may delete the widget outright, which the check after it catches.
  QPointer<QWidget> widget = m_impl->widget;
  if (!widget) return FALSE;
  TearDown(widget);
  if (!widget) return TRUE;
  // With deleteLater the widget lives on until the event loop runs again, so it is taken off the
  // screen now.
  widget->hide();
  if (g_dispatchDepth > 0) {
    // A handler of this window (or of another) is on the stack: the widget
    // goes when control returns to the event loop.
    widget->deleteLater();
  } else {
    delete widget.data();
  }
  return TRUE;
}

// The widget is checked as well as the handle, so the answer turns null as soon as Qt has deleted
// the widget.
HWND CWindow::GetSafeHwnd() const { return m_impl->widget ? ToHandle(m_impl->handle) : nullptr; }

CWindow* CWindow::FromHandle(HWND hwnd) { return LookupWindow(hwnd); }

QWidget* CWindow::GetWidget() const { return m_impl->widget.data(); }

// ---- messages ----------------------------------------------------------------------------------------

LRESULT CWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Unpacks each message for its handler. Pointers travel in the parameters, and a zero there is
  // ignored, so a stray WM_PAINT or WM_CREATE without its data does no harm. Messages without a
  // case, such as WM_ENABLE, go to DefWindowProc; a class that wants them has to override
  // WindowProc.
  switch (message) {
    case WM_CREATE: return lParam ? OnCreate(*reinterpret_cast<const CREATESTRUCT*>(lParam)) : 0;
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_PAINT:
      if (wParam) OnPaint(*reinterpret_cast<CDC*>(wParam));
      return 0;
    case WM_ERASEBKGND: return wParam ? OnEraseBkgnd(*reinterpret_cast<CDC*>(wParam)) : 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), PointFromLParam(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), PointFromLParam(lParam)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(wParam), PointFromLParam(lParam)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(wParam), PointFromLParam(lParam)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(wParam), PointFromLParam(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), PointFromLParam(lParam)); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_MOUSEWHEEL:
      return OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), PointFromLParam(lParam));
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_KEYUP: OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_CHAR: OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    // Sizes are read as unsigned halves and positions as signed ones: a width of 40000 stays 40000
    // here, while WM_MOVE below must be able to report an x of -20.
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_MOVE: OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam))); return 0;
    case WM_CLOSE: OnClose(); return 0;
    default: return DefWindowProc(message, wParam, lParam);
  }
}

// The way into a window for the messages sent in this file: a procedure set with SetWindowProc
// comes first and stands in for WindowProc, which it can reach through CallWindowProc with the
// previous procedure.
LRESULT CWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = GetSafeHwnd();
  const auto deliver = [&] {
    if (WNDPROC proc = m_impl->proc) return proc(hwnd, message, wParam, lParam);
    return WindowProc(message, wParam, lParam);
  };
  // A window that cannot be made is its creator's to report: WM_CREATE
  // comes only from Create, which hands on what OnCreate throws.
  if (message == WM_CREATE) return deliver();
  try {
    return deliver();
  } catch (...) {
    // Nothing else a handler throws travels on into the event loop: it is
    // traced and shown, and the message is answered as not handled.
    window_private::ReportHandlerError(*this, hwnd, message, wParam, lParam, std::current_exception());
    return 0;
  }
}

// Calls WindowProc and not Dispatch: Dispatch would hand the message to the replacing procedure
// again, and a procedure that passes messages on to this one would never come to an end.
LRESULT OwnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindow* window = window_private::LookupWindow(hwnd);
  return window ? window->WindowProc(message, wParam, lParam) : 0;
}

// For a living window the result is never null: a class without a replacement is represented by
// OwnWindowProc, so the value can be handed straight to CallWindowProc.
WNDPROC GetWindowProc(HWND hwnd) {
  CWindow* window = window_private::LookupWindow(hwnd);
  if (!window) return nullptr;
  return window->GetImpl().proc ? window->GetImpl().proc : &OwnWindowProc;
}

// Returns the procedure in force so far, to be called on and to be put back later. The first
// replacement gets &OwnWindowProc; putting that back stores null, which means the class's own
// WindowProc again. Replacements should be undone in reverse order: with A and then B installed,
// restoring what A was given removes B as well.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
  CWindow* window = window_private::LookupWindow(hwnd);
  if (!window) return nullptr;
  WNDPROC previous = GetWindowProc(hwnd);
  window->GetImpl().proc = proc == &OwnWindowProc ? nullptr : proc;
  return previous;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// An existing entry of the same name is overwritten. Only the handle is stored; what it refers to
// stays the caller's to release.
BOOL SetProp(HWND hwnd, std::string_view name, HANDLE data) {
  CWindow* window = window_private::LookupWindow(hwnd);
  if (!window) return FALSE;
  window->GetImpl().props[std::string(name)] = data;
  return TRUE;
}

HANDLE GetProp(HWND hwnd, std::string_view name) {
  CWindow* window = window_private::LookupWindow(hwnd);
  if (!window) return nullptr;
  const auto& props = window->GetImpl().props;
  const auto found = props.find(name);
  return found == props.end() ? nullptr : found->second;
}

// The stored handle is returned so that the caller can release it. Null means there was no entry,
// or that null had been stored.
HANDLE RemoveProp(HWND hwnd, std::string_view name) {
  CWindow* window = window_private::LookupWindow(hwnd);
  if (!window) return nullptr;
  auto& props = window->GetImpl().props;
  const auto found = props.find(name);
  if (found == props.end()) return nullptr;
  HANDLE data = found->second;
  props.erase(found);
  return data;
}

LRESULT CWindow::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The wheel goes on to the parent of a child window that leaves it.
  if (message == WM_MOUSEWHEEL && (GetStyle() & WS_CHILD)) {
    // The parent's WindowProc is called directly with unchanged parameters, so a procedure set on
    // the parent is not asked. If the parent does not handle the wheel either, its own default
    // passes it further up, and the climb stops at a window without WS_CHILD or without a CWindow
    // parent.
    if (CWindow* parent = GetParent()) return parent->WindowProc(message, wParam, lParam);
  }
  return 0;
}

BOOL CWindow::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(GetSafeHwnd(), message, wParam, lParam);
}

LRESULT CWindow::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(GetSafeHwnd(), message, wParam, lParam);
}

// ---- default handlers ---------------------------------------------------------------------------------

int CWindow::OnCreate(const CREATESTRUCT&) { return 0; }
void CWindow::OnDestroy() {}
void CWindow::OnPaint(CDC&) {}
BOOL CWindow::OnEraseBkgnd(CDC& dc) {
  // CLR_INVALID stands for "no background colour": nothing is filled, and FALSE says so to the
  // sender.
  if (m_impl->background == CLR_INVALID || !m_impl->widget) return FALSE;
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(client, m_impl->background);
  return TRUE;
}
void CWindow::OnTimer(UINT_PTR) {}
BOOL CWindow::OnCommand(WPARAM, LPARAM) { return FALSE; }
void CWindow::OnLButtonDown(UINT, POINT) {}
void CWindow::OnLButtonUp(UINT, POINT) {}
void CWindow::OnLButtonDblClk(UINT, POINT) {}
void CWindow::OnRButtonDown(UINT, POINT) {}
void CWindow::OnRButtonUp(UINT, POINT) {}
void CWindow::OnMouseMove(UINT, POINT) {}
void CWindow::OnMouseLeave() {}
BOOL CWindow::OnMouseWheel(UINT flags, short delta, POINT point) {
  // The arguments are packed back into message form so that DefWindowProc can offer them to the
  // parent. With flags 0x0008 and delta -120, the delta becomes 0xFF88 in the high word and wParam
  // is 0xFF880008; the parent reads the high word as a signed short and gets -120 again.
  const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(flags), static_cast<WORD>(delta));
  return DefWindowProc(WM_MOUSEWHEEL, wParam, MakePointLParam(point.x, point.y)) != 0 ? TRUE : FALSE;
}
void CWindow::OnKeyDown(UINT, UINT, UINT) {}
void CWindow::OnKeyUp(UINT, UINT, UINT) {}
void CWindow::OnChar(UINT, UINT, UINT) {}
void CWindow::OnSetFocus(CWindow*) {}
void CWindow::OnKillFocus(CWindow*) {}
void CWindow::OnSize(UINT, int, int) {}
void CWindow::OnMove(int, int) {}
void CWindow::OnShowWindow(BOOL, UINT) {}
void CWindow::OnCaptureChanged(CWindow*) {}
// Closing destroys the window unless a class overrides this, for instance to ask first or merely
// to hide.
void CWindow::OnClose() { DestroyWindow(); }

// ---- timers -------------------------------------------------------------------------------------------

UINT_PTR CWindow::SetTimer(UINT_PTR id, UINT elapse) {
  QWidget* widget = m_impl->widget;
  // Id 0 is refused because 0 is the return value for failure.
  if (!widget || id == 0) return 0;
  // Setting a running id restarts it with the new interval: the old Qt timer is stopped first, or
  // it would go on firing with no entry left to stop it by.
  auto found = m_impl->timers.find(id);
  if (found != m_impl->timers.end()) {
    widget->killTimer(found->second);
    m_impl->timers.erase(found);
  }
  // The interval is held between 10 ms and INT_MAX, because Qt takes an int: 0 and 1 both become
  // 10, and 0xFFFFFFFF becomes INT_MAX rather than a negative number.
  const int ms = static_cast<int>(std::clamp<UINT>(elapse, 10, INT_MAX));
  const int qtId = widget->startTimer(ms, Qt::PreciseTimer);
  if (qtId == 0) return 0;
  m_impl->timers.emplace(id, qtId);
  return id;
}

BOOL CWindow::KillTimer(UINT_PTR id) {
  auto found = m_impl->timers.find(id);
  if (found == m_impl->timers.end()) return FALSE;
  if (m_impl->widget) m_impl->widget->killTimer(found->second);
  m_impl->timers.erase(found);
  return TRUE;
}

// ---- painting ------------------------------------------------------------------------------------------

void CWindow::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

// Nothing is painted here; update() only marks the area, and Qt joins several requests into one
// paint event. A false `erase` leaves an erase already pending in place.
void CWindow::InvalidateRect(const RECT* rect, BOOL erase) {
  QWidget* widget = m_impl->widget;
  if (!widget) return;
  if (erase) m_impl->erasePending = true;
  if (rect) {
    const QRect area(rect->left, rect->top, rect->Width(), rect->Height());
    // The window's own record is clipped to the widget: a rectangle from x -10 to 20 on a 100 wide
    // window adds only 0 to 20.
    if (m_impl->keepPixels) m_impl->invalid |= area & widget->rect();
    widget->update(area);
  } else {
    if (m_impl->keepPixels) m_impl->invalid = widget->rect();
    widget->update();
  }
}

// May be called before the window exists: the wish is kept and CreateUnder applies it to the new
// widget. WA_OpaquePaintEvent stops Qt from clearing the area before a paint, so everything is
// marked invalid at the start and drawn once in full.
void CWindow::SetKeepsPixels(bool keep) {
  m_impl->keepPixels = keep;
  QWidget* widget = m_impl->widget;
  m_impl->invalid = widget && keep ? QRegion(widget->rect()) : QRegion();
  if (widget) widget->setAttribute(Qt::WA_OpaquePaintEvent, keep);
}

bool CWindow::PaintsOpaque() const { return false; }

void CWindow::UpdateWindow() {
  QWidget* widget = m_impl->widget;
  // repaint() paints before it returns, unlike update(), so paint handlers run inside this call.
  if (widget && widget->isVisible()) widget->repaint();
}

void CWindow::SetBackgroundColor(COLORREF color) { m_impl->background = color; }

// ---- mouse ---------------------------------------------------------------------------------------------

CWindow* CWindow::SetCapture() {
  CWindow* previous = GetCapture();
  QWidget* widget = m_impl->widget;
  // Qt lets only visible widgets grab the mouse. The previous holder is returned in this case too,
  // so the result does not tell whether the capture was taken.
  if (!widget || !widget->isVisible()) return previous;
  if (previous == this) return previous;
  // Grabbing comes before the message, so a handler of the previous window that asks GetCapture
  // already sees the new holder.
  widget->grabMouse();
  if (previous) {
    DispatchScope scope;
    previous->Dispatch(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
  return previous;
}

void CWindow::TrackMouseLeave() {
  if (m_impl->widget) m_impl->trackLeave = true;
}

void CWindow::SetCursor(int cursorId) {
  if (m_impl->widget) m_impl->widget->setCursor(QCursor(CursorShapeOf(cursorId)));
}

// ---- tool tips ------------------------------------------------------------------------------------------

void CWindow::AddToolTip(UINT id, const RECT* rect, std::string_view text) {
  Impl::Tool tool;
  tool.id = id;
  tool.wholeClient = rect == nullptr;
  if (rect) tool.rect = *rect;
  tool.text = std::string(text);
  auto& tools = m_impl->tools;
  // A tool with a known id is replaced where it stands, which keeps its place in the list;
  // GetToolTipAt takes the first match, so the order decides between overlapping tools.
  auto found = std::find_if(tools.begin(), tools.end(), [id](const Impl::Tool& t) { return t.id == id; });
  if (found != tools.end()) {
    *found = std::move(tool);
  } else {
    tools.push_back(std::move(tool));
  }
}

void CWindow::AddToolTipCallback(UINT id, const RECT* rect) {
  AddToolTip(id, rect, {});
  for (Impl::Tool& tool : m_impl->tools) {
    if (tool.id == id) tool.callback = true;
  }
}

std::string CWindow::OnToolTipText(UINT, POINT) { return {}; }

void CWindow::RemoveToolTip(UINT id) {
  auto& tools = m_impl->tools;
  tools.erase(std::remove_if(tools.begin(), tools.end(), [id](const Impl::Tool& t) { return t.id == id; }),
              tools.end());
}

// For a callback tool the text is stored, but GetToolTipAt goes on asking OnToolTipText.
BOOL CWindow::SetToolTipText(UINT id, std::string_view text) {
  for (Impl::Tool& tool : m_impl->tools) {
    if (tool.id == id) {
      tool.text = std::string(text);
      return TRUE;
    }
  }
  return FALSE;
}

// The first tool containing the point wins, even if its text is empty. Right and bottom edges lie
// outside: a tool from 0 to 20 holds x 19 but not 20, so neighbours sharing an edge do not
// compete.
std::string CWindow::GetToolTipAt(POINT point) const {
  RECT client;
  GetClientRect(&client);
  for (const Impl::Tool& tool : m_impl->tools) {
    const RECT& r = tool.wholeClient ? client : tool.rect;
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
      return tool.callback ? const_cast<CWindow*>(this)->OnToolTipText(tool.id, point) : tool.text;
    }
  }
  return {};
}

// ---- geometry, visibility, state ---------------------------------------------------------------------------

namespace {

// A top-level window of fixed size (a dialog) takes the size its code gives
// it as its only size; the window manager still may not change it.
void SetWindowGeometry(QWidget& widget, const QRect& geometry) {
  // The limits have to move first: Qt holds setGeometry within the minimum and maximum size, so a
  // window fixed at 300x200 would stay 300 wide when asked for 400.
  if (widget.isWindow() && widget.minimumSize() == widget.maximumSize() && widget.size() != geometry.size()) {
    widget.setFixedSize(geometry.size());
  }
  widget.setGeometry(geometry);
}

}  // namespace

BOOL CWindow::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  QWidget* widget = m_impl->widget;
  if (!widget) return FALSE;
  SetWindowGeometry(*widget, QRect(x, y, std::max(width, 0), std::max(height, 0)));
  // The handlers run before the repaint request and may destroy the window, hence the check that
  // follows; the move itself still counts as done.
  NotifyGeometry(*this, false);
  if (repaint && m_impl->widget) Invalidate(FALSE);
  return TRUE;
}

BOOL CWindow::MoveWindow(const RECT& rect, BOOL repaint) {
  return MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

BOOL CWindow::SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  QWidget* widget = m_impl->widget;
  if (!widget) return FALSE;
  QRect geometry = widget->geometry();
  if (!(flags & SWP_NOMOVE)) geometry.moveTo(x, y);
  if (!(flags & SWP_NOSIZE)) geometry.setSize(QSize(std::max(width, 0), std::max(height, 0)));
  if (geometry != widget->geometry()) SetWindowGeometry(*widget, geometry);
  if (!(flags & SWP_NOZORDER)) {
    // HWND_BOTTOM is a marker, not a window, so it is tested before any lookup. Stacking under
    // another window works only between widgets of the same parent; every other value, including a
    // handle that is no sibling, brings the window to the front.
    if (insertAfter == HWND_BOTTOM) {
      widget->lower();
    } else if (CWindow* above = FromHandle(insertAfter); above && above->GetWidget() &&
                                                         above->GetWidget()->parentWidget() ==
                                                             widget->parentWidget()) {
      widget->stackUnder(above->GetWidget());
    } else {
      widget->raise();
    }
  }
  NotifyGeometry(*this, false);
  if (!m_impl->widget) return TRUE;
  // SW_SHOWNA shows the window without making it active; SetWindowPos leaves activation alone.
  if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return TRUE;
}

BOOL CWindow::ShowWindow(int command) {
  QWidget* widget = m_impl->widget;
  if (!widget) return FALSE;
  // The window's own state is meant, not whether it can be seen: a child shown inside a hidden
  // parent counts as visible here, and showing it again sends no WM_SHOWWINDOW. The return value
  // is this earlier state, not success.
  const bool wasVisible = !widget->isHidden();
  const bool show = command != SW_HIDE;
  if (show != wasVisible) {
    DispatchScope scope;
    Dispatch(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  }
  // WM_SHOWWINDOW went out before the widget changed, and its handler may have destroyed the
  // window, so the pointer is read afresh.
  widget = m_impl->widget;
  if (!widget) return wasVisible ? TRUE : FALSE;
  if (!show) {
    widget->hide();
  } else if (!widget->isWindow()) {
    widget->show();
  } else {
    // Set on each showing, true or false, so that an earlier SW_SHOWNA does not keep a later
    // SW_SHOW from activating the window.
    widget->setAttribute(Qt::WA_ShowWithoutActivating,
                         command == SW_SHOWNA || command == SW_SHOWNOACTIVATE);
    switch (command) {
      case SW_MAXIMIZE: widget->showMaximized(); break;
      case SW_MINIMIZE: widget->showMinimized(); break;
      case SW_RESTORE:
      case SW_SHOWNORMAL: widget->showNormal(); break;
      default: widget->show(); break;
    }
  }
  NotifyGeometry(*this, false);
  return wasVisible ? TRUE : FALSE;
}

BOOL CWindow::SetWindowRgn(const CRgn* region, BOOL redraw) {
  QWidget* widget = m_impl->widget;
  if (!widget) return FALSE;
  if (region) {
    widget->setMask(GetQRegion(*region));
  } else {
    widget->clearMask();
  }
  if (redraw) Invalidate(FALSE);
  return TRUE;
}

// Here all ancestors must be visible as well, unlike WS_VISIBLE in GetStyle, which reflects the
// window's own state only.
BOOL CWindow::IsWindowVisible() const { return m_impl->widget && m_impl->widget->isVisible() ? TRUE : FALSE; }

BOOL CWindow::EnableWindow(BOOL enable) {
  QWidget* widget = m_impl->widget;
  if (!widget) return FALSE;
  const bool wasDisabled = !IsWindowEnabled();
  // Nothing to do when the state already fits: for a disabled window and enable FALSE, both sides
  // are true. The result tells whether the window was disabled before the call, not whether the
  // call worked.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  widget->setEnabled(enable != FALSE);
  DispatchScope scope;
  Dispatch(WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL CWindow::IsWindowEnabled() const {
  QWidget* widget = m_impl->widget;
  // WA_ForceDisabled is set by setEnabled(false) on the widget itself. A child that is greyed only
  // because its parent is disabled still counts as enabled here.
  return widget && !widget->testAttribute(Qt::WA_ForceDisabled) ? TRUE : FALSE;
}

void CWindow::GetClientRect(RECT* rect) const {
  if (!rect) return;
  QWidget* widget = m_impl->widget;
  *rect = widget ? RECT{0, 0, widget->width(), widget->height()} : RECT{};
}

void CWindow::GetWindowRect(RECT* rect) const {
  if (!rect) return;
  QWidget* widget = m_impl->widget;
  if (!widget) {
    *rect = RECT{};
    return;
  }
  // The rectangle is that of the widget's own area, without the window manager's frame. Right and
  // bottom are one past the last pixel, unlike QRect::right() and bottom().
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  *rect = RECT{origin.x(), origin.y(), origin.x() + widget->width(), origin.y() + widget->height()};
}

void CWindow::ClientToScreen(POINT* point) const {
  QWidget* widget = m_impl->widget;
  // Without a window the point is left as it was, so the caller gets its own coordinates back; the
  // rectangle version and ScreenToClient behave alike.
  if (!widget || !point) return;
  const QPoint p = widget->mapToGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
}

void CWindow::ClientToScreen(RECT* rect) const {
  if (!rect) return;
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ClientToScreen(&a);
  ClientToScreen(&b);
  *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWindow::ScreenToClient(POINT* point) const {
  QWidget* widget = m_impl->widget;
  if (!widget || !point) return;
  const QPoint p = widget->mapFromGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
}

void CWindow::ScreenToClient(RECT* rect) const {
  if (!rect) return;
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ScreenToClient(&a);
  ScreenToClient(&b);
  *rect = RECT{a.x, a.y, b.x, b.y};
}

// ---- relations, ids, text, style ----------------------------------------------------------------------------

CWindow* CWindow::GetParent() const {
  QWidget* widget = m_impl->widget;
  // Only the direct parent widget is asked: a window placed in a plain Qt widget has no parent
  // here, even if a CWindow lies further up.
  return widget ? WindowFromWidget(widget->parentWidget()) : nullptr;
}

UINT CWindow::GetDlgCtrlID() const { return m_impl->id; }

void CWindow::SetDlgCtrlID(UINT id) { m_impl->id = id; }

CWindow* CWindow::GetDlgItem(UINT id) const {
  for (CWindow* child : GetChildren()) {
    if (child->GetDlgCtrlID() == id) return child;
  }
  return nullptr;
}

std::vector<CWindow*> CWindow::GetChildren() const {
  std::vector<CWindow*> result;
  QWidget* widget = m_impl->widget;
  if (!widget) return result;
  for (QObject* child : widget->children()) {
    CWindow* window = WindowFromWidget(child);
    // Top-level widgets that this window merely owns, such as dialogs, are Qt children too but not
    // child windows, and are left out.
    if (window && !window->GetWidget()->isWindow()) result.push_back(window);
  }
  return result;
}

void CWindow::SetWindowText(std::string_view text) {
  // The text is kept without a window as well, but a later Create replaces it with the text it is
  // given.
  m_impl->text = std::string(text);
  QWidget* widget = m_impl->widget;
  if (!widget) return;
  if (widget->isWindow()) widget->setWindowTitle(QString::fromStdString(m_impl->text));
  Invalidate(FALSE);
}

std::string CWindow::GetWindowText() const { return m_impl->text; }

DWORD CWindow::GetStyle() const {
  DWORD style = m_impl->style;
  QWidget* widget = m_impl->widget;
  if (widget && !widget->isHidden()) style |= WS_VISIBLE;
  if (widget && !IsWindowEnabled()) style |= WS_DISABLED;
  return style;
}

void CWindow::ModifyStyle(DWORD remove, DWORD add) {
  // Visibility, enabling and the kind of window cannot be changed through the style bits; such
  // bits are ignored in both arguments. Removal comes first, so a bit named in both ends up set.
  constexpr DWORD kFixed = WS_VISIBLE | WS_DISABLED | WS_CHILD | WS_POPUP;
  m_impl->style = (m_impl->style & ~(remove & ~kFixed)) | (add & ~kFixed);
}

// ---- focus ---------------------------------------------------------------------------------------------------

CWindow* CWindow::SetFocus() {
  CWindow* previous = ::GetFocus();
  QWidget* widget = m_impl->widget;
  if (!widget) return previous;
  QWidget* top = widget->window();
  if (top->isVisible() && !top->isActiveWindow()) top->activateWindow();
  // Qt reports no focus widget for a window that is not active yet, so the request is remembered
  // for GetFocus. It is noted before setFocus so that focus handlers running inside that call see
  // it.
  g_focusRequest = widget;
  widget->setFocus(Qt::OtherFocusReason);
  return previous;
}

// Handles are kept instead of pointers, because the windows may be destroyed before the destructor
// runs; looking them up again then shows that they are gone.
CFocusKeeper::CFocusKeeper() {
  if (!IsUiThread()) return;
  CWindow* focus = ::GetFocus();
  if (focus == nullptr) return;
  m_focus = focus->GetSafeHwnd();
  if (QWidget* widget = focus->GetWidget()) {
    if (CWindow* top = WindowFromWidget(widget->window())) m_top = top->GetSafeHwnd();
  }
}

CFocusKeeper::~CFocusKeeper() {
  if (!IsUiThread()) return;
  const auto usable = [](CWindow* window) {
    QWidget* widget = window != nullptr ? window->GetWidget() : nullptr;
    return widget != nullptr && widget->isVisible() && widget->isEnabled();
  };
  if (CWindow* focus = CWindow::FromHandle(m_focus); usable(focus)) {
    focus->SetFocus();
    return;
  }
  // When the old focus window is gone, hidden or disabled, its top-level window is at least made
  // active again and Qt gives the focus back within it.
  if (CWindow* top = CWindow::FromHandle(m_top); usable(top)) {
    if (!top->GetWidget()->isActiveWindow()) top->GetWidget()->activateWindow();
  }
}

// ---- handle-based functions -------------------------------------------------------------------------------

CWindow* GetFocus() {
  if (!IsUiThread()) return nullptr;
  if (QWidget* focus = QApplication::focusWidget()) return WindowFromWidget(focus);
  // The focus given while the top-level window is not active yet: the
  // window holds it as soon as its top-level window is activated.
  QWidget* requested = g_focusRequest.data();
  // The last condition drops a request that has been overtaken: once another widget in that window
  // takes the focus, this one no longer counts.
  if (requested && requested->isVisible() && requested->window()->focusWidget() == requested) {
    return WindowFromWidget(requested);
  }
  return nullptr;
}

CWindow* GetCapture() {
  if (!IsUiThread()) return nullptr;
  return WindowFromWidget(QWidget::mouseGrabber());
}

BOOL ReleaseCapture() {
  if (!IsUiThread()) return FALSE;
  QWidget* grabber = QWidget::mouseGrabber();
  // With no capture there is nothing to release, and the call still succeeds.
  if (!grabber) return TRUE;
  // Released before the message is sent, so that GetCapture is already null in the handler.
  grabber->releaseMouse();
  if (CWindow* window = WindowFromWidget(grabber)) {
    DispatchScope scope;
    window->Dispatch(WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

// ---- tool-tip control ------------------------------------------------------------------------------------------

// The tool under the mouse as the relayed messages left it, and the timer
// of the initial rest.
struct CToolTipCtrl::Relay {
  // Hands the mouse messages of one window and the windows inside it to
  // the control before they reach them.
  class Filter : public QObject {
   public:
    Filter(CToolTipCtrl& control, QWidget* top) : m_control(control), m_top(top) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      // Widgets' events only: the events other threads post to the message
      // dispatcher are the dispatcher's to read first.
      if (m_top.isNull() || !IsWidgetObject(watched)) return false;
      const QEvent::Type type = event->type();
      if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress) return false;
      auto* widget = static_cast<QWidget*>(watched);
      // The filter sits on the application and sees the events of every window. isAncestorOf is
      // false across window borders, so a dialog owned by this window is not covered.
      if (widget != m_top && !m_top->isAncestorOf(widget)) return false;
      CWindow* window = WindowFromWidget(widget);
      if (window == nullptr) return false;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The position is relative to the widget that got the event, which is the window passed on
      // with it, so it fits that window's tool rectangles.
      const QPoint pos = mouse->position().toPoint();
      UINT message = WM_MOUSEMOVE;
      if (type == QEvent::MouseButtonPress) {
        message = mouse->button() == Qt::RightButton    ? WM_RBUTTONDOWN
                  : mouse->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                        : WM_LBUTTONDOWN;
      }
      m_control.RelayEvent(window, message, POINT{pos.x(), pos.y()});
      return false;
    }

   private:
    CToolTipCtrl& m_control;
    QPointer<QWidget> m_top;
  };

  std::unique_ptr<Filter> filter;
  HWND window = nullptr;
  std::string text;  // of the tool under the mouse; empty: none
  QPoint global;     // the mouse on the screen
  bool shown = false;
  bool pressed = false;  // a button went down on this tool
  QTimer rest;

  void Show() {
    rest.stop();
    CWindow* target = CWindow::FromHandle(window);
    QWidget* widget = target != nullptr ? target->GetWidget() : nullptr;
    if (widget == nullptr || text.empty() || pressed) return;
    QToolTip::showText(global, QString::fromStdString(text), widget);
    // Qt may decline to show the tip, so its own state is recorded.
    shown = QToolTip::isVisible();
  }
  void Hide() {
    rest.stop();
    // Qt has a single tool tip for the whole application; it is hidden only when this control put
    // it up.
    if (shown) QToolTip::hideText();
    shown = false;
  }
};

CToolTipCtrl::CToolTipCtrl() : m_relay(std::make_unique<Relay>()) {
  m_relay->rest.setSingleShot(true);
  m_relay->rest.setInterval(kToolTipInitialDelayMs);
  // The connection ends with the timer, which is part of the relay, so the raw pointer cannot
  // outlive what it points to.
  QObject::connect(&m_relay->rest, &QTimer::timeout, [relay = m_relay.get()] { relay->Show(); });
}

CToolTipCtrl::~CToolTipCtrl() { m_relay->Hide(); }

// Entering a tool starts the rest timer, and moves within it neither restart the timer nor touch
// the tip, but `global` follows so that the tip appears where the mouse then is. Going from a tool
// whose tip is showing straight to another shows the next tip at once; crossing a spot without a
// tool means resting again. After a button press the tool stays silent until the mouse reaches a
// different tool.
void CToolTipCtrl::RelayEvent(CWindow* window, UINT message, POINT point) {
  if (window == nullptr || window->GetWidget() == nullptr) return;
  Relay& relay = *m_relay;
  switch (message) {
    case WM_MOUSEMOVE: {
      const std::string text = window->GetToolTipAt(point);
      relay.global = window->GetWidget()->mapToGlobal(QPoint(point.x, point.y));
      // A tool is known by window and text alone, so two neighbours with the same text count as
      // one.
      if (window->GetSafeHwnd() == relay.window && text == relay.text) return;  // the same tool: the tip stays
      const bool wasShown = relay.shown;
      relay.Hide();
      relay.window = window->GetSafeHwnd();
      relay.text = text;
      relay.pressed = false;
      if (text.empty()) return;
      if (wasShown) {
        relay.Show();
      } else {
        relay.rest.start();
      }
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      relay.Hide();
      relay.pressed = true;
      return;
    default: return;
  }
}

// Replaces the window relayed so far; null ends the relaying. Destroying the old filter also takes
// it off the application.
void CToolTipCtrl::RelayMouseOf(CWindow* window) {
  m_relay->filter.reset();
  QWidget* top = window != nullptr ? window->GetWidget() : nullptr;
  if (top == nullptr || QCoreApplication::instance() == nullptr) return;
  m_relay->filter = std::make_unique<Relay::Filter>(*this, top);
  QCoreApplication::instance()->installEventFilter(m_relay->filter.get());
}

std::string CToolTipCtrl::GetShownText() const {
  // Qt also hides a tip by itself, for instance after a while, which `shown` does not notice.
  if (!m_relay->shown || !QToolTip::isVisible()) return {};
  return m_relay->text;
}

BOOL CToolTipCtrl::AddTool(CWindow* window, std::string_view text, const RECT* rect, UINT id) {
  if (!window) return FALSE;
  // Tools are kept by the window and not by this control, so any control relaying that window's
  // mouse messages shows them.
  window->AddToolTip(id, rect, text);
  return TRUE;
}

BOOL CToolTipCtrl::AddCallbackTool(CWindow* window, const RECT* rect, UINT id) {
  if (!window) return FALSE;
  window->AddToolTipCallback(id, rect);
  return TRUE;
}

void CToolTipCtrl::DelTool(CWindow* window, UINT id) {
  if (window) window->RemoveToolTip(id);
}

void CToolTipCtrl::UpdateTipText(std::string_view text, CWindow* window, UINT id) {
  if (window) window->SetToolTipText(id, text);
}

RECT GetScreenRectOf(const CWindow* window) {
  QScreen* screen = nullptr;
  if (window != nullptr && window->GetWidget() != nullptr) {
    QWidget* top = window->GetWidget()->window();
    // The centre decides for a window lying across two screens. If it is on none, Qt's own
    // assignment is used, then the primary screen.
    screen = QGuiApplication::screenAt(top->geometry().center());
    if (screen == nullptr) screen = top->screen();
  }
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return RECT{};
  const QRect g = screen->geometry();
  // Right and bottom are computed from the size: a 1920 wide screen at 0 gives 1920, where
  // QRect::right() would give 1919.
  return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

int CWindow::RunModalLoop() {
  Impl& impl = *m_impl;
  if (!impl.widget || impl.modalLoop != nullptr) return -1;
  // EndModalLoop may come before the loop starts, for example from OnCreate. EndModalLoop(2)
  // followed by this call returns 2 without running any loop.
  if (impl.modalEndPending) {
    impl.modalEndPending = false;
    return impl.modalResult;
  }
  QEventLoop loop;
  bool tornDown = false;
  // Both pointers refer to locals of this call; they are cleared either by TearDown or right after
  // exec, before the locals go.
  impl.modalLoop = &loop;
  impl.modalTornDown = &tornDown;
  impl.modalResult = 0;
  // The window's end ends the loop too (TearDown), and the object may have
  // gone with its window: then only the local flag is read.
  const int code = loop.exec();
  if (tornDown) return -1;
  impl.modalLoop = nullptr;
  impl.modalTornDown = nullptr;
  impl.modalEndPending = false;
  // An application that is quitting runs no loop (exec answers -1 at once).
  if (code == -1) return -1;
  return impl.modalResult;
}

void CWindow::EndModalLoop(int result) {
  Impl& impl = *m_impl;
  // The result travels in the member and the loop always exits with 0, which leaves exec's -1 free
  // to mean a torn-down window or a quitting application. With several calls the last result
  // counts.
  impl.modalResult = result;
  if (impl.modalLoop != nullptr) {
    impl.modalLoop->exit(0);
  } else {
    impl.modalEndPending = true;
  }
}

bool CWindow::IsInModalLoop() const { return m_impl->modalLoop != nullptr; }

POINT GetCursorPos() {
  const QPoint p = QCursor::pos();
  return POINT{p.x(), p.y()};
}
