// The media scan worker against `find <tree> -type f` on the same tree in
// the same run.
//
// Tree: 100,000 files in 1,000 folders (10 top folders of 100 folders of
// 100 files), mixed extensions: pictures and videos the scan takes, and
// audio, documents, ".dat" and other files it only examines. Made once
// below $TMPDIR and reused by later runs.
//
// Sync: the tree is a watched folder and the library already holds every
// supported file, so the worker walks, compares and finds nothing to do.
// Import: the tree is a scan-once folder and the library accepts every
// file at once, so the worker walks and hands every supported file over.
// The library is an in-memory stand-in in both modes, so the figures are
// the worker's own walk, look-ups, batches and comparison; the sync's time
// includes starting the folder watch, which it does before its walk.
//
// Printed: files examined per second, the time as "ours / find", and the
// peak resident memory of each run (VmHWM, reset before the run). Best of
// 3 runs each.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "import/detect/detect_library.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_detect_manager.h"
#include "library/helpers/supported_extensions.h"
#include "library/storage/path_index.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTopFolders = 10;
constexpr int kFoldersPerTop = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kFiles = kTopFolders * kFoldersPerTop * kFilesPerFolder;
constexpr int kRuns = 3;
const char* const kExtensions[] = {"jpg", "JPG", "png", "gif", "tif", "bmp", "mpg", "avi", "wmv", "mov",
                                   "mp3", "wma", "doc", "pdf", "txt", "dat", "xml", "ini", "jpeg", "mpeg"};

// The library as the worker sees it, in memory.
class MemoryLibrary : public IDetectLibrary {
 public:
  std::int32_t FindMedia(const std::string& path) override {
    std::lock_guard lock(m_lock);
    return m_index.Find(path);
  }
  void BeginAddBatch() override { ++batches; }
  int AddMedia(const std::string& path, bool) override {
    std::lock_guard lock(m_lock);
    const auto index = static_cast<std::int32_t>(m_index.GetCount());
    m_index.Insert(path, index);
    ++added;
    return index;
  }
  void SetHidden(std::int32_t) override {}
  void SetThumbnailGeometry(const MediaScanLimits&) override {}
  bool CompareWithDisk(const CPathIndex& disk, const std::vector<std::string>& watched,
                       std::vector<std::int32_t>& missing, std::vector<std::string>& found) override {
    std::lock_guard lock(m_lock);
    auto li = m_index.Entries().begin();
    auto di = disk.Entries().begin();
    while (li != m_index.Entries().end() || di != disk.Entries().end()) {
      if (di == disk.Entries().end() || (li != m_index.Entries().end() && li->first < di->first)) {
        if (!watched.empty()) missing.push_back(li->second);
        ++li;
      } else if (li == m_index.Entries().end() || di->first < li->first) {
        found.push_back(di->first);
        ++di;
      } else {
        ++li;
        ++di;
      }
    }
    return true;
  }
  std::optional<std::string> GetMediaPath(std::int32_t) override { return std::nullopt; }
  bool RemoveMedia(std::int32_t) override { return false; }
  void RenameMediaFile(std::int32_t, const std::string&) override {}

  void Clear() {
    std::lock_guard lock(m_lock);
    m_index.Clear();
    added = 0;
    batches = 0;
  }
  int added = 0;
  int batches = 0;

 private:
  std::mutex m_lock;
  CPathIndex m_index;
};

class Host : public IMediaDetectHost {
 public:
  explicit Host(std::string folder) : m_folder(std::move(folder)) {}
  HWND GetMainWindow() const override { return nullptr; }
  std::string GetUserDataFolder() const override { return m_folder; }
  CExcludedMediaList* GetExcludedList() const override { return nullptr; }

 private:
  std::string m_folder;
};

fs::path BenchRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp && tmp[0] == '/' ? tmp : "/tmp") / "corvala_media_scan_bench";
}

