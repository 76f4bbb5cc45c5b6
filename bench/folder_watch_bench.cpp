// The directory watcher against inotifywait (inotify-tools) on the same
// bursts in the same run.
//
// Burst: 1,000 files written and closed as fast as possible by a writer
// thread into a folder watched by both. Ours: CDirectoryWatcher with the
// folder-change poster, each notice timed when the main window (on the UI
// thread, pumping all the while) receives it. Theirs: `inotifywait -m -e
// close_write,moved_to` on the same folder, each line timed when a reader
// thread takes it from the pipe. Measured: the time from the last close to
// the last notice, the per-file latency from its close to its notice
// (median and 99th percentile), and whether every file was reported exactly
// once. Medians of 5 bursts.
//
// Subtree: the time WatchDirectory takes on a tree of 10,000 folders,
// against `inotifywait -r` from its start to "Watches established." (its
// figure includes starting the process, measured alone on an empty folder
// and shown).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "idl/messages.h"
#include "bench/bench_support.h"
#include "import/detect/directory_watcher.h"
#include "import/detect/folder_change_poster.h"
#include "platform/ui/window/window.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::Child;
using corvala::bench::Spawn;
using corvala::bench::Stop;
using corvala::bench::WaitForOutputText;

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 1000;
constexpr int kBursts = 5;
constexpr DWORD kNames = 0x3;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Picks the value at the nearest rank and never interpolates. With 5 values and p = 0.5, 0.5 * 4 +
// 0.5 = 2.5 truncates to index 2, the third smallest; with 1,000 values and p = 0.99 the index is
// 989. The vector is taken by value, so sorting leaves the caller's order alone. An empty input
// gives -1.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[at];
}

// Records when each added path arrives. count rises with every such notice, repeats included,
// while seen keeps all arrival times under the path, so a repeat can be told from a new file.
class TimingWindow : public CWindow {
 public:
  std::map<std::string, std::vector<Clock::time_point>> seen;
  int count = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_MEDIA_FOLDER_CHANGE) return CWindow::WindowProc(message, wParam, lParam);
    // The time is taken before the payload is unpacked, so that work does not add to the latency.
    const auto now = Clock::now();
    auto change = TakeMessagePayload<MediaFolderChange>(lParam);
    if (wParam == MEDIA_FOLDER_ADDED && change) {
      seen[change->path].push_back(now);
      ++count;
    }
    return 0;
  }
};

