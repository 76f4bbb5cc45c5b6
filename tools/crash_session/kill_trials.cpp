/*
 * Runs crash trials in forked children and prints one line for each trial. The parent stays
 * single-threaded and decodes the pictures itself, so that every child inherits them. A trial uses
 * up to three children in turn: a session to kill, a start killed during its commit if the session
 * left a manifest, and a check whose output returns through a pipe. The log file carries the
 * expected states from the session to the check. Children leave through _exit, which skips the
 * exit handlers inherited from the parent.
 */
#include "tools/crash_session/kill_trials.h"

#include <cerrno>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "library/media_library.h"
#include "library/storage/library_commit.h"
#include "tools/crash_session/crash_folder.h"
#include "tools/crash_session/crash_log.h"
#include "tools/crash_session/library_check.h"
#include "tools/crash_session/picture_looks.h"
#include "tools/crash_session/session_driver.h"

bool SingleThreaded() {
  std::error_code error;
  int threads = 0;
  // Linux lists one entry per thread of the process here.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    (void)entry;
    ++threads;
  }
  return threads <= 1;
}

namespace {

std::atomic<int> g_stepsLeft{0};

void KillAtStep(const char*) {
  // With a step of 3 the counter goes 3, 2, 1, 0 and the third call kills the process. SIGKILL
  // cannot be caught, so no destructor or flush runs.
  if (--g_stepsLeft == 0) ::kill(::getpid(), SIGKILL);
}

[[noreturn]] void RunSession(const CCrashFolder& folder, const std::string& logPath, std::uint64_t seed, int readyFd) {
  try {
    CCrashLog log(logPath);
    CSessionDriver driver(folder.Library(), folder, seed, log, CSessionDriver::Mode::kKill);
    if (!driver.Start()) ::_exit(1);
    // The byte goes out once Start() has succeeded, so the parent's delay is counted from an open
    // library and not from the fork.
    const char ready = 'r';
    if (::write(readyFd, &ready, 1) != 1) ::_exit(1);
    ::close(readyFd);
    driver.Run(0);
  } catch (const std::exception& error) {
    std::cerr << "session: " << error.what() << "\n";
  }
  ::_exit(1);
}

}  // namespace

void KillAtCommitStep(int step) {
  g_stepsLeft = step;
  if (step > 0) CLibraryCommit::SetStepHook(&KillAtStep);
}

// False on a timeout, and also when the writing end closes without a byte: poll then reports the
// hang-up and read returns 0. A session that dies early therefore does not cost the whole wait. A
// signal restarts the wait with the full time.
bool WaitForByte(int fd, int ms) {
  pollfd poll{fd, POLLIN, 0};
  int result = 0;
  do {
    result = ::poll(&poll, 1, ms);
  } while (result < 0 && errno == EINTR);
  char byte = 0;
  return result > 0 && ::read(fd, &byte, 1) == 1;
}

std::string StartKilledAtStep(const std::string& libraryFolder, int step) {
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::cout.flush();
  const pid_t start = ::fork();
  if (start < 0) return "failed";
  if (start == 0) {
    KillAtCommitStep(step);
    try {
      auto library = MakeCrashLibrary(libraryFolder);
      library->Open();
      // Ends as a killed program would: nothing more is saved.
    } catch (const std::exception&) {
      // What the open reported is the check's to see.
    }
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(start, &status, 0) < 0 && errno == EINTR) {
  }
  // A start with fewer steps than `step` runs to its end and counts as "finished", as does one
  // whose open threw a std::exception.
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return "killed";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "finished" : "failed";
}

int RunKillTrials(const CCrashFolder& folder, const std::string& logPath, int first, int count, std::uint64_t seed) {
  if (!SingleThreaded()) {
    std::cerr << "trials: the driver runs threads of its own and cannot fork safely\n";
    return 2;
  }
  // Decoded once: every check compares thumbnails with these pictures.
  PictureLooks().Prime(folder.Made());
  // Counted again because decoding may have started threads, which a fork would not copy along
  // with the locks they hold.
  if (!SingleThreaded()) {
    std::cerr << "trials: decoding the pictures left threads running; the driver cannot fork safely\n";
    return 2;
  }
  // The first trial's number is part of the seed, so a run continued from a later trial draws
  // other delays than the run before it.
  std::mt19937_64 random(seed * 7919 + static_cast<std::uint64_t>(first));
  for (int trial = first; trial < first + count; ++trial) {
    int ready[2];
    if (::pipe(ready) != 0) return 2;
    std::cout.flush();
    const pid_t session = ::fork();
    if (session < 0) return 2;
    if (session == 0) {
      ::close(ready[0]);
      // Each trial gets a session seed of its own: seed 2 and trial 15 give 20015. Seeds of
      // neighbouring runs stay apart while trial numbers are below 10000.
      RunSession(folder, logPath, seed * 10000 + static_cast<std::uint64_t>(trial), ready[1]);
    }
    ::close(ready[1]);
    const bool wasReady = WaitForByte(ready[0], 30000);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 381));
    ::kill(session, SIGKILL);
    int status = 0;
    while (::waitpid(session, &status, 0) < 0 && errno == EINTR) {
    }
    // Stays 0 when the session ended by itself before the signal. Its process id cannot be reused
    // until waitpid has collected it, so the kill above reaches no other process.
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // A save committed and not finished: the next start finishes it, and
    // is killed on the way.
    std::string restart = "none";
    std::error_code existsError;
    if (std::filesystem::exists(folder.Library() + "/" + kCommitManifestName, existsError)) {
      restart = StartKilledAtStep(folder.Library(), 1 + static_cast<int>(random() % 4));
    }

    int output[2];
    if (::pipe(output) != 0) return 2;
    std::cout.flush();
    const pid_t check = ::fork();
    if (check < 0) return 2;
    if (check == 0) {
      ::close(output[0]);
      ::dup2(output[1], STDOUT_FILENO);
      ::close(output[1]);
      const int result = CheckLibrary(folder.Library(), logPath);
      std::cout.flush();
      ::_exit(result);
    }
    ::close(output[1]);
    // The parent has closed its writing end, so the read loop ends when the check exits. Reading
    // comes before waitpid because a check that filled the pipe would otherwise block while the
    // parent waited for it.
    std::string line;
    char buffer[512];
    for (;;) {
      const ssize_t got = ::read(output[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    while (::waitpid(check, &status, 0) < 0 && errno == EINTR) {
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::cout << "trial " << trial << " killed=" << (killed ? 1 : 0) << " ready=" << (wasReady ? 1 : 0)
              << " restart=" << restart << " " << line << std::endl;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 4;
  }
  return 0;
}
