// The import of pictures copied into a watched folder, against the
// project's own import scan of the same folder, in the same run.
//
// 2,000 camera pictures (1600 x 1200 JPEG with Exif; 100 distinct ones made
// once in the user's cache folder) are copied one by one into a watched
// folder by a writer thread. Ours: the whole chain of the program, the
// directory watcher's notices (WM_MEDIA_FOLDER_CHANGE) to a main window
// that hands them to the folder-change importer, its batch on the scan
// worker into a new library, the scan messages to the main window's
// importer and scan progress panel. Theirs: the media scan worker's import
// scan of the same folder (scan once) into another new library, its
// messages handled by the same main window. The views the program rebuilds
// after a batch do not exist here (the host's tree refresh does nothing).
//
// Measured: for ours the time from the writer's last close to the last
// record added, and to the end of the batch as the main window sees it
// (library written); for theirs the time from the start of the scan to its
// last record and to its end. Ratios are our time / their time. For both,
// the longest time the UI thread was blocked: a probe thread posts a
// message with its time every millisecond and the window keeps the longest
// wait in the queue (goal: under 50 ms). Last, the main window's cost of
// taking 40,000 additions one message at a time.

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_import_frame.h"
#include "bench/bench_support.h"
#include "idl/messages.h"
#include "import/detect/detect_environment.h"
#include "import/detect/detect_library.h"
#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_detect_manager.h"
#include "import/files/file_import_host.h"
#include "import/files/file_importer.h"
#include "import/files/folder_change_importer.h"
#include "import/files/scan_progress_panel.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tests/exif_jpeg_maker.h"
#include "platform/ui/window/window.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPictures = 2000;
constexpr int kDistinct = 100;
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr int kCollected = 40000;
constexpr UINT kProbeMessage = WM_APP + 0x52;
constexpr auto kBound = std::chrono::minutes(10);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

fs::path CacheFolder() { return corvala::bench::BenchCacheFolder("watch-import-1600x1200"); }

// The distinct pictures, made once (a marker tells a complete set).
bool MakePictures(const fs::path& folder) {
  const fs::path marker = folder / "complete";
  if (fs::exists(marker)) return true;
  fs::create_directories(folder);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < kDistinct; i = next++) {
        corvala::testing::CExifJpegSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.seed = static_cast<std::uint32_t>(i + 1);
        char name[32];
        std::snprintf(name, sizeof name, "src%03d.jpg", i);
        if (!corvala::testing::WriteExifJpeg((folder / name).string(), spec)) failed = true;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  if (failed) return false;
  std::ofstream(marker) << "ok\n";
  return true;
}

std::unique_ptr<CMediaLibrary> NewLibrary(const fs::path& folder) {
  fs::create_directories(folder);
  auto library = std::make_unique<CMediaLibrary>(folder.string());
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->SetLibraryName(("Watch import bench " + folder.filename().string()).c_str());
  if (library->Open() != 1) return nullptr;
  return library;
}

// The main window as the program's main frame, with the scan progress
// panel at its bottom and the probes' longest wait.
class BenchFrame : public CBenchImportFrame {
 public:
  BenchFrame(CMediaLibrary& library, const fs::path& data)
      : CBenchImportFrame(library, data, "watch import bench"), m_library(library) {
    m_panel = std::make_unique<CScanProgressPanel>(this, [this] {
      if (CMediaDetectManager* manager = GetDetectManager()) manager->StopScan();
    });
    SetScanProgressHost(m_panel.get());
    library.SetMediaAddedCallback([this](int index, int count, int reserved, CBaseImage* thumbnail,
                                         const std::string& path, int faces) {
      m_panel->UpdateScanCounts(index, count, reserved, thumbnail, path, faces);
      lastAdd.store(Clock::now().time_since_epoch().count());
    });
  }
  ~BenchFrame() override {
    EndManager();
    m_library.SetMediaAddedCallback({});
    SetScanProgressHost(nullptr);
    m_panel.reset();
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case kProbeMessage: {
        const Clock::time_point posted{Clock::duration(static_cast<Clock::rep>(lParam))};
        longestWaitMs = std::max(longestWaitMs, Ms(Clock::now() - posted));
        return 0;
      }
      case WM_SCAN_FINISHED: {
        const Clock::time_point start = Clock::now();
        const LRESULT result = CBenchImportFrame::WindowProc(message, wParam, lParam);
        longestScanEndMs = std::max(longestScanEndMs, Ms(Clock::now() - start));
        return result;
      }
      default:
        return CBenchImportFrame::WindowProc(message, wParam, lParam);
    }
  }

  std::atomic<Clock::rep> lastAdd{0};
  double longestWaitMs = 0;
  // The longest handling of WM_SCAN_FINISHED: the batch closed and the
  // library written.
  double longestScanEndMs = 0;

 private:
  CMediaLibrary& m_library;
  std::unique_ptr<CScanProgressPanel> m_panel;
};

