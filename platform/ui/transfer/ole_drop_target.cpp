/*
 * Carries Qt's drag events on a registered widget to a COleDropTarget and turns the DROPEFFECT
 * answers back into Qt drop actions. Register installs an event filter on the widget and enters
 * the target in a table by HWND; the filter calls DragEnter, DragOver, DragLeave and Drop, and
 * these call the virtual handlers. State keeps the data object from enter until leave or drop, and
 * its `over` flag gates the calls: with no drag entered, DragOver and Drop answer DROPEFFECT_NONE.
 * Revoke ends a running drag first and then undoes Register.
 */
#include "platform/ui/transfer/ole_drop_target.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPointer>
#include <QWidget>
#include <unordered_map>

#include "platform/ui/transfer/ole_data_private.h"
#include "platform/ui/controls/tree_ctrl.h"
#include "platform/ui/window/window.h"

namespace {

// The pointers are not owned. An entry goes when its target revokes, which the destructor also
// does, so the table keeps no destroyed target.
std::unordered_map<HWND, COleDropTarget*>& Targets() {
  static std::unordered_map<HWND, COleDropTarget*> targets;
  return targets;
}

DWORD KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  DWORD keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

DWORD EffectsOf(Qt::DropActions actions) {
  DWORD effects = 0;
  if (actions & Qt::CopyAction) effects |= DROPEFFECT_COPY;
  if (actions & Qt::MoveAction) effects |= DROPEFFECT_MOVE;
  if (actions & Qt::LinkAction) effects |= DROPEFFECT_LINK;
  return effects;
}

// Move wins over copy and copy over link, the same order as in SingleEffect; the two must agree,
// or the action shown during the drag differs from the effect of the drop. Move and copy together
// (3) give MoveAction.
Qt::DropAction ActionOf(DWORD effect) {
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

// The one effect a drop takes from an answer of several.
DWORD SingleEffect(DWORD effects) {
  if (effects & DROPEFFECT_MOVE) return DROPEFFECT_MOVE;
  if (effects & DROPEFFECT_COPY) return DROPEFFECT_COPY;
  if (effects & DROPEFFECT_LINK) return DROPEFFECT_LINK;
  return DROPEFFECT_NONE;
}

// toPoint rounds to the nearest pixel, so 10.6 becomes 11.
POINT PointOf(const QPointF& position) {
  const QPoint p = position.toPoint();
  return POINT{p.x(), p.y()};
}

// Qt's drag events of the registered widget (or its viewport) to the target.
class DropEventFilter : public QObject {
 public:
  explicit DropEventFilter(COleDropTarget& target) : m_target(target) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        const POINT point = PointOf(drag->position());
        const DWORD allowed = EffectsOf(drag->possibleActions());
        ole_private::FormatMap data;
        // Without MIME data the target still gets its enter call, with an empty format map.
        if (drag->mimeData()) data = ole_private::MimeToFormats(*drag->mimeData(), point);
        const DWORD answer = m_target.DragEnter(std::move(data), KeyStateOf(drag->buttons(), drag->modifiers()), point,
                                                allowed);
        // Entering is always taken, so that the moves come; the action
        // tells whether a drop would be taken here.
        drag->setDropAction(ActionOf(answer));
        drag->accept();
        return true;
      }
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const DWORD answer = m_target.DragOver(KeyStateOf(drag->buttons(), drag->modifiers()),
                                               PointOf(drag->position()), EffectsOf(drag->possibleActions()));
        // DROPEFFECT_SCROLL alone counts as none here: a scrolling answer is accepted only when a
        // move, copy or link effect comes with it.
        if (SingleEffect(answer) != DROPEFFECT_NONE) {
          drag->setDropAction(ActionOf(answer));
          drag->accept();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::DragLeave:
        m_target.DragLeave();
        event->accept();
        return true;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const DWORD effect = m_target.Drop(KeyStateOf(drop->buttons(), drop->modifiers()), PointOf(drop->position()),
                                           EffectsOf(drop->possibleActions()));
        if (effect != DROPEFFECT_NONE) {
          drop->setDropAction(ActionOf(effect));
          drop->accept();
        } else {
          drop->ignore();
        }
        return true;
      }
      default: return QObject::eventFilter(watched, event);
    }
  }

 private:
  COleDropTarget& m_target;
};

}  // namespace

