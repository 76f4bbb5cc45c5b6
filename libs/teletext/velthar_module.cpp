// The teletext library as a module: on load it binds the teletext
// window's calls of the process to its own functions, on unload it takes
// them back.

#include "libs/teletext/ttx_library_calls.h"
#include "libs/teletext/windows/teletext_wnd.h"

namespace {

struct SModuleCalls {
  SModuleCalls() { SetTeletextCalls(&calls); }
  ~SModuleCalls() {
    if (GetTeletextCalls() == &calls) SetTeletextCalls(nullptr);
  }
  CTtxLibraryCalls calls;
};

SModuleCalls g_moduleCalls;

}  // namespace
