// The mapping of Qt events of a window's widget to its messages: mouse,
// wheel, keys, paint, focus, size and position, timers, tool tips and
// close; and the input state GetKeyState reports.

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QTimerEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/gdi/gdi_private.h"
#include "platform/ui/gdi/region.h"
#include "platform/ui/window/virtual_keys.h"
#include "platform/ui/window/window_private.h"
#include "platform/ui/window/window_qt.h"

using window_private::DispatchScope;
using window_private::NotifyGeometry;

namespace {

// Modifier keys and mouse buttons of the last input event (GetKeyState).
std::atomic<unsigned> g_inputModifiers{0};
std::atomic<unsigned> g_inputButtons{0};

// The window that last received the focus.
QPointer<QWidget> g_focusOwner;

// Null when no CWindow stands behind the widget, so focus messages carry a null handle where the
// other side is a plain Qt widget.
HWND HandleOfWidget(const QObject* widget) {
  CWindow* window = WindowFromWidget(widget);
  return window ? window->GetSafeHwnd() : nullptr;
}

// Builds the key state word of mouse and wheel messages. Left button with Shift gives MK_LBUTTON |
// MK_SHIFT, 0x0001 | 0x0004 = 5. Alt has no flag here; handlers get it from GetKeyState.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  UINT flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Runs before the message is dispatched, so a handler that calls GetKeyState sees the state of the
// event it is handling. Key events carry no buttons and leave the recorded ones as they were. The
// cast holds because the pointer events passed in are mouse and wheel events.
void RecordInput(const QInputEvent* event) {
  g_inputModifiers.store(static_cast<unsigned>(event->modifiers().toInt()));
  if (event->isPointerEvent()) {
    g_inputButtons.store(static_cast<unsigned>(static_cast<const QSinglePointEvent*>(event)->buttons().toInt()));
  }
}

}  // namespace

