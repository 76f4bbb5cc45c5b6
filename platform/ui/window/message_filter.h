#pragma once
// The message filter: functions that see each posted message of the UI
// thread before its window does and may take it, as a frame's
// PreTranslateMessage does. Sent messages go straight to their window.
//
// UI thread only.

#include <functional>

#include "platform/win/types.h"

// true: the filter took the message; the window does not see it and a
// payload block it carries belongs to the filter.
using MessageFilter = std::function<bool(const MSG&)>;

// Installs a filter; filters installed later run first. Returns its id (> 0).
int InstallMessageFilter(MessageFilter filter);
// Removes the filter of that id (nothing for an unknown id); a filter may
// remove itself or others while it runs.
void RemoveMessageFilter(int id);
