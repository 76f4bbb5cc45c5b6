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

// Draws the small icon of the index with its left top at (x, y); nothing
// for an unknown index.
void DrawSystemIcon(CDC& dc, int index, int x, int y);
