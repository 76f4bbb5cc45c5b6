#pragma once
// The login manager source: suspend, shutdown and the session's state
// through the login manager (logind, org.freedesktop.login1) on D-Bus.
//
// - While the program's busy flag is set it holds a "block" inhibitor for
//   sleep and shutdown (who: the program's name, why: the busy text), so
//   the system does not suspend or shut down under a disc being written;
//   it is released as soon as the flag clears.
// - PrepareForSleep(true) is sent as WM_POWERBROADCAST PBT_APMSUSPEND,
//   PrepareForSleep(false) as PBT_APMRESUMESUSPEND. The login manager asks
//   no suspend query; CSystemEvents::QuerySuspend reaches that path.
// - While session notices are registered: the session's Lock and Unlock
//   are WM_WTSSESSION_CHANGE WTS_SESSION_LOCK / WTS_SESSION_UNLOCK, its
//   Active property going false / true WTS_CONSOLE_DISCONNECT /
//   WTS_CONSOLE_CONNECT; lParam is the session's number (0 when its id is
//   not a number).
//
// Without a bus or a login manager nothing is reported and nothing fails.
// Every call to the bus is asynchronous; answers and signals arrive on the
// UI thread through its event loop.

#include <memory>
#include <string>

#include "platform/session/system_events.h"

struct LoginManagerOptions {
  // The bus to use; empty: the system bus.
  std::string busAddress;
  std::string who = "Corvala";
  std::string why;  // the busy text shown by the desktop's tools
};

class CLoginManagerSource final : public ISystemEventSource {
 public:
  explicit CLoginManagerSource(LoginManagerOptions options);
  ~CLoginManagerSource() override;

  void Start(ISystemEventSink& sink) override;
  void Stop() override;
  void OnBusyChanged(bool busy) override;
  void OnSessionNotification(bool registered) override;
  const char* GetName() const override { return "login manager"; }

  // Whether a bus answered at start.
  bool IsConnected() const;
  // Whether the inhibitor is held now.
  bool IsInhibitorHeld() const;
  // The session object the notices come from, empty while none is known.
  std::string GetSessionPath() const;

  struct Impl;

 private:
  LoginManagerOptions m_options;
  std::unique_ptr<Impl> m_impl;
};
