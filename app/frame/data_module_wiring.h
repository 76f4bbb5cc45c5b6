#pragma once
// The Data module's part of the program's start-up and shut-down: the
// namespace's drives from the drive model (the mount table, read at each
// listing), the shell icons, folder views and item menus, and the host the
// module's trees and file list ask for the project type, the main frame's
// window and the disc project's paste. The paste adds the files and
// folders to the root of the burn manager's project (without a burn
// manager: their sizes to the table burn services' project).
// At shut-down the folder watch stops and the host goes.
//
// The panes that show the module are made by the application's pane
// factory (data_module_panes.h).
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/datamodule/data_module_host.h"
#include "platform/shell/shell_namespace.h"

class CBurnManager;
class CTableBurnServices;

// The drives of the drive model as the namespace's drive source (read from
// the mount table and the block devices at each call). The drive of the
// root folder "/" is named "File System", as the system's own file managers
// call it, not after a Windows disk. The pseudo-drives of
// CORVALA_EXTRA_RECORDERS are CD drives without a file system: listed under
// their letters, empty.
ShellDriveSource MakeDriveModelSource(std::string mountsFile = "/proc/self/mounts",
                                      std::string sysBlockFolder = "/sys/class/block");

// The bytes of the files and folders (with everything below them) of a
// CF_HDROP list, as 2048-byte sectors rounded up per file.
std::int64_t SectorsOfPaths(const std::vector<std::string>& paths);

// The disc project's paste: the clipboard's files into the root of the
// burn manager's project (InsertNode), or without one into the table burn
// services' project.
class CTableProjectPaste : public IDiscProjectPaste {
 public:
  CTableProjectPaste(CTableBurnServices& burn, CBurnManager* manager) : m_burn(burn), m_manager(manager) {}
  void PasteFromClipboard(int view) override;

 private:
  CTableBurnServices& m_burn;
  CBurnManager* m_manager;
};

class CAppDataModuleHost : public IDataModuleHost {
 public:
  CAppDataModuleHost(std::function<int()> projectType, std::function<HWND()> mainFrame, CTableBurnServices& burn,
                     CBurnManager* manager = nullptr)
      : m_projectType(std::move(projectType)), m_mainFrame(std::move(mainFrame)), m_paste(burn, manager) {}
  int GetCurrentProjectType() const override { return m_projectType ? m_projectType() : kNoProject; }
  HWND GetMainFrameWindow() const override { return m_mainFrame ? m_mainFrame() : nullptr; }
  IDiscProjectPaste* GetDiscProjectPaste() override { return &m_paste; }

 private:
  std::function<int()> m_projectType;
  std::function<HWND()> m_mainFrame;
  CTableProjectPaste m_paste;
};

// Installs the drive source, the icons, the view objects and the host.
void StartDataModule(IDataModuleHost* host);
// Stops the folder watch and removes the host (when it is still `host`).
void StopDataModule(IDataModuleHost* host);
