#pragma once
// CPulseConnection: the one sound-server connection of the process, a
// libpulse context on a threaded main loop. It connects on first use to the
// server PULSE_SERVER names, or to the user's own server (a PipeWire pulse
// server answers the same); it never starts a server itself. Every wait on
// the server is bounded: 2 s to connect, 1 s per operation. When the server
// goes away the context fails, every stream on it fails with it, and the
// next Connect makes a new context.
//
// Locking: the main loop's lock guards the context and every stream on it.
// Callers outside the loop's thread take it with CPulseLock; callbacks run on
// the loop's thread with the lock already held.

#include <cstdint>
#include <functional>
#include <vector>
#include <string>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

// The two bounds of waits on the server. A server that is up can take more
// than two seconds to complete a new client's handshake on a busy machine
// (seen at a load of 20 on 8 cores); the bound only matters for one that
// accepts and never answers, since a missing server refuses at once.
constexpr int kPulseConnectTimeoutMs = 5000;
constexpr int kPulseOperationTimeoutMs = 1000;

class CPulseConnection {
 public:
  // The process-wide connection (made on first call, kept until exit).
  static CPulseConnection& Instance();

  ~CPulseConnection();
  CPulseConnection(const CPulseConnection&) = delete;
  CPulseConnection& operator=(const CPulseConnection&) = delete;

  // Connects when there is no ready context (or PULSE_SERVER names another
  // server than the one connected); true when the context is ready. Called
  // with or without the lock held, never on the loop's thread.
  bool Connect();

  // The context, ready or not; null before the first Connect. Lock held.
  pa_context* Context() const { return m_context; }
  // True while the context is ready. Lock held.
  bool IsReady() const;
  // Counts the contexts made: a stream compares it to learn that the
  // context it was made on is gone.
  std::uint64_t Generation() const { return m_generation; }

  pa_threaded_mainloop* Loop() const { return m_loop; }
  bool InLoopThread() const;

  // Waits (lock held, not on the loop's thread) until `done` gives true or
  // `timeoutMs` passes; the loop runs meanwhile. True when `done` held.
  bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
  // Waits for an operation to finish (at most kPulseOperationTimeoutMs),
  // cancelling it on time-out, and unrefs it. False for a null operation or
  // a time-out.
  bool WaitOperation(pa_operation* operation, int timeoutMs = kPulseOperationTimeoutMs);
  // Wakes WaitUntil; callbacks call it after changing what a waiter checks.
  void Signal();

  // Listeners of the server's change events (sinks, sources, the server's
  // defaults): called on the loop's thread with the event's facility, type
  // and index (libpulse's subscription values). Returns an id for
  // RemoveListener. The subscription is renewed on every new context.
  using ChangeListener = std::function<void(int facility, int type, std::uint32_t index)>;
  int AddListener(ChangeListener listener);
  void RemoveListener(int id);

 private:
  CPulseConnection();
  bool ConnectLocked();
  void DropContext();
  friend struct PulseConnectionCallbacks;

  pa_threaded_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
  std::string m_server;
  std::uint64_t m_generation = 0;
  int m_nextListener = 1;
  struct Listener {
    int id;
    ChangeListener call;
  };
  std::vector<Listener> m_listeners;
};

// Holds the main loop's lock unless the caller already runs on the loop's
// thread (a callback), where it is held already.
class CPulseLock {
 public:
  CPulseLock();
  ~CPulseLock();
  CPulseLock(const CPulseLock&) = delete;
  CPulseLock& operator=(const CPulseLock&) = delete;

 private:
  bool m_locked = false;
};
