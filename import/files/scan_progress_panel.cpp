#include "import/files/scan_progress_panel.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "import/files/scan_show_wnd.h"
#include "platform/ui/window/window.h"

namespace {

// Waits `ms` while the UI thread's messages are handled.
void PauseHandlingMessages(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < until);
}

}  // namespace

CScanProgressPanel::CScanProgressPanel(CWindow* parent, std::function<void()> stopScan)
    : m_parent(parent ? parent->GetSafeHwnd() : nullptr), m_stopScan(std::move(stopScan)) {}

CScanProgressPanel::~CScanProgressPanel() {
  // A slide waiting in its pause (this object goes from inside one of the
  // messages it handles) ends without touching the object.
  *m_alive = false;
  std::unique_ptr<CScanShowWnd> window;
  {
    std::lock_guard lock(m_lock);
    window = std::move(m_window);
  }
  window.reset();
  m_retired.clear();
}

void CScanProgressPanel::ReapRetired() {
  std::erase_if(m_retired, [](const std::unique_ptr<CScanShowWnd>& window) { return !window->IsHandlingCommand(); });
}

void CScanProgressPanel::ShowScanProgress(WPARAM /*wParam*/) {
  ReapRetired();
  if (m_window) return;
  CWindow* parent = CWindow::FromHandle(m_parent);
  if (parent == nullptr) return;
  std::unique_ptr<CScanShowWnd> window;
  try {
    window = std::make_unique<CScanShowWnd>(this);
  } catch (const EMyError&) {
    WriteTrace(0, "The scan progress panel cannot be made (skin section missing)\n");
    return;
  }
  RECT client{};
  parent->GetClientRect(&client);
  const int width = window->GetLayout().GetDesignWidth();
  const int height = window->GetLayout().GetDesignHeight();
  // Below the parent's bottom edge first: the slide brings it up.
  const RECT rect{0, client.bottom, width, client.bottom + height};
  if (!window->Create(parent, WS_CHILD | WS_VISIBLE, &rect)) {
    WriteTrace(0, "The scan progress panel cannot be created\n");
    return;
  }
  // Over the panes of the parent.
  window->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  window->RegisterFocus();
  {
    std::lock_guard lock(m_lock);
    m_window = std::move(window);
  }
  m_visible = 0;
  Slide(0, height);
}

void CScanProgressPanel::HideScanProgress(int fromHeight, int toHeight) {
  if (!m_window || !m_window->GetSafeHwnd()) return;
  Slide(fromHeight, toHeight);
}

void CScanProgressPanel::EndScanProgress() {
  std::unique_ptr<CScanShowWnd> window;
  {
    std::lock_guard lock(m_lock);
    window = std::move(m_window);
  }
  m_visible = 0;
  // A slide running below this call (in its pause) ends at its next look.
  m_slideLoop = 0;
  m_slideWindow = nullptr;
  if (!window) return;
  window->DestroyWindow();
  if (window->IsHandlingCommand()) m_retired.push_back(std::move(window));
  window.reset();
  ReapRetired();
}

void CScanProgressPanel::StopScan() {
  if (m_stopScan) m_stopScan();
}

void CScanProgressPanel::UpdateScanFile(const std::string& folder, int count) {
  if (m_window && m_window->GetSafeHwnd()) m_window->SetFileNumber(folder, count);
}

void CScanProgressPanel::UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail,
                                          const std::string& path, int faces) {
  std::lock_guard lock(m_lock);
  if (m_window) m_window->SetTotalMediaNumber(index, count, reserved, thumbnail, path, faces);
}

void CScanProgressPanel::PlaceAt(int height) {
  CWindow* parent = CWindow::FromHandle(m_parent);
  if (parent == nullptr || !m_window || !m_window->GetSafeHwnd()) return;
  RECT client{};
  parent->GetClientRect(&client);
  const int width = m_window->GetLayout().GetDesignWidth();
  const int full = m_window->GetLayout().GetDesignHeight();
  m_window->MoveWindow(0, client.bottom - height, width, full, TRUE);
  m_window->UpdateWindow();
  m_visible = height;
}

void CScanProgressPanel::Slide(int fromHeight, int toHeight) {
  CScanShowWnd* window = m_window.get();
  m_slideTarget = toHeight;
  // A slide of this panel runs already (a fold pressed while the panel
  // comes up): it goes on to the new height from where it is.
  if (m_slideLoop != 0 && m_slideWindow == window) return;
  const unsigned loop = ++m_slideSerial;
  m_slideLoop = loop;
  m_slideWindow = window;
  const std::shared_ptr<bool> alive = m_alive;
  int height = fromHeight;
  PlaceAt(height);
  while (height != m_slideTarget) {
    // The window goes on handling its messages between the steps; the scan
    // may end meanwhile (the panel goes) or a new one start (its own slide).
    PauseHandlingMessages(kPanelSlidePauseMs);
    if (!*alive) return;
    if (m_slideLoop != loop || m_window.get() != window || !window->GetSafeHwnd()) break;
    const int target = m_slideTarget;
    height = height < target ? std::min(height + kPanelSlideStep, target) : std::max(height - kPanelSlideStep, target);
    PlaceAt(height);
  }
  if (m_slideLoop == loop) {
    m_slideLoop = 0;
    m_slideWindow = nullptr;
  }
}
