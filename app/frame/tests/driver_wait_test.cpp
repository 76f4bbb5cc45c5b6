// Ending a silent run ends what it started: the driver under xvfb-run
// outlived a killed xvfb-run and went on running beside the next tests.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <fstream>
#include <string>

#include "app/frame/tests/driver_wait.h"

namespace {

// True while `pid` names a process that has not ended (a zombie has ended).
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Starts in `process` a shell that starts a long child and waits, as
// xvfb-run does with the driver; answers the child's pid (0 when the shell
// said nothing).
pid_t StartShellWithChild(QProcess& process) {
  process.setProcessChannelMode(QProcess::MergedChannels);
  program_test::LeadOwnProcessGroup(process);
  process.start("/bin/sh", {"-c", "sleep 300 & echo $!; wait"});
  if (!process.waitForReadyRead(10000)) return 0;
  return static_cast<pid_t>(std::stol(process.readLine().toStdString()));
}

TEST(DriverWaitTest, EndingARunEndsTheProcessesItStarted) {
  QProcess process;
  const pid_t child = StartShellWithChild(process);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(Alive(child));
  program_test::EndProcessGroup(process);
  EXPECT_EQ(process.state(), QProcess::NotRunning);
  QElapsedTimer clock;
  clock.start();
  while (Alive(child) && clock.elapsed() < 10000) QThread::msleep(10);
  EXPECT_FALSE(Alive(child)) << "the shell's child " << child << " outlived the run";
}

// A silent run's stacks come from every process of its group: under
// xvfb-run the driver is the script's child, and the script's own stack
// said nothing of the hang.
TEST(DriverWaitTest, TheGroupOfASilentRunListsTheChildItStarted) {
  QProcess process;
  const pid_t child = StartShellWithChild(process);
  ASSERT_GT(child, 0);
  // The shell's fork is named "sh" until it runs sleep: asked again until
  // it does.
  bool listed = false, shellListed = false;
  QElapsedTimer clock;
  clock.start();
  while (!listed && clock.elapsed() < 10000) {
    shellListed = false;
    for (const auto& [pid, name] : program_test::ProcessGroupMembers(process)) {
      listed = listed || (pid == child && name == "sleep");
      shellListed = shellListed || pid == process.processId();
    }
    if (!listed) QThread::msleep(10);
  }
  program_test::EndProcessGroup(process);
  EXPECT_TRUE(listed) << "the shell's child " << child;
  EXPECT_TRUE(shellListed);
}

}  // namespace

// A run that works without printing (a sanitizer build's leak check after
// the driver's last line) is waited for; one that prints nothing and uses
// no processor time has gone silent.
TEST(DriverWaitTest, AWorkingRunIsWaitedForAndAnIdleOneIsSilent) {
  struct Case {
    const char* script;
    bool finished;
    const char* seen;
  };
  const Case cases[] = {
      // Two to three seconds of work after the first line, with a bound of half a
      // second of silence.
      {"echo start; end=$(($(date +%s) + 3)); while [ $(date +%s) -lt $end ]; do :; done; echo done", true, "done"},
      {"echo start; sleep 300", false, "start"},
  };
  for (const Case& c : cases) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    program_test::LeadOwnProcessGroup(process);
    process.start("/bin/sh", {"-c", c.script});
    std::string output;
    const bool finished = program_test::WaitWhileTalking(process, output, 500);
    program_test::EndProcessGroup(process);
    EXPECT_EQ(finished, c.finished) << c.script << "\n" << output;
    EXPECT_NE(output.find(c.seen), std::string::npos) << c.script << "\n" << output;
  }
}
