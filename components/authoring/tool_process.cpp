/*
 * Starts a tool with posix_spawnp, its output and error joined in one pipe, and reads that pipe
 * until it closes before collecting the exit status. Run works on the calling thread, while Stop
 * may come from another; the two meet through the atomics m_stop and m_pid. Once set, m_stop makes
 * later runs return -1 until Reset clears it.
 */
#include "components/authoring/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

int CToolProcess::Run(const std::vector<std::string>& args, const std::string& folder) {
  return Run(args, folder, nullptr);
}

int CToolProcess::Run(const std::vector<std::string>& args, const std::string& folder,
                      const std::function<void(const std::string&)>& line) {
  if (args.empty() || m_stop) return -1;
  m_output += "$";
  for (const auto& a : args) m_output += " " + a;
  m_output += "\n";
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or the read below would never see end of file
  // once the tool exits.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    m_output += "cannot start " + args[0] + "\n";
    return -1;
  }
  // Published before m_stop is read, while Stop sets m_stop before reading m_pid, so when the two
  // overlap at least one of them sends the signal.
  m_pid = pid;
  // A stop that came while the tool was starting ends it now.
  if (m_stop) kill(pid, SIGTERM);
  char buffer[4096];
  std::string pending;
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    // A timeout or an interrupted call just polls again; a stop shows here as the pipe's end.
    const int ready = poll(&p, 1, 200);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      // The trace keeps the last 64 KiB of a talkative tool.
      m_output.append(buffer, static_cast<std::size_t>(n));
      if (line) {
        for (ssize_t i = 0; i < n; ++i) {
          // In "\r\n" the second character finds `pending` empty, so no blank line is handed on.
          if (buffer[i] == '\n' || buffer[i] == '\r') {
            if (!pending.empty()) line(pending);
            pending.clear();
          } else if (pending.size() < 4096) {
            pending += buffer[i];
          }
        }
      }
      if (m_output.size() > 65536) m_output.erase(0, m_output.size() - 65536);
    }
  }
  close(pipeFds[0]);
  if (line && !pending.empty()) line(pending);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_pid = 0;
  if (m_stop) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CToolProcess::Stop() {
  m_stop = true;
  const pid_t pid = m_pid;
  if (pid > 0) kill(pid, SIGTERM);
}
