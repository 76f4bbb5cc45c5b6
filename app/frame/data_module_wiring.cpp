/*
 * Connects the Data module to the running program: its drives, its paste and its start and stop.
 * The drive source builds a new drive model on each call and turns the usable entries into the
 * namespace's list. A paste reads paths from the clipboard and either inserts them as nodes into
 * the burn manager's project or adds just their sector count to the table project.
 */
#include "app/frame/data_module_wiring.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "burning/jobs/burn_manager.h"
#include "burning/table_burn_services.h"
#include "platform/win/drive_model.h"
#include "import/datamodule/folder_change_watcher.h"
#include "import/datamodule/shell_icons.h"
#include "platform/shell/view/shell_view_objects.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSectorBytes = 2048;

// The name of the drive of the root folder.
constexpr char kRootDriveName[] = "File System";

// Rounds up to whole sectors: 0 bytes give 0, 1 byte gives 1, 2048 give 1 and 2049 give 2.
std::int64_t SectorsOf(std::uintmax_t bytes) {
  return static_cast<std::int64_t>((bytes + kSectorBytes - 1) / kSectorBytes);
}

}  // namespace

ShellDriveSource MakeDriveModelSource(std::string mountsFile, std::string sysBlockFolder) {
  return [mountsFile = std::move(mountsFile), sysBlockFolder = std::move(sysBlockFolder)] {
    const CDriveModel model(mountsFile, sysBlockFolder);
    std::vector<ShellDrive> drives;
    for (const DriveInfo& info : model.GetDrives()) {
      if (info.letter == 0 || info.type == DRIVE_NO_ROOT_DIR) continue;
      ShellDrive drive;
      drive.letter = info.letter;
      if (info.pseudoKind) {
        // A pseudo-recorder is a CD drive whose disc has no file system
        // here to show: listed, empty.
        drive.mountPoint.clear();
        drive.type = kShellDriveCdrom;
        drives.push_back(std::move(drive));
        continue;
      }
      // This test comes after the pseudo-recorder branch because those drives are listed without a
      // mount point; other drives without one are left out.
      if (info.mountPoint.empty()) continue;
      drive.mountPoint = info.mountPoint;
      drive.type = info.type == DRIVE_REMOVABLE || info.type == DRIVE_REMOTE || info.type == DRIVE_CDROM
                       ? info.type
                       : kShellDriveFixed;
      if (info.mountPoint == "/") drive.label = kRootDriveName;
      drives.push_back(std::move(drive));
    }
    // The list is never empty: when no drive qualifies, the root folder stands in as drive C.
    if (drives.empty()) drives.push_back(ShellDrive{'C', "/", kRootDriveName, kShellDriveFixed});
    return drives;
  };
}

std::int64_t SectorsOfPaths(const std::vector<std::string>& paths) {
  std::int64_t sectors = 0;
  for (const std::string& path : paths) {
    std::error_code error;
    // The status is that of a link itself, not of its target, so a link given directly in the list
    // adds nothing.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) continue;
    if (fs::is_regular_file(status)) {
      const auto bytes = fs::file_size(path, error);
      if (!error) sectors += SectorsOf(bytes);
      continue;
    }
    if (!fs::is_directory(status)) continue;
    // An error while stepping ends the walk of this folder but keeps the sectors counted so far.
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      std::error_code sizeError;
      // is_regular_file follows links, so the second test is what keeps the size of a linked file
      // out of the sum.
      if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError)) {
        const auto bytes = it->file_size(sizeError);
        if (!sizeError) sectors += SectorsOf(bytes);
      }
    }
  }
  return sectors;
}

void CTableProjectPaste::PasteFromClipboard(int) {
  COleDataObject clipboard;
  if (!clipboard.AttachClipboard()) return;
  const std::vector<BYTE> block = clipboard.GetGlobalData(CF_HDROP);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = block.empty() ? 0 : DragQueryFile(block, 0xFFFFFFFF, nullptr);
  std::vector<std::string> paths;
  for (UINT i = 0; i < count; ++i) {
    std::string path;
    if (DragQueryFile(block, i, &path) > 0) paths.push_back(path);
  }
  if (paths.empty()) return;
  if (m_manager) {
    CBurnProject* project = m_manager->GetBurnProject();
    if (!project || !project->GetRootNode()) return;
    for (const std::string& path : paths) project->InsertNode(project->GetRootNode(), path, 0, nullptr, nullptr);
    return;
  }
  CTableBurnProject& project = m_burn.GetTableProject();
  project.sectors += SectorsOfPaths(paths);
  project.content = 0;
}

void StartDataModule(IDataModuleHost* host) {
  SetShellDriveSource(MakeDriveModelSource());
  InstallShellIcons();
  InstallShellViewObjects();
  SetDataModuleHost(host);
}

void StopDataModule(IDataModuleHost* host) {
  StopFolderWatch();
  // A host that has replaced this one in the meantime stays set.
  if (GetDataModuleHost() == host) SetDataModuleHost(nullptr);
}
