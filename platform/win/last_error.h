#pragma once
// The calling thread's last error code, as the kernel-style functions of this
// layer leave it (for example ERROR_ALREADY_EXISTS after CreateMutex opened an
// existing mutex).

#include "platform/win/types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

// The Win32 error code that best matches a POSIX errno value.
DWORD Win32ErrorFromErrno(int err);
