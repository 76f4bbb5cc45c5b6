#pragma once
// The Qt side of the display layer: handles of widgets and what a window
// shows. Include it only in sources that use Qt anyway; widely included
// headers use display_window.h.

#include <QImage>

#include "platform/ui/display/display_window.h"

class QWidget;

// The handle of a widget (handed out on first use, kept while the widget
// lives; null for null).
HWND GetDisplayWindowHandle(QWidget* widget);
// The widget of a handle: the window layer's resolver first (when one is
// installed), then the handles handed out above; null when none.
QWidget* GetDisplayWidget(HWND window);

// The window layer installs its handle lookup here (null removes it).
using DisplayWidgetResolver = QWidget* (*)(HWND window);
void SetDisplayWidgetResolver(DisplayWidgetResolver resolver);

// What the display shows in the window now, in 32-bit RGB (fourth byte
// 0xFF): the window's screen pixels with the shown overlays composited
// where the key matches. Pixels the display never drew are black; `drawn`
// (optional) receives whether each pixel was drawn as an 8-bit mask (255
// drawn). A null image when the window is gone.
QImage ComposeDisplayWindow(HWND window, QImage* drawn = nullptr);
