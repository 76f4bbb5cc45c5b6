// A second process for the named-mutex tests. Usage:
//   mutex_helper hold NAME READY_FILE RELEASE_FILE
//     takes the mutex, creates READY_FILE, waits until RELEASE_FILE exists,
//     releases the mutex and exits 0.
//   mutex_helper abandon NAME
//     takes the mutex and exits without releasing it (exit status 0).
//   mutex_helper try NAME TIMEOUT_MS
//     waits for the mutex and exits with 0 (got it, then released),
//     1 (timed out), 2 (abandoned) or 3 (failed).
//   mutex_helper exists NAME
//     exits 10 when CreateMutex finds the name already open, 11 when new.
// Any other use exits 64; an unexpected failure exits 70.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/clock.h"
#include "platform/win/last_error.h"
#include "platform/win/sync.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  std::string mode = argv[1];
  const char* name = argv[2];

  if (mode == "exists") {
    HANDLE h = CreateMutex(nullptr, FALSE, name);
    if (!h) return 70;
    return GetLastError() == ERROR_ALREADY_EXISTS ? 10 : 11;
  }

  HANDLE h = CreateMutex(nullptr, FALSE, name);
  if (!h) return 70;

  if (mode == "hold" && argc == 5) {
    if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) return 70;
    if (!Touch(argv[3])) return 70;
    // Bounded so a failed test never leaves this process behind.
    for (int i = 0; i < 60000 && !Exists(argv[4]); i += 2) Sleep(2);
    if (!ReleaseMutex(h)) return 70;
    CloseHandle(h);
    return 0;
  }
  if (mode == "abandon") {
    if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) return 70;
    std::fflush(nullptr);
    _exit(0);  // ends holding the mutex
  }
  if (mode == "try" && argc == 4) {
    DWORD result = WaitForSingleObject(h, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
    switch (result) {
      case WAIT_OBJECT_0:
        ReleaseMutex(h);
        return 0;
      case WAIT_TIMEOUT:
        return 1;
      case WAIT_ABANDONED:
        ReleaseMutex(h);
        return 2;
      default:
        return 3;
    }
  }
  return 64;
}
