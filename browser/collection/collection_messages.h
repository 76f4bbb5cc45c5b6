#pragma once
// The collection views' messages to their parent window (sent, never
// posted). The views lie below the application, so the messages are named
// here once; the program's table of private messages (idl/messages.h)
// lists their numbers rather than naming them again.

#include "platform/win/types.h"

// wParam 0, lParam 0: items were added or removed (removals only while the
// view's remove notice is off), files were dropped, the view was shown.
constexpr UINT WM_COLLECTION_CHANGED = 0xFBA;
// wParam 0, lParam 0: items were removed while the remove notice is on.
constexpr UINT WM_COLLECTION_ITEMS_REMOVED = 0xFBC;
// wParam 0, lParam 1 when at least one item is selected, else 0.
constexpr UINT WM_COLLECTION_SELCHANGE = 0xFBD;
