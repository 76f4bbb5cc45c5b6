#pragma once
// The process's signal dispositions, taken whole, to show that a library
// brought in by a call left them as the program set them; and the signals a
// process must never ignore (a library initialised once per process may have
// changed them before a snapshot was taken).

#include <signal.h>
#include <string.h>

#include <string>

namespace corvala::testing {

class SignalDispositions {
 public:
  SignalDispositions() {
    for (int signal = 1; signal < kCount; ++signal) ::sigaction(signal, nullptr, &m_actions[signal]);
  }

  // The signals whose handler or flags now differ from when this was taken,
  // as "SIGTERM ignored, ..."; empty when none.
  std::string Changed() const {
    std::string changed;
    for (int signal = 1; signal < kCount; ++signal) {
      struct sigaction now {};
      ::sigaction(signal, nullptr, &now);
      if (now.sa_handler == m_actions[signal].sa_handler && now.sa_flags == m_actions[signal].sa_flags) continue;
      if (!changed.empty()) changed += ", ";
      changed += Name(signal) + (now.sa_handler == SIG_IGN   ? " ignored"
                                 : now.sa_handler == SIG_DFL ? " default"
                                                             : " handled");
    }
    return changed;
  }

  // Of the signals that end or stop a program (a request to end, a crash),
  // those now ignored, as "SIGTERM SIGSEGV"; empty when none.
  static std::string IgnoredEndSignals() {
    std::string ignored;
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
      struct sigaction now {};
      ::sigaction(signal, nullptr, &now);
      if (now.sa_handler == SIG_IGN) ignored += (ignored.empty() ? "" : " ") + Name(signal);
    }
    return ignored;
  }

  static std::string Name(int signal) {
    const char* name = ::sigabbrev_np(signal);
    return name != nullptr ? std::string("SIG") + name : std::to_string(signal);
  }

 private:
  static constexpr int kCount = 32;
  struct sigaction m_actions[kCount] = {};
};

}  // namespace corvala::testing
