#include "components/imaging-devices/scanner_sane_library.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <map>
#include <mutex>

// SANE's backends run their reader thread cancellable asynchronously
// (sanei_thread) and end it with pthread_cancel. A thread cancelled while it
// holds a lock of the C library or the dynamic loader leaves that lock held
// for good: the next sane_exit then deadlocks in dlclose, and so would every
// later library load of the process. Cancellation is kept deferred instead:
// the reader is cancelled at its next cancellation point (its write into the
// backend's pipe or its sleep), which is when the backends expect it anyway.
// Every executable linking this library exports the definition (see
// scanner_devices.cmake) so that the backends, loaded at run time, bind to it.
namespace {
using SetCancelType = int (*)(int, int*);
// Looked up once at start-up, never from a backend's thread.
const SetCancelType g_nextSetCancelType =
    reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
}  // namespace

extern "C" int pthread_setcanceltype(int type, int* oldType) {
  if (type == PTHREAD_CANCEL_ASYNCHRONOUS) type = PTHREAD_CANCEL_DEFERRED;
  return g_nextSetCancelType ? g_nextSetCancelType(type, oldType) : ENOSYS;
}

namespace {

template <class T>
bool SaneResolve(void* module, const char* name, T* entry) {
  *entry = reinterpret_cast<T>(dlsym(module, name));
  return *entry != nullptr;
}

}  // namespace

const SaneLibrary* LoadSaneLibrary(const std::string& fileName) {
  static std::mutex mutex;
  static std::map<std::string, SaneLibrary> loaded;
  std::lock_guard lock(mutex);
  auto found = loaded.find(fileName);
  if (found != loaded.end()) return &found->second;
  void* module = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  SaneLibrary entries;
  const bool complete = SaneResolve(module, "sane_init", &entries.init) &&
                        SaneResolve(module, "sane_exit", &entries.exit) &&
                        SaneResolve(module, "sane_get_devices", &entries.getDevices) &&
                        SaneResolve(module, "sane_open", &entries.open) &&
                        SaneResolve(module, "sane_close", &entries.close) &&
                        SaneResolve(module, "sane_get_option_descriptor", &entries.getOptionDescriptor) &&
                        SaneResolve(module, "sane_control_option", &entries.controlOption) &&
                        SaneResolve(module, "sane_get_parameters", &entries.getParameters) &&
                        SaneResolve(module, "sane_start", &entries.start) &&
                        SaneResolve(module, "sane_read", &entries.read) &&
                        SaneResolve(module, "sane_cancel", &entries.cancel);
  if (!complete) {
    dlclose(module);
    return nullptr;
  }
  // The module stays loaded for the process: sources may be open anywhere.
  return &loaded.emplace(fileName, entries).first->second;
}
