#pragma once
// The places of the machine that media detection starts from: the fixed
// drives (mount points of the drive model), the user's special folders,
// the system folders left out by default and the folders whose contents a
// scan never enters.
//
// FromSystem() reads them from the running system; tests build their own
// over fixture folders and a fake mount table.

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/drive_model.h"

struct DetectEnvironment {
  CDriveModel drives;
  // My Documents (special folder 6) and the desktop: the two roots of their
  // own in the folder tree.
  std::string myDocuments;
  std::string desktop;
  // The folders left out of the default list: the system's programs and
  // the add-on programs (and a folder of that name at the root of every
  // other fixed drive).
  std::string systemFolder = "/usr";
  std::string programFiles = "/opt";
  // Folders whose contents are never scanned: the parent of the data home
  // (~/.local), the cache folder ($XDG_CACHE_HOME) and the trash of a data
  // home that lies elsewhere ($XDG_DATA_HOME/Trash).
  std::vector<std::string> skippedFolders;
  // The table of the file systems mounted now and the table of those the
  // system mounts (at start-up, or on demand): a folder below a mount point
  // of the second that is missing from the first lies on a disk that is
  // absent (a drive or a network share not mounted), whether or not its
  // empty mount point folder is there.
  std::string mountsFile = "/proc/self/mounts";
  std::string fstabFile = "/etc/fstab";

  static DetectEnvironment FromSystem();

  // The mount points of the fixed drives, in drive order.
  std::vector<std::string> GetFixedDriveRoots() const;
  // Whether the folder is the mount point of a fixed drive.
  bool IsDriveRoot(std::string_view folder) const;
  // The mount points of the system's table that are not mounted now.
  std::vector<std::string> GetAbsentMountPoints() const;
  // Whether a folder is there: an existing folder that does not lie on an
  // absent disk (`absent` from GetAbsentMountPoints).
  static bool IsFolderPresent(const std::string& folder, const std::vector<std::string>& absent);
  bool IsFolderPresent(const std::string& folder) const { return IsFolderPresent(folder, GetAbsentMountPoints()); }

  // A stored path as a native one: drive paths ("C:\x", "D:") through the
  // drive model, others unchanged; "" for a drive that does not exist.
  std::string ToNativePath(std::string_view stored) const;
};
