#pragma once
// Helpers of the import tests: the packed default skin, a host of the scan
// progress panel that records what it is told, and a small main window
// that does what the main frame does with the import and scan messages,
// over the real library and a real detection manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "idl/messages.h"
#include "import/detect/detect_library.h"
#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/tests/detect_test_support.h"
#include "import/files/file_import_host.h"
#include "import/files/file_importer.h"
#include "import/files/folder_change_importer.h"
#include "import/files/scan_progress_host.h"
#include "import/files/scan_progress_panel.h"
#include "import/files/tests/import_test_skin.h"
#include "library/media_library.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/tests/add_test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"

namespace import_test {

namespace fs = std::filesystem;


// Message boxes answered with OK; the texts shown are kept.
class RecordedMessageBoxes {
 public:
  RecordedMessageBoxes() {
    m_previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& title, UINT) {
      shown.push_back(text);
      titles.push_back(title);
      return IDOK;
    });
  }
  ~RecordedMessageBoxes() { SetMessageBoxHandler(m_previous); }
  RecordedMessageBoxes(const RecordedMessageBoxes&) = delete;
  RecordedMessageBoxes& operator=(const RecordedMessageBoxes&) = delete;
  std::vector<std::string> shown;
  std::vector<std::string> titles;

 private:
  MessageBoxHandler m_previous;
};

// A host of the scan progress panel that keeps what it is told as text.
// UpdateScanCounts may come from any thread: it only counts.
class RecordingScanHost : public IScanProgressHost {
 public:
  void ShowScanProgress(WPARAM wParam) override { calls.push_back("show " + std::to_string(wParam)); }
  void HideScanProgress(int from, int to) override {
    calls.push_back("hide " + std::to_string(from) + " " + std::to_string(to));
  }
  void EndScanProgress() override { calls.push_back("end"); }
  void StopScan() override { calls.push_back("stop"); }
  void UpdateScanFile(const std::string& folder, int count) override {
    calls.push_back("file " + fs::path(folder).filename().string() + " " + std::to_string(count));
  }
  void UpdateScanCounts(int, int count, int, CBaseImage* thumbnail, const std::string&, int) override {
    std::lock_guard lock(m_lock);
    ++counts;
    lastCount = count;
    if (thumbnail != nullptr) ++thumbnails;
  }
  int Counts() const {
    std::lock_guard lock(m_lock);
    return counts;
  }

  std::vector<std::string> calls;
  int counts = 0;
  int lastCount = -1;
  int thumbnails = 0;

 private:
  mutable std::mutex m_lock;
};

// The main window of the tests: it owns the importers and forwards the
// scan messages, the watched folders' changes and its timer to them as the
// main frame does, and is their host over a real library, a detection
// manager and the excluded media list of a data folder of its own. The
// library's report after each add goes to the scan progress host.
class ImportTestFrame : public CWindow, public IFileImportHost {
 public:
  explicit ImportTestFrame(CMediaLibrary& library)
      : m_root(corvala::testing::MakeTempDir("import")),
        m_detectHost(m_root / "data"),
        m_access(library),
        library(&library),
        importer(*this),
        folderChanges(*this, [this] { return importer.IsScanActive(); }) {
    fs::create_directories(m_root / "data");
    library.SetMediaAddedCallback([this](int index, int count, int reserved, CBaseImage* thumbnail,
                                         const std::string& path, int faces) {
      if (IScanProgressHost* host = scanHost.load()) host->UpdateScanCounts(index, count, reserved, thumbnail, path, faces);
    });
    Create(nullptr, WS_POPUP, RECT{0, 0, 600, 400}, 0, "import test frame");
    m_detectHost.hwnd = GetSafeHwnd();
  }
  ~ImportTestFrame() override {
    scanHost.store(nullptr);
    manager.reset();
    library->SetMediaAddedCallback({});
    DestroyWindow();
  }

  // A manager over the library whose environment lies in the frame's own
  // folder.
  CMediaDetectManager& MakeManager() {
    manager = std::make_unique<CMediaDetectManager>(m_detectHost, m_access, detect_test::MakeEnvironment(m_root));
    return *manager;
  }
  // Waits until every worker has ended and the window has what they posted.
  bool WaitScans(int boundMs = 60000) {
    const bool ended = PumpUntil([&] { return !manager || !manager->HasWorkers(); }, boundMs);
    PumpPending();
    return ended;
  }
  // What the main frame does with a dropped list.
  void Drop(const std::vector<std::string>& items) {
    const std::vector<std::string> files = CollectDroppedFiles(items);
    importer.ImportFileList(&files);
  }
  CExcludedMediaList& Excluded() { return m_detectHost.excluded; }
  const fs::path& Root() const { return m_root; }

