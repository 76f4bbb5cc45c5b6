#pragma once
// A reference tool run beside a benchmark with its output and error read
// through pipes (inotifywait and the like), and stopped with SIGTERM.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace corvala::bench {

struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

// Starts the program (looked up on PATH); pid -1 when it could not start.
inline Child Spawn(const std::vector<std::string>& args) {
  int outPipe[2], errPipe[2];
  Child child;
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return child;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return child;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  child.out = outPipe[0];
  child.err = errPipe[0];
  return child;
}

inline void Stop(Child& child) {
  if (child.pid > 0) {
    ::kill(child.pid, SIGTERM);
    ::waitpid(child.pid, nullptr, 0);
  }
  if (child.out >= 0) ::close(child.out);
  if (child.err >= 0) ::close(child.err);
  child = {};
}

}  // namespace corvala::bench
