#pragma once
// The task groups of the task area and the items of its task menus: which
// button a group gets, which tasks a menu lists with what caption, info
// text and icon, and what each command starts. Where each group's button
// goes (PlanTaskButtons) is worked out here without windows.
//
// Plain C++.

#include <cstdint>
#include <vector>

// Task groups (a task id belongs to id & 0xE0).
inline constexpr int kTaskGroupCreate = 32;
inline constexpr int kTaskGroupPrint = 64;
inline constexpr int kTaskGroupUtility = 96;
inline constexpr int kTaskGroupSearchMedia = 128;
inline constexpr int kTaskGroupPhotoSharing = 160;
inline constexpr int kTaskGroupAdvanced = 192;
inline constexpr int kTaskGroupEmail = 224;
inline constexpr int TaskGroupOf(int taskId) { return taskId & 0xE0; }

// Button commands.
inline constexpr unsigned ID_TASK_PRINT = 2000;
inline constexpr unsigned ID_TASK_CREATE_MENU = 2001;
inline constexpr unsigned ID_TASK_EMAIL = 2002;
inline constexpr unsigned ID_TASK_PHOTO_SHARING = 2003;
inline constexpr unsigned ID_TASK_ADVANCED_MENU = 2004;
inline constexpr unsigned ID_TASK_UTILITY_MENU = 2005;
inline constexpr unsigned ID_TASK_SEARCH_MEDIA = 2006;
// Menu item commands: 2100-2109, 2132, 2133 start tasks; 2160-2165 tools.
inline constexpr unsigned kTaskMenuFirstCommand = 2100;
inline constexpr unsigned kTaskMenuLastCommand = 2200;
inline constexpr unsigned kToolFirstCommand = 2160;
inline constexpr unsigned kToolLastCommand = 2165;

// Texts.
inline constexpr unsigned IDS_TASK_MENU_NO_ITEM = 12088;
inline constexpr unsigned IDS_INSTALL_MESSENGER = 17005;
// The interface error ("An application interface error has occurred,
// please re-install the application!"), shown for a task menu whose skin
// package cannot be read.
inline constexpr unsigned IDS_TASK_MENU_SKIN_ERROR = 12000;

struct TaskGroupButton {
  int group;
  unsigned command;
  unsigned captionId;
  const char* image;
};

// The button of a group; null for a value outside the table.
const TaskGroupButton* FindTaskGroupButton(int group);

struct TaskMenuItem {
  int group;           // the menu: Create, Advanced or Utility
  int taskId;
  unsigned command;
  unsigned captionId;
  unsigned infoId;
  const char* icon;    // the icon file in the UI folder
  int projectType;     // the project type the item starts; -1 for a tool
};

// The menu item of a task id in the menu of a group; null when none.
const TaskMenuItem* FindTaskMenuItem(int group, int taskId);
// The item of a menu command; null when none.
const TaskMenuItem* FindTaskMenuItemByCommand(unsigned command);
// The project type a command starts: 2000 print, 2002 e-mail, 2003 photo
// sharing, the menu items' types; -1 for the other commands.
int ProjectTypeOfCommand(unsigned command);

struct PlannedTaskButton {
  int group;
  int x;
};

// The task area's buttons for the task ids (in the order the task list
// gives them): one button per run of a group; groups other than Utility
// take x = 10 + 105 per button already placed, Utility takes x = client
// width - 105 and does not advance; groups outside the table add nothing.
std::vector<PlannedTaskButton> PlanTaskButtons(const std::vector<std::int32_t>& taskIds, int clientWidth);

inline constexpr int kTaskButtonFirstX = 10;
inline constexpr int kTaskButtonStep = 105;
inline constexpr int kTaskButtonY = 1;
