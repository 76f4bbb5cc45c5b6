#include "capture/dvd/page_follower.h"

#include <QEvent>
#include <QWidget>

CPageFollower::CPageFollower(QWidget* page, std::function<void()> changed)
    : m_page(page), m_changed(std::move(changed)) {
  Watch();
}

CPageFollower::~CPageFollower() {
  for (const QPointer<QWidget>& widget : m_watched) {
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
    if (widget->isWindow()) break;
  }
}

bool CPageFollower::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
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
    visible.translate(widget->pos());
    widget = widget->parentWidget();
    visible = visible.intersected(widget->rect());
  }
  if (visible.isEmpty()) return {};
  return QRect(widget->mapToGlobal(visible.topLeft()), visible.size());
}
