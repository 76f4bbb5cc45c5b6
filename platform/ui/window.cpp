/*
 * Gives Qt widgets the shape of Win32 windows: a CWindow drives one QWidget, and Qt events become
 * WM_ messages that pass through WindowProc to the On... handlers. A locked table maps handles to
 * live windows, so other threads can post or send messages by handle; one dispatcher object on the
 * UI thread delivers these in order, and a cross-thread SendMessage blocks until its message is
 * handled or dropped. A handler may destroy its own window, so the code checks the widget again
 * after calling one, and while handlers run, destroyed widgets are deleted later.
 */
#include "platform/ui/window.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/ui/dc.h"
#include "platform/ui/dc_qt.h"
#include "platform/ui/display_qt.h"
#include "platform/ui/display_window.h"
#include "platform/ui/gdi_private.h"
#include "platform/ui/region.h"
#include "platform/ui/window_qt.h"

// ---- the window's own state --------------------------------------------------------------

struct CWindow::Impl {
  struct Tool {
    UINT id = 0;
    bool wholeClient = true;
    RECT rect{};
    std::string text;
  };

  // Null means there is no window. Qt clears it when the widget is deleted, so it also serves as
  // the check whether a handler has destroyed the window.
  QPointer<QWidget> widget;
  // Set by Create and back to 0 after TearDown; GetSafeHwnd gives it out only while the widget
  // exists.
  std::uintptr_t handle = 0;
  UINT id = 0;
  DWORD style = 0;
  std::string text;
  std::map<UINT_PTR, int> timers;  // timer id -> Qt timer id
  // Good for one WM_MOUSELEAVE: the next Leave event clears it, and the window must ask again.
  bool trackLeave = false;
  std::vector<Tool> tools;
  // CLR_INVALID means no background: OnEraseBkgnd then paints nothing and returns FALSE.
  COLORREF background = CLR_INVALID;
  // Makes the next paint send WM_ERASEBKGND before WM_PAINT. Set on creation, on a size change and
  // by Invalidate with erase.
  bool erasePending = true;
  // While false, NotifyGeometry sends WM_SIZE and WM_MOVE whatever lastSize and lastPos hold.
  bool geometryKnown = false;
  QSize lastSize;
  QPoint lastPos;
  std::shared_ptr<CDisplayWindow> screen;
};

namespace {

// ---- the table of live windows ---------------------------------------------------------------
// Handles count up from here in steps of 4 and are never used twice; the
// display layer's own handles for plain widgets lie far above.
constexpr std::uintptr_t kFirstHandle = 0x00010000;
constexpr std::uintptr_t kHandleStep = 4;

struct WindowTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, CWindow*> windows;
  std::uintptr_t next = kFirstHandle;
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

// The handle is taken and entered under one lock, so two windows cannot get the same one. The
// first is 0x10000, the next 0x10004.
std::uintptr_t RegisterWindow(CWindow* window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t handle = table.next;
  table.next += kHandleStep;
  table.windows.emplace(handle, window);
  return handle;
}

void UnregisterWindow(std::uintptr_t handle) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.windows.erase(handle);
}

// The lock covers only the lookup. It does not keep the returned window alive, so the pointer
// should be used on the UI thread, where windows are created.
CWindow* LookupWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return found == table.windows.end() ? nullptr : found->second;
}

// Handed to the display layer by CWindow::Create, so that it can find the widget behind one of
// these handles.
QWidget* ResolveWindowWidget(HWND hwnd) {
  CWindow* window = LookupWindow(hwnd);
  return window ? window->GetWidget() : nullptr;
}

// False as well when no application object exists, so Create and the capture and focus functions
// then do nothing.
bool IsUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// ---- UI-thread state of the layer --------------------------------------------------------------

// How many window event handlers are running (UI thread); while any runs,
// destroyed widgets are deleted later rather than at once.
int g_dispatchDepth = 0;

// A counter rather than a flag, because handlers nest: a WM_COMMAND sent from within a mouse
// handler raises the depth to 2, and only the outermost scope brings it back to 0.
struct DispatchScope {
  DispatchScope() { ++g_dispatchDepth; }
  ~DispatchScope() { --g_dispatchDepth; }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

// Modifier keys and mouse buttons of the last input event (GetKeyState).
std::atomic<unsigned> g_inputModifiers{0};
// Atomic because GetKeyState reads both values without checking which thread it is on.
std::atomic<unsigned> g_inputButtons{0};

// The window that last received the focus, and the last SetFocus target.
QPointer<QWidget> g_focusOwner;
// Kept because Qt reports no focus widget while the top-level window is inactive; GetFocus falls
// back to it.
QPointer<QWidget> g_focusRequest;

// ---- message payloads --------------------------------------------------------------------------

struct PayloadTable {
  std::mutex mutex;
  std::unordered_map<UINT, MessagePayloadRelease> releases;
};

PayloadTable& Payloads() {
  static PayloadTable table;
  return table;
}

// The release function is copied under the lock and called after it, so it may itself post
// messages or register payloads without a deadlock. An lParam of 0 carries no payload.
void ReleasePayload(UINT message, LPARAM lParam) {
  if (lParam == 0) return;
  MessagePayloadRelease release = nullptr;
  {
    PayloadTable& table = Payloads();
    std::lock_guard lock(table.mutex);
    auto found = table.releases.find(message);
    if (found != table.releases.end()) release = found->second;
  }
  if (release) release(lParam);
}

// ---- queued messages ------------------------------------------------------------------------------

// A cross-thread SendMessage waits on this.
struct SendWait {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  LRESULT result = 0;

