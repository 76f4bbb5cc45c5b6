/*
 * Keeps the process's single PulseAudio context and turns the library's asynchronous calls into
 * blocking ones. A threaded main loop runs the callbacks on its own thread, and its lock, taken
 * through CPulseLock, guards the context and the listeners. A caller sleeps in WaitUntil until a
 * callback signals the loop, then tests its condition again. Server changes travel the other way,
 * from the subscription callback to the registered listeners on the loop's thread.
 */
#include "components/audio/pulse_connection.h"

#include <pulse/pulseaudio.h>

#include <cstdio>
#include <cstdlib>

struct PulseConnectionCallbacks {
  static void OnContextState(pa_context* /*context*/, void* self) {
    static_cast<CPulseConnection*>(self)->Signal();
  }

  static void OnSubscription(pa_context* /*context*/, pa_subscription_event_type_t type, uint32_t index,
                             void* self) {
    auto* connection = static_cast<CPulseConnection*>(self);
    // One value packs both parts: 0x11 splits into facility 1 (source) and kind 0x10 (change).
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A listener may remove itself while called: iterate over a copy.
    const auto listeners = connection->m_listeners;
    for (const auto& listener : listeners) listener.call(facility, kind, index);
  }

  static void OnTimer(pa_mainloop_api* /*api*/, pa_time_event* /*event*/, const struct timeval* /*tv*/,
                      void* flag) {
    *static_cast<bool*>(flag) = true;
    pa_threaded_mainloop_signal(CPulseConnection::Instance().Loop(), 0);
  }

  static void OnOperationState(pa_operation* /*operation*/, void* self) {
    static_cast<CPulseConnection*>(self)->Signal();
  }
};

CPulseConnection& CPulseConnection::Instance() {
  static CPulseConnection connection;
  return connection;
}

// A loop that can't be created or started leaves m_loop null, which makes Connect fail and
// CPulseLock do nothing.
CPulseConnection::CPulseConnection() {
  m_loop = pa_threaded_mainloop_new();
  if (m_loop != nullptr && pa_threaded_mainloop_start(m_loop) < 0) {
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
  }
}

CPulseConnection::~CPulseConnection() {
  if (m_loop == nullptr) return;
  pa_threaded_mainloop_lock(m_loop);
  DropContext();
  // Stopping joins the loop's thread, which may need the lock to finish, so the lock must be
  // released first.
  pa_threaded_mainloop_unlock(m_loop);
  pa_threaded_mainloop_stop(m_loop);
  pa_threaded_mainloop_free(m_loop);
}

bool CPulseConnection::InLoopThread() const {
  return m_loop != nullptr && pa_threaded_mainloop_in_thread(m_loop) != 0;
}

bool CPulseConnection::IsReady() const {
  return m_context != nullptr && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

void CPulseConnection::Signal() {
  if (m_loop != nullptr) pa_threaded_mainloop_signal(m_loop, 0);
}

// Needs the lock. The callbacks are cleared first so that disconnecting doesn't call back into
// this object.
void CPulseConnection::DropContext() {
  if (m_context == nullptr) return;
  pa_context_set_state_callback(m_context, nullptr, nullptr);
  pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
  pa_context_disconnect(m_context);
  pa_context_unref(m_context);
  m_context = nullptr;
}

bool CPulseConnection::Connect() {
  // On the loop's own thread a wait would block the very callbacks it waits for.
  if (m_loop == nullptr || InLoopThread()) return false;
  CPulseLock lock;
  return ConnectLocked();
}

bool CPulseConnection::ConnectLocked() {
  const char* env = std::getenv("PULSE_SERVER");
  const std::string server = env != nullptr ? env : "";
  // The variable is read on each call, so a changed PULSE_SERVER replaces even a working
  // connection.
  if (IsReady() && server == m_server) return true;

  DropContext();
  m_server = server;
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Corvala");
  m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Corvala", properties);
  pa_proplist_free(properties);
  if (m_context == nullptr) return false;
  ++m_generation;
  pa_context_set_state_callback(m_context, &PulseConnectionCallbacks::OnContextState, this);
  // Success here only means the attempt has begun; the state callback reports the outcome.
  if (pa_context_connect(m_context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) <
      0) {
    DropContext();
    return false;
  }
  // A refused connection also ends the wait, without using up the time-out, hence the separate
  // IsReady test below.
  const bool settled = WaitUntil(
      [this] {
        const pa_context_state_t state = pa_context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      },
      kPulseConnectTimeoutMs);
  if (!settled || !IsReady()) {
    if (!settled) std::fprintf(stderr, "sound server: no answer within %d ms\n", kPulseConnectTimeoutMs);
    DropContext();
    return false;
  }
  pa_context_set_subscribe_callback(m_context, &PulseConnectionCallbacks::OnSubscription, this);
  const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                        PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER);
  WaitOperation(pa_context_subscribe(m_context, mask, nullptr, nullptr));
  return true;
}

// Call with the lock held, off the loop's thread. The wait releases the lock while it sleeps, so
// guarded state may have changed on return.
bool CPulseConnection::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  bool expired = false;
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
  struct timeval when;
  pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC);
  pa_time_event* timer = api->time_new(api, &when, &PulseConnectionCallbacks::OnTimer, &expired);
  bool result = false;
  while (true) {
    // Any signal wakes this loop, so the condition is tested each time, and before the time-out:
    // work finished just as the timer fires still counts.
    if (done()) {
      result = true;
      break;
    }
    if (expired) break;
    pa_threaded_mainloop_wait(m_loop);
  }
  // The timer points at the local flag and must be freed before returning.
  api->time_free(timer);
  return result;
}

// Takes over the caller's reference. True means the operation is no longer running, not that it
// succeeded.
bool CPulseConnection::WaitOperation(pa_operation* operation, int timeoutMs) {
  if (operation == nullptr) return false;
  pa_operation_set_state_callback(operation, &PulseConnectionCallbacks::OnOperationState, this);
  const bool done = WaitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                              timeoutMs);
  if (!done) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  return done;
}

int CPulseConnection::AddListener(ChangeListener listener) {
  CPulseLock lock;
  const int id = m_nextListener++;
  m_listeners.push_back({id, std::move(listener)});
  return id;
}

// An unknown id is ignored. A listener removed during a dispatch may still get that event from the
// copy being walked.
void CPulseConnection::RemoveListener(int id) {
  CPulseLock lock;
  for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
    if (it->id == id) {
      m_listeners.erase(it);
      return;
    }
  }
}

CPulseLock::CPulseLock() {
  CPulseConnection& connection = CPulseConnection::Instance();
  // Callbacks already run with the lock held, so on the loop's thread nothing is taken, and
  // m_locked keeps the destructor from releasing it.
  if (connection.Loop() != nullptr && !connection.InLoopThread()) {
    pa_threaded_mainloop_lock(connection.Loop());
    m_locked = true;
  }
}

CPulseLock::~CPulseLock() {
  if (m_locked) pa_threaded_mainloop_unlock(CPulseConnection::Instance().Loop());
}
