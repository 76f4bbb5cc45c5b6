#pragma once
// The scan progress window in the left tree pane. While the media detection
// scans, the pane slides the window up from its bottom edge and shrinks the
// trees above it; the window's buttons stop the scan and fold it to its top
// group and back. The window itself comes from the import side: the pane
// reaches it only through IScanProgressWindow, made by the factory it is
// given (none: no window is shown).
//
// UI thread only.

#include <memory>
#include <string>

class CBaseImage;
class CWindow;

// The pane's scan operations: the main frame's scan handlers and the
// library's scan reports call the first ones, the window's buttons the
// last two.
class IScanProgressPane {
 public:
  virtual ~IScanProgressPane() = default;
  // A scan started (WM_SCAN_STARTED): the window is made and slides in.
  virtual void ShowScanProgress() = 0;
  // The folder being scanned and its count (WM_SCAN_PROGRESS, wParam 1).
  virtual void UpdateScanFile(const std::string& folder, int count) = 0;
  // The library's scan report, forwarded unchanged.
  virtual void UpdateScanCounts(int a, int b, int c, CBaseImage* image, const std::string& text, int flag) = 0;
  // The scan ended (WM_SCAN_FINISHED): the window goes, the trees take the
  // whole tree rectangle again.
  virtual void EndScanProgress() = 0;
  // The window's Stop button.
  virtual void StopScan() = 0;
  // The window's Hide button: slides the window from one shown height to
  // another.
  virtual void ResizeScanProgress(int fromHeight, int toHeight) = 0;
};

class IScanProgressWindow {
 public:
  virtual ~IScanProgressWindow() = default;
  // Creates the window as a hidden child of the pane at (0, 0) in its
  // design size; false when it cannot be made.
  virtual bool Create(CWindow* pane) = 0;
  // Whether the window still exists.
  virtual bool IsWindow() const = 0;
  virtual int GetDesignHeight() const = 0;
  // Places the window at (x, y) of the pane's client area and shows it.
  virtual void Place(int x, int y, int width, int height) = 0;
  virtual void SetFileNumber(const std::string& folder, int count) = 0;
  virtual void SetTotalMediaNumber(int a, int b, int c, CBaseImage* image, const std::string& text, int flag) = 0;
  // The window and its controls join the focus ring.
  virtual void RegisterFocus() = 0;
  virtual void Destroy() = 0;
};

class IScanProgressWindowFactory {
 public:
  virtual ~IScanProgressWindowFactory() = default;
  // A new window object (not yet created) whose buttons call the host; null
  // when none can be made.
  virtual std::unique_ptr<IScanProgressWindow> CreateScanProgressWindow(IScanProgressPane& host) = 0;
};
