/*
 * Maps task ids to buttons, menu rows and project types through two constant tables.
 * PlanTaskButtons reduces an ordered list of task ids to button positions, and the lookups then
 * supply the picture, caption and command of a button or menu item. A command travels the other
 * way, through ProjectTypeOfCommand, to the project type it starts. The pointers returned point
 * into the tables, so they stay valid and must not be freed.
 */
#include "app/tasks/task_groups.h"

namespace {

constexpr TaskGroupButton kButtons[] = {
    {kTaskGroupCreate, ID_TASK_CREATE_MENU, 12070, "BtnCreate"},
    {kTaskGroupPrint, ID_TASK_PRINT, 12071, "BtnPrint"},
    {kTaskGroupUtility, ID_TASK_UTILITY_MENU, 12078, "BtnUtility"},
    {kTaskGroupSearchMedia, ID_TASK_SEARCH_MEDIA, 12761, "BtnInternet"},
    {kTaskGroupPhotoSharing, ID_TASK_PHOTO_SHARING, 15017, "BtnZuzoz"},
    {kTaskGroupAdvanced, ID_TASK_ADVANCED_MENU, 16003, "BtnAdvance"},
    {kTaskGroupEmail, ID_TASK_EMAIL, 12072, "BtnEmail"},
};

// In the Create and Advanced rows the project type equals the task id; the Utility rows carry -1,
// because their commands start tools. Commands must stay unique, since the lookup by command
// returns the first match.
constexpr TaskMenuItem kItems[] = {
    {kTaskGroupCreate, 33, 2101, 12758, 12090, "Icon_AudioCD.ui", 33},
    {kTaskGroupCreate, 34, 2102, 12757, 12091, "Icon_CreateMP3.ui", 34},
    {kTaskGroupCreate, 35, 2103, 12756, 12092, "Icon_CreateWMA.ui", 35},
    {kTaskGroupCreate, 36, 2100, 12750, 12089, "Icon_CreateDVD.ui", 36},
    {kTaskGroupCreate, 37, 2109, 12751, 12226, "Icon_DataCD.ui", 37},
    {kTaskGroupAdvanced, 193, 2104, 12083, 12093, "Icon_EnhancedCD.ui", 193},
    {kTaskGroupAdvanced, 194, 2105, 12084, 12094, "Icon_CreateMix.ui", 194},
    {kTaskGroupAdvanced, 195, 2106, 12085, 12095, "Icon_CreateMPV.ui", 195},
    {kTaskGroupAdvanced, 196, 2107, 12086, 12096, "Icon_CreateHighMAT.ui", 196},
    {kTaskGroupAdvanced, 197, 2108, 12087, 12097, "Icon_BootableCD.ui", 197},
    {kTaskGroupAdvanced, 198, 2132, 12073, 15020, "Icon_Webpage.ui", 198},
    {kTaskGroupAdvanced, 199, 2133, 12074, 15021, "Icon_Export.ui", 199},
    {kTaskGroupUtility, 97, 2160, 12104, 12109, "Icon_Tollerby.ui", -1},
    {kTaskGroupUtility, 98, 2161, 12737, 12738, "Icon_Quennet.ui", -1},
    {kTaskGroupUtility, 99, 2162, 12107, 12112, "Icon_Corstane.ui", -1},
    {kTaskGroupUtility, 100, 2163, 15022, 15023, "Icon_Merrisk.ui", -1},
    {kTaskGroupUtility, 101, 2164, 15024, 15025, "Icon_BackupSystem.ui", -1},
    {kTaskGroupUtility, 102, 2165, 15028, 15029, "Icon_Wexmoor.ui", -1},
};

}  // namespace

const TaskGroupButton* FindTaskGroupButton(int group) {
  for (const TaskGroupButton& button : kButtons) {
    if (button.group == group) return &button;
  }
  return nullptr;
}

const TaskMenuItem* FindTaskMenuItem(int group, int taskId) {
  for (const TaskMenuItem& item : kItems) {
    if (item.group == group && item.taskId == taskId) return &item;
  }
  return nullptr;
}

const TaskMenuItem* FindTaskMenuItemByCommand(unsigned command) {
  for (const TaskMenuItem& item : kItems) {
    if (item.command == command) return &item;
  }
  return nullptr;
}

int ProjectTypeOfCommand(unsigned command) {
  // These three buttons start a task without a menu, so their commands have no row in kItems. A
  // tool command such as 2160 does have a row but yields -1, the same as an unknown command.
  switch (command) {
    case ID_TASK_PRINT: return 64;
    case ID_TASK_EMAIL: return 224;
    case ID_TASK_PHOTO_SHARING: return 160;
    default: break;
  }
  const TaskMenuItem* item = FindTaskMenuItemByCommand(command);
  return item ? item->projectType : -1;
}

std::vector<PlannedTaskButton> PlanTaskButtons(const std::vector<std::int32_t>& taskIds, int clientWidth) {
  std::vector<PlannedTaskButton> plan;
  // No group can equal -1, because TaskGroupOf masks with 0xE0, so the first id always begins a
  // run.
  int previous = -1;
  int placed = 0;
  for (std::int32_t id : taskIds) {
    const int group = TaskGroupOf(id);
    if (group == previous) continue;
    // Remembered before the table check, so an id of an unlisted group still ends a run: 33, 1, 34
    // plans two Create buttons.
    previous = group;
    if (!FindTaskGroupButton(group)) continue;
    if (group == kTaskGroupUtility) {
      // With ids 33, 34, 64, 97, 128 and a width of 800, Create gets 10, Print 115, Utility 695
      // and Search Media 220, as Utility takes no place in the row.
      plan.push_back({group, clientWidth - kTaskButtonStep});
    } else {
      plan.push_back({group, kTaskButtonFirstX + kTaskButtonStep * placed});
      ++placed;
    }
  }
  return plan;
}
