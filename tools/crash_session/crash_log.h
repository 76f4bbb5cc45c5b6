#pragma once
// The crash driver's log: one line per event of a session, each written
// with a single write(2) and synced, so that a session killed at any moment
// leaves every line it finished and no half line that reads as a whole one.
//
//   pending <digest>    the state a flush is about to save
//   committed <digest>  that flush saved everything
//   failed              that flush reported a failure (a full disk)
//
// The checker reads the log to tell which state a killed session should
// have left: the last committed one, or the pending one after it.

#include <optional>
#include <string>
#include <vector>

class CCrashLog {
 public:
  // Opens (creating) the log for appending; throws std::runtime_error when
  // it cannot be opened.
  explicit CCrashLog(const std::string& path);
  ~CCrashLog();
  CCrashLog(const CCrashLog&) = delete;
  CCrashLog& operator=(const CCrashLog&) = delete;

  void Pending(const std::string& digest) { Append("pending " + digest); }
  void Committed(const std::string& digest) { Append("committed " + digest); }
  void Failed() { Append("failed"); }

 private:
  // Writes the line and its newline at once and syncs the file; a line
  // that cannot be written ends the session (the log would lie otherwise).
  void Append(const std::string& line);
  int m_fd = -1;
  std::string m_path;
};

// What the log says a library on disk may hold now.
struct CExpectedStates {
  // The last committed digest; none before the first commit.
  std::optional<std::string> committed;
  // Digests of the flushes begun after it (in order).
  std::vector<std::string> pending;
  // Flushes after it that reported a failure.
  int failures = 0;
};

// Reads the log; lines that are not whole are left out. An unreadable log
// gives an empty answer.
CExpectedStates ReadExpectedStates(const std::string& path);