  // ---- IFileImportHost ----
  HWND GetMainWindow() const override { return GetSafeHwnd(); }
  CMediaLibrary* GetLibrary() const override { return library; }
  CMediaDetectManager* GetDetectManager() const override { return manager.get(); }
  CExcludedMediaList* GetExcludedList() const override { return &m_detectHost.excluded; }
  IScanProgressHost* GetScanProgressHost() const override { return scanHost.load(); }
  void ClearMediaSelection() override { ++selectionClears; }
  void SelectTreeMedia(int node) override { selectedNodes.push_back(node); }
  void RefreshMediaTree(int mode) override { treeRefreshes.push_back(mode); }
  void PauseMediaDetection(bool pause) override {
    pauses.push_back(pause);
    if (manager) manager->PauseScan(pause);
  }
  void SetFolderChangeTimer(UINT ms) override { SetTimer(kTimer, ms); }
  void KillFolderChangeTimer() override { KillTimer(kTimer); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_SCAN_STARTED:
        messages.push_back("started " + std::to_string(static_cast<long long>(wParam)));
        return importer.OnScanStarted(wParam, lParam);
      case WM_SCAN_PROGRESS:
        if (wParam == 0) messages.push_back("batch");
        return importer.OnScanProgress(wParam, lParam);
      case WM_SCAN_FINISHED: {
        messages.push_back("finished " + std::to_string(static_cast<long long>(wParam)) + " " +
                           std::to_string(static_cast<long long>(lParam)));
        const auto start = std::chrono::steady_clock::now();
        importer.OnScanFinished(wParam, lParam);
        folderChanges.OnScanFinished();
        longestScanEndMs = std::max(
            longestScanEndMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return 0;
      }
      case WM_MEDIA_FOLDER_CHANGE:
        return folderChanges.OnMediaFolderChange(wParam, lParam);
      default:
        return CWindow::WindowProc(message, wParam, lParam);
    }
  }

 protected:
  void OnTimer(UINT_PTR id) override {
    if (id == kTimer) {
      folderChanges.OnTimer();
      return;
    }
    CWindow::OnTimer(id);
  }

 private:
  static constexpr UINT_PTR kTimer = 8;
  fs::path m_root;
  mutable detect_test::TestHost m_detectHost;
  CMediaLibraryAccess m_access;

 public:
  CMediaLibrary* library;
  std::unique_ptr<CMediaDetectManager> manager;
  std::atomic<IScanProgressHost*> scanHost{nullptr};
  CFileImporter importer;
  CFolderChangeImporter folderChanges;
  std::vector<std::string> messages;
  std::vector<int> selectedNodes;
  std::vector<int> treeRefreshes;
  std::vector<bool> pauses;
  int selectionClears = 0;
  // The longest handling of WM_SCAN_FINISHED (the library written).
  double longestScanEndMs = 0;
};

// A picture of the test size (320 x 240, the smallest the default import
// minimums take).
inline corvala::testing::CExifJpegSpec Picture(std::uint32_t seed, int width = 320, int height = 240) {
  corvala::testing::CExifJpegSpec spec;
  spec.width = width;
  spec.height = height;
  spec.seed = seed;
  return spec;
}

// Bytes that no reader takes for a picture or a movie.
inline std::string WriteJunk(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(700, 'z');
  return path.string();
}

// The library's valid records below `folder`, by path with their count
// (a path held twice counts 2).
inline std::map<std::string, int> RecordsBelow(const CMediaLibrary& library, const fs::path& folder) {
  std::map<std::string, int> records;
  const std::string prefix = folder.string() + "/";
  library.RunLocked([&] {
    const CMediaTable& table = *library.GetMediaTable();
    for (int i = 0; i < table.GetRecordCount(); ++i) {
      const CMediaRecord* record = table.GetRecord(i);
      if (record != nullptr && record->m_valid && record->GetPath().starts_with(prefix)) ++records[record->GetPath()];
    }
  });
  return records;
}

// A test library in a folder of its own and a test frame over it, shown
// with the default skin; the frame's scan host records unless a test asks
// for none.
class ImportFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDefaultSkin();
    library = folder.Make();
    ASSERT_TRUE(library);
    frame = std::make_unique<ImportTestFrame>(*library);
    if (attachScanHost) frame->scanHost.store(&scan);
  }
  void TearDown() override {
    frame.reset();
    library.reset();
    PumpPending();
  }

  bool attachScanHost = true;
  corvala::testing::CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library;
  RecordingScanHost scan;
  std::unique_ptr<ImportTestFrame> frame;
};

}  // namespace import_test
