// Preloaded into the scanner tool (scanimage) that tests read reference
// pages with. SANE's backends make their reader thread cancellable
// asynchronously and cancel it at the end of a page; a cancel landing while
// the thread holds the dynamic loader's lock leaves it held, and the tool
// then hangs in sane_exit. The program keeps cancellation deferred for the
// same reason (components/imaging-devices/scanner_sane_library.cpp); the
// tool gets the same behaviour here, so that a reference page never hangs a
// test.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

namespace {
using SetCancelType = int (*)(int, int*);
const SetCancelType g_next = reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
}  // namespace

extern "C" int pthread_setcanceltype(int type, int* oldType) {
  if (type == PTHREAD_CANCEL_ASYNCHRONOUS) type = PTHREAD_CANCEL_DEFERRED;
  return g_next ? g_next(type, oldType) : ENOSYS;
}
