#pragma once
// File operations the shell's item menu and folder view run on the
// desktop's services: moving to the trash (`gio trash`, which writes the
// file into the user's trash with its .trashinfo) and the file manager's
// properties window (org.freedesktop.FileManager1.ShowItemProperties on the
// session bus), with a description of an item for the program's own
// properties box when no file manager answers.
//
// UI thread (the trash waits for gio).

#include <string>
#include <vector>

// Moves each path to the trash; stops at the first that fails and names it
// in *failed. True when all went.
bool MoveToTrash(const std::vector<std::string>& paths, std::string* failed);

// Asks the file manager to show the items' properties; false when no file
// manager answered on the session bus.
bool ShowItemPropertiesInFileManager(const std::vector<std::string>& paths);

// The lines of the program's own properties box of a path: name, type,
// location, size, modified.
std::string DescribeItemProperties(const std::string& path);
