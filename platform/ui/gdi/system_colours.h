#pragma once
// The system colours and metrics the program's controls read
// (GetSysColor, GetSystemMetrics). The colours come from the application's
// palette (the desktop's colour scheme), or from the classic light scheme
// when the process has no GUI application; every window gets
// WM_SYSCOLORCHANGE when the palette changes. The metrics are fixed but for the
// full-screen work area.

#include "platform/ui/gdi/gdi_types.h"

// Window captions have no role in the desktop's palette: both schemes give
// the classic colours.
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOBK = 24;
// Hot-tracked items (links, a tree's item under the mouse).
constexpr int COLOR_HOTLIGHT = 26;

// The colour of the index; black for an index neither scheme holds.
COLORREF GetSysColor(int index);

// The primary screen's size.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
// The primary screen's work area.
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;

// The metric of the index in pixels; 0 for an index the table does not
// hold.
int GetSystemMetrics(int index);
