#pragma once
// Answering modal dialogs in tests without a human: a ModalDriver watches,
// from a timer on the UI thread, for the active modal widget of class T and
// acts on it once (clicks a button, sets a selection and accepts). Make the
// driver on the UI thread before the call that shows the dialog; the timer
// fires inside the dialog's own event loop. When no such dialog shows
// within a generous bound, the driver closes every modal widget so that the
// test fails (Acted() is false) instead of hanging. Nothing is timed.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

template <class T>
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(T&)> act, int boundMs = 10000)
      : m_act(std::move(act)), m_boundMs(boundMs) {
    m_clock.start();
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    m_timer.start();
  }
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  bool Acted() const { return m_acted; }

 private:
  void Tick() {
    if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
      m_timer.stop();
      m_acted = true;
      m_act(*dialog);
      return;
    }
    if (m_clock.elapsed() <= m_boundMs) return;
    m_timer.stop();
    for (int i = 0; i < 16; ++i) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) break;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      } else {
        modal->close();
      }
    }
  }

  std::function<void(T&)> m_act;
  int m_boundMs;
  QElapsedTimer m_clock;
  QTimer m_timer;
  bool m_acted = false;
};
