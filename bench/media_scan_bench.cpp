// The media scan worker against `find <tree> -type f`, the same printing
// each file's times and size (a stat per file, as the sync needs to see a
// file changed while nobody watched) and `fdfind -j1` (one thread) on the
// same tree in the same run.
//
// Tree: 100,000 files in 2,221 folders (the top folder; 20 folders of 10
// folders of 10 folders, the 2,000 deepest holding 50 files each), mixed
// extensions: pictures and videos the scan takes, and audio, documents,
// ".dat" and other files it only examines. Made once below $TMPDIR and
// reused by later runs.
//
// Sync: the tree is a watched folder and the library already holds every
// supported file, so the worker walks, compares and finds nothing to do;
// its time runs until every folder below the tree is watched too (the sync
// is not over before), so it includes starting the watch of the tree.
// Import: the tree is a scan-once folder and the library accepts every
// file at once, so the worker walks and hands every supported file over.
// The library is an in-memory stand-in in both modes, so the figures are
// the worker's own walk, look-ups, batches and comparison.
//
// Like with like: both tools list every file of the tree (fdfind with -u:
// hidden files and ignore files do not hide any), their lists go to a file
// and are counted, and the scan examines each file once. Everything runs at
// nice 10, the scan worker's own priority, so that a busy machine slows the
// tools and the scan alike.
//
// Printed: wall and CPU time (CPU: the whole process, every thread, for
// ours), files per second, the rate ratio "ours / tool" (our files/s over
// the tool's: 0.5x means half the tool's pace), the time to watch the
// whole tree alone, and the peak resident memory of the scans (VmHWM, reset
// before each). Medians of 5 runs; each run runs every contender in turn,
// starting with another one each time, the disks synced before each.
// "--only sync|import|watch [runs]" runs that one alone (for a profiler).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "import/detect/detect_library.h"
#include "import/detect/directory_watcher.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_detect_manager.h"
#include "library/helpers/supported_extensions.h"
#include "library/storage/path_index.h"

namespace fs = std::filesystem;
using corvala::bench::STimes;
using corvala::bench::STimeSeries;

