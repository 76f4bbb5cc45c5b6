#pragma once
// CPageFollower: keeps a top-level window that lies over a part of a child
// page (the DVD picture's window over the page's video rectangle) in step
// with what of that page the user can see. Such a window is not clipped by
// the page's containers and does not hide with them; the follower watches
// the page and every widget above it (shown, hidden, moved, resized, the
// main window minimised) and calls back, VisiblePageRect says which part
// of a page rectangle is inside all of its containers, and ShowOverPage
// places, cuts or hides such a window by it.
//
// UI thread only.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <vector>

class CWindow;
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

// Puts a top-level `window` over `rect` of the page as the user sees it:
// the window keeps the whole rectangle (its contents keep their scale) and
// shows only the part VisiblePageRect leaves; it is hidden when none of it
// can be seen or `wanted` is false. True when this call showed it (it went
// to the top of its band of windows).
bool ShowOverPage(CWindow& window, const QWidget* page, const QRect& rect, bool wanted);
