#pragma once
// CFrameScanProgress: the main frame's host of the scan progress panel,
// which shows the scan where the user is. The library's left tree pane
// (when the program's panes give one that hosts the panel) always follows
// the scan, so its tree learns the scan's end; while that pane is not the
// one the user sees (another module, or the library's left pane hidden)
// the stand-in panel at the bottom of the module container shows the scan
// too. Follow() is called after every module or left-pane change: with a
// scan running, the stand-in's panel comes (with the folder line the scan
// last reported) or goes. Without a library host the stand-in alone shows
// every scan.
//
// UI thread, apart from UpdateScanCounts (any thread).

#include <functional>
#include <string>

#include "import/files/scan_progress_host.h"

class CScanProgressPanel;

class CFrameScanProgress : public IScanProgressHost {
 public:
  // library: the left tree pane's host, null when there is none; standIn:
  // the panel over the module container; libraryShown: whether the user
  // sees the library's left pane now. Both hosts outlive this object.
  CFrameScanProgress(IScanProgressHost* library, CScanProgressPanel& standIn, std::function<bool()> libraryShown);

  void ShowScanProgress(WPARAM wParam) override;
  void HideScanProgress(int fromHeight, int toHeight) override;
  void EndScanProgress() override;
  void StopScan() override;
  void UpdateScanFile(const std::string& folder, int count) override;
  void UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                        int faces) override;

  // The place the user sees changed.
  void Follow();
  // Whether a scan runs (between its start and its end).
  bool IsScanShown() const { return m_active; }
  // Whether the stand-in shows the running scan.
  bool IsStandInShown() const { return m_standInShown; }

 private:
  bool StandInWanted() const;
  void ShowStandIn();
  void EndStandIn();

  IScanProgressHost* m_library;
  CScanProgressPanel& m_standIn;
  std::function<bool()> m_libraryShown;
  bool m_active = false;
  bool m_standInShown = false;
  WPARAM m_startParam = 0;
  // The folder line the scan reported last (count -1: none yet).
  std::string m_folder;
  int m_fileCount = -1;
};
