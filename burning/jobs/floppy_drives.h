#pragma once
// The machine's floppy drives: /dev/fd0 as A: and /dev/fd1 as B: when
// present, or what CORVALA_EXTRA_FLOPPIES names ("A=/path/floppy.img;
// B=/other.img": an image file as the floppy in that drive). The floppy
// type of a drive comes from the device's geometry (FDGETPRM) or, for an
// image file, from its size.

#include <cstdint>
#include <string>
#include <vector>

struct FloppyDrive {
  char letter = 'A';
  std::string device;  // a block device or an image file
};

// Floppy geometry of one type.
struct FloppyGeometry {
  int cylinders = 0;
  int heads = 0;
  int sectors = 0;  // per track, 512 bytes each
};

// A: and B: as far as they exist.
std::vector<FloppyDrive> ListFloppyDrivesOfMachine();
// The device of a drive letter, "" when there is none.
std::string FloppyDevice(char letter);
// The floppy type (0 1.20 MB, 1 360 KB, 2 320 KB, 3 180 KB, 4 160 KB,
// 5 1.44 MB, 6 2.88 MB, 8 720 KB) of a size in bytes, -1 for any other.
int FloppyTypeOfSize(std::uint64_t bytes);
// The geometry of a floppy type; all zero for -1 and unknown types.
FloppyGeometry FloppyGeometryOfType(int type);
// The floppy type in drive `driveNumber` (1 = A), -1 when the drive cannot
// be opened or holds no known floppy.
int GetFloppyType(int driveNumber);
// The geometry of an open floppy device or image file; false when unknown.
bool ReadFloppyGeometry(int fd, FloppyGeometry* geometry);
// The logical drive strings: the floppies first ("A:\"), then the drive
// model's; each with its NUL, and a final NUL.
std::string FloppyLogicalDriveStrings();
