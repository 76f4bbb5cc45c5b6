#pragma once
// CPageFollower: keeps a top-level window that lies over a part of a child
// page (the DVD picture's window over the page's video rectangle) in step
// with what of that page the user can see. Such a window is not clipped by
// the page's containers and does not hide with them; the follower watches
// the page and every widget above it (shown, hidden, moved, resized, the
// main window minimised) and calls back, and VisiblePageRect says which
// part of a page rectangle is inside all of its containers.
//
// UI thread only.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <vector>

class QWidget;

class CPageFollower : public QObject {
 public:
  CPageFollower(QWidget* page, std::function<void()> changed);
  ~CPageFollower() override;
  CPageFollower(const CPageFollower&) = delete;
  CPageFollower& operator=(const CPageFollower&) = delete;

  // Watches the page's current chain of containers (again after a reparent).
  void Watch();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> m_page;
  std::vector<QPointer<QWidget>> m_watched;
  std::function<void()> m_changed;
};

// The part of `rect` (in the page's coordinates) that the user can see, in
// global (screen) coordinates: empty when the page or a container above it
// is hidden, the main window is minimised, or the containers cut it away.
QRect VisiblePageRect(const QWidget* page, const QRect& rect);
