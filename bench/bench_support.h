#pragma once
// Small helpers shared by the benchmark programs: timing outside tools as
// whole processes (wall and CPU time, medians of several runs), reading the
// files they make, the input cache, and the machine's load, which every
// benchmark prints beside its figures because the machine may be shared.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace corvala::bench {

// Wall seconds of `work`; `*ok` is what it answered.
inline double Seconds(const std::function<bool()>& work, bool* ok) {
  const auto start = std::chrono::steady_clock::now();
  *ok = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a shell command with its output dropped; true when it exited with 0.
inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// One line "what  ours s / theirs s = ratio", the label `width` wide; a
// side that failed is named instead of a ratio.
inline void ReportPair(const char* what, int width, double ours, bool oursOk, double theirs, bool theirsOk) {
  if (!oursOk || !theirsOk) {
    std::printf("%-*s failed (ours %s, theirs %s)\n", width, what, oursOk ? "ok" : "failed", theirsOk ? "ok" : "failed");
    return;
  }
  std::printf("%-*s %8.2f s / %8.2f s = %.2f\n", width, what, ours, theirs, ours / theirs);
}

// Whether a program is on the PATH.
inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// The best wall time in seconds of `runs` runs of a shell command; negative
// when a run fails.
inline double TimeCommand(const std::string& command, int runs = 1) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The middle value (the upper one of the two middle values for an even
// count); 0 for none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Wall time and CPU time (user + system) of one piece of work, in seconds;
// negative when it failed.
struct STimes {
  double wall = -1;
  double cpu = -1;
  // A child process's peak resident memory in KB (-1 when not measured).
  long peakKb = -1;
  bool Ok() const { return wall >= 0 && cpu >= 0; }
};

// The runs of one piece of work and their medians.
struct STimeSeries {
  std::vector<double> wall;
  std::vector<double> cpu;
  void Add(const STimes& t) {
    wall.push_back(t.wall);
    cpu.push_back(t.cpu);
  }
  STimes Medians() const { return {Median(wall), Median(cpu)}; }
};

inline double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// CPU time of this process so far (every thread).
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Our side of a per-frame benchmark: `work` once to warm its buffers, then
// `runs` runs of `frames` calls; the median in milliseconds per frame, -1
// when a call fails.
inline double MedianMsPerFrame(int frames, int runs, const std::function<bool()>& work) {
  if (!work()) return -1;
  std::vector<double> perFrame;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
      if (!work()) return -1;
    }
    perFrame.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                       frames);
  }
  return Median(perFrame);
}

// Times a piece of work run inside this process.
template <typename Work>
STimes TimeInProcess(Work&& work) {
  const double cpu = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ProcessCpuSeconds() - cpu};
}

// The go-between that RunProcess starts a program through
// (corvala_childusage, built in bench/tools beside the benchmarks); empty
// when it is not there.
inline const std::string& ChildUsageTool() {
  static const std::string tool = [] {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    const std::filesystem::path path = self.parent_path() / "tools" / "corvala_childusage";
    return ::access(path.c_str(), X_OK) == 0 ? path.string() : std::string();
  }();
  return tool;
}

// Runs a program (looked up on the PATH) with its standard output and error
// thrown away, without a shell in between; the times and peak memory of the
// finished process, negative when it could not run or failed. The CPU time
// is the program's with every process it waited for.
//
// The program is started through a small go-between that forks, runs it,
// waits for it and writes its figures back on a pipe, as /usr/bin/time
// does: a process started straight from here would begin with this
// process's peak resident size as the floor of its own (Linux keeps the
// peak of the memory a process had before its exec), so a small tool run
// from a benchmark that holds much memory would read as large as the
// benchmark. Without the go-between the peak is not measured (-1).
inline STimes RunProcess(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  const std::string& tool = ChildUsageTool();
  std::vector<char*> argv;
  if (!tool.empty()) argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The go-between's report pipe, its writing end as the go-between's
  // descriptor 3.
  constexpr int kReportFd = 3;
  int report[2] = {-1, -1};
  if (!tool.empty()) {
    if (::pipe2(report, O_CLOEXEC) != 0) return {};
    if (report[1] == kReportFd) {
      const int moved = ::fcntl(report[1], F_DUPFD_CLOEXEC, kReportFd + 1);
      ::close(report[1]);
      report[1] = moved;
      if (moved < 0) {
        ::close(report[0]);
        return {};
      }
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!tool.empty()) posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  std::string text;
  if (!tool.empty()) {
    ::close(report[1]);
    if (started == 0) {
      char buffer[256];
      for (;;) {
        const ssize_t got = ::read(report[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
      }
    }
    ::close(report[0]);
  }
  if (started != 0) return {};
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  if (tool.empty()) {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            Seconds(usage.ru_utime) + Seconds(usage.ru_stime), -1};
  }
  int code = -1;
  long peakKb = -1;
  long long userUs = -1, systemUs = -1, wallUs = -1;
  if (std::sscanf(text.c_str(), "%d %ld %lld %lld %lld", &code, &peakKb, &userUs, &systemUs, &wallUs) != 5 ||
      code != 0) {
    return {};
  }
  return {double(wallUs) / 1e6, double(userUs + systemUs) / 1e6, peakKb};
}

// Runs a shell command (for pipes and redirections); the CPU time is that
// of every process the command ran (the shell included, a few ms), taken
// from the children this process has waited for.
inline STimes RunShell(const std::string& command) {
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return {};
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  return {wall, Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                    Seconds(before.ru_stime)};
}

// The machine's load averages (1, 5 and 15 minutes; negative when unknown).
struct SLoad {
  double one = -1, five = -1, fifteen = -1;
};
inline SLoad MachineLoad() {
  SLoad load;
  if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf %lf %lf", &load.one, &load.five, &load.fifteen) != 3) load = SLoad{};
    std::fclose(file);
  }
  return load;
}

// Prints the load averages against the number of cores, so that figures
// taken on a busy machine are read as such; `when` names the moment
// ("start", "end").
inline void PrintMachineLoad(const char* when) {
  const SLoad load = MachineLoad();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (load.one < 0) {
    std::printf("machine load (%s): unknown, %u cores\n", when, cores);
  } else {
    std::printf("machine load (%s): %.2f %.2f %.2f (1, 5, 15 min) on %u cores%s\n", when, load.one, load.five,
                load.fifteen, cores, load.one > cores * 0.75 ? " - busy: figures are less reliable" : "");
  }
  std::fflush(stdout);
}

// A folder below the user's cache folder where a benchmark keeps the inputs
// it makes once and reuses in later runs.
inline std::filesystem::path BenchCacheFolder(const std::string& name) {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::filesystem::path base = cache != nullptr && *cache != '\0'
                                         ? std::filesystem::path(cache)
                                         : std::filesystem::path(home != nullptr ? home : "/tmp") / ".cache";
  return base / "corvala-bench" / name;
}

// A whole file's bytes, read with read(2) into a buffer of the file's size
// (empty when it cannot be read): the plain read that loaders are compared
// with.
inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return bytes;
}

// Reads a child's output descriptor until `wanted` appears in it; false on
// a time-out or the end of the stream.
inline bool WaitForOutputText(int fd, const std::string& wanted, int boundMs) {
  std::string text;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.find(wanted) != std::string::npos) return true;
  }
  return false;
}

}  // namespace corvala::bench