// Makes the tree unless a finished one is there; the supported files.
std::vector<std::string> MakeTree(const fs::path& tree) {
  std::vector<std::string> supported;
  const bool ready = fs::exists(tree / ".complete");
  int n = 0;
  char name[64];
  for (int top = 0; top < kTopFolders; ++top) {
    for (int folder = 0; folder < kFoldersPerTop; ++folder) {
      const fs::path dir = tree / ("top" + std::to_string(top)) / ("folder" + std::to_string(folder));
      if (!ready) fs::create_directories(dir);
      for (int file = 0; file < kFilesPerFolder; ++file, ++n) {
        std::snprintf(name, sizeof name, "IMG_%05d.%s", n, kExtensions[n % std::size(kExtensions)]);
        const fs::path path = dir / name;
        if (!ready) std::ofstream(path, std::ios::binary) << "x";
        if (IsSupportedMediaFile(path.string(), 1)) supported.push_back(path.string());
      }
    }
  }
  if (!ready) std::ofstream(tree / ".complete") << "done\n";
  return supported;
}

long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

DetectEnvironment Environment() {
  DetectEnvironment env;
  env.drives = CDriveModel("/nonexistent/mounts", "/nonexistent/block");
  return env;
}

struct Result {
  double seconds = 1e30;
  long peakKb = 0;
  int added = 0;
};

Result RunScan(const fs::path& tree, const fs::path& data, MemoryLibrary& library, bool import,
               const std::vector<std::string>& supported) {
  Result best;
  for (int run = 0; run < kRuns; ++run) {
    library.Clear();
    if (!import) {
      for (const std::string& path : supported) library.AddMedia(path, false);
    }
    Host host(data.string());
    CMediaDetectManager manager(host, library, Environment());
    manager.SetFolderEntry(import ? kScanOnce : kScanWatch, tree.string());
    if (!import) {
      manager.SaveConfig();
      manager.LoadFromFile();  // the watched-folder list of the comparison
    }
    ResetPeak();
    const long before = PeakKb();
    const auto start = std::chrono::steady_clock::now();
    if (import) {
      manager.StartImportScan(1);
    } else {
      manager.StartSyncScan();
    }
    while (manager.HasWorkers()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = PeakKb();
    if (seconds < best.seconds) {
      best.seconds = seconds;
      best.peakKb = peak;
      (void)before;
    }
    best.added = import ? library.added : library.added - static_cast<int>(supported.size());
    manager.StopWatching();
  }
  return best;
}

}  // namespace

int main() {
  corvala::bench::PrintMachineLoad("start");
  const fs::path root = BenchRoot();
  const fs::path tree = root / "tree";
  const fs::path data = root / "data";
  fs::create_directories(data);
  std::printf("media scan benchmark: %d files in %d folders under %s\n", kFiles, kTopFolders * kFoldersPerTop,
              tree.c_str());
  const auto made = std::chrono::steady_clock::now();
  const std::vector<std::string> supported = MakeTree(tree);
  std::printf("tree ready in %.1f s; %zu files the scan takes\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count(), supported.size());

  const std::string findCommand = "find '" + tree.string() + "' -type f > /dev/null";
  corvala::bench::TimeCommand(findCommand);  // warms the cache for both
  const double findSeconds = corvala::bench::TimeCommand(findCommand, kRuns);
  if (findSeconds <= 0) {
    std::printf("find failed\n");
    return 1;
  }
  std::printf("find -type f: %.3f s, %.0f files/s\n", findSeconds, kFiles / findSeconds);

  MemoryLibrary library;
  const long baseKb = PeakKb();
  const Result sync = RunScan(tree, data, library, false, supported);
  const Result import = RunScan(tree, data, library, true, supported);
  std::printf("sync (library holds the media): %.3f s, %.0f files/s, ours / find = %.2f, peak %ld KiB (process "
              "before: %ld KiB), %d added\n",
              sync.seconds, kFiles / sync.seconds, sync.seconds / findSeconds, sync.peakKb, baseKb, sync.added);
  // The part of the sync spent starting the folder watch at its end.
  double watchSeconds = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    Host host(data.string());
    CMediaDetectManager manager(host, library, Environment());
    manager.SetFolderEntry(kScanWatch, tree.string());
    const auto start = std::chrono::steady_clock::now();
    manager.StartWatching();
    watchSeconds = std::min(watchSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    manager.StopWatching();
  }
  std::printf("  of which starting the watch of the tree: %.3f s\n", watchSeconds);
  std::printf("import (library accepts at once): %.3f s, %.0f files/s, ours / find = %.2f, peak %ld KiB, %d added\n",
              import.seconds, kFiles / import.seconds, import.seconds / findSeconds, import.peakKb, import.added);
  const bool ok = sync.added == 0 && import.added == static_cast<int>(supported.size());
  if (!ok) std::printf("unexpected counts\n");
  return ok ? 0 : 1;
}
