#pragma once
// Driving a tracked menu from tests: the steps run one per timer tick
// inside the menu's own loop while a menu is tracked; when the steps are
// done, or after a generous bound, a menu still open is cancelled so that
// the test fails instead of hanging. Nothing is timed.

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "platform/ui/controls/menu.h"

class MenuDriver {
 public:
  explicit MenuDriver(std::vector<std::function<void()>> steps, int boundMs = 10000)
      : m_steps(std::move(steps)), m_boundMs(boundMs) {
    m_clock.start();
    m_timer.setInterval(2);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    m_timer.start();
  }
  MenuDriver(const MenuDriver&) = delete;
  MenuDriver& operator=(const MenuDriver&) = delete;

  // How many steps ran.
  size_t Ran() const { return m_next; }
  // Whether the driver had to cancel the menu.
  bool Cancelled() const { return m_cancelled; }

 private:
  void Tick() {
    if (!IsMenuTracked()) {
      if (m_clock.elapsed() > m_boundMs) m_timer.stop();
      return;
    }
    if (m_next < m_steps.size()) {
      m_steps[m_next++]();
      return;
    }
    if (m_clock.elapsed() > m_boundMs || m_next >= m_steps.size()) {
      if (++m_idleTicks > 50) {
        m_cancelled = true;
        m_timer.stop();
        EndMenu();
      }
    }
  }

  std::vector<std::function<void()>> m_steps;
  int m_boundMs;
  QElapsedTimer m_clock;
  QTimer m_timer;
  size_t m_next = 0;
  int m_idleTicks = 0;
  bool m_cancelled = false;
};
