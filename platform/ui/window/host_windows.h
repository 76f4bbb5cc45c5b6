#pragma once
// The host program's windows from an in-process server that carries its
// own copy of the window layer: the program exports CorvalaWindowWidget and
// CorvalaWidgetWindow (window.h), and these find them among the process's
// exported symbols, as HostPostMessage finds CorvalaHostPostMessage.

#include "platform/win/types.h"

class QWidget;

// Whether the program exports both functions.
bool HostWindowsAvailable();
// The widget of the host's window, null when the program exports no
// CorvalaWindowWidget or the handle names no live window of it.
QWidget* HostWindowWidget(HWND hwnd);
// The host's handle of one of its widgets, null likewise.
HWND HostWidgetWindow(QWidget* widget);
