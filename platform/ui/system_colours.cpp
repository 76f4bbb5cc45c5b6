/*
 * Answers the Win32 colour and metric queries from constants in two switches, so the results do
 * not follow the desktop's theme or scaling.
 */
#include "platform/ui/system_colours.h"

COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(49, 106, 197);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(236, 233, 216);
    case COLOR_BTNSHADOW: return RGB(172, 168, 153);
    case COLOR_GRAYTEXT: return RGB(172, 168, 153);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(113, 111, 100);
    case COLOR_3DLIGHT: return RGB(241, 239, 226);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    // An index without a case reads as black, the same value that COLOR_MENUTEXT gives on purpose.
    default: return RGB(0, 0, 0);
  }
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    // Zero marks a metric without a case.
    default: return 0;
  }
}
