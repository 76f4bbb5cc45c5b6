#pragma once
// Waiting for the program driver to end. A whole run of the program takes
// as long as the machine makes it (a sanitizer build on a loaded machine is
// many times slower than a quiet one), while the driver prints a line for
// each step it finishes: the wait fails only when the driver stays silent
// for the bound, not on the run's length.

#include <QElapsedTimer>
#include <QProcess>
#include <string>

namespace program_test {

// Waits for `process` to end, appending what it prints to `output`; false
// when it printed nothing for `quietMs` (the process is left running) or
// never started.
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
    if (quiet.elapsed() > quietMs) return false;
  }
}

}  // namespace program_test
