/*
 * Holds one process-wide hook behind a mutex, with an atomic flag that lets CheckFileFault skip
 * the lock when none is installed.
 */
#include "imaging/core/file_faults.h"

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

std::atomic<bool> g_installed{false};

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

FileFaultHook& Hook() {
  static FileFaultHook hook;
  return hook;
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook() = std::move(hook);
  g_installed.store(static_cast<bool>(Hook()), std::memory_order_release);
}

FileFault CheckFileFault(FileOperation operation, const std::string& path) {
  if (!g_installed.load(std::memory_order_acquire)) return FileFault::kNone;
  FileFault fault = FileFault::kNone;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    // Tested again because the hook may have been removed since the flag was read. It runs under
    // the mutex, so it must not call back into these functions.
    if (Hook()) fault = Hook()(operation, path);
  }
  if (fault == FileFault::kIoError) errno = EIO;
  if (fault == FileFault::kNoSpace || fault == FileFault::kShortWrite) errno = ENOSPC;
  return fault;
}