struct COleDropTarget::State {
  HWND window = nullptr;
  // Becomes null when Qt deletes the widget, so Revoke does not touch a widget that is gone.
  QPointer<QWidget> receiver;
  std::unique_ptr<DropEventFilter> filter;
  std::unique_ptr<COleDataObject> data;
  bool over = false;
};

COleDropTarget* FindDropTarget(HWND window) {
  const auto found = Targets().find(window);
  return found == Targets().end() ? nullptr : found->second;
}

COleDropTarget::COleDropTarget() : m_state(std::make_unique<State>()) {}

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWindow* window) {
  if (!window || !window->GetSafeHwnd() || !window->GetWidget()) return FALSE;
  const HWND hwnd = window->GetSafeHwnd();
  if (COleDropTarget* other = FindDropTarget(hwnd); other && other != this) return FALSE;
  // The same target may register again: its earlier window, or the earlier filter on this one, is
  // let go before the new filter is installed.
  Revoke();
  QWidget* receiver = window->GetWidget();
  // Qt delivers the drag events of a scroll area to its viewport, so both the filter and
  // acceptDrops belong there.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(receiver)) receiver = area->viewport();
  m_state->window = hwnd;
  m_state->receiver = receiver;
  m_state->filter = std::make_unique<DropEventFilter>(*this);
  receiver->setAcceptDrops(true);
  receiver->installEventFilter(m_state->filter.get());
  Targets()[hwnd] = this;
  return TRUE;
}

void COleDropTarget::Revoke() {
  // Must come before the window handle is cleared, since DragLeave finds the window through it.
  // When called from the destructor, the base OnDragLeave runs, because the derived part is
  // already gone.
  if (m_state->over) DragLeave();
  if (m_state->receiver && m_state->filter) {
    m_state->receiver->removeEventFilter(m_state->filter.get());
    m_state->receiver->setAcceptDrops(false);
  }
  m_state->filter.reset();
  m_state->receiver = nullptr;
  if (m_state->window) {
    const auto found = Targets().find(m_state->window);
    if (found != Targets().end() && found->second == this) Targets().erase(found);
  }
  m_state->window = nullptr;
}

// Looks the handle up anew on every call, so a destroyed window gives null and the drag calls
// below answer DROPEFFECT_NONE.
CWindow* COleDropTarget::GetWindow() const { return CWindow::FromHandle(m_state->window); }

bool COleDropTarget::IsDragOver() const { return m_state->over; }

DWORD COleDropTarget::OnDragEnter(CWindow*, COleDataObject*, DWORD, POINT) { return DROPEFFECT_NONE; }
DWORD COleDropTarget::OnDragOver(CWindow*, COleDataObject*, DWORD, POINT) { return DROPEFFECT_NONE; }
DWORD COleDropTarget::OnDropEx(CWindow*, COleDataObject*, DWORD, DWORD, POINT) { return static_cast<DWORD>(-1); }
BOOL COleDropTarget::OnDrop(CWindow*, COleDataObject*, DWORD, POINT) { return FALSE; }
void COleDropTarget::OnDragLeave(CWindow*) {}

