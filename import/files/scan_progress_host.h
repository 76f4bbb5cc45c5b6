#pragma once
// IScanProgressHost: the window that hosts the scan progress panel
// (CScanShowWnd) while media are scanned or imported. In the program the
// library's left pane is that host (the panel slides up at the bottom of
// its tree pane); CScanProgressPanel hosts it at the bottom of the module
// container for a frame whose panes have no tree pane. The main frame talks to
// the host on WM_SCAN_STARTED, WM_SCAN_PROGRESS and WM_SCAN_FINISHED, and
// the library's report after each added media reaches it through
// UpdateScanCounts; the panel calls back for its Stop and Hide buttons.
//
// UI thread, apart from UpdateScanCounts, which runs on whichever thread
// adds the media (the scan worker, or the UI thread during an import).

#include <string>

#include "platform/win/types.h"

class CBaseImage;

class IScanProgressHost {
 public:
  virtual ~IScanProgressHost() = default;

  // Makes the panel and slides it in (5-pixel steps, 10 ms apart); nothing
  // while one is shown. wParam is that of WM_SCAN_STARTED.
  virtual void ShowScanProgress(WPARAM wParam) = 0;
  // Slides the panel from one visible height to another (its fold to the
  // title strip and back), in the same steps.
  virtual void HideScanProgress(int fromHeight, int toHeight) = 0;
  // The scan is over: the panel goes.
  virtual void EndScanProgress() = 0;
  // Stops the media scan worker (the panel's Stop button).
  virtual void StopScan() = 0;
  // The folder the scan walks and the number of files it has examined;
  // nothing without a panel.
  virtual void UpdateScanFile(const std::string& folder, int count) = 0;
  // The library's report after an add: (media index, media count, 0,
  // thumbnail of the media, its path, face count); nothing without a
  // panel. Any thread; the thumbnail is only borrowed for the call.
  virtual void UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                                int faces) = 0;
};
