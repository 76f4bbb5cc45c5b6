#include "platform/ui/transfer/ole_drop_source.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include "platform/ui/window/window.h"
#include "platform/ui/window/window_qt.h"

namespace {

std::atomic<UINT> g_dragDelay{COleDropSource::kDefaultDragDelay};

// Watches the application's input during the wait and ends the loop with
// its answer.
class BeginDragFilter : public QObject {
 public:
  BeginDragFilter(QEventLoop& loop, const RECT& start, CWindow* window)
      : m_loop(loop), m_start(start), m_window(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Keys and the mouse reach widgets and the windows they sit in; the
    // events other threads post to the message dispatcher are the
    // dispatcher's to read first.
    if (!IsWidgetObject(watched) && !IsWindowObject(watched)) return false;
    switch (event->type()) {
      case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (p.x() < m_start.left || p.x() > m_start.right || p.y() < m_start.top || p.y() > m_start.bottom) {
          Finish(1);
        }
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: Finish(0); return true;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Finish(0);
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride: return true;
      default: break;
    }
    return QObject::eventFilter(watched, event);
  }

  void Finish(int answer) {
    if (m_done) return;
    m_done = true;
    m_loop.exit(answer);
  }
  // The wait ends without a drag when another window takes the capture.
  void CheckCapture() {
    if (::GetCapture() != m_window) Finish(0);
  }

 private:
  QEventLoop& m_loop;
  RECT m_start;
  CWindow* m_window;
  bool m_done = false;
};

}  // namespace

UINT COleDropSource::GetDragDelay() { return g_dragDelay.load(); }

void COleDropSource::SetDragDelay(UINT milliseconds) { g_dragDelay.store(milliseconds); }

BOOL COleDropSource::OnBeginDrag(CWindow* window) {
  if (!window || !window->GetSafeHwnd() || !QCoreApplication::instance()) return FALSE;
  window->SetCapture();
  if (::GetCapture() != window) return FALSE;

  QEventLoop loop;
  BeginDragFilter filter(loop, m_rectStartDrag, window);
  QCoreApplication::instance()->installEventFilter(&filter);
  // The delay passing starts the drag.
  QTimer delay;
  delay.setSingleShot(true);
  QObject::connect(&delay, &QTimer::timeout, &filter, [&filter] { filter.Finish(1); });
  delay.start(static_cast<int>(std::min<UINT>(GetDragDelay(), 0x7FFFFFFF)));
  QTimer capture;
  QObject::connect(&capture, &QTimer::timeout, &filter, [&filter] { filter.CheckCapture(); });
  capture.start(50);
  const int answer = loop.exec();
  QCoreApplication::instance()->removeEventFilter(&filter);
  if (::GetCapture() == window) ReleaseCapture();
  return answer == 1 ? TRUE : FALSE;
}