namespace window_qt {

namespace {

bool HandleMouse(CWindow& window, QMouseEvent* event) {
  RecordInput(event);
  const QPoint pos = event->position().toPoint();
  const LPARAM lParam = MakePointLParam(pos.x(), pos.y());
  // Qt leaves the button being released out of buttons(), so WM_LBUTTONUP comes without
  // MK_LBUTTON, while the press has it.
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
  // Zero means a button other than left, right and middle: no message goes out, but the event
  // still counts as handled.
  if (message) window.Dispatch(message, flags, lParam);
  // Mouse input never travels on to the parent, as in the classic window system.
  event->accept();
  return true;
}

bool HandleKey(CWindow& window, QKeyEvent* event) {
  RecordInput(event);
  const UINT vk = VirtualKeyFromQtKey(event->key(), event->modifiers());
  // The low eight bits of the scan code go to bits 16 to 23: 0x1E becomes 0x1E0000.
  const LPARAM scan = static_cast<LPARAM>(event->nativeScanCode() & 0xFF) << 16;
  if (event->type() == QEvent::KeyPress) {
    // The repeat count of compressed auto-repeat presses (at least 1).
    const LPARAM repeat = std::clamp(event->count(), 1, 0xFFFF);
    // Bits 0 to 15 hold the repeat count and bit 30 says the key was down already. A held key with
    // scan code 0x1E and count 1 gives 0x401E0001.
    const LPARAM lParam = repeat | scan | (event->isAutoRepeat() ? (LPARAM{1} << 30) : 0);
    // The WM_KEYDOWN handler may destroy the widget or tie the window to another one; the
    // characters then have no receiver. The guard is tested first, so the window is not asked once
    // the widget is gone.
    QPointer<QWidget> guard(window.GetWidget());
    if (vk) window.Dispatch(WM_KEYDOWN, vk, lParam);
    if (guard && window.GetWidget() == guard) {
      // One WM_CHAR per code point, so a character beyond 0xFFFF arrives whole and not as two
      // surrogates. Text is sent even when the key has no virtual key code.
      for (char32_t ch : event->text().toUcs4()) {
        if (!guard || window.GetWidget() != guard) break;
        window.Dispatch(WM_CHAR, ch, lParam);
      }
    }
  } else if (!event->isAutoRepeat() && vk) {
    // Qt also reports releases between auto-repeats; they are dropped above, so a held key gives
    // many WM_KEYDOWN and one WM_KEYUP. Bits 30 and 31 mark a key that was down and is now going
    // up: scan code 0x1E gives 0xC01E0001.
    window.Dispatch(WM_KEYUP, vk, 1 | scan | (LPARAM{1} << 30) | (LPARAM{1} << 31));
  }
  event->accept();
  return true;
}

// Paints in two steps on one DC: WM_ERASEBKGND if an erase is pending, then WM_PAINT. The DC
// travels in wParam and lives until this function returns, so handlers must not keep it.
bool HandlePaint(CWindow& window, QPaintEvent* event) {
  CWindow::Impl& impl = window.GetImpl();
  if (!impl.screen) impl.screen = CDisplayWindow::ForHandle(window.GetSafeHwnd());
  // The local reference keeps the display object alive through both handlers, for MarkDrawn at the
  // end.
  std::shared_ptr<CDisplayWindow> screen = impl.screen;
  if (!screen) return true;
  QRegion area = event->region();
  if (impl.keepPixels) {
    // The kept pixels show again (the display presents them after this);
    // only what was invalidated is painted.
    area &= impl.invalid;
    if (area.isEmpty()) return true;
    // Taken off before the handlers run, so what they invalidate meanwhile stays recorded for the
    // next paint. With 0..100 exposed and 10..20 invalid, only 10..20 is painted and removed.
    impl.invalid -= area;
  }
  CRgn clip;
  clip.GetData().region = area;
  std::unique_ptr<CDC> dc = screen->CreatePaintDC(clip, window.PaintsOpaque());
  if (!dc) return true;
  QPointer<QWidget> guard(impl.widget);
  if (impl.erasePending) {
    // Cleared before the dispatch, so an erase requested by the handler itself is not lost.
    impl.erasePending = false;
    window.Dispatch(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0);
  }
  if (guard && impl.widget == guard) window.Dispatch(WM_PAINT, reinterpret_cast<WPARAM>(dc.get()), 0);
  const QRect box = area.boundingRect();
  // QRect::right() is the last pixel inside, RECT's right edge the first one outside: an area 10
  // wide at x = 5 has right() 14 and needs 15.
  screen->MarkDrawn(RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1}, &clip);
  return true;
}

// The first tool that contains the point and has text wins; one with empty text lets later tools
// have their turn. The rectangle given to showText makes Qt hide the tip once the mouse leaves it.
bool HandleToolTip(CWindow& window, QWidget& widget, QHelpEvent* event) {
  const CWindow::Impl& impl = window.GetImpl();
  const QPoint pos = event->pos();
  for (const CWindow::Impl::Tool& tool : impl.tools) {
    const QRect rect = tool.wholeClient ? widget.rect()
                                        : QRect(tool.rect.left, tool.rect.top, tool.rect.Width(),
                                                tool.rect.Height());
    if (!rect.contains(pos)) continue;
    const std::string text = tool.callback ? window.GetToolTipAt(POINT{pos.x(), pos.y()}) : tool.text;
    if (!text.empty()) {
      QToolTip::showText(event->globalPos(), QString::fromStdString(text), &widget, rect);
      return true;
    }
  }
  QToolTip::hideText();
  // An ignored tool tip event goes on to the parent widget, which may have a tip of its own.
  event->ignore();
  return true;
}

}  // namespace

