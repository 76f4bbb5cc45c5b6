#pragma once
// The shortcut object (CLSID_ShellLink: IShellLinkA with IPersistFile).
// The desktop's shortcuts are symbolic links: Load takes the link's path
// (any other file fails, so that it opens as itself), Resolve follows the
// link and every link after it to what exists at the end (a dangling link
// fails), and GetPath and GetIDList give that target, its path never cut.
//
// Plain C++; any thread.

#include "platform/shell/shell_view_interfaces.h"

// A new shortcut object answering `riid` (IShellLinkA, IPersistFile).
HRESULT CreateShellLink(REFIID riid, void** out);
// Makes the shortcut object creatable by class id in this process (once;
// later calls do nothing).
void RegisterShellLinkClass();
