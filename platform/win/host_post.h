#pragma once
// Posting to the host program's windows from an in-process server. A
// server carries its own hidden copy of the platform code, which cannot
// reach the program's window table; the program exports its PostMessage as
// CorvalaHostPostMessage, and this finds it among the process's exported
// symbols.

#include "platform/win/types.h"

// Posts through the host's CorvalaHostPostMessage. FALSE, with one trace
// line on standard error per process, when no loaded program exports it.
BOOL HostPostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
