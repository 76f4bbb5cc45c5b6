#pragma once
// Installs the namespace's UI objects of this folder: the item context menu
// (item_context_menu.h) as the folders' GetUIObjectOf answer for context
// menus, the folder view (shell_folder_view.h) as their CreateViewObject
// answer, and the shortcut object's class (shell_link.h). The program calls
// it once at start-up; tests that need the menus or views call it too.

void InstallShellViewObjects();
