#pragma once
// The context menu of shell items (IContextMenu3): for items with paths
// Open, Show in File Manager, Copy, Move to Trash and, last, Properties; for
// items without one (My Computer, the Internet item) Properties alone.
// Each command has a help text.
//
// - Open opens each item with its program (the shell launcher);
// - Show in File Manager shows the first item selected in the file manager;
// - Copy puts the items on the clipboard as a file list (CF_HDROP);
// - Move to Trash asks first, then moves each item to the trash; a failure
//   names the file in a message box;
// - Properties asks the file manager for its properties window, else shows
//   the program's own properties box (the item's name, type, location, size
//   and date).
//
// UI thread only.

#include <string>
#include <vector>

#include "platform/shell/shell_interfaces.h"

// A new menu of the items with one reference, as the namespace's UI object
// factory hands it out (IID_IContextMenu, IContextMenu2, IContextMenu3);
// E_NOINTERFACE for other ids.
HRESULT CreateShellItemContextMenu(HWND owner, const std::vector<std::vector<BYTE>>& absolutes,
                                   const std::vector<std::string>& paths, REFIID riid, void** out);

// The captions and texts the menu's boxes use.
inline constexpr const char* kTrashCaption = "Move to Trash";
inline constexpr const char* kPropertiesCaption = "Properties";