namespace {

constexpr int kTopFolders = 20;
constexpr int kMiddleFolders = 10;  // in each top folder
constexpr int kLeafFolders = 10;    // in each middle folder
constexpr int kFilesPerLeaf = 50;
constexpr int kLeaves = kTopFolders * kMiddleFolders * kLeafFolders;
constexpr int kFolders = 1 + kTopFolders + kTopFolders * kMiddleFolders + kLeaves;
constexpr int kFiles = kLeaves * kFilesPerLeaf;
constexpr int kRuns = 5;
constexpr int kBenchNice = 10;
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
    // As the media table compares: each path probed in the other index with
    // the hash its own index keeps, the differences sorted.
    disk.ForEach([&](std::string_view path, std::int32_t, std::uint32_t hash) {
      if (m_index.FindHashed(path, hash) < 0) found.emplace_back(path);
    });
    std::sort(found.begin(), found.end());
    std::vector<std::pair<std::string_view, std::int32_t>> gone;
    m_index.ForEach([&](std::string_view path, std::int32_t index, std::uint32_t hash) {
      if (disk.FindHashed(path, hash) < 0) gone.emplace_back(path, index);
    });
    std::sort(gone.begin(), gone.end());
    if (!watched.empty()) {
      for (const auto& entry : gone) missing.push_back(entry.second);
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

// Makes the tree unless a finished one is there (its mark lies beside it,
// so that every file in the tree is one of the tree's); the supported
// files.
std::vector<std::string> MakeTree(const fs::path& tree, const fs::path& mark) {
  std::vector<std::string> supported;
  const bool ready = fs::exists(mark);
  if (!ready) fs::remove_all(tree);
  int n = 0;
  char name[64];
  for (int top = 0; top < kTopFolders; ++top) {
    for (int middle = 0; middle < kMiddleFolders; ++middle) {
      for (int leaf = 0; leaf < kLeafFolders; ++leaf) {
        const fs::path dir = tree / ("top" + std::to_string(top)) / ("folder" + std::to_string(middle)) /
                             ("leaf" + std::to_string(leaf));
        if (!ready) fs::create_directories(dir);
        for (int file = 0; file < kFilesPerLeaf; ++file, ++n) {
          std::snprintf(name, sizeof name, "IMG_%05d.%s", n, kExtensions[n % std::size(kExtensions)]);
          const fs::path path = dir / name;
          if (!ready) std::ofstream(path, std::ios::binary) << "x";
          if (IsSupportedMediaFile(path.string(), 1)) supported.push_back(path.string());
        }
      }
    }
  }
  if (!ready) std::ofstream(mark) << "done\n";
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
  // The program's folders never scanned, so that the walk checks its
  // entries against them as it does in the program.
  env.skippedFolders = DetectEnvironment::FromSystem().skippedFolders;
  return env;
}

// A tool run as a process with its standard output going to `list`: its
// times and the number of lines it wrote (-1 when it failed).
struct Listing {
  STimes times;
  long lines = -1;
};

Listing RunListing(const std::vector<std::string>& args, const fs::path& list) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, list.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Listing result;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return result;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
  result.times = {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  corvala::bench::Seconds(usage.ru_utime) + corvala::bench::Seconds(usage.ru_stime)};
  std::ifstream in(list, std::ios::binary);
  result.lines =
      static_cast<long>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  return result;
}

struct ScanRun {
  STimes times;
  long peakKb = 0;
  int added = 0;
};

void WaitForWorkers(const CMediaDetectManager& manager) {
  while (manager.HasWorkers()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScanRun RunScan(const fs::path& tree, const fs::path& data, MemoryLibrary& library, bool import,
                const std::vector<std::string>& supported) {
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
  ScanRun run;
  ResetPeak();
  run.times = corvala::bench::TimeInProcess([&] {
    if (import) {
      manager.StartImportScan(1);
    } else {
      manager.StartSyncScan();
    }
    WaitForWorkers(manager);
  });
  run.peakKb = PeakKb();
  run.added = import ? library.added : library.added - static_cast<int>(supported.size());
  manager.StopWatching();
  return run;
}

// Watching the tree alone: from the start until every folder below it is
// watched.
STimes WatchTree(const fs::path& tree, const fs::path& data, MemoryLibrary& library) {
  Host host(data.string());
  CMediaDetectManager manager(host, library, Environment());
  manager.SetFolderEntry(kScanWatch, tree.string());
  const STimes times = corvala::bench::TimeInProcess([&] {
    manager.StartWatching();
    while (manager.GetWatcher().IsWalking()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  manager.StopWatching();
  return times;
}

void PrintRow(const char* name, const STimes& t) {
  std::printf("  %-34s %8.3f %8.3f %10.0f\n", name, t.wall, t.cpu, kFiles / t.wall);
}

}  // namespace

int main(int argc, char** argv) {
  // The tools inherit the priority; the scan worker lowers its own thread
  // to the same nice value.
  if (::setpriority(PRIO_PROCESS, 0, kBenchNice) != 0) std::printf("nice %d could not be set\n", kBenchNice);
  corvala::bench::PrintMachineLoad("start");
  const fs::path root = BenchRoot();
  const fs::path tree = root / "tree2221";
  const fs::path data = root / "data";
  const fs::path list = root / "list.txt";
  fs::remove_all(root / "tree");  // the earlier layout's tree
  fs::create_directories(data);
  std::printf("media scan benchmark: %d files in %d folders under %s; medians of %d runs, contenders in turn, "
              "at nice %d\n",
              kFiles, kFolders, tree.c_str(), kRuns, kBenchNice);
  const auto made = std::chrono::steady_clock::now();
  const std::vector<std::string> supported = MakeTree(tree, root / "tree2221.complete");
  std::printf("tree ready in %.1f s; %zu files the scan takes\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count(), supported.size());

  MemoryLibrary library;
  // "--only sync|import|watch [runs]": that scan alone, for a profiler.
  if (argc >= 3 && std::string(argv[1]) == "--only") {
    const std::string what = argv[2];
    const int runs = argc >= 4 ? std::max(1, std::atoi(argv[3])) : kRuns;
    STimeSeries times;
    for (int run = 0; run < runs; ++run) {
      times.Add(what == "watch" ? WatchTree(tree, data, library)
                                : RunScan(tree, data, library, what == "import", supported).times);
    }
    PrintRow(what.c_str(), times.Medians());
    return 0;
  }

  const bool haveFd = corvala::bench::HaveTool("fdfind");
  if (!haveFd) std::printf("fdfind is not installed (package fd-find): its reference is left out\n");
  const std::vector<std::string> findArgs = {"find", tree.string(), "-type", "f"};
  const std::vector<std::string> fdArgs = {"fdfind", "-j1", "-u", "-t", "f", ".", tree.string()};
  // The sync must look at each file's times and size to see one changed
  // while nobody watched: find printing them stats every file too.
  const std::vector<std::string> findStatArgs = {"find", tree.string(), "-type", "f", "-printf", "%T@ %C@ %s %p\n"};

  const long baseKb = PeakKb();
  STimeSeries find, findStat, fd, sync, import, watch;
  long syncPeak = 0, importPeak = 0;
  bool ok = true;
  // The first round warms the caches and is not counted.
  for (int round = 0; round <= kRuns && ok; ++round) {
    // Each round starts with another contender, the disks synced before
    // each one.
    Listing f, fp, d;
    ScanRun s, i;
    STimes w;
    const std::function<void()> contenders[] = {
        [&] { f = RunListing(findArgs, list); },
        [&] { fp = RunListing(findStatArgs, list); },
        [&] { d = haveFd ? RunListing(fdArgs, list) : Listing{}; },
        [&] { s = RunScan(tree, data, library, false, supported); },
        [&] { i = RunScan(tree, data, library, true, supported); },
        [&] { w = WatchTree(tree, data, library); },
    };
    constexpr int kContenders = static_cast<int>(std::size(contenders));
    for (int k = 0; k < kContenders; ++k) {
      ::sync();
      contenders[(round + k) % kContenders]();
    }
    if (f.lines != kFiles || fp.lines != kFiles || (haveFd && d.lines != kFiles)) {
      std::printf("the tools listed %ld (find), %ld (find -printf) and %ld (fdfind) files, not %d\n", f.lines,
                  fp.lines, d.lines, kFiles);
      ok = false;
    }
    if (s.added != 0 || i.added != static_cast<int>(supported.size())) {
      std::printf("unexpected counts: sync added %d, import added %d of %zu\n", s.added, i.added,
                  supported.size());
      ok = false;
    }
    if (round == 0) continue;
    find.Add(f.times);
    findStat.Add(fp.times);
    if (haveFd) fd.Add(d.times);
    sync.Add(s.times);
    import.Add(i.times);
    watch.Add(w);
    syncPeak = std::max(syncPeak, s.peakKb);
    importPeak = std::max(importPeak, i.peakKb);
  }
  fs::remove(list);
  if (!ok) return 1;

  const STimes findT = find.Medians();
  const STimes findStatT = findStat.Medians();
  const STimes fdT = fd.Medians();
  const STimes syncT = sync.Medians();
  const STimes importT = import.Medians();
  std::printf("\n  %-34s %8s %8s %10s\n", "", "wall s", "CPU s", "files/s");
  PrintRow("find -type f", findT);
  PrintRow("find -type f -printf times, size", findStatT);
  if (haveFd) PrintRow("fdfind -j1 -u -t f", fdT);
  PrintRow("sync (library holds the media)", syncT);
  PrintRow("import (library accepts at once)", importT);
  PrintRow("watching the tree alone", watch.Medians());
  std::printf("\nrate ratios, our files/s / the tool's files/s (1.00x: the tool's pace):\n");
  const auto ratios = [&](const char* name, const STimes& ours) {
    std::printf("  %-8s vs find: %.2fx", name, findT.wall / ours.wall);
    std::printf(", vs find -printf: %.2fx", findStatT.wall / ours.wall);
    if (haveFd) std::printf(", vs fdfind -j1: %.2fx", fdT.wall / ours.wall);
    std::printf("  (CPU s ours / find: %.2f, / find -printf: %.2f)\n", ours.cpu / findT.cpu,
                ours.cpu / findStatT.cpu);
  };
  ratios("sync", syncT);
  ratios("import", importT);
  std::printf("peak resident memory: sync %ld KiB, import %ld KiB (process before: %ld KiB)\n", syncPeak, importPeak,
              baseKb);
  corvala::bench::PrintMachineLoad("end");
  return 0;
}
