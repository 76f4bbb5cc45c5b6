// Downloads on loopback: a 1 GiB file from lighttpd fetched by the HTTP
// download task (its notices posted to an offscreen window whose message
// loop runs meanwhile) against `curl -s -o` and `wget -q -O`; the same file
// from the pyftpdlib server fetched by the FTP download task against
// `curl ftp://`. Each is run three times (each round in a rotated order,
// so every one takes every slot, with a sync before each run); the medians
// of wall time and of CPU time (user + system; the tools' own processes)
// are printed as ours / theirs, lower is better, with the throughputs
// beside. The file is made once in the benchmark cache folder; every
// fetched copy is checked by size and deleted.
//
//   download_bench [MiB] [--ours] [--runs N]   (default 1024 MiB, 3 runs;
//   --ours: the tasks alone, for a profiler; more runs steady the medians
//   on a busy machine)

#include <QApplication>
#include <QEventLoop>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/paired_rounds.h"
#include "idl/messages.h"
#include "internet/download/ftp_download_task.h"
#include "internet/download/http_download_task.h"
#include "internet/download/tests/loopback_servers.h"
#include "platform/ui/window/window.h"

namespace cb = corvala::bench;
namespace ct = corvala::testing;
namespace fs = std::filesystem;

namespace {

// Counts the download notices it gets and keeps the final code.
class CNoticeWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DOWNLOAD_NOTIFY) {
      ++notices;
      const int code = static_cast<int>(wParam & 0xFFFF);
      if (ct::IsFinalNotice(code)) final = code;
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  int notices = 0;
  int final = -1;
};

// Takes the notices on the task's threads, without a window (what the
// window's loop costs shows beside it).
class CFinalOnly final : public IDownloadPoster {
 public:
  bool IsWindow(HWND) override { return true; }
  bool Post(HWND, UINT, WPARAM wParam, LPARAM) override {
    const int code = static_cast<int>(wParam & 0xFFFF);
    if (ct::IsFinalNotice(code)) {
      std::lock_guard<std::mutex> lock(mutex);
      final = code;
      ended.notify_all();
    }
    return true;
  }
  std::mutex mutex;
  std::condition_variable ended;
  int final = -1;
};

cb::STimes RunWithoutWindow(const std::string& url, const fs::path& target, std::uint64_t size) {
  CFinalOnly poster;
  CHttpDownloadTask task;
  task.SetPoster(&poster);
  task.SetNotifyTarget(reinterpret_cast<HWND>(1), WM_DOWNLOAD_NOTIFY, TRUE);
  task.SetUrl(url, target.string(), 1);
  const cb::STimes times = cb::TimeInProcess([&] {
    task.Start();
    std::unique_lock<std::mutex> lock(poster.mutex);
    poster.ended.wait(lock, [&] { return poster.final >= 0; });
  });
  std::error_code error;
  const bool ok = poster.final == kNoticeDone && fs::file_size(target, error) == size;
  fs::remove(target, error);
  return ok ? times : cb::STimes{};
}

