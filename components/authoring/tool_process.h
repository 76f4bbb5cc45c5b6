#pragma once
// A command-line tool run as a child process: its standard output and
// error are collected (the failure trace of a write shows them), and a stop
// request from another thread ends it.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

class CToolProcess {
 public:
  // Runs `args` (args[0] searched on PATH) in `folder` (empty: the current
  // one) and waits for it. Returns the exit code; -1 when it could not be
  // started, was stopped or ended by a signal. The output is appended to
  // Output().
  int Run(const std::vector<std::string>& args, const std::string& folder = {});
  // The same, handing each line of output (without its end) to `line` as
  // it comes; a carriage return ends a line too (tools that redraw one).
  int Run(const std::vector<std::string>& args, const std::string& folder,
          const std::function<void(const std::string&)>& line);
  // Ends a running tool (and makes the next Run refuse) from any thread.
  void Stop();
  // Allows runs again after a stop.
  void Reset() { m_stop = false; }
  bool Stopped() const { return m_stop; }
  // Whether a tool runs now.
  bool Running() const { return m_pid != 0; }
  const std::string& Output() const { return m_output; }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<pid_t> m_pid{0};
  std::string m_output;
};
