#pragma once
// The lock that says a capture device is in use by a capture control of
// this or another process: flock on $XDG_RUNTIME_DIR/Brannock/<id>.lock
// (without XDG_RUNTIME_DIR: $TMPDIR or /tmp, "Brannock-<uid>"), where <id>
// is the device's udev ID_PATH (or another stable name) with '/' made '_'.
// A control holds the lock while it is open; another holder is seen as
// "held". The lock goes with the process, so a crash never leaves a device
// locked.

#include <memory>
#include <string>

#include "platform/win/types.h"

inline constexpr LONG ERROR_DEVICE_BUSY = 170;  // ERROR_BUSY

// The lock file of a device id.
std::string DeviceLockPath(const std::string& deviceId);

class CDeviceLock {
 public:
  ~CDeviceLock();
  CDeviceLock(const CDeviceLock&) = delete;
  CDeviceLock& operator=(const CDeviceLock&) = delete;

  // Takes the device's lock. S_OK with the lock in `out`;
  // HRESULT_FROM_WIN32(ERROR_DEVICE_BUSY) when another control holds it;
  // E_INVALIDARG for an empty id or null out; E_FAIL when the lock file
  // cannot be made.
  static HRESULT Acquire(const std::string& deviceId, std::unique_ptr<CDeviceLock>* out);

 private:
  explicit CDeviceLock(int fd) : m_fd(fd) {}
  int m_fd;
};

// A handle that says another process holds the device (it holds nothing).
struct CDeviceMutex {
  std::string deviceId;
};

// Asks whether another control holds the device: E_INVALIDARG for an empty
// id or null handle pointer; HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) when
// *handle is already set; otherwise *handle becomes a CDeviceMutex when the
// device is held (S_OK) and stays null when it is not, with
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as asking for a lock that
// nobody made. Callers take a non-null handle as "held" and drop it.
HRESULT OpenDeviceMutex(const std::string& deviceId, std::unique_ptr<CDeviceMutex>* handle);
