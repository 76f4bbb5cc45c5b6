#pragma once
// The desktop's fonts as the program's menus and controls take them: the
// menu font and the message font of the non-client metrics, read from the
// Qt platform theme (the menu font is the one Qt gives its menus).
//
// UI thread only (a QApplication must exist; without one the fonts fall
// back to a 12-pixel regular font of the default face).

#include <memory>

#include "platform/ui/gdi/gdi_types.h"

class CFont;

// The system's menu font as a LOGFONT (negative pixel height, the weight
// of the font, default character set).
LOGFONT GetMenuLogFont();
// The system's message font (the general font of the desktop).
LOGFONT GetMessageLogFont();
// A new font made from the system's menu font; the caller owns it.
std::unique_ptr<CFont> CreateMenuFont();
