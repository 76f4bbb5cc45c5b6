/*
 * Reports changes along a page's chain of containers, and works out and applies the visible part
 * of a rectangle on that page. Watch installs one event filter on the page and its parents up to
 * the window, and the events that can change visibility run the callback. ShowOverPage takes the
 * visible part from VisiblePageRect and moves, masks, shows or hides the overlay by it.
 */
#include "capture/dvd/page_follower.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>

#include "platform/ui/window/window.h"

CPageFollower::CPageFollower(QWidget* page, std::function<void()> changed)
    : m_page(page), m_changed(std::move(changed)) {
  Watch();
}

CPageFollower::~CPageFollower() {
  for (const QPointer<QWidget>& widget : m_watched) {
    // A QPointer becomes null when its widget is deleted, so only live widgets are touched.
    if (widget) widget->removeEventFilter(this);
  }
}

void CPageFollower::Watch() {
  for (const QPointer<QWidget>& widget : m_watched) {
    if (widget) widget->removeEventFilter(this);
  }
  m_watched.clear();
  for (QWidget* widget = m_page; widget != nullptr; widget = widget->parentWidget()) {
    widget->installEventFilter(this);
    m_watched.emplace_back(widget);
    // The walk ends at the first window, since a window is not clipped by its parent.
    if (widget->isWindow()) break;
  }
}

bool CPageFollower::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      // The chain is rebuilt before the callback runs, so the new containers are already watched
      // by then.
      if (watched == m_page.data()) Watch();
      [[fallthrough]];
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      if (m_changed) m_changed();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

QRect VisiblePageRect(const QWidget* page, const QRect& rect) {
  if (page == nullptr || !page->isVisible()) return {};
  const QWidget* window = page->window();
  if (window->isMinimized()) return {};
  // Walk up the containers, cutting the rectangle to each one's area.
  QRect visible = rect.intersected(page->rect());
  const QWidget* widget = page;
  while (!widget->isWindow() && widget->parentWidget() != nullptr && !visible.isEmpty()) {
    // pos() is relative to the parent: a rectangle at 10,10 on a widget at 5,20 becomes 15,30
    // there, and only then can it be cut to the parent's area.
    visible.translate(widget->pos());
    widget = widget->parentWidget();
    visible = visible.intersected(widget->rect());
  }
  if (visible.isEmpty()) return {};
  return QRect(widget->mapToGlobal(visible.topLeft()), visible.size());
}

bool ShowOverPage(CWindow& window, const QWidget* page, const QRect& rect, bool wanted) {
  QWidget* widget = window.GetWidget();
  if (widget == nullptr || page == nullptr) return false;
  const QRect visible = wanted ? VisiblePageRect(page, rect) : QRect();
  if (visible.isEmpty()) {
    if (window.IsWindowVisible()) window.ShowWindow(SW_HIDE);
    return false;
  }
  const QRect whole(page->mapToGlobal(rect.topLeft()), rect.size());
  if (widget->geometry() != whole) window.MoveWindow(whole.x(), whole.y(), whole.width(), whole.height(), TRUE);
  if (visible == whole) {
    if (!widget->mask().isEmpty()) widget->clearMask();
  } else {
    // A mask uses the window's own coordinates: with the whole at 100,100 and the visible part at
    // 120,100, it starts at 20,0.
    const QRegion mask(visible.translated(-whole.topLeft()));
    if (widget->mask() != mask) widget->setMask(mask);
  }
  if (window.IsWindowVisible()) return false;
  window.ShowWindow(SW_SHOWNOACTIVATE);
  return true;
}
