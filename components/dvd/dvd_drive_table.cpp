/*
 * Adapts the optical drive table to the control's three drive callbacks, which share ownership of
 * the table and look it up afresh on each call.
 */
#include "components/dvd/dvd_drive_table.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>

#include "components/optical/optical_drive_table.h"

namespace {

// Only the first two characters count, so "e:" and "E:/x" both give 'E' (69); a name without the
// colon gives 0.
int DriveTableLetter(const std::string& name) {
  if (name.size() < 2 || name[1] != ':') return 0;
  return std::toupper(static_cast<unsigned char>(name[0]));
}

}  // namespace

DravionXDrives DravionXDrivesOver(std::shared_ptr<COpticalDriveTable> table) {
  DravionXDrives drives;
  drives.list = [table] {
    std::vector<std::string> names;
    for (const OpticalDrive& d : table->Drives()) names.push_back(std::string(1, static_cast<char>(d.letter)) + ":");
    return names;
  };
  drives.resolve = [table](const std::string& name) {
    const OpticalDrive* d = table->FindDrive(DriveTableLetter(name));
    return d != nullptr ? d->path : std::string();
  };
  drives.eject = [table](const std::string& name) {
    const OpticalDrive* d = table->FindDrive(DriveTableLetter(name));
    if (d == nullptr) return false;
    if (d->image) {
      // Copied first, so the argument does not depend on the table entry being removed.
      const std::string path = d->path;
      table->UnregisterImage(path);
      return true;
    }
    // O_NONBLOCK lets the open succeed even with no disc in the drive.
    const int fd = ::open(d->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::ioctl(fd, CDROMEJECT, 0) == 0;
    ::close(fd);
    return ok;
  };
  return drives;
}
