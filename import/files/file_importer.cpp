#include "import/files/file_importer.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

#include "idl/messages.h"
#include "platform/win/trace_file.h"
#include "import/detect/media_detect_manager.h"
#include "import/files/file_import_host.h"
#include "import/files/scan_progress_host.h"
#include "library/items/video_readers.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "library/tree/media_tree.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"

namespace {

// The position the progress window ends on.
constexpr DWORD kProgressEnd = 100;

// The extension of the path's file name, lower-cased, without the dot.
std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

std::string WithLineBreak(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// A wait cursor over the main window for one scope.
class CMainWindowWaitCursor {
 public:
  explicit CMainWindowWaitCursor(HWND main) : m_main(main) {
    if (CWindow* window = CWindow::FromHandle(m_main)) window->SetCursor(IDC_WAIT);
  }
  ~CMainWindowWaitCursor() {
    if (CWindow* window = CWindow::FromHandle(m_main)) window->SetCursor(IDC_ARROW);
  }
  CMainWindowWaitCursor(const CMainWindowWaitCursor&) = delete;
  CMainWindowWaitCursor& operator=(const CMainWindowWaitCursor&) = delete;

 private:
  HWND m_main;
};

}  // namespace

std::vector<std::string> CollectDroppedFiles(const std::vector<std::string>& items) {
  std::vector<std::string> files;
  for (const std::string& item : items) {
    std::error_code error;
    // Only files: a folder is not imported from, a missing item is passed
    // over without a word.
    if (!item.empty() && std::filesystem::is_regular_file(item, error)) files.push_back(item);
  }
  return files;
}

std::string BuildImportFailureText(const std::vector<std::string>& failed, bool directX9Available) {
  if (failed.empty()) return {};
  const std::size_t listed = std::min(failed.size(), kImportFailuresListed);
  bool movie = false;
  bool windowsMedia = false;
  for (std::size_t i = 0; i < listed; ++i) {
    const std::string extension = LowerExtension(failed[i]);
    movie = movie || extension == "mov" || extension == "qt";
    windowsMedia = windowsMedia || extension == "wmv" || extension == "asf";
  }
  std::string text;
  if (movie) text += WithLineBreak(LoadResString(IDS_IMPORT_MOVIE_NOT_READ));
  if (windowsMedia && !directX9Available) text += WithLineBreak(LoadResString(IDS_IMPORT_NEEDS_DIRECTX));
  text += LoadResString(IDS_IMPORT_FAILED_FILES);
  text += "\n\n";
  for (std::size_t i = 0; i < listed; ++i) text += failed[i] + "\n";
  return text;
}

CFileImporter::CFileImporter(IFileImportHost& host) : m_host(host) {}

CFileImporter::~CFileImporter() = default;

void CFileImporter::RepaintMainWindow() const {
  if (CWindow* window = CWindow::FromHandle(m_host.GetMainWindow())) window->UpdateWindow();
}

void CFileImporter::ImportFileList(const std::vector<std::string>* paths) {
  if (paths != nullptr && !paths->empty()) ImportDroppedFiles(*paths);
}

void CFileImporter::ImportChosenFiles(const std::vector<std::string>& paths, const std::vector<std::string>& leftOut,
                                      int folders) {
  if (!paths.empty()) {
    ImportPaths(paths, leftOut);
    return;
  }
  // Nothing to import: the user still learns what the folders held.
  const HWND main = m_host.GetMainWindow();
  if (!leftOut.empty()) {
    ::MessageBox(main, BuildImportFailureText(leftOut, IsDirectX9Available()), kAppTitle, MB_OK);
  } else if (folders > 0) {
    ::MessageBox(main, LoadResString(IDS_IMPORT_NOTHING_FOUND), kAppTitle, MB_OK);
  }
}

void CFileImporter::ImportDroppedFiles(const std::vector<std::string>& paths) { ImportPaths(paths, {}); }

void CFileImporter::ImportPaths(const std::vector<std::string>& paths, const std::vector<std::string>& notTried) {
  // The library lives as long as the application; the manager may end
  // while the progress window lets messages through, so it is asked for
  // again after the loop.
  CMediaLibrary* library = m_host.GetLibrary();
  if (library == nullptr) return;
  m_host.ClearMediaSelection();
  if (CMediaDetectManager* manager = m_host.GetDetectManager()) {
    // The worker and the import never add at the same time. A paused scan
    // does not count as running: it stays paused.
    if (manager->IsScanRunning()) manager->StopScan();
    if (manager->IsWatching()) manager->StopWatching();
  }
  const HWND main = m_host.GetMainWindow();
  ::SendMessage(main, WM_SCAN_STARTED, 0, 0);
  library->BeginAddBatch(nullptr, nullptr, nullptr, 1);

  std::unique_ptr<CProgressWindow> progress =
      m_progressFactory ? m_progressFactory(main) : std::make_unique<CProgressWindow>(main);
  if (progress) {
    progress->SetCaption(LoadResString(IDS_IMPORTING), FALSE);
    progress->SetPos(0, kProgressEnd);
  }
  std::vector<std::string> failed;
  std::int32_t firstMedia = -1;
  const DWORD count = static_cast<DWORD>(paths.size());
  // The files are read and their thumbnails made on every processor ahead
  // of the records, which are stored here one after the other in list
  // order; the progress and a cancel act between two records.
  std::vector<CMediaLibrary::CAddMediaArgs> list(paths.size());
  for (std::size_t k = 0; k < paths.size(); ++k) {
    list[k].path = paths[k];
    list[k].makeLargeThumbnail = true;
  }
  bool cancelled = false;
  std::size_t handled = 0;
  CMediaLibrary::CAddListControl control;
  control.before = [&](std::size_t) {
    return cancelled ? CMediaLibrary::CAddListStep::kStop : CMediaLibrary::CAddListStep::kStore;
  };
  control.after = [&](std::size_t k, int result) {
    handled = k + 1;
    if (result < 0) failed.push_back(paths[k]);
    if (firstMedia < 0) firstMedia = result;
    // Cancelled: what was added stays, and the import ends as usual.
    if (progress && !progress->SetPos(static_cast<DWORD>(k), count)) cancelled = true;
  };
  try {
    library->AddMediaList(list, control);
  } catch (const std::exception& error) {
    // The files not reached are reported with the failed ones.
    WriteTrace(0, "The import ended early: %s\n", error.what());
    if (!cancelled) {
      for (std::size_t k = handled; k < paths.size(); ++k) failed.push_back(paths[k]);
    }
  }
  if (progress) progress->SetPos(kProgressEnd, kProgressEnd);
  ::SendMessage(main, WM_SCAN_FINISHED, static_cast<WPARAM>(-1), 0);
  progress.reset();

  failed.insert(failed.end(), notTried.begin(), notTried.end());
  if (!failed.empty()) {
    ::MessageBox(main, BuildImportFailureText(failed, IsDirectX9Available()), kAppTitle, MB_OK);
  }
  m_host.SelectTreeMedia(firstMedia >= 0 ? library->GetMediaTree()->FindMediaNode(firstMedia) : -1);
  // Watching runs after an import, whatever it did before; the stopped
  // scan is not started again.
  if (CMediaDetectManager* manager = m_host.GetDetectManager()) manager->StartWatching();
}

LRESULT CFileImporter::OnScanStarted(WPARAM wParam, LPARAM /*lParam*/) {
  m_scanActive = true;
  RepaintMainWindow();
  if (wParam == 0) {
    // The scan worker may already be adding: the count is read under the
    // library's lock.
    if (CMediaLibrary* library = m_host.GetLibrary()) {
      library->RunLocked([&] { m_scanStartCount = library->GetMediaTable()->GetRecordCount(); });
    }
  }
  if (IScanProgressHost* scan = m_host.GetScanProgressHost()) scan->ShowScanProgress(wParam);
  return 0;
}

LRESULT CFileImporter::OnScanProgress(WPARAM wParam, LPARAM lParam) {
  if (wParam == 1) {
    std::unique_ptr<ScanFolderRecord> block = TakeMessagePayload<ScanFolderRecord>(static_cast<std::uintptr_t>(lParam));
    IScanProgressHost* scan = m_host.GetScanProgressHost();
    if (block && scan != nullptr) scan->UpdateScanFile(block->path, block->value);
    return 0;
  }
  // The batch form carries no block; one given anyway is freed.
  TakeMessagePayload<CMessagePayload>(static_cast<std::uintptr_t>(lParam));
  if (wParam != 0) return 0;
  CMediaLibrary* library = m_host.GetLibrary();
  if (library == nullptr) return 0;
  // A worker paused by someone else stays paused at the end.
  CMediaDetectManager* manager = m_host.GetDetectManager();
  const bool keepPaused = manager != nullptr && !manager->IsScanRunning();
  library->EndAddBatch();
  m_host.PauseMediaDetection(true);
  const std::int32_t count = library->GetMediaTable()->GetRecordCount();
  if (m_scanStartCount >= 0 && count - m_scanStartCount > kScanFlushThreshold) {
    if (!library->Flush()) WriteTrace(0, "The media library could not be written during a scan\n");
    m_scanStartCount = count;
  }
  m_host.RefreshMediaTree(0);
  RepaintMainWindow();
  m_host.PauseMediaDetection(keepPaused);
  return 0;
}

LRESULT CFileImporter::OnScanFinished(WPARAM /*wParam*/, LPARAM /*lParam*/) {
  m_scanActive = false;
  CMainWindowWaitCursor wait(m_host.GetMainWindow());
  if (CMediaLibrary* library = m_host.GetLibrary()) {
    library->EndAddBatch();
    // The next batch stamps its media with a new date and time.
    library->SetImportHistoryValue(-1);
    if (!library->Flush()) WriteTrace(0, "The media library could not be written after a scan\n");
  }
  if (IScanProgressHost* scan = m_host.GetScanProgressHost()) scan->EndScanProgress();
  m_host.RefreshMediaTree(0);
  m_scanStartCount = -1;
  return 0;
}
