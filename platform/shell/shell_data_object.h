#pragma once
// The data object of shell items: CF_HDROP (a DROPFILES block of 8-bit
// paths, drop_files.h) of their file-system paths. Items without a path
// give no CF_HDROP: GetData answers DV_E_FORMATETC.
//
// Plain C++; any thread.

#include <string>
#include <vector>

#include "platform/shell/shell_interfaces.h"

constexpr WORD kShellFormatHdrop = 15;  // CF_HDROP

// A new data object with one reference; `hasPaths` false for items without
// a path.
IDataObject* CreateShellDataObject(const std::vector<std::string>& paths, bool hasPaths);
