#pragma once
// The sibling tools of the Utility menu: programs of the product family
// installed beside this one. A tool is present when its key under
// HKEY_LOCAL_MACHINE opens (the disc tool always is; the virtual drive tool
// never is, since it needs a system this program does not run on); its
// file is the key's path value (read at any length) or the program folder
// with the tool's folder, plus the tool's file name. Starting a tool runs
// the file detached; a path that cannot be read, or a file that does not
// exist, starts nothing and reports nothing.
//
// UI thread only.

#include <functional>
#include <optional>
#include <string>

class CSiblingTools {
 public:
  // Runs a file detached; true when it started.
  using Launcher = std::function<bool(const std::string& file)>;

  // The program folder is the folder of the main program file. Without a
  // launcher files run through the desktop's process starter.
  explicit CSiblingTools(std::string programFolder, Launcher launcher = {});

  // Whether the tool of a Utility item (97-102) is present.
  bool IsPresent(int taskId) const;
  // The file the item starts; nothing when its path cannot be read.
  std::optional<std::string> GetToolFile(int taskId) const;
  // Starts the tool of a command (2160-2165); false when nothing started.
  bool StartTool(unsigned command) const;

 private:
  std::string m_programFolder;
  Launcher m_launcher;
};

// The registry key of an item's tool (under HKEY_LOCAL_MACHINE); null for
// the items without one.
const char* GetSiblingToolKey(int taskId);
