// corvala_childusage: runs one program and writes what it used to the
// benchmark that started it: its exit status, its peak resident memory, its
// CPU time (with every process it waited for) and its wall time.
//
//   corvala_childusage program [arguments...]
//
// The program is looked up on the PATH. The figures go to file descriptor 3
// as one text line "status peak_kb user_us system_us wall_us"; status is
// the exit code, or 128 + the signal that ended the program, or 127 when it
// could not be started. This program exits with the same status.
//
// Why a go-between: Linux starts a new process's peak resident size at the
// peak of the memory it had before its exec, and a process started straight
// from a benchmark has the benchmark's memory until then, so a tool's peak
// could never read below the benchmark's own. This program is small, and a
// child forked from it carries only its few pages into the exec, so the
// peak read here is the tool's own. It uses the C library only, to stay
// small.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kReportFd = 3;

long long Microseconds(const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; }

long long NowMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: corvala_childusage program [arguments...] (figures on descriptor 3)\n");
    return 2;
  }
  // The report descriptor is this program's only: the tool must not hold
  // it open (the benchmark reads until its end).
  const bool canReport = fcntl(kReportFd, F_SETFD, FD_CLOEXEC) == 0;
  const long long start = NowMicroseconds();
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  const long long wall = NowMicroseconds() - start;
  if (waited != pid) return 127;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 127;
  if (canReport) {
    dprintf(kReportFd, "%d %ld %lld %lld %lld\n", code, usage.ru_maxrss, Microseconds(usage.ru_utime),
            Microseconds(usage.ru_stime), wall);
  }
  return code;
}
