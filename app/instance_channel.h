#pragma once
// What the single-instance check needs of the system: a lock held for the
// life of the first instance, and a channel by which a second instance
// reaches the running one. The program's is CLocalInstanceChannel
// (app/frame/local_instance_channel.h); tests give their own.

#include <functional>

class IInstanceChannel {
 public:
  virtual ~IInstanceChannel() = default;
  // Takes the single-instance lock; true when this process now holds it
  // (it is the first instance). The lock goes with the process.
  virtual bool TakeInstanceLock() = 0;
  // Second instance: true when the running instance could be reached.
  virtual bool ConnectToRunningInstance() = 0;
  // Second instance, once connected: sends the request and waits for the
  // answer (at most 10 s); true when it came.
  virtual bool SendRequest() = 0;
  // First instance: from now on each request calls `onRequest` on the UI
  // thread, and is answered when it returns. False when no channel could
  // be opened (a second instance then finds nobody to hand over to).
  virtual bool Listen(std::function<void()> onRequest) = 0;
};
