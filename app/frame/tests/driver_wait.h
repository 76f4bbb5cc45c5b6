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
#include <string>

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

// Every thread's stack of a driver that went silent, from gdb when the
// machine has it: a hang that shows once in many runs is then found from
// the failing run's own output.
inline std::string StacksOf(const QProcess& process) {
  const QString gdb = "/usr/bin/gdb";
  if (process.processId() <= 0 || !QFile::exists(gdb)) return {};
  QProcess dump;
  dump.setProcessChannelMode(QProcess::MergedChannels);
  dump.start(gdb, {"-p", QString::number(process.processId()), "-batch", "-nx", "-ex", "set pagination off", "-ex",
                   "thread apply all bt 40"});
  if (!dump.waitForFinished(120000)) {
    dump.kill();
    dump.waitForFinished(5000);
  }
  return "\n---- the silent driver's threads ----\n" + dump.readAll().toStdString();
}

// Waits for `process` to end, appending what it prints to `output`; false
// when it printed nothing for `quietMs` (the process is left running, its
// threads' stacks appended to `output`) or never started.
inline bool WaitWhileTalking(QProcess& process, std::string& output, int quietMs) {
  QElapsedTimer quiet;
  quiet.start();
  for (;;) {
    const bool ended = process.waitForFinished(500) || process.state() == QProcess::NotRunning;
    const QByteArray more = process.readAll();
    if (!more.isEmpty()) {
      output += more.toStdString();
      quiet.restart();
    }
    if (ended) return process.error() != QProcess::FailedToStart;
    if (quiet.elapsed() > quietMs) {
      output += StacksOf(process);
      return false;
    }
  }
}

}  // namespace program_test
