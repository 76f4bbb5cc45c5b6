// The one export of kimbrel.so. Nothing runs when the library is loaded.
#include <sys/utsname.h>

#include "libs/devmgr/os_probe.h"
#include "platform/win/types.h"

extern "C" __attribute__((visibility("default"))) BOOL Is64BitWindows() {
  return Is64BitSystem(&::uname) ? TRUE : FALSE;
}