  // Only the first call counts. After a delivery the event's destructor calls Finish(0) too, and
  // that must not replace the handler's result.
  void Finish(LRESULT value) {
    std::lock_guard lock(mutex);
    if (finished) return;
    result = value;
    finished = true;
    done.notify_all();
  }
};

// Registered with Qt once per process; each further call would use up another type number.
QEvent::Type MessageEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// A posted (or cross-thread sent) message. When it is destroyed without
// having been delivered, the payload rule runs and a waiting sender is
// released with 0.
class MessageEvent : public QEvent {
 public:
  MessageEvent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<SendWait> wait)
      : QEvent(MessageEventType()),
        m_hwnd(hwnd),
        m_message(message),
        m_wParam(wParam),
        m_lParam(lParam),
        m_wait(std::move(wait)) {}
  ~MessageEvent() override {
    // An event whose window has gone, or that Qt discards unprocessed, ends here: nobody received
    // the payload, so it is released here.
    if (!m_delivered) ReleasePayload(m_message, m_lParam);
    if (m_wait) m_wait->Finish(0);
  }
  MessageEvent(const MessageEvent&) = delete;
  MessageEvent& operator=(const MessageEvent&) = delete;

  void Deliver() {
    CWindow* window = LookupWindow(m_hwnd);
    if (!window || !window->GetWidget()) return;
    // Set before the handler runs: from here on the payload belongs to the handler, whatever it
    // does to the window. Returning earlier leaves the payload to the destructor.
    m_delivered = true;
    LRESULT result = 0;
    {
      DispatchScope scope;
      result = window->WindowProc(m_message, m_wParam, m_lParam);
    }
    if (m_wait) m_wait->Finish(result);
  }

 private:
  HWND m_hwnd;
  UINT m_message;
  WPARAM m_wParam;
  LPARAM m_lParam;
  std::shared_ptr<SendWait> m_wait;
  bool m_delivered = false;
};

// Receives every queued message on the UI thread, so that they arrive in
// the order they were posted whatever their target.
class MessageDispatcher : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == MessageEventType()) {
      static_cast<MessageEvent*>(event)->Deliver();
      return true;
    }
    return QObject::event(event);
  }
};

// The first message may be posted from a worker thread. A QObject belongs to the thread that made
// it, so the dispatcher is moved to the application's thread, where its events must run. The mutex
// keeps two first callers from making two.
QObject* Dispatcher() {
  static std::mutex mutex;
  static MessageDispatcher* dispatcher = nullptr;  // lives for the process
  std::lock_guard lock(mutex);
  if (!dispatcher) {
    dispatcher = new MessageDispatcher;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && dispatcher->thread() != app->thread()) dispatcher->moveToThread(app->thread());
  }
  return dispatcher;
}

// ---- helpers ------------------------------------------------------------------------------------

HWND ToHandle(std::uintptr_t handle) { return reinterpret_cast<HWND>(handle); }

// Null for plain Qt widgets, which have no CWindow behind them.
HWND HandleOfWidget(const QObject* widget) {
  CWindow* window = WindowFromWidget(widget);
  return window ? window->GetSafeHwnd() : nullptr;
}

