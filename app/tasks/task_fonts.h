#pragma once
// The fonts of the task area, its menus and the task panel: the shared
// bold caption font of the shell's buttons and the small text font of the
// info and free-space texts.

#include "platform/ui/gdi/gdi_types.h"

// Tahoma, height -11, weight 700.
LOGFONT TaskCaptionFont();
// Height `height`, default weight, charset 1, quality 6.
LOGFONT TaskTextFont(LONG height);
