#pragma once
// The small system image list: the icons the desktop shows for folders and
// files, 16 x 16 pixels, named by an index that stays valid while the
// program runs. Icons come from the icon theme (the folder and open-folder
// icons), else from the widget style's own folder pictures.
//
// UI thread only.

#include <string>

class CDC;

constexpr int kSmallIconSize = 16;

// The index of the small icon of a file-system item (the open-folder icon
// with `open`); -1 when the path does not exist.
int GetSystemIconIndex(const std::string& path, bool open);

// The small icon named in the icon theme ("computer", "drive-harddisk"),
// else the widget style's picture `fallback` (a QStyle::StandardPixmap
// number; -1: an empty icon), cached by name.
int GetSystemThemeIconIndex(const std::string& name, int fallback);
// The same as an overlay: the icon at half size in the bottom-left corner,
// the rest transparent, to be drawn over another icon (links, shares).
int GetSystemOverlayIconIndex(const std::string& name, int fallback);

// Draws the small icon of the index with its left top at (x, y); nothing
// for an unknown index.
void DrawSystemIcon(CDC& dc, int index, int x, int y);
