#include "platform/shell/shell_launcher.h"

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace {

IShellLauncher* g_launcher = nullptr;

bool PathExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A program RunProgram left running.
struct WatchedProgram {
  pid_t pid = 0;
  int pidfd = -1;  // -1 when the kernel gives none: then looked at every 100 ms
  std::string program;
  std::vector<std::string> args;
  ShellProgramFailureHandler handler;  // the caller's own; empty: the installed one
};

// Watches the programs left running, each by its own pid (and pidfd), reaps
// them as they end and reports their failures. One thread, started when the
// first program is handed over; a stop flag and an eventfd end its waits.
// The object lives as long as the process (it is never deleted), so a
// thread that outlasts the bounded wait of Stop never touches freed state.
class CProgramWatch {
 public:
  void Adopt(WatchedProgram program) {
    std::lock_guard lock(m_mutex);
    m_programs.push_back(std::move(program));
    if (!m_running) {
      if (m_wake < 0) m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      m_stop = false;
      m_exited = false;
      m_running = true;
      m_thread = std::thread(&CProgramWatch::Run, this);
    }
    Wake();
  }

  ShellProgramFailureHandler SetHandler(ShellProgramFailureHandler handler) {
    std::lock_guard lock(m_mutex);
    std::swap(m_handler, handler);
    return handler;
  }

  bool WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_programs.empty() && m_reporting == 0; });
  }

  void Stop() {
    std::unique_lock lock(m_mutex);
    if (!m_running) return;
    m_stop = true;
    Wake();
    const bool ended = m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_exited; });
    std::thread thread = std::move(m_thread);
    m_running = false;
    lock.unlock();
    if (ended) {
      thread.join();
    } else {
      std::fprintf(stderr, "shell launcher: the watch of started programs did not end in time\n");
      thread.detach();
    }
  }

 private:
  void Wake() {
    if (m_wake < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
  }

  void Run() {
    std::vector<pollfd> fds;
    for (;;) {
      bool tick = false;
      {
        std::lock_guard lock(m_mutex);
        if (m_stop) break;
        fds.assign(1, pollfd{m_wake, POLLIN, 0});
        for (const WatchedProgram& program : m_programs) {
          if (program.pidfd >= 0) {
            fds.push_back(pollfd{program.pidfd, POLLIN, 0});
          } else {
            tick = true;
          }
        }
      }
      ::poll(fds.data(), static_cast<nfds_t>(fds.size()), tick ? 100 : -1);
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
      }
      Reap();
    }
    std::lock_guard lock(m_mutex);
    m_exited = true;
    m_changed.notify_all();
  }

  // Reaps the programs that ended and reports those that failed.
  void Reap() {
    std::vector<ShellProgramFailure> failures;
    std::vector<ShellProgramFailureHandler> handlers;  // one per failure
    // The callers' handlers of every program that ended, released outside
    // the lock (they may hold what the caller keeps until then).
    std::vector<ShellProgramFailureHandler> ended;
    std::size_t pending = 0;
    {
      std::lock_guard lock(m_mutex);
      for (auto it = m_programs.begin(); it != m_programs.end();) {
        int status = 0;
        const pid_t done = ::waitpid(it->pid, &status, WNOHANG);
        if (done == 0) {
          ++it;
          continue;
        }
        ShellProgramFailure failure{it->program, it->args, -1, 0};
        if (done < 0) {
          // Other code waited for it: whether it failed is not known.
          std::fprintf(stderr, "shell launcher: the result of %s (process %d) was taken elsewhere\n",
                       it->program.c_str(), static_cast<int>(it->pid));
        } else {
          if (WIFEXITED(status)) failure.exitStatus = WEXITSTATUS(status);
          if (WIFSIGNALED(status)) failure.signal = WTERMSIG(status);
          if (failure.exitStatus != 0 || failure.signal != 0) {
            failures.push_back(std::move(failure));
            handlers.push_back(it->handler ? it->handler : m_handler);
          }
        }
        if (it->pidfd >= 0) ::close(it->pidfd);
        ended.push_back(std::move(it->handler));
        it = m_programs.erase(it);
      }
      // Counted until reported and released: a wait for the programs ends
      // only after both.
      pending = failures.size() + ended.size();
      m_reporting += pending;
    }
    for (std::size_t i = 0; i < failures.size(); ++i) {
      if (handlers[i]) {
        handlers[i](failures[i]);
      } else {
        std::fprintf(stderr, "%s\n", DescribeShellProgramFailure(failures[i]).c_str());
      }
    }
    handlers.clear();
    ended.clear();
    std::lock_guard lock(m_mutex);
    m_reporting -= pending;
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<WatchedProgram> m_programs;
  std::size_t m_reporting = 0;  // failures and handlers taken out but not yet reported and released
  ShellProgramFailureHandler m_handler;
  std::thread m_thread;
  int m_wake = -1;
  bool m_running = false;
  bool m_stop = false;
  bool m_exited = false;
};