POINT PointFromLParam(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  UINT flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Key events carry no button state, so the buttons keep their value from the last mouse or wheel
// event.
void RecordInput(const QInputEvent* event) {
  g_inputModifiers.store(static_cast<unsigned>(event->modifiers().toInt()));
  if (event->isPointerEvent()) {
    g_inputButtons.store(static_cast<unsigned>(static_cast<const QSinglePointEvent*>(event)->buttons().toInt()));
  }
}

Qt::CursorShape CursorShapeOf(int cursorId) {
  switch (cursorId) {
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

// Sends WM_SIZE and WM_MOVE when the widget's size or position differ from
// what the window last heard (always with force).
void NotifyGeometry(CWindow& window, bool force) {
  CWindow::Impl& impl = window.GetImpl();
  QWidget* widget = impl.widget;
  if (!widget) return;
  const QRect geometry = widget->geometry();
  if (force || !impl.geometryKnown || geometry.size() != impl.lastSize) {
    // Stored before the message goes out: if OnSize moves or resizes the window, the nested call
    // compares with the new size and does not repeat this one.
    impl.lastSize = geometry.size();
    impl.erasePending = true;
    WPARAM type = SIZE_RESTORED;
    // Only top-level widgets can be minimized or maximized; children report SIZE_RESTORED.
    if (widget->isWindow() && (widget->windowState() & Qt::WindowMinimized)) type = SIZE_MINIMIZED;
    if (widget->isWindow() && (widget->windowState() & Qt::WindowMaximized)) type = SIZE_MAXIMIZED;
    DispatchScope scope;
    window.WindowProc(WM_SIZE, type, MakePointLParam(geometry.width(), geometry.height()));
  }
  // The WM_SIZE handler may have destroyed the window.
  if (!impl.widget) return;
  if (force || !impl.geometryKnown || geometry.topLeft() != impl.lastPos) {
    impl.lastPos = geometry.topLeft();
    DispatchScope scope;
    window.WindowProc(WM_MOVE, 0, MakePointLParam(geometry.x(), geometry.y()));
  }
  impl.geometryKnown = true;
}

// Ends one window: WM_DESTROY, timers, capture, handle, link. Its child
// windows follow (parents first, as the design's window system does it).
void TearDown(QWidget* widget) {
  if (!widget) return;
  QPointer<QWidget> guard(widget);
  if (CWindow* window = WindowFromWidget(widget)) {
    CWindow::Impl& impl = window->GetImpl();
    {
      DispatchScope scope;
      // Sent while handle, widget and children are still in place, so that OnDestroy can use them.
      window->WindowProc(WM_DESTROY, 0, 0);
    }
    // If the handler already deleted the widget, there is nothing left to take apart, and touching
    // it would be a use after deletion.
    if (!guard) return;
    for (const auto& [id, qtId] : impl.timers) widget->killTimer(qtId);
    impl.timers.clear();
    if (QWidget::mouseGrabber() == widget) widget->releaseMouse();
    // From here on lookups by handle fail, and messages still queued for this window are dropped
    // when their turn comes.
    UnregisterWindow(impl.handle);
    impl.handle = 0;
    // With the widget cleared, a second DestroyWindow returns FALSE and the window object can be
    // created again.
    impl.widget = nullptr;
    impl.screen.reset();
    impl.geometryKnown = false;
    // The widget may outlive the CWindow until its deferred deletion, so its link back is cut.
    if (auto* link = dynamic_cast<WindowWidgetLink*>(widget)) link->Unlink();
  }
  // A copy of guarded pointers, because a child's WM_DESTROY handler may delete siblings and
  // change the widget's own list. Those gone meanwhile are null, which TearDown ignores.
  std::vector<QPointer<QWidget>> children;
  // Plain widgets are walked too, since windows may sit below them.
  for (QObject* child : widget->children()) {
    if (child->isWidgetType()) children.emplace_back(static_cast<QWidget*>(child));
  }
  for (const QPointer<QWidget>& child : children) TearDown(child.data());
}

}  // namespace

// ---- Qt side --------------------------------------------------------------------------------------

CWindow* WindowFromWidget(const QObject* widget) {
  // Also takes null: the cast then gives null, and so does the function.
  const auto* link = dynamic_cast<const WindowWidgetLink*>(widget);
  return link ? link->GetOwner() : nullptr;
}

// Returns 0 for a key without a counterpart; HandleKey then sends no WM_KEYDOWN or WM_KEYUP, but
// the text the key makes still goes out as WM_CHAR.
UINT VirtualKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  // The keypad is checked first because its keys share Qt codes with the main block: Key_5 gives
  // VK_NUMPAD0 + 5 with the keypad modifier and '5' without. Keypad keys not listed here, such as
  // Enter, fall through to the general tables.
  if (keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Period:
      case Qt::Key_Comma: return VK_DECIMAL;
      case Qt::Key_Slash: return VK_DIVIDE;
      default: break;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + static_cast<UINT>(key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + static_cast<UINT>(key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    // Qt reports the character, a virtual key names the physical key. So the plain and the shifted
    // character of one key, paired as on a US keyboard, map to the same code.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: return 0;
  }
}

namespace window_qt {

namespace {

bool HandleMouse(CWindow& window, QMouseEvent* event) {
  RecordInput(event);
  const QPoint pos = event->position().toPoint();
  const LPARAM lParam = MakePointLParam(pos.x(), pos.y());
  // Qt gives the state after the event: a press includes its own button, a release no longer does.
  // WM_LBUTTONDOWN thus carries MK_LBUTTON and WM_LBUTTONUP does not.
  const WPARAM flags = MouseKeyFlags(event->buttons(), event->modifiers());
  UINT message = 0;
  switch (event->type()) {
    case QEvent::MouseMove: message = WM_MOUSEMOVE; break;
    case QEvent::MouseButtonPress:
      message = event->button() == Qt::LeftButton    ? WM_LBUTTONDOWN
                : event->button() == Qt::RightButton ? WM_RBUTTONDOWN
                : event->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                      : 0;
      break;
    case QEvent::MouseButtonRelease:
      message = event->button() == Qt::LeftButton    ? WM_LBUTTONUP
                : event->button() == Qt::RightButton ? WM_RBUTTONUP
                : event->button() == Qt::MiddleButton ? WM_MBUTTONUP
                                                      : 0;
      break;
    case QEvent::MouseButtonDblClick:
      message = event->button() == Qt::LeftButton    ? WM_LBUTTONDBLCLK
                : event->button() == Qt::RightButton ? WM_RBUTTONDBLCLK
                : event->button() == Qt::MiddleButton ? WM_MBUTTONDBLCLK
                                                      : 0;
      break;
    default: break;
  }
  // Further buttons, such as back and forward, leave the message at 0: nothing is sent, but the
  // event is still taken.
  if (message) window.WindowProc(message, flags, lParam);
  // Mouse input never travels on to the parent, as in the design's system.
  event->accept();
  return true;
}

bool HandleKey(CWindow& window, QKeyEvent* event) {
  RecordInput(event);
  const UINT vk = VirtualKeyFromQtKey(event->key(), event->modifiers());
  // The low 8 bits of the scan code go to bits 16 to 23, so 0x1E becomes 0x1E0000. The handlers
  // find it in the high word, their flags argument.
  const LPARAM scan = static_cast<LPARAM>(event->nativeScanCode() & 0xFF) << 16;
  if (event->type() == QEvent::KeyPress) {
    // The low word is the repeat count, 1 for each event. Bit 30 says that the key was down
    // before, which is true only for an auto-repeat.
    const LPARAM lParam = 1 | scan | (event->isAutoRepeat() ? (LPARAM{1} << 30) : 0);
    QPointer<QWidget> guard(window.GetWidget());
    if (vk) window.WindowProc(WM_KEYDOWN, vk, lParam);
    // The WM_KEYDOWN handler may destroy the window, or destroy it and create it anew; in both
    // cases the characters of this key must not reach it.
    if (guard && window.GetWidget() == guard) {
      // One WM_CHAR per code point: a character beyond 16 bits arrives whole, not as two
      // surrogates.
      for (char32_t ch : event->text().toUcs4()) {
        if (!guard || window.GetWidget() != guard) break;
        window.WindowProc(WM_CHAR, ch, lParam);
      }
    }
  } else if (!event->isAutoRepeat() && vk) {
    // Releases that belong to auto-repeat are skipped, so a held key gives many WM_KEYDOWN and one
    // WM_KEYUP. Bit 30 marks the key as down before, bit 31 marks the release.
    window.WindowProc(WM_KEYUP, vk, 1 | scan | (LPARAM{1} << 30) | (LPARAM{1} << 31));
  }
  event->accept();
  return true;
}

bool HandlePaint(CWindow& window, QPaintEvent* event) {
  CWindow::Impl& impl = window.GetImpl();
  if (!impl.screen) impl.screen = CDisplayWindow::ForHandle(window.GetSafeHwnd());
  // This copy keeps the display window alive to the end of the paint even if a handler destroys
  // the window, which resets the one in Impl.
  std::shared_ptr<CDisplayWindow> screen = impl.screen;
  if (!screen) return true;
  std::unique_ptr<CDC> dc = screen->CreateDC();
  if (!dc) return true;
  CRgn clip;
  // Drawing is limited to the region Qt asked for; a handler that paints the whole client area
  // changes only that part.
  clip.GetData().region = event->region();
  dc->SelectClipRgn(&clip);
  QPointer<QWidget> guard(impl.widget);
  if (impl.erasePending) {
    // Cleared before the handler runs, so an Invalidate with erase from inside it is kept for the
    // next paint.
    impl.erasePending = false;
    window.WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0);
  }
  // Skipped when the erase handler has destroyed the window.
  if (guard && impl.widget == guard) window.WindowProc(WM_PAINT, reinterpret_cast<WPARAM>(dc.get()), 0);
  const QRect box = event->region().boundingRect();
  // QRect's right and bottom are the last pixel inside, RECT's are one past it: a box 10 wide from
  // x 0 has right() 9 and gives 10 here.
  screen->MarkDrawn(RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1}, &clip);
  return true;
}

bool HandleToolTip(CWindow& window, QWidget& widget, QHelpEvent* event) {
  const CWindow::Impl& impl = window.GetImpl();
  const QPoint pos = event->pos();
  // The first tool in the list that contains the point and has a text wins; tools with an empty
  // text are passed over.
  for (const CWindow::Impl::Tool& tool : impl.tools) {
    const QRect rect = tool.wholeClient ? widget.rect()
                                        : QRect(tool.rect.left, tool.rect.top, tool.rect.Width(),
                                                tool.rect.Height());
    if (rect.contains(pos) && !tool.text.empty()) {
      QToolTip::showText(event->globalPos(), QString::fromStdString(tool.text), &widget, rect);
      return true;
    }
  }
  QToolTip::hideText();
  event->ignore();
  return true;
}

}  // namespace

bool HandleEvent(CWindow& window, QWidget& widget, QEvent* event) {
  // Covers each branch below: a window destroyed by its own handler keeps its widget until the
  // handler has returned to Qt.
  DispatchScope scope;
  CWindow::Impl& impl = window.GetImpl();
  switch (event->type()) {
    case QEvent::Paint: return HandlePaint(window, static_cast<QPaintEvent*>(event));
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return HandleMouse(window, static_cast<QMouseEvent*>(event));
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      RecordInput(wheel);
      // The wheel message carries screen coordinates, unlike the client coordinates of the other
      // mouse messages, so it can be passed to a parent unchanged.
      const QPoint global = wheel->globalPosition().toPoint();
      // The delta travels as a signed 16-bit value in the high word: -120 is stored as 0xFF88 and
      // read back as -120. Larger values are clamped so that they do not change sign.
      const int delta = std::clamp(wheel->angleDelta().y(), -32768, 32767);
      const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseKeyFlags(wheel->buttons(), wheel->modifiers())),
                                       static_cast<WORD>(static_cast<SHORT>(delta)));
      // The default handling passes it on to the parent (DefWindowProc).
      window.WindowProc(WM_MOUSEWHEEL, wParam, MakePointLParam(global.x(), global.y()));
      event->accept();
      return true;
    }
    case QEvent::Leave:
      if (impl.trackLeave) {
        // Cleared first, so that the handler can call TrackMouseLeave again for the next time.
        impl.trackLeave = false;
        window.WindowProc(WM_MOUSELEAVE, 0, 0);
      }
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return HandleKey(window, static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn: {
      // The owner before this one, null when it was a plain widget or has been deleted since. It
      // must be read before g_focusOwner is replaced.
      const HWND old = HandleOfWidget(g_focusOwner.data());
      g_focusOwner = &widget;
      window.WindowProc(WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
      return true;
    }
    case QEvent::FocusOut: {
      QWidget* next = QApplication::focusWidget();
      // When Qt still names this widget as the focus widget, no other window is gaining the focus,
      // so the handler gets null.
      const HWND gaining = next == &widget ? nullptr : HandleOfWidget(next);
      window.WindowProc(WM_KILLFOCUS, reinterpret_cast<WPARAM>(gaining), 0);
      return true;
    }
    case QEvent::Resize:
    case QEvent::Move:
      // Nothing is sent when MoveWindow or ShowWindow has already reported this geometry.
      // Returning false lets Qt go on with its own handling.
      NotifyGeometry(window, false);
      return false;
    case QEvent::Timer: {
      const int qtId = static_cast<QTimerEvent*>(event)->timerId();
      // The handler may set or kill timers and so change this map; the loop therefore returns
      // right after the call and never advances the iterator.
      for (const auto& [id, running] : impl.timers) {
        if (running == qtId) {
          window.WindowProc(WM_TIMER, id, 0);
          return true;
        }
      }
      return false;
    }
    case QEvent::ToolTip: return HandleToolTip(window, widget, static_cast<QHelpEvent*>(event));
    case QEvent::Close:
      // Refused towards Qt, so that Qt does not close the widget itself. WM_CLOSE decides: the
      // default OnClose destroys the window, an override may keep it.
      event->ignore();
      window.WindowProc(WM_CLOSE, 0, 0);
      return true;
    default: return false;
  }
}

void WidgetDeleted(CWindow& window) { TearDown(window.GetWidget()); }

}  // namespace window_qt

