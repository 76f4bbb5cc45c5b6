#pragma once
// The program's single-instance lock and the channel to a running instance:
// an exclusive flock on "Global_Brannock_Corvala.lock" in the user's
// runtime folder (app/runtime_folder.h: $XDG_RUNTIME_DIR, else a folder of
// the user's own in the temporary folder), held for the life of the
// process, so that a crashed instance leaves no stale lock; and
// a local socket of the same name beside it, on which the first instance
// listens. A request is one line; the answer is one line sent when the
// request has been handled.
//
// UI thread only (the first instance answers from the event loop).

#include <functional>
#include <memory>
#include <string>

#include "app/instance_channel.h"

class QLocalServer;
class QLocalSocket;

class CLocalInstanceChannel : public IInstanceChannel {
 public:
  // The name of the single-instance lock of the program.
  static constexpr const char* kInstanceName = "Global\\Brannock Corvala";

  CLocalInstanceChannel();
  ~CLocalInstanceChannel() override;
  CLocalInstanceChannel(const CLocalInstanceChannel&) = delete;
  CLocalInstanceChannel& operator=(const CLocalInstanceChannel&) = delete;

  bool TakeInstanceLock() override;
  bool ConnectToRunningInstance() override;
  bool SendRequest() override;
  bool Listen(std::function<void()> onRequest) override;

  // The lock file's and the socket's paths.
  const std::string& GetLockPath() const { return m_lockPath; }
  const std::string& GetSocketPath() const { return m_socketPath; }

 private:
  void OnConnection();

  std::string m_lockPath;
  std::string m_socketPath;
  int m_lockFd = -1;
  std::function<void()> m_onRequest;
  std::unique_ptr<QLocalServer> m_server;
  std::unique_ptr<QLocalSocket> m_socket;
};
