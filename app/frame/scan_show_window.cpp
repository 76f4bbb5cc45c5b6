/*
 * Wraps one skin panel so that a pane can create, place, feed and end it, and passes the panel's
 * button calls back to that pane. The panel and the object its buttons call sit in one heap block,
 * so both can be handed to the factory whole if the wrapper dies during a panel command. The
 * factory keeps a raw pointer to the panel last created: Create sets it, and Destroy and the
 * destructor clear it under the lock before the window goes.
 */
#include "app/frame/scan_show_window.h"

#include <utility>

#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "import/files/scan_progress_host.h"
#include "import/files/scan_show_wnd.h"
#include "platform/ui/window/window.h"

// The panel and what its buttons call; the panel goes first.
struct CScanShowWindow::Parts {
  // The panel's buttons, as the pane answers them: Stop stops the scan, Hide
  // slides the panel between its full and its folded height.
  class CPaneButtons : public IScanProgressHost {
   public:
    explicit CPaneButtons(IScanProgressPane& pane) : m_pane(pane) {}
    void ShowScanProgress(WPARAM) override {}
    void HideScanProgress(int fromHeight, int toHeight) override { m_pane.ResizeScanProgress(fromHeight, toHeight); }
    void EndScanProgress() override {}
    void StopScan() override { m_pane.StopScan(); }
    void UpdateScanFile(const std::string&, int) override {}
    void UpdateScanCounts(int, int, int, CBaseImage*, const std::string&, int) override {}

   private:
    IScanProgressPane& m_pane;
  };

  explicit Parts(IScanProgressPane& pane) : buttons(pane), panel(std::make_unique<CScanShowWnd>(&buttons)) {}
  // Members are destroyed in reverse order of declaration, so the panel never outlives the host
  // whose address it was given.
  CPaneButtons buttons;
  std::unique_ptr<CScanShowWnd> panel;
};

// ---- CScanShowWindow ------------------------------------------------------------------------------

CScanShowWindow::CScanShowWindow(CScanShowWindowFactory& factory, IScanProgressPane& pane)
    : m_factory(factory), m_parts(std::make_unique<Parts>(pane)) {}

// Without a running command the parts simply go with the member. Otherwise the window goes here
// and the parts move to the factory, because the command still uses both the panel and its
// buttons. The factory must outlive every wrapper, as this calls into it.
CScanShowWindow::~CScanShowWindow() {
  CScanShowWnd* panel = m_parts->panel.get();
  m_factory.Unshow(panel);
  if (panel->IsHandlingCommand()) {
    if (panel->GetSafeHwnd()) panel->DestroyWindow();
    m_factory.Retire(std::move(m_parts));
  }
}

CScanShowWnd* CScanShowWindow::GetPanel() const { return m_parts->panel.get(); }

bool CScanShowWindow::Create(CWindow* pane) {
  CScanShowWnd* panel = m_parts->panel.get();
  if (pane == nullptr || panel->GetSafeHwnd()) return false;
  const RECT rect{0, 0, panel->GetLayout().GetDesignWidth(), panel->GetLayout().GetDesignHeight()};
  // Created without WS_VISIBLE, so the panel stays hidden until Place shows it.
  if (!panel->Create(pane, WS_CHILD | WS_CLIPCHILDREN, &rect)) {
    WriteTrace(0, "The scan progress panel cannot be created\n");
    return false;
  }
  // Only now may reports from other threads find the panel; before this it has no window.
  m_factory.SetShown(panel);
  return true;
}

bool CScanShowWindow::IsWindow() const { return m_parts->panel->GetSafeHwnd() != nullptr; }

int CScanShowWindow::GetDesignHeight() const { return m_parts->panel->GetLayout().GetDesignHeight(); }

void CScanShowWindow::Place(int x, int y, int width, int height) {
  CScanShowWnd* panel = m_parts->panel.get();
  if (!panel->GetSafeHwnd()) return;
  // Over the trees it overlaps while it slides.
  panel->SetWindowPos(HWND_TOP, x, y, width, height, SWP_SHOWWINDOW);
  panel->UpdateWindow();
}

void CScanShowWindow::SetFileNumber(const std::string& folder, int count) {
  if (IsWindow()) m_parts->panel->SetFileNumber(folder, count);
}

void CScanShowWindow::SetTotalMediaNumber(int a, int b, int c, CBaseImage* image, const std::string& text, int flag) {
  if (IsWindow()) m_parts->panel->SetTotalMediaNumber(a, b, c, image, text, flag);
}

void CScanShowWindow::RegisterFocus() {
  if (IsWindow()) m_parts->panel->RegisterFocus();
}

// The panel object stays, so GetPanel still works and the destructor's second Unshow finds nothing
// to clear.
void CScanShowWindow::Destroy() {
  CScanShowWnd* panel = m_parts->panel.get();
  m_factory.Unshow(panel);
  if (panel->GetSafeHwnd()) panel->DestroyWindow();
}

// ---- CScanShowWindowFactory ---------------------------------------------------------------------

CScanShowWindowFactory::CScanShowWindowFactory() = default;

CScanShowWindowFactory::~CScanShowWindowFactory() {
  {
    // The inner scope frees the lock before the retired panels are destroyed.
    std::lock_guard lock(m_lock);
    m_shown = nullptr;
  }
  m_retired.clear();
}

std::unique_ptr<IScanProgressWindow> CScanShowWindowFactory::CreateScanProgressWindow(IScanProgressPane& pane) {
  // Retired panels are freed here, on the next request, not at the moment their command returns.
  ReapRetired();
  try {
    return std::make_unique<CScanShowWindow>(*this, pane);
  } catch (const EMyError&) {
    WriteTrace(0, "The scan progress panel cannot be made (skin section missing)\n");
    return nullptr;
  }
}

void CScanShowWindowFactory::UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail,
                                              const std::string& path, int faces) {
  // The lock is held through the panel call, so Unshow waits for a running report. The mutex is
  // not recursive: the panel must not call back into the factory's locking methods from here.
  std::lock_guard lock(m_lock);
  if (m_shown != nullptr) m_shown->SetTotalMediaNumber(index, count, reserved, thumbnail, path, faces);
}

CScanShowWnd* CScanShowWindowFactory::GetShownPanel() {
  std::lock_guard lock(m_lock);
  return m_shown;
}

void CScanShowWindowFactory::SetShown(CScanShowWnd* panel) {
  std::lock_guard lock(m_lock);
  m_shown = panel;
  ++m_created;
}

void CScanShowWindowFactory::Unshow(CScanShowWnd* panel) {
  std::lock_guard lock(m_lock);
  // The comparison keeps the end of an older panel from clearing a newer one.
  if (m_shown == panel) m_shown = nullptr;
}

void CScanShowWindowFactory::Retire(std::unique_ptr<CScanShowWindow::Parts> parts) {
  m_retired.push_back(std::move(parts));
}

void CScanShowWindowFactory::ReapRetired() {
  std::erase_if(m_retired, [](const std::unique_ptr<CScanShowWindow::Parts>& parts) {
    return !parts->panel->IsHandlingCommand();
  });
}