// ---- CWindow -----------------------------------------------------------------------------------------

CWindow::CWindow() : m_impl(std::make_unique<Impl>()) {}

// At this point the derived part is gone, so WM_DESTROY reaches only CWindow's own OnDestroy. A
// derived class that needs its handler must destroy the window in its own destructor.
CWindow::~CWindow() { DestroyWindow(); }

QWidget* CWindow::MakeWidget(QWidget* parent, int flags) {
  return new WindowWidget<QWidget>(this, parent, Qt::WindowFlags::fromInt(flags));
}

BOOL CWindow::Create(CWindow* parent, DWORD style, const RECT& rect, UINT id, std::string_view text) {
  // One window per object at a time, and only on the UI thread, where Qt allows widgets.
  if (m_impl->widget || !IsUiThread()) return FALSE;
  QWidget* parentWidget = parent ? parent->GetWidget() : nullptr;
  const bool child = (style & WS_CHILD) != 0;
  if (child && !parentWidget) return FALSE;
  Qt::WindowFlags flags = child ? Qt::Widget : Qt::Window;
  if (!child && (style & WS_POPUP)) flags |= Qt::FramelessWindowHint;

  // Runs once per process, with the first window that gets this far.
  static const bool resolverInstalled = [] {
    SetDisplayWidgetResolver(&ResolveWindowWidget);
    return true;
  }();
  (void)resolverInstalled;

  QWidget* widget = MakeWidget(parentWidget, static_cast<int>(flags.toInt()));
  m_impl->widget = widget;
  // Visibility and the disabled state are left out, because GetStyle reads them from the widget; a
  // stored copy could go stale.
  m_impl->style = style & ~(WS_VISIBLE | WS_DISABLED);
  m_impl->id = id;
  m_impl->text = std::string(text);
  m_impl->erasePending = true;
  m_impl->geometryKnown = false;
  widget->setMouseTracking(true);
  if (!child) widget->setWindowTitle(QString::fromStdString(m_impl->text));
  // Needs m_impl->widget set before it, since GetSafeHwnd answers null without a widget, and must
  // come before CDisplayWindow::ForHandle below, which takes the handle.
  m_impl->handle = RegisterWindow(this);
  widget->setGeometry(rect.left, rect.top, std::max<LONG>(rect.Width(), 0), std::max<LONG>(rect.Height(), 0));
  if (style & WS_DISABLED) widget->setEnabled(false);
  if (!child || !(style & WS_VISIBLE)) widget->hide();
  m_impl->screen = CDisplayWindow::ForHandle(GetSafeHwnd());

  // Lives on this stack frame, so an OnCreate handler must copy what it wants to keep.
  CREATESTRUCT create;
  create.hwndParent = parent ? parent->GetSafeHwnd() : nullptr;
  create.x = rect.left;
  create.y = rect.top;
  create.cx = rect.Width();
  create.cy = rect.Height();
  create.style = style;
  create.id = id;
  LRESULT created = 0;
  {
    DispatchScope scope;
    created = WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
  }
  // -1 from OnCreate refuses the window. If the handler destroyed it itself, the DestroyWindow
  // call here finds no widget and does nothing.
  if (created == -1 || !m_impl->widget) {
    DestroyWindow();
    return FALSE;
  }
  // Gives the window its first WM_SIZE and WM_MOVE after WM_CREATE and before it is shown.
  NotifyGeometry(*this, true);
  if (!m_impl->widget) return FALSE;
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  // Showing sends messages as well, so the window may be gone again by now.
  return m_impl->widget ? TRUE : FALSE;
}

