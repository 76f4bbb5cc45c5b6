#pragma once
// The private messages of the skinned controls. They lie below the
// application, so they are named here once; the program's table of
// private messages (idl/messages.h) lists their numbers rather than naming
// them again.

#include "platform/win/types.h"

// wParam the button's handle, lParam its user value; posted by every
// skinned button to its parent on button-up; no window handles it.
constexpr UINT WM_BUTTON_RELEASED = 0x433;
// 0 | 0; a skinned control to itself: drop the hover state and repaint.
// Also posted by a checked radio text button to the other buttons of its
// group.
constexpr UINT WM_SKIN_REDRAW = 0x5F4;
// wParam a virtual key, lParam the control that received it; skinned
// controls to the main frame (Tab moves the focus ring).
constexpr UINT WM_FOCUS_RING = 0x5FC;
// wParam value; the time-code edit and the player window to their parent.
constexpr UINT WM_PLAYER_CHILD_NOTIFY = 0x7E8;
// 0 | 0; the skinned menu bar and list to themselves (the bar opens its hot
// item, wrapped into the items).
constexpr UINT WM_SKIN_SCROLL = 0x84D;
// wParam value or the selected row, lParam as given; previews and skinned
// lists to their parent.
constexpr UINT WM_PREVIEW_NOTIFY = 0x8B1;
// wParam item index, lParam 0; the skinned list to its parent on a double
// click.
constexpr UINT WM_LIST_NOTIFY = 0x8B2;
