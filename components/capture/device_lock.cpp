/*
 * Represents "device in use" as an flock on one file per device id in a folder of the user's own.
 * The lock lasts as long as the descriptor inside the CDeviceLock, whose destructor closes it.
 * OpenDeviceMutex asks by trying to take the same lock: busy means held, and a lock it does get is
 * dropped on return.
 */
#include "components/capture/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string DeviceLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/Brannock";
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  return base + "/Brannock-" + std::to_string(getuid());
}

int OpenDeviceLockFile(const std::string& deviceId) {
  const std::string folder = DeviceLockFolder();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
  // lock on after this process closed it.
  return open(DeviceLockPath(deviceId).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

std::string DeviceLockPath(const std::string& deviceId) {
  std::string name = deviceId;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return DeviceLockFolder() + "/" + name + ".lock";
}

CDeviceLock::~CDeviceLock() {
  if (m_fd >= 0) close(m_fd);
}

HRESULT CDeviceLock::Acquire(const std::string& deviceId, std::unique_ptr<CDeviceLock>* out) {
  if (deviceId.empty() || !out) return E_INVALIDARG;
  out->reset();
  const int fd = OpenDeviceLockFile(deviceId);
  if (fd < 0) return E_FAIL;
  int rc;
  do {
    // flock belongs to the open file, not the process, so a second Acquire in the same process is
    // refused too.
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? HRESULT_FROM_WIN32(ERROR_DEVICE_BUSY) : E_FAIL;
  }
  out->reset(new CDeviceLock(fd));
  return S_OK;
}

HRESULT OpenDeviceMutex(const std::string& deviceId, std::unique_ptr<CDeviceMutex>* handle) {
  if (deviceId.empty() || !handle) return E_INVALIDARG;
  if (*handle) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  std::unique_ptr<CDeviceLock> probe;
  const HRESULT hr = CDeviceLock::Acquire(deviceId, &probe);
  if (hr == HRESULT_FROM_WIN32(ERROR_DEVICE_BUSY)) {
    *handle = std::make_unique<CDeviceMutex>(CDeviceMutex{deviceId});
    return S_OK;
  }
  // Free (the probe's lock goes with it) or not askable: not held.
  return SUCCEEDED(hr) ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : hr;
}
