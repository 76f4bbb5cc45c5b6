// The main window of the import benchmarks, standing in for the program's
// main frame: the importers of scans and of the watched folders' changes,
// their host and one detection manager over one library, in a hidden
// window that handles the scan and folder-change messages as the frame
// does.

#pragma once

#include <filesystem>
#include <memory>

#include "bench/bench_detect_host.h"
#include "idl/messages.h"
#include "import/detect/detect_environment.h"
#include "import/detect/detect_library.h"
#include "import/detect/media_detect_manager.h"
#include "import/files/file_import_host.h"
#include "import/files/file_importer.h"
#include "import/files/folder_change_importer.h"
#include "library/media_library.h"
#include "platform/ui/window/window.h"

class CBenchImportFrame : public CWindow, public IFileImportHost {
 public:
  CBenchImportFrame(CMediaLibrary& library, const std::filesystem::path& data, const char* title)
      : m_library(library),
        m_detectHost(data),
        m_access(library),
        m_importer(*this),
        m_folderChanges(*this, [this] { return m_importer.IsScanActive(); }) {
    std::filesystem::create_directories(data);
    Create(nullptr, WS_POPUP, RECT{0, 0, 800, 600}, 0, title);
    m_detectHost.hwnd = GetSafeHwnd();
    MakeManager();
  }
  ~CBenchImportFrame() override {
    EndManager();
    DestroyWindow();
  }

  // A new manager over the frame's data folder (the previous one ends).
  CMediaDetectManager& MakeManager() {
    EndManager();
    DetectEnvironment env;
    env.drives = CDriveModel("/nonexistent/mounts", "/nonexistent/block");
    m_manager = std::make_unique<CMediaDetectManager>(m_detectHost, m_access, std::move(env));
    return *m_manager;
  }
  // Ends the manager and its scans (a frame that owns what a scan reports
  // to ends it before those go).
  void EndManager() { m_manager.reset(); }
  CMediaDetectManager& Manager() { return *m_manager; }
  CFolderChangeImporter& FolderChanges() { return m_folderChanges; }
  bool ScanActive() const { return m_importer.IsScanActive(); }
  // Nothing runs or waits.
  bool Idle() const {
    return !m_manager->HasWorkers() && m_folderChanges.GetKeptBackCount() == 0 && m_folderChanges.GetPending().empty() &&
           !m_folderChanges.IsImporting() && !m_importer.IsScanActive();
  }
  void SetScanProgressHost(IScanProgressHost* host) { m_progressHost = host; }

  HWND GetMainWindow() const override { return GetSafeHwnd(); }
  CMediaLibrary* GetLibrary() const override { return &m_library; }
  CMediaDetectManager* GetDetectManager() const override { return m_manager.get(); }
  CExcludedMediaList* GetExcludedList() const override { return &m_detectHost.excluded; }
  IScanProgressHost* GetScanProgressHost() const override { return m_progressHost; }
  void ClearMediaSelection() override {}
  void SelectTreeMedia(int) override {}
  void RefreshMediaTree(int) override {}
  void PauseMediaDetection(bool pause) override { m_manager->PauseScan(pause); }
  void SetFolderChangeTimer(UINT ms) override { SetTimer(kFolderChangeTimerId, ms); }
  void KillFolderChangeTimer() override { KillTimer(kFolderChangeTimerId); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_SCAN_STARTED:
        return m_importer.OnScanStarted(wParam, lParam);
      case WM_SCAN_PROGRESS:
        return m_importer.OnScanProgress(wParam, lParam);
      case WM_SCAN_FINISHED:
        m_importer.OnScanFinished(wParam, lParam);
        m_folderChanges.OnScanFinished();
        ++scansEnded;
        return 0;
      case WM_MEDIA_FOLDER_CHANGE:
        return m_folderChanges.OnMediaFolderChange(wParam, lParam);
      default:
        return CWindow::WindowProc(message, wParam, lParam);
    }
  }

  int scansEnded = 0;

 protected:
  void OnTimer(UINT_PTR id) override {
    if (id == kFolderChangeTimerId) {
      m_folderChanges.OnTimer();
      return;
    }
    CWindow::OnTimer(id);
  }

 private:
  static constexpr UINT_PTR kFolderChangeTimerId = 8;

  CMediaLibrary& m_library;
  mutable CBenchDetectHost m_detectHost;
  CMediaLibraryAccess m_access;
  CFileImporter m_importer;
  CFolderChangeImporter m_folderChanges;
  IScanProgressHost* m_progressHost = nullptr;
  std::unique_ptr<CMediaDetectManager> m_manager;
};
