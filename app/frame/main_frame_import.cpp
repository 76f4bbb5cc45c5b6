// The main frame's part in importing files and in media detection: the
// host the importers work through, dropped files, the scan progress
// panel's host and the end of detection with the window.

#include <QWidget>

#include "app/frame/main_frame.h"
#include "app/frame/frame_scan_progress.h"
#include "app/frame/module_container.h"
#include "import/detect/detect_library.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/media_scan_settings.h"
#include "platform/win/trace_file.h"
#include "library/media_library.h"
#include "import/dialogs/detect_set_dlg.h"
#include "import/files/file_import_host.h"
#include "import/files/file_importer.h"
#include "import/files/import_file_dialog.h"
#include "platform/ui/dialogs/dialog.h"
#include "import/files/folder_change_importer.h"
#include "import/files/scan_progress_panel.h"

namespace {

// The frame and its application as the importers see them.
class CFrameImportHost : public IFileImportHost {
 public:
  CFrameImportHost(CMainFrame& frame, IFrameHost& host) : m_frame(frame), m_host(host) {}

  HWND GetMainWindow() const override { return m_frame.GetSafeHwnd(); }
  CMediaLibrary* GetLibrary() const override { return m_host.GetMediaLibrary(); }
  CMediaDetectManager* GetDetectManager() const override { return m_host.GetMediaDetectManager(); }
  CExcludedMediaList* GetExcludedList() const override { return m_host.GetExcludedMediaList(); }
  IScanProgressHost* GetScanProgressHost() const override { return m_frame.GetScanProgressHost(); }
  void ClearMediaSelection() override { m_host.ClearMediaSelection(); }
  void SelectTreeMedia(int node) override { m_host.SelectTreeMedia(node); }
  void RefreshMediaTree(int mode) override { m_host.RefreshMediaTree(mode); }
  void PauseMediaDetection(bool pause) override { m_host.PauseMediaDetection(pause); }
  void SetFolderChangeTimer(UINT ms) override { m_frame.SetTimer(kFolderChangeTimer, ms); }
  void KillFolderChangeTimer() override { m_frame.KillTimer(kFolderChangeTimer); }

 private:
  CMainFrame& m_frame;
  IFrameHost& m_host;
};

}  // namespace

void CMainFrame::CreateImporters() {
  m_importHost = std::make_unique<CFrameImportHost>(*this, m_host);
  m_import = std::make_unique<CFileImporter>(*m_importHost);
  m_folderChanges = std::make_unique<CFolderChangeImporter>(*m_importHost, [this] { return m_import->IsScanActive(); });
}

void CMainFrame::CreateScanProgressHost() {
  if (!m_container) return;
  m_scanPanel = std::make_unique<CScanProgressPanel>(m_container.get(), [this] {
    if (CMediaDetectManager* manager = m_host.GetMediaDetectManager()) manager->StopScan();
  });
  // The library's left pane hosts the panel when it can (the tree pane of
  // the program); the library panes live as long as the container, so the
  // host stays. The user sees that pane in a library module while the
  // library's left pane is not hidden.
  auto* library = dynamic_cast<IScanProgressHost*>(m_container->GetPane(ModulePaneId::kLibraryLeft));
  m_scanRouter = std::make_unique<CFrameScanProgress>(library, *m_scanPanel, [this] {
    const int module = m_host.GetCurrentModule();
    return module >= kModulePhoto && module <= kModuleDocument && m_container && m_container->IsLeftPaneShown();
  });
  m_scanProgress.store(m_scanRouter.get());
}

void CMainFrame::FollowScanProgress() {
  if (m_scanRouter && !m_ending) m_scanRouter->Follow();
}

bool CMainFrame::ReportScan(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                            int faces) {
  IScanProgressHost* host = m_scanProgress.load();
  if (host == nullptr) return false;
  host->UpdateScanCounts(index, count, reserved, thumbnail, path, faces);
  return true;
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& items) {
  const std::vector<std::string> files = CollectDroppedFiles(items);
  // To the front: the user dropped from another window.
  if (QWidget* widget = GetWidget()) {
    widget->raise();
    widget->activateWindow();
  }
  m_import->ImportFileList(&files);
}

void CMainFrame::OnImportFiles() {
  CImportFileDialog dialog(this, nullptr);
  dialog.SetDialogFont(CreateMessageFont());
  dialog.RunModal();
  UpdateWindow();
  // Nothing is imported when the dialog was cancelled; what chosen folders
  // held that cannot be imported is said.
  if (const CPathList* chosen = dialog.GetChosenList()) {
    std::vector<std::string> files;
    for (int i = 0; i < chosen->GetUpper(); ++i) {
      if (const std::string* path = chosen->GetAt(i)) files.push_back(*path);
    }
    m_import->ImportChosenFiles(files, dialog.GetLeftOutFiles(), dialog.GetChosenFolderCount());
  }
}

void CMainFrame::OnDetectSettings() {
  CMediaDetectManager* manager = m_host.GetMediaDetectManager();
  if (!manager) return;
  manager->GetLibrary().SetThumbnailGeometry(GetMediaScanSettings().GetLimits());
  CDetectSetDlg dialog(*manager);
  dialog.DoModal(this);
}

void CMainFrame::StopMediaDetection() {
  // Messages handled while the scan stops find no panel to update. A panel
  // shows only while a scan runs; without one the host is left alone (the
  // tree pane's end of a scan rebuilds the tree, of no use as the window
  // goes).
  IScanProgressHost* host = m_scanProgress.exchange(nullptr);
  if (host != nullptr && GetSafeHwnd() && m_import && m_import->IsScanActive()) host->EndScanProgress();
  if (GetSafeHwnd()) KillTimer(kFolderChangeTimer);
  if (CMediaDetectManager* manager = m_host.GetMediaDetectManager()) {
    manager->StopScan();
    if (manager->IsWatching()) manager->StopWatching();
    // Joins every worker: none adds from here on.
    m_host.DeleteMediaDetectManager();
  }
  // A stopped scan's end (WM_SCAN_FINISHED) may come after this window: its
  // batch goes into the tree and the library is written now, so that every
  // media it added stays with the library.
  CMediaLibrary* library = m_host.GetMediaLibrary();
  if (library != nullptr && library->IsBatchOpen()) {
    library->EndAddBatch();
    if (!library->Flush()) WriteTrace(0, "The media library could not be written at the end of a scan\n");
  }
}
