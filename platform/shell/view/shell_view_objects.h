#pragma once
// Installs the namespace's UI objects of this folder: the item context menu
// (item_context_menu.h) as the folders' GetUIObjectOf answer for context
// menus. The program calls it once at start-up; tests that need the menus
// call it too.

void InstallShellViewObjects();
