#pragma once
// The Qt side of the window layer: the widget class behind every CWindow
// and the mapping of Qt keys to virtual-key codes (virtual_keys.h).
// Include it only in sources that use Qt anyway (window classes over other
// widget kinds, such as dialogs, and tests); widely included headers use
// window.h.

#include <QWidget>

#include "platform/ui/window/virtual_keys.h"  // VirtualKeyFromQtKey
#include "platform/ui/window/window.h"

class QEvent;

// The link from a widget to its window object. Cut (null) once the window
// is destroyed, even while the widget waits to be deleted.
// An in-process server may carry its own copy of the window layer, whose
// widgets live in the program's widget tree (and the other way round);
// the same classes exist in both copies, so a widget of the other copy is
// told apart by the copy that made it, and has no window here.
class WindowWidgetLink {
 public:
  explicit WindowWidgetLink(CWindow* owner) : m_owner(owner), m_copy(WindowLayerCopy()) {}
  virtual ~WindowWidgetLink() = default;
  WindowWidgetLink(const WindowWidgetLink&) = delete;
  WindowWidgetLink& operator=(const WindowWidgetLink&) = delete;

  // Null for a widget of another copy of the window layer.
  CWindow* GetOwner() const { return m_copy == WindowLayerCopy() ? m_owner : nullptr; }
  void Unlink() {
    if (m_copy == WindowLayerCopy()) m_owner = nullptr;
  }

  // This copy of the window layer (an address of its own).
  static const void* WindowLayerCopy();

 private:
  CWindow* m_owner;
  const void* m_copy;
};

namespace window_qt {
// The window layer's handling of an event of a window's widget; true when
// the event was taken (the widget class then does nothing more with it).
bool HandleEvent(CWindow& window, QWidget& widget, QEvent* event);
// The widget of a live window is being deleted by Qt (its parent widget
// went): the window is destroyed as DestroyWindow would.
void WidgetDeleted(CWindow& window);
}  // namespace window_qt

// The widget of a window, over any widget class (QWidget, QDialog, ...).
template <class Base>
class WindowWidget : public Base, public WindowWidgetLink {
 public:
  WindowWidget(CWindow* owner, QWidget* parent, Qt::WindowFlags flags)
      : Base(parent, flags), WindowWidgetLink(owner) {}
  ~WindowWidget() override {
    if (CWindow* owner = GetOwner()) window_qt::WidgetDeleted(*owner);
  }

 protected:
  bool event(QEvent* event) override {
    if (CWindow* owner = GetOwner()) {
      if (window_qt::HandleEvent(*owner, *this, event)) return true;
    }
    return Base::event(event);
  }
};

// The window object of a widget made by the window layer; null for other
// widgets and for widgets whose window was destroyed.
CWindow* WindowFromWidget(const QObject* widget);

// Whether an object an application-wide event filter sees is a widget.
// Such a filter sees every object's events, Qt WebEngine's among them,
// whose classes are built without run-time type information: the
// undefined-behaviour sanitizer's check of a member call's dynamic type
// cannot read theirs and takes it for a broken object, though the call
// only reads QObject's own flag. The check is left out of these calls.
__attribute__((no_sanitize("vptr"))) inline bool IsWidgetObject(const QObject* object) {
  return object->isWidgetType();
}
// Whether such an object is a top-level window of Qt's (QWindow).
__attribute__((no_sanitize("vptr"))) inline bool IsWindowObject(const QObject* object) {
  return object->isWindowType();
}
