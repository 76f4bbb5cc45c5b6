#include "app/frame/frame_scan_progress.h"

#include <utility>

#include "import/files/scan_progress_panel.h"
#include "import/files/scan_show_wnd.h"

CFrameScanProgress::CFrameScanProgress(IScanProgressHost* library, CScanProgressPanel& standIn,
                                       std::function<bool()> libraryShown)
    : m_library(library), m_standIn(standIn), m_libraryShown(std::move(libraryShown)) {}

bool CFrameScanProgress::StandInWanted() const {
  return m_library == nullptr || !m_libraryShown || !m_libraryShown();
}

void CFrameScanProgress::ShowStandIn() {
  // Set first: the panel's slide handles messages, among them perhaps the
  // scan's end.
  m_standInShown = true;
  m_standIn.ShowScanProgress(m_startParam);
  if (m_standInShown && m_fileCount >= 0) m_standIn.UpdateScanFile(m_folder, m_fileCount);
}

void CFrameScanProgress::EndStandIn() {
  if (!m_standInShown) return;
  m_standInShown = false;
  m_standIn.EndScanProgress();
}

void CFrameScanProgress::ShowScanProgress(WPARAM wParam) {
  m_active = true;
  m_startParam = wParam;
  m_folder.clear();
  m_fileCount = -1;
  if (m_library != nullptr) m_library->ShowScanProgress(wParam);
  // The scan may have ended while the left pane's panel slid in.
  if (m_active && StandInWanted()) ShowStandIn();
}

void CFrameScanProgress::HideScanProgress(int fromHeight, int toHeight) {
  if (m_standInShown) {
    m_standIn.HideScanProgress(fromHeight, toHeight);
  } else if (m_library != nullptr) {
    m_library->HideScanProgress(fromHeight, toHeight);
  }
}

void CFrameScanProgress::EndScanProgress() {
  m_active = false;
  EndStandIn();
  if (m_library != nullptr) m_library->EndScanProgress();
}

void CFrameScanProgress::StopScan() { m_standIn.StopScan(); }

void CFrameScanProgress::UpdateScanFile(const std::string& folder, int count) {
  m_folder = folder;
  m_fileCount = count;
  if (m_library != nullptr) m_library->UpdateScanFile(folder, count);
  if (m_standInShown) m_standIn.UpdateScanFile(folder, count);
}

void CFrameScanProgress::UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail,
                                          const std::string& path, int faces) {
  // Both hosts guard their panels against their ends; a host without a
  // panel does nothing.
  if (m_library != nullptr) m_library->UpdateScanCounts(index, count, reserved, thumbnail, path, faces);
  m_standIn.UpdateScanCounts(index, count, reserved, thumbnail, path, faces);
}

void CFrameScanProgress::Follow() {
  if (!m_active) return;
  if (!StandInWanted()) {
    EndStandIn();
    return;
  }
  if (!m_standInShown) {
    ShowStandIn();
    return;
  }
  // Panes made on their module's first showing lie over the panel.
  if (CScanShowWnd* panel = m_standIn.GetPanel(); panel != nullptr && panel->GetSafeHwnd()) {
    panel->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}
