#pragma once
// Waiting for the program driver to end. A whole run of the program takes
// as long as the machine makes it (a sanitizer build on a loaded machine is
// many times slower than a quiet one), while the driver prints a line for
// each step it finishes: the wait fails only when the driver stays silent
// for the bound, not on the run's length.

#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace program_test {

// The process started next leads a process group of its own, so that a run
// that has to be ended ends with everything it started (the driver under
// xvfb-run, the X server beside it), not only its first process.
inline void LeadOwnProcessGroup(QProcess& process) {
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

// Ends the process and every process of its group, and waits for it.
inline void EndProcessGroup(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  if (const qint64 pid = process.processId(); pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
  process.kill();
  process.waitForFinished(10000);
}

// The processes of the group `process` leads (see LeadOwnProcessGroup),
// by pid and name: under xvfb-run the driver is a child of the script.
inline std::vector<std::pair<long, std::string>> ProcessGroupMembers(const QProcess& process) {
  std::vector<std::pair<long, std::string>> members;
  const long group = static_cast<long>(process.processId());
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile(it->path() / "stat");
    std::string stat;
    std::getline(statFile, stat);
    // pid (comm) state ppid pgrp ...: comm may hold spaces, so fields are
    // read after its closing parenthesis.
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = 0, pgrp = 0;
    if (rest >> state >> parent >> pgrp && pgrp == group) {
      members.emplace_back(std::atol(name.c_str()), stat.substr(open + 1, close - open - 1));
    }
  }
  return members;
}

// The processor time (user + system, in clock ticks) a process has used,
// with that of the children it has waited for: a shell whose work is in the
// short commands it runs uses little time of its own.
inline long long ProcessTicks(long pid) {
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(statFile, stat);
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // After the name: state and ten more fields, then utime, stime, cutime
  // and cstime.
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  for (int i = 0; i < 11 && rest >> field; ++i) {
  }
  long long user = 0, system = 0, childrenUser = 0, childrenSystem = 0;
  return rest >> user >> system >> childrenUser >> childrenSystem ? user + system + childrenUser + childrenSystem : 0;
}

// Whether the process has ended (gone, or a zombie not yet waited for).
inline bool ProcessEnded(long pid) {
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(statFile, stat);
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// The processor time `process` and the processes of the group it leads
// (when it leads one) have used so far.
inline long long ProcessGroupTicks(const QProcess& process) {
  const long own = static_cast<long>(process.processId());
  if (own <= 0) return 0;
  long long ticks = ProcessTicks(own);
  for (const auto& member : ProcessGroupMembers(process)) {
    if (member.first != own) ticks += ProcessTicks(member.first);
  }
  return ticks;
}

// Every thread's stack of a driver that went silent, from gdb when the
// machine has it: a hang that shows once in many runs is then found from
// the failing run's own output. Every process of the run's group is
// dumped (the driver, the web view's helpers), apart from the X server and
// the shell script that started it.
inline std::string StacksOf(const QProcess& process) {
  const QString gdb = "/usr/bin/gdb";
  if (process.processId() <= 0 || !QFile::exists(gdb)) return {};
  std::string stacks;
  for (const auto& [pid, name] : ProcessGroupMembers(process)) {
    if (name == "Xvfb" || name == "xvfb-run" || name == "xauth") continue;
    QProcess dump;
    dump.setProcessChannelMode(QProcess::MergedChannels);
    dump.start(gdb, {"-p", QString::number(pid), "-batch", "-nx", "-ex", "set pagination off", "-ex",
                     "thread apply all bt 40"});
    if (!dump.waitForFinished(120000)) {
      dump.kill();
      dump.waitForFinished(5000);
    }
    stacks += "\n---- the silent run's process " + std::to_string(pid) + " (" + name + ") ----\n" +
              dump.readAll().toStdString();
  }
  return stacks;
}

// Waits for `process` to end, appending what it prints to `output`; false
// when it printed nothing for `quietMs` (the process is left running, its
// threads' stacks appended to `output`) or never started.
//
// A process that works without printing is not silent: a sanitizer build
// checks the whole heap for leaks after the driver's last line, which on a
// loaded machine takes minutes. The bound runs only while the run's
// processes use no processor time (a hang waits; a loop that never ends is
// bounded by the test's own time limit).
inline bool WaitWhileTalking(QProcess& process, std::string& output, int quietMs) {
  QElapsedTimer quiet;
  quiet.start();
  long long ticks = ProcessGroupTicks(process);
  for (;;) {
    const bool ended = process.waitForFinished(500) || process.state() == QProcess::NotRunning;
    const QByteArray more = process.readAll();
    if (!more.isEmpty()) {
      output += more.toStdString();
      quiet.restart();
    }
    if (ended) return process.error() != QProcess::FailedToStart;
    if (quiet.elapsed() > quietMs) {
      // A run that ended since the wait above is not silent: its last
      // output and its end are read on the next turn.
      if (ProcessEnded(static_cast<long>(process.processId()))) continue;
      const long long now = ProcessGroupTicks(process);
      if (now > ticks) {
        ticks = now;
        quiet.restart();
        continue;
      }
      output += StacksOf(process);
      return false;
    }
  }
}

}  // namespace program_test
