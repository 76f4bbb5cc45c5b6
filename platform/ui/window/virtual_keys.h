#pragma once
// The mapping of Qt keys to the window system's virtual-key codes (VK_* of
// messages.h). Qt-side: include it only in sources that use Qt anyway
// (window_qt.h brings it along).

#include <QtCore/qnamespace.h>

#include "platform/win/types.h"

// The virtual-key code of a Qt key (Qt::Key), 0 when it has none. Keypad
// keys (Qt::KeypadModifier) give the VK_NUMPAD0.. and VK_ADD.. codes;
// Shift+Tab (Qt::Key_Backtab) gives VK_TAB.
UINT VirtualKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers);
