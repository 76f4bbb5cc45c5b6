/*
 * Maps a shell item to an index in the system image list, from its kind and then its root id,
 * drive type or path; InstallShellIcons registers that mapping as the namespace's icon source, and
 * the two overlay functions look up their images directly.
 */
#include "import/datamodule/shell_icons.h"

#include <QStyle>

#include "platform/shell/shell_namespace.h"
#include "platform/ui/gdi/system_image_list.h"

namespace {

int IconOf(const ShellIconQuery& query) {
  switch (query.kind) {
    case 0:
      return GetSystemThemeIconIndex("user-desktop", QStyle::SP_DesktopIcon);
    case kShellItemRoot:
      switch (query.csidl) {
        case CSIDL_PERSONAL: return GetSystemThemeIconIndex("folder-documents", QStyle::SP_DirIcon);
        case CSIDL_DRIVES: return GetSystemThemeIconIndex("computer", QStyle::SP_ComputerIcon);
        case CSIDL_PROFILE: return GetSystemThemeIconIndex("user-home", QStyle::SP_DirHomeIcon);
        // Every root other than the three above gets the internet icon, so a further root needs
        // its own case.
        default: return GetSystemThemeIconIndex("applications-internet", QStyle::SP_DriveNetIcon);
      }
    case kShellItemDrive:
      switch (query.driveType) {
        case kShellDriveRemovable: return GetSystemThemeIconIndex("drive-removable-media", QStyle::SP_DriveFDIcon);
        case kShellDriveCdrom: return GetSystemThemeIconIndex("drive-optical", QStyle::SP_DriveCDIcon);
        case kShellDriveRemote: return GetSystemThemeIconIndex("network-server", QStyle::SP_DriveNetIcon);
        default: return GetSystemThemeIconIndex("drive-harddisk", QStyle::SP_DriveHDIcon);
      }
    default: {
      // Folders share their two icons: found once, not looked up per item.
      static int folderIcons[2] = {-1, -1};
      if (!query.folder) return GetSystemIconIndex(query.path, query.open);
      int& icon = folderIcons[query.open ? 1 : 0];
      // Slot 0 is the closed icon and slot 1 the open one, each taken from the first folder asked
      // about; a negative index is looked up again at the next call.
      if (icon < 0) icon = GetSystemIconIndex(query.path, query.open);
      return icon;
    }
  }
}

}  // namespace

void InstallShellIcons() { SetShellIconSource(&IconOf); }

int GetShellShareOverlayIndex() { return GetSystemOverlayIconIndex("emblem-shared", QStyle::SP_DriveNetIcon); }

int GetShellLinkOverlayIndex() { return GetSystemOverlayIconIndex("emblem-symbolic-link", QStyle::SP_FileLinkIcon); }
