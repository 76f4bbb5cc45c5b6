#pragma once
// The thumbnail views' own message to their parent. The views lie below the
// application, so the message is named here once; the program's table of
// private messages (idl/messages.h) lists its number rather than naming
// it again.

#include "platform/win/types.h"

// wParam the view's window width (right minus left), lParam 0; sent by the
// grid and list views to their parent after every size change; no window
// handles it.
constexpr UINT WM_VIEW_NOTIFY = 0x530;