// Runs the event loop on the calling thread until done() holds or boundMs has passed. With a
// condition that is always false it simply pumps for that long. Without pumping, messages queued
// for the window would not reach WindowProc.
void Pump(const std::function<bool()>& done, int boundMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(boundMs);
  while (!done() && Clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

// The times stay at -1 until Summarise fills them. doubled counts files, not extra notices: a file
// reported three times adds one.
struct BurstResult {
  double lastGap = -1;  // last close to last notice, ms
  double median = -1;
  double p99 = -1;
  int missing = 0;
  int doubled = 0;
};

// paths and closes run in parallel, and closes must not be empty. Only a file's first notice is
// used for the times: closed at 10 ms and reported at 12 and 15 ms, it has a latency of 2 ms and
// adds one to doubled. A file without a notice counts as missing and adds no latency.
BurstResult Summarise(const std::vector<std::string>& paths, const std::vector<Clock::time_point>& closes,
                      const std::map<std::string, std::vector<Clock::time_point>>& seen) {
  BurstResult result;
  std::vector<double> latencies;
  Clock::time_point last{};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto found = seen.find(paths[i]);
    if (found == seen.end() || found->second.empty()) {
      ++result.missing;
      continue;
    }
    if (found->second.size() > 1) ++result.doubled;
    latencies.push_back(Ms(found->second.front() - closes[i]));
    last = std::max(last, found->second.front());
  }
  const Clock::time_point lastClose = *std::max_element(closes.begin(), closes.end());
  result.lastGap = Ms(last - lastClose);
  result.median = Percentile(latencies, 0.5);
  result.p99 = Percentile(latencies, 0.99);
  return result;
}

void PrintRatio(const char* what, double ours, double theirs) {
  std::printf("  %-44s ours %9.2f ms   inotifywait %9.2f ms   ours / theirs %6.2f\n", what, ours, theirs,
              theirs > 0 ? ours / theirs : 0.0);
}

void RunBursts(const fs::path& base) {
  std::vector<BurstResult> ours, theirs;
  for (int burst = 0; burst < kBursts; ++burst) {
    const fs::path dir = base / ("burst" + std::to_string(burst));
    fs::create_directories(dir);
    TimingWindow window;
    window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10});
    const HWND hwnd = window.GetSafeHwnd();
    CFolderChangePoster poster([hwnd] { return hwnd; });
    CDirectoryWatcher watcher(poster);
    // Zero means success. On failure the whole comparison ends without a summary; main still
    // removes the base folder.
    if (watcher.WatchDirectory(dir.string(), kNames, TRUE) != 0) {
      std::printf("  cannot watch %s\n", dir.c_str());
      return;
    }
    // %w%f prints the watched folder and the file name joined, the same text as the entries of
    // paths, so Summarise can look up both sides by the same key.
    Child tool = Spawn({"inotifywait", "-m", "-q", "-e", "close_write,moved_to", "--format", "%w%f", dir.string()});
    // -q hides the "established" line; wait for the tool to be ready by
    // touching a marker until it reports it.
    std::map<std::string, std::vector<Clock::time_point>> theirSeen;
    // Guards theirSeen, which the reader thread fills. The count is atomic so that the waiting
    // loops can poll it without the lock.
    std::mutex theirLock;
    std::atomic<int> theirCount{0};
    std::thread reader([&] {
      std::string pending;
      char buffer[65536];
      for (;;) {
        // One read may bring several lines, which then share one arrival time, or end inside a
        // line, whose start waits in pending for the next read. The thread ends when the pipe
        // closes or fails.
        const ssize_t got = ::read(tool.out, buffer, sizeof(buffer));
        if (got <= 0) return;
        const auto now = Clock::now();
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
          std::lock_guard lock(theirLock);
          theirSeen[pending.substr(0, end)].push_back(now);
          ++theirCount;
          pending.erase(0, end + 1);
        }
      }
    });
    const fs::path marker = dir / "ready.txt";
    const auto readyBound = Clock::now() + std::chrono::seconds(20);
    // The marker is written again every 20 ms because a write made before the tool has its watch
    // goes unreported. After 20 seconds the loop gives up waiting.
    while (theirCount.load() == 0 && Clock::now() < readyBound) {
      std::FILE* f = std::fopen(marker.c_str(), "wb");
      if (f) std::fclose(f);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fs::remove(marker);
    // Lets notices about the marker arrive before both records are cleared; cleared first, a late
    // one would count towards the burst.
    Pump([] { return false; }, 100);
    window.seen.clear();
    window.count = 0;
    {
      std::lock_guard lock(theirLock);
      theirSeen.clear();
      theirCount = 0;
    }

    std::vector<std::string> paths(kFiles);
    // Sized before the writer starts, so it only fills existing elements; they are read after the
    // join.
    std::vector<Clock::time_point> closes(kFiles);
    for (int i = 0; i < kFiles; ++i) paths[i] = (dir / ("img_" + std::to_string(i) + ".jpg")).string();
    std::thread writer([&] {
      const std::string bytes(4096, 'p');
      for (int i = 0; i < kFiles; ++i) {
        const int fd = ::open(paths[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        [[maybe_unused]] const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        ::close(fd);
        closes[i] = Clock::now();
      }
    });
    Pump([&] { return window.count >= kFiles && theirCount.load() >= kFiles; }, 60000);
    writer.join();
    // A little longer, so that a file reported twice shows.
    Pump([] { return false; }, 200);
    // Stopping the tool ends the reader's loop, so it must come before the join. After the join
    // theirSeen can be read without the lock.
    Stop(tool);
    reader.join();
    watcher.UnwatchAll();
    ours.push_back(Summarise(paths, closes, window.seen));
    theirs.push_back(Summarise(paths, closes, theirSeen));
    window.DestroyWindow();
    fs::remove_all(dir);
  }
  // Each field gets its own median, so the printed figures may come from different bursts.
  const auto median = [](const std::vector<BurstResult>& runs, double BurstResult::*field) {
    std::vector<double> values;
    for (const BurstResult& run : runs) values.push_back(run.*field);
    return Percentile(values, 0.5);
  };
  std::printf("Burst of %d files written and closed (median of %d bursts)\n", kFiles, kBursts);
  PrintRatio("last close to last notice", median(ours, &BurstResult::lastGap), median(theirs, &BurstResult::lastGap));
  PrintRatio("per-file latency, median", median(ours, &BurstResult::median), median(theirs, &BurstResult::median));
  PrintRatio("per-file latency, 99th percentile", median(ours, &BurstResult::p99), median(theirs, &BurstResult::p99));
  int oursMissing = 0, oursDoubled = 0, theirsMissing = 0, theirsDoubled = 0;
  for (const auto& run : ours) oursMissing += run.missing, oursDoubled += run.doubled;
  for (const auto& run : theirs) theirsMissing += run.missing, theirsDoubled += run.doubled;
  std::printf("  every file exactly once: ours %s (%d missing, %d twice), inotifywait %s (%d missing, %d twice)\n",
              oursMissing + oursDoubled == 0 ? "yes" : "NO", oursMissing, oursDoubled,
              theirsMissing + theirsDoubled == 0 ? "yes" : "NO", theirsMissing, theirsDoubled);
}

// The clock starts before the process does and is read before Stop, so start-up is included and
// shutdown is not. Returns -1 if the tool does not start or is not ready within two minutes.
double TimeToolWatch(const fs::path& dir) {
  const auto start = Clock::now();
  Child tool = Spawn({"inotifywait", "-m", "-r", "-e", "close_write,moved_to", dir.string()});
  const bool ready = tool.pid > 0 && WaitForOutputText(tool.err, "Watches established", 120000);
  const double ms = Ms(Clock::now() - start);
  Stop(tool);
  return ready ? ms : -1;
}

void RunSubtree(const fs::path& base) {
  const fs::path tree = base / "tree";
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 100; ++b) {
      fs::create_directories(tree / ("a" + std::to_string(a)) / ("b" + std::to_string(b)));
    }
  }
  // 100 + 100 x 100 folders below the root; count them.
  std::size_t folders = 1;
  // The iterator leaves out the root, hence the start at 1: 1 + 100 + 10,000 = 10,101.
  for (const auto& entry : fs::recursive_directory_iterator(tree)) folders += entry.is_directory() ? 1 : 0;
  const fs::path empty = base / "empty";
  fs::create_directories(empty);

  CFolderChangePoster poster([] { return static_cast<HWND>(nullptr); });
  std::vector<double> ours, theirs, theirStart;
  for (int run = 0; run < 3; ++run) {
    CDirectoryWatcher watcher(poster);
    const auto start = Clock::now();
    const DWORD result = watcher.WatchDirectory(tree.string(), kNames, TRUE);
    ours.push_back(Ms(Clock::now() - start));
    if (result != 0) {
      std::printf("  WatchDirectory on the tree failed: %u\n", static_cast<unsigned>(result));
      return;
    }
    // Our watches are dropped, outside the timing, before the tool sets up its own on the same
    // tree.
    watcher.UnwatchAll();
    theirs.push_back(TimeToolWatch(tree));
    theirStart.push_back(TimeToolWatch(empty));
  }
  std::printf("Watching a tree of %zu folders (median of 3)\n", folders);
  PrintRatio("WatchDirectory / inotifywait -r ready", Percentile(ours, 0.5), Percentile(theirs, 0.5));
  std::printf("  (inotifywait's start alone, on an empty folder: %.2f ms)\n", Percentile(theirStart, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which reads it when constructed. The final 0 keeps a value already
  // set by the caller.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  corvala::bench::PrintMachineLoad("start");
  if (!corvala::bench::HaveTool("inotifywait")) {
    std::printf("folder_watch_bench: inotifywait (inotify-tools) is not installed; skipped\n");
    return 0;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvala-watch-bench-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern afterwards holds the real folder name.
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path base = pattern;
  RunBursts(base);
  RunSubtree(base);
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
