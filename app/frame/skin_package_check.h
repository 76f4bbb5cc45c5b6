#pragma once
// The skin packages that the program's windows load after start-up, each
// checked when the main window is made, as the main window's own package
// is: a package that is missing or damaged ends start-up with the
// interface error (message 12000) and exit status 1, before the user can
// start work that a page failing later would take down with it (a task's
// collection, an edit, a movie). The task menu's package is left out: a
// damaged one refuses only its menu when it opens (CTaskArea), since a
// menu holds nothing of the user's and every other part of the program
// still works.
//
// UI thread; reads the skin folder (GetSkinFolder).

#include <span>
#include <string>

// The sections, in the order of the windows that load them.
std::span<const char* const> GetStartCheckedSkinPackages();

// Checks every package of GetStartCheckedSkinPackages in the skin folder
// (CheckWuiPackageFile: nothing is kept in memory); true when all are whole.
// Else false with the first failing package's file name and reason in
// *failure ("TaskPage.WUI: cannot be opened").
bool CheckStartCheckedSkinPackages(std::string* failure);
