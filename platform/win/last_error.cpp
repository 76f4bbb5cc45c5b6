/*
 * Keeps one error code per thread and translates errno values into such codes. The translation
 * stores nothing: a caller that wants it reported passes the result to SetLastError.
 */
#include "platform/win/last_error.h"

#include <cerrno>

namespace {
// Being thread-local, it needs no lock.
thread_local DWORD t_last_error = 0;
}  // namespace

DWORD GetLastError() { return t_last_error; }

void SetLastError(DWORD error) { t_last_error = error; }

DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    // Values without a case of their own become the general failure, never success.
    default:
      return ERROR_GEN_FAILURE;
  }
}
