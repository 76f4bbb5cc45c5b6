/*
 * Forwards a message to a function found by name among the process's exported symbols, or drops it
 * when there is none.
 */
#include "platform/win/host_post.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace {

using HostPostFn = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// A failed lookup is kept as well.
HostPostFn FindHostPost() {
  // Looked up once: the program's exports do not change while it runs.
  static const HostPostFn found =
      reinterpret_cast<HostPostFn>(dlsym(RTLD_DEFAULT, "CorvalaHostPostMessage"));
  return found;
}

}  // namespace

BOOL HostPostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const HostPostFn post = FindHostPost();
  if (!post) {
    static std::atomic<bool> traced{false};
    // The exchange lets just one thread print, even when several fail together.
    if (!traced.exchange(true)) {
      std::fprintf(stderr, "HostPostMessage: the program exports no CorvalaHostPostMessage; message %u dropped\n",
                   message);
    }
    return FALSE;
  }
  return post(hwnd, message, wParam, lParam);
}