// Runs one task to its end with the window's loop turning.
cb::STimes RunTask(CDownloadTask& task, CNoticeWindow& window, const std::string& url, const fs::path& target,
                   std::uint64_t size) {
  window.final = -1;
  window.notices = 0;
  task.SetNotifyTarget(window.GetSafeHwnd(), WM_DOWNLOAD_NOTIFY, TRUE);
  task.SetUrl(url, target.string(), 1);
  const cb::STimes times = cb::TimeInProcess([&] {
    task.Start();
    while (window.final < 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  });
  std::error_code error;
  const bool ok = window.final == kNoticeDone && fs::file_size(target, error) == size;
  fs::remove(target, error);
  return ok ? times : cb::STimes{};
}

cb::STimes RunTool(const std::vector<std::string>& args, const fs::path& target, std::uint64_t size) {
  const cb::STimes times = cb::RunProcess(args);
  std::error_code error;
  const bool ok = times.Ok() && fs::file_size(target, error) == size;
  fs::remove(target, error);
  return ok ? times : cb::STimes{};
}

void PrintRow(const char* what, const cb::STimes& ours, const cb::STimes& theirs, double mib) {
  if (!ours.Ok() || !theirs.Ok()) {
    std::printf("%-30s failed (ours %s, theirs %s)\n", what, ours.Ok() ? "ok" : "failed",
                theirs.Ok() ? "ok" : "failed");
    return;
  }
  const double mb = mib * 1.048576;
  std::printf("%-30s wall %6.2f s / %6.2f s = %.2f   CPU %6.2f s / %6.2f s = %.2f   (%.0f / %.0f MB/s)\n", what,
              ours.wall, theirs.wall, ours.wall / theirs.wall, ours.cpu, theirs.cpu, ours.cpu / theirs.cpu,
              mb / ours.wall, mb / theirs.wall);
}

// Makes the input file once (the same bytes every time).
fs::path InputFile(std::uint64_t size) {
  const fs::path folder = cb::BenchCacheFolder("download");
  fs::create_directories(folder);
  const fs::path file = folder / ("input_" + std::to_string(size) + ".bin");
  std::error_code error;
  if (fs::file_size(file, error) == size) return file;
  std::ofstream out(file, std::ios::binary);
  const std::string block = ct::TestPattern(1 << 20, 99);
  for (std::uint64_t done = 0; done < size; done += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const double mib = argc > 1 ? std::atof(argv[1]) : 1024;
  bool oursOnly = false;
  int runs = 3;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ours") oursOnly = true;
    if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  const std::uint64_t size = static_cast<std::uint64_t>(mib * 1024 * 1024);
  cb::PrintMachineLoad("start");
  const fs::path input = InputFile(size);
  const fs::path root = fs::temp_directory_path() / ("corvala-download-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "www");
  fs::create_directories(root / "ftp");
  for (const char* served : {"www/big.bin", "ftp/big.bin"}) {
    std::error_code linkError;
    fs::create_hard_link(input, root / served, linkError);
    if (linkError) fs::copy_file(input, root / served);
  }
  const fs::path out = root / "out.bin";

  CNoticeWindow window;
  if (!window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10})) {
    std::printf("no window\n");
    return 1;
  }
  std::string why;
  ct::CLighttpd http;
  if (!http.Start(root, {}, &why)) {
    std::printf("lighttpd: %s\n", why.c_str());
  } else {
    const std::string url = http.Url("/big.bin");
    cb::STimeSeries ours, bare, curl, wget;
    std::vector<std::function<void()>> contestants = {
        [&] {
          CHttpDownloadTask task;
          ours.Add(RunTask(task, window, url, out, size));
        },
        [&] { bare.Add(RunWithoutWindow(url, out, size)); },
    };
    if (!oursOnly) {
      contestants.push_back([&] { curl.Add(RunTool({"curl", "-s", "-o", out.string(), url}, out, size)); });
      contestants.push_back([&] { wget.Add(RunTool({"wget", "-q", "-O", out.string(), url}, out, size)); });
    }
    cb::RunPairedRounds(contestants, runs);
    std::printf("HTTP, %.0f MiB from lighttpd (%d notices a run); medians of %d runs, ours / theirs (lower is better)\n",
                mib, window.notices, runs);
    PrintRow("  HTTP task / curl -s -o", ours.Medians(), curl.Medians(), mib);
    PrintRow("  HTTP task / wget -q -O", ours.Medians(), wget.Medians(), mib);
    PrintRow("  HTTP task, no window / curl", bare.Medians(), curl.Medians(), mib);
  }
  ct::CFtpServer ftp;
  if (!ftp.Start(root, false, &why)) {
    std::printf("pyftpdlib: %s\n", why.c_str());
  } else {
    cb::STimeSeries ours, curl;
    const std::string url = "ftp://127.0.0.1:" + std::to_string(ftp.GetPort()) + "/big.bin";
    std::vector<std::function<void()>> contestants = {[&] {
      CFtpDownloadTask task("127.0.0.1", "", "", ftp.GetPort());
      ours.Add(RunTask(task, window, "/big.bin", out, size));
    }};
    if (!oursOnly) {
      contestants.push_back([&] { curl.Add(RunTool({"curl", "-s", "-o", out.string(), url}, out, size)); });
    }
    cb::RunPairedRounds(contestants, runs);
    std::printf("FTP, %.0f MiB from pyftpdlib; medians of %d runs, ours / theirs (lower is better)\n", mib, runs);
    PrintRow("  FTP task / curl ftp://", ours.Medians(), curl.Medians(), mib);
  }
  window.DestroyWindow();
  http.Stop();
  ftp.Stop();
  std::error_code error;
  fs::remove_all(root, error);
  cb::PrintMachineLoad("end");
  return 0;
}
