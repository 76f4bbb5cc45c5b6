/*
 * Maps a Utility task id to a program through one constant table, whose rows either name a
 * registry key and its path value or, with a null key, point into the program folder. Presence and
 * file lookups read the registry afresh on each call, so nothing is cached. Starting goes from
 * menu command to task id to file, then hands the file to the launcher without asking for presence
 * first.
 */
#include "app/tasks/sibling_tools.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <utility>

#include "app/tasks/task_groups.h"
#include "platform/registry/registry.h"
#include "platform/win/module_path.h"

namespace {

struct ToolRow {
  int taskId;
  const char* key;    // null: the program folder's tool folder
  const char* value;  // the path value of the key
  const char* file;
};

constexpr ToolRow kTools[] = {
    {97, "Software\\Brannock\\TALLYRA2.5", "Path", "Tollerby.exe"},
    {98, nullptr, nullptr, "Quennet.exe"},
    {99, "Software\\Brannock\\Corstane", "PATH", "Corstane.exe"},
    {100, "Software\\Brannock\\Merrisk4", "Path", "Merrisk.exe"},
    {101, "Software\\Brannock\\Feldane", "PATH", "Feldane.exe"},
    {102, nullptr, nullptr, "Wexmoor.exe"},
};
// The folder of the tools shipped with the program.
constexpr char kToolFolder[] = "Wexmoor";
// The virtual drive tool runs only on a system version this program never
// runs on.
constexpr int kVirtualDriveItem = 102;

const ToolRow* FindTool(int taskId) {
  for (const ToolRow& row : kTools) {
    if (row.taskId == taskId) return &row;
  }
  return nullptr;
}

bool KeyOpens(const char* key) {
  HKEY handle = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// The error_code overload keeps a failed file query from throwing; it counts as no file, and no
// process is started.
bool StartDetached(const std::string& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  return QProcess::startDetached(QString::fromStdString(file), QStringList{});
}

}  // namespace

const char* GetSiblingToolKey(int taskId) {
  const ToolRow* row = FindTool(taskId);
  return row ? row->key : nullptr;
}

CSiblingTools::CSiblingTools(std::string programFolder, Launcher launcher)
    : m_programFolder(std::move(programFolder)), m_launcher(std::move(launcher)) {
  // Calling an empty std::function throws, so the default goes in here and StartTool can call the
  // launcher unchecked.
  if (!m_launcher) m_launcher = &StartDetached;
}

bool CSiblingTools::IsPresent(int taskId) const {
  const ToolRow* row = FindTool(taskId);
  if (!row || taskId == kVirtualDriveItem) return false;
  return row->key == nullptr || KeyOpens(row->key);
}

std::optional<std::string> CSiblingTools::GetToolFile(int taskId) const {
  const ToolRow* row = FindTool(taskId);
  if (!row) return std::nullopt;
  // Item 98 yields Quennet.exe in the Wexmoor folder under the program folder. Item 102 gets a
  // path too, though IsPresent and StartTool turn it away.
  if (row->key == nullptr) return PathJoin(PathJoin(m_programFolder, kToolFolder), row->file);
  // The value is taken whole, whatever its length.
  std::optional<std::string> path = corvala::registry::ReadString(HKEY_LOCAL_MACHINE, row->key, row->value);
  if (!path) return std::nullopt;
  return PathJoin(ToSlashSeparators(*path), row->file);
}

bool CSiblingTools::StartTool(unsigned command) const {
  const TaskMenuItem* item = FindTaskMenuItemByCommand(command);
  // Commands of other menu groups stop here, before their task id reaches the tool table.
  if (!item || item->group != kTaskGroupUtility) return false;
  if (item->taskId == kVirtualDriveItem) return false;
  const std::optional<std::string> file = GetToolFile(item->taskId);
  if (!file) return false;
  return m_launcher(*file);
}