// Posts a probe with its time to the window every millisecond.
class ProbeThread {
 public:
  explicit ProbeThread(HWND target)
      : m_thread([this, target] {
          while (!m_stop.load()) {
            ::PostMessage(target, kProbeMessage, 0, static_cast<LPARAM>(Clock::now().time_since_epoch().count()));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~ProbeThread() {
    m_stop.store(true);
    m_thread.join();
  }
  ProbeThread(const ProbeThread&) = delete;
  ProbeThread& operator=(const ProbeThread&) = delete;

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Handles the UI thread's events until `done` or the bound.
bool RunUntil(const std::function<bool()>& done) {
  const auto until = Clock::now() + kBound;
  while (!done()) {
    if (Clock::now() > until) return false;
    // Sleeps until an event comes (a probe at the latest a millisecond on).
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Handles what is queued now (the last probes among it).
void HandleQueued() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct Figures {
  double toLastRecordMs = -1;
  double toEndMs = -1;
  double longestBlockMs = -1;
  double longestScanEndMs = -1;
  int records = 0;
};

std::string CardName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
  return name;
}

// Ours: the pictures copied into the watched folder.
Figures RunWatched(const fs::path& sources, const fs::path& work) {
  Figures figures;
  const fs::path card = work / "card";
  fs::create_directories(card);
  fs::create_directories(work / "data-ours");
  auto library = NewLibrary(work / "library-ours");
  if (!library) return figures;
  BenchFrame frame(*library, work / "data-ours");
  frame.Manager().SetFolderEntry(kScanWatch, card.string());
  frame.Manager().StartWatching();
  if (!frame.Manager().IsWatching()) {
    std::printf("the card folder could not be watched\n");
    return figures;
  }
  std::atomic<Clock::rep> lastClose{0};
  std::atomic<bool> copied{false};
  {
    ProbeThread probes(frame.GetSafeHwnd());
    std::thread writer([&] {
      std::vector<char> bytes;
      for (int i = 0; i < kPictures; ++i) {
        char source[32];
        std::snprintf(source, sizeof source, "src%03d.jpg", i % kDistinct);
        std::ifstream in(sources / source, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::ofstream out(card / CardName(i), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        lastClose.store(Clock::now().time_since_epoch().count());
      }
      copied.store(true);
    });
    const bool done = RunUntil([&] {
      return copied.load() && library->GetMediaTable()->GetRecordCount() >= kPictures &&
             frame.FolderChanges().GetKeptBackCount() == 0 && frame.FolderChanges().GetPending().empty() &&
             !frame.FolderChanges().IsImporting();
    });
    const Clock::time_point end = Clock::now();
    writer.join();
    if (!done) std::printf("ours: not every picture arrived within the bound\n");
    const Clock::time_point close{Clock::duration(lastClose.load())};
    const Clock::time_point last{Clock::duration(frame.lastAdd.load())};
    figures.toLastRecordMs = Ms(last - close);
    figures.toEndMs = Ms(end - close);
  }
  HandleQueued();
  figures.longestBlockMs = frame.longestWaitMs;
  figures.longestScanEndMs = frame.longestScanEndMs;
  figures.records = library->GetMediaTable()->GetRecordCount();
  std::printf("  ours: %d batches, library written: %s\n", frame.FolderChanges().GetBatchCount(),
              library->IsModified() ? "no" : "yes");
  return figures;
}

// Theirs: the import scan of the same folder.
Figures RunScan(const fs::path& work) {
  Figures figures;
  fs::create_directories(work / "data-scan");
  auto library = NewLibrary(work / "library-scan");
  if (!library) return figures;
  BenchFrame frame(*library, work / "data-scan");
  frame.Manager().SetFolderEntry(kScanOnce, (work / "card").string());
  {
    ProbeThread probes(frame.GetSafeHwnd());
    const Clock::time_point start = Clock::now();
    frame.Manager().StartImportScan(kScanOnce);
    const bool done = RunUntil([&] { return !frame.Manager().HasWorkers() && frame.scansEnded > 0; });
    const Clock::time_point end = Clock::now();
    if (!done) std::printf("theirs: the scan did not end within the bound\n");
    const Clock::time_point last{Clock::duration(frame.lastAdd.load())};
    figures.toLastRecordMs = Ms(last - start);
    figures.toEndMs = Ms(end - start);
  }
  HandleQueued();
  figures.longestBlockMs = frame.longestWaitMs;
  figures.longestScanEndMs = frame.longestScanEndMs;
  figures.records = library->GetMediaTable()->GetRecordCount();
  frame.Manager().StopWatching();
  return figures;
}

// The main window's cost of taking additions one message at a time.
double CollectAdditions(const fs::path& work) {
  fs::create_directories(work / "data-collect");
  auto library = NewLibrary(work / "library-collect");
  if (!library) return -1;
  BenchFrame frame(*library, work / "data-collect");
  std::vector<std::unique_ptr<MediaFolderChange>> changes;
  for (int i = 0; i < kCollected; ++i) {
    auto change = std::make_unique<MediaFolderChange>();
    change->path = (work / "collect" / ("d" + std::to_string(i / 500)) / CardName(i)).string();
    changes.push_back(std::move(change));
  }
  const Clock::time_point start = Clock::now();
  for (auto& change : changes) {
    const auto block = reinterpret_cast<std::uintptr_t>(static_cast<CMessagePayload*>(change.release()));
    frame.FolderChanges().OnMediaFolderChange(MEDIA_FOLDER_ADDED, static_cast<LPARAM>(block));
  }
  const double ms = Ms(Clock::now() - start);
  if (frame.FolderChanges().GetPending().size() != static_cast<std::size_t>(kCollected)) return -1;
  frame.KillFolderChangeTimer();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
  corvala::bench::PrintMachineLoad("start");

  const fs::path sources = CacheFolder();
  if (!MakePictures(sources)) {
    std::fprintf(stderr, "cannot make the pictures under %s\n", sources.c_str());
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvala-watch-import-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  std::printf("watched-folder import: %d pictures of %d x %d copied into a watched folder, against the import scan "
              "of that folder\n",
              kPictures, kWidth, kHeight);
  std::fflush(stdout);

  const Figures ours = RunWatched(sources, work);
  const Figures theirs = RunScan(work);
  const double collect = CollectAdditions(work);
  std::error_code error;
  fs::remove_all(work, error);

  std::printf("ours (watched folder): last close to last record %.0f ms, to the batch's end %.0f ms; %d records; "
              "longest UI block %.1f ms (the end of the batch, library written: %.1f ms)\n",
              ours.toLastRecordMs, ours.toEndMs, ours.records, ours.longestBlockMs, ours.longestScanEndMs);
  std::printf("theirs (import scan):  start to last record %.0f ms, to the scan's end %.0f ms; %d records; "
              "longest UI block %.1f ms (the end of the scan: %.1f ms)\n",
              theirs.toLastRecordMs, theirs.toEndMs, theirs.records, theirs.longestBlockMs, theirs.longestScanEndMs);
  if (theirs.toLastRecordMs > 0 && theirs.toEndMs > 0) {
    std::printf("ours / theirs: to the last record %.2f, to the end %.2f\n", ours.toLastRecordMs / theirs.toLastRecordMs,
                ours.toEndMs / theirs.toEndMs);
  }
  std::printf("longest UI block of ours: %.1f ms (goal under 50 ms)%s\n", ours.longestBlockMs,
              ours.longestBlockMs < 50 ? "" : " - goal MISSED");
  std::printf("%d additions taken by the main window one message at a time: %.0f ms\n", kCollected, collect);
  return ours.records == kPictures && theirs.records == kPictures && collect >= 0 ? 0 : 1;
}