DWORD COleDropTarget::OnDragScroll(CWindow* window, DWORD keyState, POINT point) {
  auto* tree = dynamic_cast<CTreeCtrl*>(window);
  if (!tree) return DROPEFFECT_NONE;
  RECT client{};
  tree->GetClientRect(&client);
  const int top = tree->GetScrollPos(SB_VERT);
  const int shown = static_cast<int>(tree->GetVisibleCount());
  int rows = 0;
  // Counts the rows by walking them, to learn whether any lie below the shown ones. With top 0, 5
  // rows shown and 20 in all, 0 + 5 < 20 allows scrolling down; at top 15 it no longer does.
  for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextVisibleItem(item)) ++rows;
  WPARAM code = 0xFFFF;
  // In a client area 100 pixels high, y from 0 to 10 is the upper zone and y from 89 on the lower
  // one.
  if (point.y < client.top + kScrollInset && top > 0) {
    code = SB_LINEUP;
  } else if (point.y >= client.bottom - kScrollInset && top + shown < rows) {
    code = SB_LINEDOWN;
  }
  if (code == 0xFFFF) return DROPEFFECT_NONE;
  tree->SendMessage(WM_VSCROLL, code, 0);
  return DROPEFFECT_SCROLL | ((keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE);
}

DWORD COleDropTarget::DragEnter(std::map<CLIPFORMAT, std::vector<BYTE>> data, DWORD keyState, POINT point,
                                DWORD allowed) {
  CWindow* window = GetWindow();
  if (!window) return DROPEFFECT_NONE;
  // An enter without a leave before it ends the earlier drag first, so the handlers see a leave
  // before the next enter.
  if (m_state->over) DragLeave();
  m_state->data = std::make_unique<COleDataObject>();
  m_state->data->Attach(std::move(data));
  m_state->over = true;
  return OnDragEnter(window, m_state->data.get(), keyState, point) & allowed;
}

DWORD COleDropTarget::DragOver(DWORD keyState, POINT point, DWORD allowed) {
  CWindow* window = GetWindow();
  if (!window || !m_state->over) return DROPEFFECT_NONE;
  // Scrolling is tried first; when it happens, OnDragOver is not asked for this move. The scroll
  // bit is added to the mask because sources do not list it among the allowed effects.
  const DWORD scrolled = OnDragScroll(window, keyState, point);
  if (scrolled & DROPEFFECT_SCROLL) return scrolled & (allowed | DROPEFFECT_SCROLL);
  return OnDragOver(window, m_state->data.get(), keyState, point) & allowed;
}

void COleDropTarget::DragLeave() {
  if (!m_state->over) return;
  // Cleared before the handler runs, so a nested DragLeave returns at once.
  m_state->over = false;
  if (CWindow* window = GetWindow()) OnDragLeave(window);
  m_state->data.reset();
}

DWORD COleDropTarget::Drop(DWORD keyState, POINT point, DWORD allowed) {
  CWindow* window = GetWindow();
  if (!window || !m_state->over) return DROPEFFECT_NONE;
  // The effect the drop would take: the last answer over this point.
  const DWORD offered = OnDragOver(window, m_state->data.get(), keyState, point) & allowed;
  // The handlers get one effect as the default and the whole set beside it: with move and copy
  // offered, `single` is move; if the source allows only copy, both are copy.
  const DWORD single = SingleEffect(offered);
  if (single == DROPEFFECT_NONE) {
    // Nothing would be taken here: the drag only leaves.
    DragLeave();
    return DROPEFFECT_NONE;
  }
  // The data moves to a local and the flag is cleared before the handlers run. A handler that
  // calls Revoke then finds no drag to leave, and the data object lives until this function
  // returns.
  std::unique_ptr<COleDataObject> data = std::move(m_state->data);
  m_state->over = false;
  DWORD effect = OnDropEx(window, data.get(), single, offered, point);
  // -1 means OnDropEx did not decide. It has to be caught before the mask below, which would turn
  // it into all the allowed effects.
  if (effect == static_cast<DWORD>(-1)) {
    effect = OnDrop(window, data.get(), single, point) ? single : DROPEFFECT_NONE;
  }
  return effect & allowed;
}