bool HandleEvent(CWindow& window, QWidget& widget, QEvent* event) {
  // Counted before anything is dispatched, so a widget that a handler destroys outlives this call
  // and the references to it stay usable.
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
      // Wheel messages carry the screen position, unlike the other mouse messages, which carry the
      // position within the widget.
      const QPoint global = wheel->globalPosition().toPoint();
      // The delta must fit the signed high word of wParam: 120 is stored as 0x0078, -120 as
      // 0xFF88.
      const int delta = std::clamp(wheel->angleDelta().y(), -32768, 32767);
      const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseKeyFlags(wheel->buttons(), wheel->modifiers())),
                                       static_cast<WORD>(static_cast<SHORT>(delta)));
      // The default handling passes it on to the parent (DefWindowProc).
      window.Dispatch(WM_MOUSEWHEEL, wParam, MakePointLParam(global.x(), global.y()));
      event->accept();
      return true;
    }
    case QEvent::Leave:
      if (impl.trackLeave) {
        // One request gives one WM_MOUSELEAVE. Clearing the flag first lets the handler ask again.
        impl.trackLeave = false;
        window.Dispatch(WM_MOUSELEAVE, 0, 0);
      }
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return HandleKey(window, static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn: {
      // Read before the owner is replaced below. The QPointer is null if the previous owner was
      // deleted in the meantime.
      const HWND old = HandleOfWidget(g_focusOwner.data());
      g_focusOwner = &widget;
      window.Dispatch(WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
      return true;
    }
    case QEvent::FocusOut: {
      QWidget* next = QApplication::focusWidget();
      // Qt may still name this widget as the focus widget; no other window gains the focus then,
      // and the handle is null.
      const HWND gaining = next == &widget ? nullptr : HandleOfWidget(next);
      window.Dispatch(WM_KILLFOCUS, reinterpret_cast<WPARAM>(gaining), 0);
      return true;
    }
    case QEvent::Resize:
    case QEvent::Move:
      NotifyGeometry(window, false);
      return false;
    case QEvent::Timer: {
      const int qtId = static_cast<QTimerEvent*>(event)->timerId();
      for (const auto& [id, running] : impl.timers) {
        if (running == qtId) {
          window.Dispatch(WM_TIMER, id, 0);
          // Leaves the loop right after the dispatch, because the handler may start or stop timers
          // and so change the map being walked.
          return true;
        }
      }
      return false;
    }
    case QEvent::ToolTip: return HandleToolTip(window, widget, static_cast<QHelpEvent*>(event));
    case QEvent::ApplicationPaletteChange: {
      // Qt tells the top-level widgets; every window of the program learns
      // that GetSysColor changed, children after their top-level window.
      if (!widget.isWindow()) return false;
      std::vector<HWND> handles{window.GetSafeHwnd()};
      for (QWidget* child : widget.findChildren<QWidget*>()) {
        if (CWindow* w = WindowFromWidget(child)) handles.push_back(w->GetSafeHwnd());
      }
      // By handle: a window that a handler destroys is skipped.
      for (HWND hwnd : handles) {
        CWindow* w = CWindow::FromHandle(hwnd);
        if (!w) continue;
        // Kept pixels may show the old colours: such windows paint again.
        if (w->GetImpl().keepPixels) w->Invalidate(TRUE);
        // Looked up anew after Invalidate, so the message goes only to a handle that still has a
        // window.
        if ((w = CWindow::FromHandle(hwnd))) w->Dispatch(WM_SYSCOLORCHANGE, 0, 0);
      }
      return false;
    }
    case QEvent::Close:
      // Keeps Qt from closing the widget by itself; whether the window ends is up to the WM_CLOSE
      // handling. Done first, so the event is not touched after the handler.
      event->ignore();
      window.Dispatch(WM_CLOSE, 0, 0);
      return true;
    default: return false;
  }
}

}  // namespace window_qt

// ---- input state ---------------------------------------------------------------------------------------

SHORT GetKeyState(int vk) {
  // Reports the state as of the last recorded input event, not of the hardware at this moment.
  // Keys and buttons not listed below read as up.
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
  // Down sets the sign bit, so callers can test for a negative result or mask with 0x8000. The low
  // toggle bit is never set.
  return down ? static_cast<SHORT>(0x8000) : SHORT{0};
}
