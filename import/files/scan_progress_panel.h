#pragma once
// CScanProgressPanel: a host of the scan progress panel (CScanShowWnd) for
// a main frame whose library pane is not the left tree pane (which hosts
// the panel in the program). It places the panel at the bottom-left of its
// parent window (the main frame's module container), slides it up when a scan starts, folds and unfolds it for the
// panel's Hide button, and removes it when the scan ends. The panel keeps
// its size; a fold moves it down so that only the given height shows above
// the parent's bottom edge. Slides go in 5-pixel steps, 10 ms apart, and the
// window handles its messages between the steps (a slide takes a quarter
// of a second, and the scan's own messages keep coming meanwhile); a fold
// pressed during a slide sends that slide on to the new height.
//
// The parent is kept by handle, so a parent that is gone is never
// touched. A panel whose button command is still running when the scan
// ends (Stop handles messages while it waits) is destroyed at once but its
// object is kept until that command has returned.
//
// UI thread, apart from UpdateScanCounts (any thread).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "import/files/scan_progress_host.h"
#include "skin/pages/panel_slide.h"

class CScanShowWnd;
class CWindow;

class CScanProgressPanel : public IScanProgressHost {
 public:
  // stopScan: what the panel's Stop button does (stops the scan worker).
  CScanProgressPanel(CWindow* parent, std::function<void()> stopScan);
  ~CScanProgressPanel() override;
  CScanProgressPanel(const CScanProgressPanel&) = delete;
  CScanProgressPanel& operator=(const CScanProgressPanel&) = delete;

  void ShowScanProgress(WPARAM wParam) override;
  void HideScanProgress(int fromHeight, int toHeight) override;
  void EndScanProgress() override;
  void StopScan() override;
  void UpdateScanFile(const std::string& folder, int count) override;
  void UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                        int faces) override;

  // The panel while it shows, null otherwise (UI thread).
  CScanShowWnd* GetPanel() const { return m_window.get(); }
  // How much of the panel shows above the parent's bottom edge.
  int GetVisibleHeight() const { return m_visible; }

 private:
  // Moves the panel so that `height` pixels of it show, and draws it.
  void PlaceAt(int height);
  void Slide(int fromHeight, int toHeight);
  // Deletes the retired panels whose commands have returned.
  void ReapRetired();

  HWND m_parent;
  std::function<void()> m_stopScan;
  // The running slide (0: none), the panel it moves and where it goes.
  unsigned m_slideLoop = 0;
  unsigned m_slideSerial = 0;
  const CScanShowWnd* m_slideWindow = nullptr;
  int m_slideTarget = 0;
  // Cleared by the destructor, for a slide that waits in its pause.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  // Guards m_window against UpdateScanCounts on other threads; the UI
  // thread changes m_window only while holding it.
  std::mutex m_lock;
  std::unique_ptr<CScanShowWnd> m_window;
  std::vector<std::unique_ptr<CScanShowWnd>> m_retired;
  int m_visible = 0;
};