CProgramWatch& ProgramWatch() {
  static CProgramWatch* const watch = new CProgramWatch;
  return *watch;
}

}  // namespace

bool IsShellAddress(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
               std::chrono::milliseconds wait, ShellProgramFailureHandler lateFailure) {
  std::vector<std::string> storage;
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  // The program's own descriptor: its end wakes a poll, and no other code's
  // children are waited for.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || done < 0) {
      if (pidfd >= 0) ::close(pidfd);
      return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (pidfd >= 0) {
      pollfd ready{pidfd, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    }
  }
  ProgramWatch().Adopt(WatchedProgram{pid, pidfd, program, args, std::move(lateFailure)});
  return 0;
}

std::string DescribeShellProgramFailure(const ShellProgramFailure& failure) {
  // The desktop's opener and mail hand-over are told in words: the user
  // asked to see a file or to write a mail, not to run a command.
  if (failure.program == "xdg-open" && failure.args.size() == 1) {
    if (failure.exitStatus == 2) return "\"" + failure.args[0] + "\" could not be opened: it was not found.";
    return "No program answered to open \"" + failure.args[0] + "\".";
  }
  if (failure.program == "xdg-email") {
    return "No mail program answered: no message with the files attached could be opened.";
  }
  std::string command = failure.program;
  for (const std::string& arg : failure.args) command += " " + arg;
  if (failure.signal != 0) return "\"" + command + "\" was ended by signal " + std::to_string(failure.signal) + ".";
  return "\"" + command + "\" failed with exit status " + std::to_string(failure.exitStatus) + ".";
}

ShellProgramFailureHandler SetShellProgramFailureHandler(ShellProgramFailureHandler handler) {
  return ProgramWatch().SetHandler(std::move(handler));
}

bool WaitForShellPrograms(std::chrono::milliseconds timeout) { return ProgramWatch().WaitIdle(timeout); }

void StopShellProgramWatch() { ProgramWatch().Stop(); }

int CDesktopShellLauncher::Open(const std::string& path, const std::string& folder) {
  if (!IsShellAddress(path) && !PathExists(path)) return kShellFileNotFound;
  // xdg-open: 0 done, 2 file not found, 3 no tool, 4 the action failed.
  const int status = RunProgram("xdg-open", {path}, PathExists(folder) ? folder : std::string());
  if (status == 0) return kShellOpenOk;
  return status == 2 ? kShellFileNotFound : kShellNoAssociation;
}

bool CDesktopShellLauncher::ShowInFolder(const std::string& path) {
  if (!PathExists(path)) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), bus);
    if (manager.isValid()) {
      const QStringList uris{QUrl::fromLocalFile(QString::fromStdString(path)).toString()};
      const QDBusMessage reply = manager.call(QStringLiteral("ShowItems"), uris, QString());
      if (reply.type() != QDBusMessage::ErrorMessage) return true;
    }
  }
  return Open(FolderOf(path), std::string()) > 32;
}

IShellLauncher& GetShellLauncher() {
  static CDesktopShellLauncher desktop;
  return g_launcher != nullptr ? *g_launcher : desktop;
}

IShellLauncher* SetShellLauncher(IShellLauncher* launcher) {
  IShellLauncher* previous = g_launcher;
  g_launcher = launcher;
  return previous;
}
