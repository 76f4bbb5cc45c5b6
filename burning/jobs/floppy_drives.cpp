/*
 * Finds the floppy drives and works out which standard format each holds. Drives come from an
 * environment variable or from the two device nodes, and the other functions build on that list,
 * which is read anew on each call. One table links byte size, type number and geometry, so a type
 * can be found from a size and a geometry from a type.
 */
#include "burning/jobs/floppy_drives.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/win/drive_model.h"

namespace {

struct SizeType {
  std::uint64_t bytes;
  int type;
  FloppyGeometry geometry;
};

constexpr SizeType kSizes[] = {
    {1228800, 0, {80, 2, 15}}, {368640, 1, {40, 2, 9}},  {327680, 2, {40, 2, 8}}, {184320, 3, {40, 1, 9}},
    {163840, 4, {40, 1, 8}},   {1474560, 5, {80, 2, 18}}, {2949120, 6, {80, 2, 36}}, {737280, 8, {80, 2, 9}},
};

}  // namespace

std::vector<FloppyDrive> ListFloppyDrivesOfMachine() {
  std::vector<FloppyDrive> drives;
  // Once the variable is set, even to an empty text, it replaces the device nodes instead of
  // adding to them.
  if (const char* extra = std::getenv("CORVALA_EXTRA_FLOPPIES")) {
    const std::string text = extra;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      const std::string entry = text.substr(start, end - start);
      // After the last entry this lies past the end of the text, which ends the loop.
      start = end + 1;
      // An entry needs a letter, "=" and at least one more character; others, such as one with a
      // leading space, are skipped.
      if (entry.size() > 2 && entry[1] == '=' && (entry[0] == 'A' || entry[0] == 'B')) {
        drives.push_back({entry[0], entry.substr(2)});
      }
    }
    return drives;
  }
  std::error_code code;
  if (std::filesystem::exists("/dev/fd0", code)) drives.push_back({'A', "/dev/fd0"});
  if (std::filesystem::exists("/dev/fd1", code)) drives.push_back({'B', "/dev/fd1"});
  return drives;
}

std::string FloppyDevice(char letter) {
  for (const FloppyDrive& drive : ListFloppyDrivesOfMachine()) {
    if (drive.letter == letter) return drive.device;
  }
  return {};
}

int FloppyTypeOfSize(std::uint64_t bytes) {
  for (const SizeType& size : kSizes) {
    if (size.bytes == bytes) return size.type;
  }
  return -1;
}

FloppyGeometry FloppyGeometryOfType(int type) {
  for (const SizeType& size : kSizes) {
    if (size.type == type) return size.geometry;
  }
  return {};
}

bool ReadFloppyGeometry(int fd, FloppyGeometry* geometry) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISBLK(st.st_mode)) {
    floppy_struct params{};
    if (::ioctl(fd, FDGETPRM, &params) != 0 || params.sect == 0 || params.head == 0 || params.track == 0) return false;
    *geometry = {static_cast<int>(params.track), static_cast<int>(params.head), static_cast<int>(params.sect)};
    return true;
  }
  if (!S_ISREG(st.st_mode)) return false;
  *geometry = FloppyGeometryOfType(FloppyTypeOfSize(static_cast<std::uint64_t>(st.st_size)));
  // A size missing from the table gives type -1 and so an all-zero geometry, reported here as
  // unknown.
  return geometry->cylinders != 0;
}

int GetFloppyType(int driveNumber) {
  if (driveNumber < 1 || driveNumber > 2) return -1;
  const std::string device = FloppyDevice(static_cast<char>('A' + driveNumber - 1));
  if (device.empty()) return -1;
  const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  FloppyGeometry geometry;
  const bool known = ReadFloppyGeometry(fd, &geometry);
  ::close(fd);
  if (!known) return -1;
  // The geometry is turned back into bytes to look up the type: 80 * 2 * 18 * 512 = 1474560, type
  // 5.
  return FloppyTypeOfSize(static_cast<std::uint64_t>(geometry.cylinders) * geometry.heads * geometry.sectors * 512);
}

std::string FloppyLogicalDriveStrings() {
  std::string strings;
  for (const FloppyDrive& drive : ListFloppyDrivesOfMachine()) {
    strings += drive.letter;
    // The NUL is added as a character, because one inside the literal would end the string there.
    strings += std::string(":\\") + '\0';
  }
  const std::string model = CDriveModel().GetLogicalDriveStrings();
  // The model's strings end with an extra NUL, which stays the final one.
  strings += model.empty() ? std::string(1, '\0') : model;
  return strings;
}
