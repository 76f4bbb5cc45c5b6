#pragma once
// What escapes a handler in the running program: the window layer catches
// it (platform/ui/window/handler_errors.h) and the program shows it in a
// message box titled with the program's title, owned by the failing
// window's top-level window while it lives, after writing it to the trace
// file. The program then goes on.

#include "platform/ui/window/handler_errors.h"

// Installs the program's error box as the window layer's error hook and
// returns the hook it replaced (RunProgram puts it back at the end).
WindowHandlerErrorHook InstallProgramErrorBoxes();
