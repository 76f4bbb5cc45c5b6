#pragma once
// The threads of this process that one call started, and the wait for
// their end. For libraries that run work on detached threads of their own
// and report it done before the thread has finished with what it shares
// with the caller (libburn reports a write's drive idle while its writer
// thread still puts the drive's buffer back).

#include <sys/types.h>

#include <chrono>
#include <set>

class CStartedThreads {
 public:
  // Notes the process's threads before the call.
  CStartedThreads();

  // After the call: the threads that exist now and did not before. A thread
  // another part of the process started meanwhile is counted too (it is
  // only waited for in vain, up to the bound).
  void TakeStarted();

  // Waits until every thread TakeStarted() found has ended, at most `bound`;
  // whether they all ended.
  bool WaitEnded(std::chrono::milliseconds bound) const;

  const std::set<pid_t>& Started() const { return m_started; }

 private:
  std::set<pid_t> m_before;
  std::set<pid_t> m_started;
};

// The ids of this process's threads now.
std::set<pid_t> ThreadIdsOfProcess();
