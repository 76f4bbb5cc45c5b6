#pragma once
// Synchronisation objects with the semantics the program's code expects of
// Windows kernel objects:
//
// - CNamedMutex: a recursive mutex owned by a thread. A named mutex is shared
//   by every handle of that name in every process of the user: a lock file in
//   the runtime folder ($XDG_RUNTIME_DIR, else $TMPDIR, else /tmp) held with
//   flock(). Within one process all handles of one name refer to one mutex,
//   so another thread waits through any of them while the owning thread may
//   take it again through any of them. The owner's process id is written into
//   the lock file while it is held; a waiter that finds it still written
//   after getting the lock (the owner's process ended, or its thread ended,
//   while holding it) gets WAIT_ABANDONED and owns the mutex.
// - CEvent: a manual-reset or auto-reset event within the process.
// - Win32-style free functions over handles (CreateMutex, OpenMutex,
//   ReleaseMutex, CreateEvent, SetEvent, ResetEvent, WaitForSingleObject,
//   CloseHandle), with GetLastError() set as Windows sets it.
// - Interlocked operations on LONG.
//
// The lock files stay in the runtime folder after use (it is emptied when the
// user's session ends); a file is never reused with a stale owner, because a
// mutex that no handle refers to any more is created fresh.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/clock.h"
#include "platform/win/types.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = WAIT_ABANDONED;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

namespace corvala::win_detail {
struct MutexCore;
struct EventCore;
}  // namespace corvala::win_detail

// ---- mutex --------------------------------------------------------------------
class CNamedMutex {
 public:
  // Creates the mutex `name` or opens it when a handle of that name is open
  // in some process (then *already_existed is set, and `initially_owned` is
  // ignored, as on Windows). An empty name makes a mutex of its own, known
  // only through this object. Returns null when the lock file cannot be made
  // (GetLastError() tells why).
  static std::unique_ptr<CNamedMutex> Create(std::string_view name, bool initially_owned,
                                             bool* already_existed = nullptr);

  // A mutex of this object's own that carries `name` for what it guards but
  // is shared with no other process or object: for memory only this process
  // sees, where a lock shared by name would let every other process of the
  // user that takes the name delay this one.
  static std::unique_ptr<CNamedMutex> CreateInProcess(std::string_view name);

  // Opens the mutex `name` only when a handle of that name is open in some
  // process; otherwise null with ERROR_FILE_NOT_FOUND.
  static std::unique_ptr<CNamedMutex> Open(std::string_view name);

  ~CNamedMutex();
  CNamedMutex(const CNamedMutex&) = delete;
  CNamedMutex& operator=(const CNamedMutex&) = delete;

  // Waits at most `timeout_ms` (INFINITE: no limit) for ownership:
  // WAIT_OBJECT_0, WAIT_ABANDONED (owned, the previous owner ended while
  // holding it), WAIT_TIMEOUT or WAIT_FAILED. The owning thread gets it again
  // at once; every successful wait needs one Release.
  DWORD Wait(DWORD timeout_ms);

  // Gives up one level of ownership; false (ERROR_NOT_OWNER) when the calling
  // thread does not own the mutex.
  bool Release();

  const std::string& Name() const;

  // A count of the mutex's takings and freeings by every thread of every
  // process (nested takings and freeings included), odd while some thread
  // owns it or after an owner ended holding it, even while it is free. A
  // reader that finds the same even count before and after reading data
  // that owners change only while holding the mutex read it whole, with no
  // owner in between. False when the mutex cannot tell (no name, or its
  // lock file could not be mapped): then only Wait tells.
  // Taking a free mutex and the last freeing each move the count on by
  // one; a nested taking or freeing by two.
  bool ReadChangeCount(std::uint64_t& count) const;
  // Whether the calling thread owns the mutex.
  bool IsOwnedByCallingThread() const;

 private:
  explicit CNamedMutex(std::shared_ptr<corvala::win_detail::MutexCore> core);
  std::shared_ptr<corvala::win_detail::MutexCore> core_;
};

// ---- event --------------------------------------------------------------------
class CEvent {
 public:
  CEvent(bool manual_reset, bool initially_set);
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Signals the event. A manual-reset event stays set and releases every
  // waiter until Reset; an auto-reset event releases one waiter and is reset
  // by that release.
  void Set();
  void Reset();

  // WAIT_OBJECT_0 once the event is set (an auto-reset event is reset by
  // it), WAIT_TIMEOUT after `timeout_ms`.
  DWORD Wait(DWORD timeout_ms);

 private:
  std::unique_ptr<corvala::win_detail::EventCore> core_;
};

// ---- handles ------------------------------------------------------------------
// A handle is a number from a table of open objects; a closed handle is
// detected (ERROR_INVALID_HANDLE) and never refers to another object. Names
// of mutexes are shared between processes; names of events are shared within
// the process.
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES security, BOOL initial_owner, const char* name);
HANDLE OpenMutex(DWORD desired_access, BOOL inherit_handle, const char* name);
BOOL ReleaseMutex(HANDLE mutex);
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initial_state, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms);
BOOL CloseHandle(HANDLE handle);

// ---- interlocked operations ---------------------------------------------------
// Increment and Decrement return the new value; Exchange and ExchangeAdd the
// previous one; CompareExchange stores `exchange` when the value equals
// `comparand` and returns the previous value. Arithmetic wraps.
inline LONG InterlockedIncrement(LONG* target) {
  auto old = std::atomic_ref<LONG>(*target).fetch_add(1);
  return static_cast<LONG>(static_cast<ULONG>(old) + 1u);
}
inline LONG InterlockedDecrement(LONG* target) {
  auto old = std::atomic_ref<LONG>(*target).fetch_sub(1);
  return static_cast<LONG>(static_cast<ULONG>(old) - 1u);
}
inline LONG InterlockedExchange(LONG* target, LONG value) {
  return std::atomic_ref<LONG>(*target).exchange(value);
}
inline LONG InterlockedExchangeAdd(LONG* target, LONG value) {
  return std::atomic_ref<LONG>(*target).fetch_add(value);
}
inline LONG InterlockedCompareExchange(LONG* target, LONG exchange, LONG comparand) {
  std::atomic_ref<LONG>(*target).compare_exchange_strong(comparand, exchange);
  return comparand;
}
