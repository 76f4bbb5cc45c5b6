#pragma once
// ShowCursor: the mouse cursor's display count. Each call adds 1 (show) or
// takes 1 away (hide) and returns the new count; the cursor is hidden over
// every window of the application while the count is below 0. The count
// starts at 0. UI thread only.

#include "platform/win/types.h"

int ShowCursor(BOOL show);