BOOL CWindow::DestroyWindow() {
  // A guarded pointer, because a handler called by TearDown may delete the widget; the check after
  // TearDown then ends the function.
  QPointer<QWidget> widget = m_impl->widget;
  if (!widget) return FALSE;
  TearDown(widget);
  if (!widget) return TRUE;
  // Hidden at once, since the widget itself may stay until its deferred deletion.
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

HWND CWindow::GetSafeHwnd() const { return m_impl->widget ? ToHandle(m_impl->handle) : nullptr; }

CWindow* CWindow::FromHandle(HWND hwnd) { return LookupWindow(hwnd); }

QWidget* CWindow::GetWidget() const { return m_impl->widget.data(); }

// ---- messages ----------------------------------------------------------------------------------------

LRESULT CWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Messages that carry a pointer are checked for 0 before it is followed, since a caller can
    // send any message with empty parameters.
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
    // Width and height are read as unsigned words, while WM_MOVE below uses the signed macros: a
    // window left of or above its origin has negative coordinates.
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_MOVE: OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam))); return 0;
    case WM_CLOSE: OnClose(); return 0;
    default: return DefWindowProc(message, wParam, lParam);
  }
}

LRESULT CWindow::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The wheel goes on to the parent of a child window that leaves it.
  if (message == WM_MOUSEWHEEL && (GetStyle() & WS_CHILD)) {
    // The parent's WindowProc calls its OnMouseWheel, whose default comes back here. The message
    // so climbs until an override answers or a window without WS_CHILD is reached.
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
  // Packs flags and delta back into the message form, so that DefWindowProc can hand it to the
  // parent unchanged.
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
void CWindow::OnClose() { DestroyWindow(); }

// ---- timers -------------------------------------------------------------------------------------------

UINT_PTR CWindow::SetTimer(UINT_PTR id, UINT elapse) {
  QWidget* widget = m_impl->widget;
  if (!widget || id == 0) return 0;
  // Setting a timer under an id in use replaces it. The old Qt timer has to be killed first, or it
  // would run on with no entry that could stop it.
  auto found = m_impl->timers.find(id);
  if (found != m_impl->timers.end()) {
    widget->killTimer(found->second);
    m_impl->timers.erase(found);
  }
  // Intervals below 10 ms are raised to 10, so 0 does not make a timer that fires without pause;
  // values above INT_MAX are cut to fit Qt's int.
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

void CWindow::InvalidateRect(const RECT* rect, BOOL erase) {
  QWidget* widget = m_impl->widget;
  if (!widget) return;
  // A call without erase does not take back an erase asked for earlier; the flag stays until the
  // next paint.
  if (erase) m_impl->erasePending = true;
  if (rect) {
    widget->update(QRect(rect->left, rect->top, rect->Width(), rect->Height()));
  } else {
    widget->update();
  }
}

void CWindow::UpdateWindow() {
  QWidget* widget = m_impl->widget;
  // repaint() paints before it returns, whereas the update() of InvalidateRect only queues a
  // paint.
  if (widget && widget->isVisible()) widget->repaint();
}

void CWindow::SetBackgroundColor(COLORREF color) { m_impl->background = color; }

// ---- mouse ---------------------------------------------------------------------------------------------

CWindow* CWindow::SetCapture() {
  CWindow* previous = GetCapture();
  QWidget* widget = m_impl->widget;
  // Qt grabs the mouse only for visible widgets, so a hidden window leaves the capture as it is.
  if (!widget || !widget->isVisible()) return previous;
  if (previous == this) return previous;
  widget->grabMouse();
  if (previous) {
    DispatchScope scope;
    // Sent after the grab has moved: a GetCapture inside the handler already names the new owner,
    // whose handle is in lParam.
    previous->WindowProc(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(GetSafeHwnd()));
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
  // A known id is replaced in place, so the tool keeps its rank where areas overlap; a new one
  // goes to the end.
  auto found = std::find_if(tools.begin(), tools.end(), [id](const Impl::Tool& t) { return t.id == id; });
  if (found != tools.end()) {
    *found = std::move(tool);
  } else {
    tools.push_back(std::move(tool));
  }
}

void CWindow::RemoveToolTip(UINT id) {
  auto& tools = m_impl->tools;
  tools.erase(std::remove_if(tools.begin(), tools.end(), [id](const Impl::Tool& t) { return t.id == id; }),
              tools.end());
}

BOOL CWindow::SetToolTipText(UINT id, std::string_view text) {
  for (Impl::Tool& tool : m_impl->tools) {
    if (tool.id == id) {
      tool.text = std::string(text);
      return TRUE;
    }
  }
  return FALSE;
}

std::string CWindow::GetToolTipAt(POINT point) const {
  RECT client;
  GetClientRect(&client);
  for (const Impl::Tool& tool : m_impl->tools) {
    const RECT& r = tool.wholeClient ? client : tool.rect;
    // The left and top edges belong to the area, the right and bottom edges do not.
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return tool.text;
  }
  return {};
}

// ---- geometry, visibility, state ---------------------------------------------------------------------------

BOOL CWindow::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  QWidget* widget = m_impl->widget;
  if (!widget) return FALSE;
  widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
  // Qt holds back the resize and move events of a hidden widget, so the window is told here. If Qt
  // did send them at once, the geometry is already recorded and nothing goes out twice.
  NotifyGeometry(*this, false);
  if (repaint && m_impl->widget) m_impl->widget->update();
  return TRUE;
}

BOOL CWindow::MoveWindow(const RECT& rect, BOOL repaint) {
  return MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

BOOL CWindow::SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  QWidget* widget = m_impl->widget;
  if (!widget) return FALSE;
  // Starts from the present geometry, so the part that SWP_NOMOVE or SWP_NOSIZE excludes stays as
  // it is.
  QRect geometry = widget->geometry();
  if (!(flags & SWP_NOMOVE)) geometry.moveTo(x, y);
  if (!(flags & SWP_NOSIZE)) geometry.setSize(QSize(std::max(width, 0), std::max(height, 0)));
  if (geometry != widget->geometry()) widget->setGeometry(geometry);
  if (!(flags & SWP_NOZORDER)) {
    // HWND_BOTTOM is a marker and no real handle, so it is tested before the lookup. Only a
    // sibling can be the window to go under; for anything else the widget goes to the top.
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
  // The messages sent by NotifyGeometry may have destroyed the window; the position was set, so
  // the answer is still TRUE.
  if (!m_impl->widget) return TRUE;
  if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return TRUE;
}

BOOL CWindow::ShowWindow(int command) {
  QWidget* widget = m_impl->widget;
  if (!widget) return FALSE;
  // Asks for the window's own state, not isVisible: a child of a hidden parent that was not hidden
  // itself counts as shown.
  const bool wasVisible = !widget->isHidden();
  const bool show = command != SW_HIDE;
  // WM_SHOWWINDOW goes out only on a change and before the widget changes.
  if (show != wasVisible) {
    DispatchScope scope;
    WindowProc(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  }
  // Read again because the WM_SHOWWINDOW handler may have destroyed the window.
  widget = m_impl->widget;
  if (!widget) return wasVisible ? TRUE : FALSE;
  if (!show) {
    widget->hide();
  } else if (!widget->isWindow()) {
    widget->show();
  } else {
    // Set on every call, because the attribute stays on the widget: a later SW_SHOW must activate
    // again after an SW_SHOWNA.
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
  if (redraw) widget->update();
  return TRUE;
}

BOOL CWindow::IsWindowVisible() const { return m_impl->widget && m_impl->widget->isVisible() ? TRUE : FALSE; }

BOOL CWindow::EnableWindow(BOOL enable) {
  QWidget* widget = m_impl->widget;
  if (!widget) return FALSE;
  const bool wasDisabled = !IsWindowEnabled();
  // Nothing to do when the state already matches: a disabled window with enable FALSE gives true
  // == true, and no WM_ENABLE is sent. The result tells whether the window was disabled before.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  widget->setEnabled(enable != FALSE);
  DispatchScope scope;
  WindowProc(WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL CWindow::IsWindowEnabled() const {
  QWidget* widget = m_impl->widget;
  // Tests only the widget's own setting: a child whose parent is disabled still reports itself as
  // enabled.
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
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  *rect = RECT{origin.x(), origin.y(), origin.x() + widget->width(), origin.y() + widget->height()};
}

void CWindow::ClientToScreen(POINT* point) const {
  QWidget* widget = m_impl->widget;
  if (!widget || !point) return;
  const QPoint p = widget->mapToGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
}

void CWindow::ClientToScreen(RECT* rect) const {
  if (!rect) return;
  // The two corners are converted one by one; without a widget they stay unchanged, and so does
  // the rectangle.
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
  return widget ? WindowFromWidget(widget->parentWidget()) : nullptr;
}

UINT CWindow::GetDlgCtrlID() const { return m_impl->id; }

void CWindow::SetDlgCtrlID(UINT id) { m_impl->id = id; }

CWindow* CWindow::GetDlgItem(UINT id) const {
  for (CWindow* child : GetChildren()) {
    // Looks at direct children only and returns the first one with this id.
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
    // Top-level windows with this one as their Qt parent are owned windows, not children, and are
    // left out.
    if (window && !window->GetWidget()->isWindow()) result.push_back(window);
  }
  return result;
}

void CWindow::SetWindowText(std::string_view text) {
  m_impl->text = std::string(text);
  QWidget* widget = m_impl->widget;
  if (!widget) return;
  if (widget->isWindow()) widget->setWindowTitle(QString::fromStdString(m_impl->text));
  widget->update();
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
  // These bits are masked out of both arguments: visibility and enabling have their own functions,
  // and child or popup is settled by Create. ModifyStyle(WS_VISIBLE, 0) thus changes nothing.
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
  // Noted before setFocus, whose focus handlers may already ask GetFocus.
  g_focusRequest = widget;
  widget->setFocus(Qt::OtherFocusReason);
  return previous;
}

// ---- handle-based functions -------------------------------------------------------------------------------

BOOL IsWindow(HWND hwnd) { return LookupWindow(hwnd) ? TRUE : FALSE; }

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!QCoreApplication::instance() || !IsWindow(hwnd)) {
    // The payload is released on failure too, so a caller hands it over in every case and must not
    // free it after a FALSE.
    ReleasePayload(message, lParam);
    return FALSE;
  }
  // Qt owns the event and deletes it after delivery, or undelivered when its queue is cleared; its
  // destructor relies on that.
  QCoreApplication::postEvent(Dispatcher(), new MessageEvent(hwnd, message, wParam, lParam, nullptr));
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // On the UI thread the handler is called directly and so runs ahead of messages still queued.
  // Queueing and waiting here would block the very thread that has to deliver.
  if (IsUiThread()) {
    CWindow* window = LookupWindow(hwnd);
    if (!window || !window->GetWidget()) {
      ReleasePayload(message, lParam);
      return 0;
    }
    DispatchScope scope;
    return window->WindowProc(message, wParam, lParam);
  }
  if (!QCoreApplication::instance() || !IsWindow(hwnd)) {
    ReleasePayload(message, lParam);
    return 0;
  }
  auto wait = std::make_shared<SendWait>();
  // The window may be destroyed between the check above and the delivery. The event's destructor
  // then finishes the wait with 0, so the sender does not hang.
  QCoreApplication::postEvent(Dispatcher(), new MessageEvent(hwnd, message, wParam, lParam, wait));
  std::unique_lock lock(wait->mutex);
  // The predicate also covers a message finished before this thread began to wait.
  wait->done.wait(lock, [&wait] { return wait->finished; });
  return wait->result;
}

void RegisterMessagePayload(UINT message, MessagePayloadRelease release) {
  PayloadTable& table = Payloads();
  std::lock_guard lock(table.mutex);
  // A null release function removes the rule; a second registration for a message replaces the
  // first.
  if (release) {
    table.releases[message] = release;
  } else {
    table.releases.erase(message);
  }
}

CWindow* GetFocus() {
  if (!IsUiThread()) return nullptr;
  // Focus on a plain Qt widget gives null here; the remembered request is used only when Qt names
  // no focus widget at all.
  if (QWidget* focus = QApplication::focusWidget()) return WindowFromWidget(focus);
  // The focus given while the top-level window is not active yet: the
  // window holds it as soon as its top-level window is activated.
  QWidget* requested = g_focusRequest.data();
  // The request counts only while it is still the pending focus widget of its top-level window; a
  // later focus change there makes it void.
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
  if (!grabber) return TRUE;
  // Released before the message, so GetCapture inside the handler is already null; the lParam of 0
  // says that no other window took over.
  grabber->releaseMouse();
  if (CWindow* window = WindowFromWidget(grabber)) {
    DispatchScope scope;
    window->WindowProc(WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

SHORT GetKeyState(int vk) {
  // The answer is the state at the last input event this layer handled, not the state of the
  // keyboard at this moment.
  const auto modifiers = Qt::KeyboardModifiers::fromInt(static_cast<int>(g_inputModifiers.load()));
  const auto buttons = Qt::MouseButtons::fromInt(static_cast<int>(g_inputButtons.load()));
  bool down = false;
  switch (vk) {
    case VK_SHIFT: down = modifiers & Qt::ShiftModifier; break;
    case VK_CONTROL: down = modifiers & Qt::ControlModifier; break;
    case VK_MENU: down = modifiers & Qt::AltModifier; break;
    case VK_LBUTTON: down = buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = buttons & Qt::MiddleButton; break;
    default: break;
  }
  // Only the high bit is used, which makes the SHORT negative while the key is down. Keys outside
  // the list above report 0.
  return down ? static_cast<SHORT>(0x8000) : SHORT{0};
}

void PumpMessages() {
  if (!IsUiThread()) return;
  // Deferred deletions are not carried out by a bare processEvents call, which is why they get
  // their own pass below.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Widgets of windows destroyed inside handlers go now, unless a handler
  // is still running (then its own widget could be among them).
  if (g_dispatchDepth == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- tool-tip control ------------------------------------------------------------------------------------------

BOOL CToolTipCtrl::AddTool(CWindow* window, std::string_view text, const RECT* rect, UINT id) {
  // The tools are stored in the window itself and not in this control, so they stay when the
  // control goes.
  if (!window) return FALSE;
  window->AddToolTip(id, rect, text);
  return TRUE;
}

void CToolTipCtrl::DelTool(CWindow* window, UINT id) {
  if (window) window->RemoveToolTip(id);
}

void CToolTipCtrl::UpdateTipText(std::string_view text, CWindow* window, UINT id) {
  if (window) window->SetToolTipText(id, text);
}
