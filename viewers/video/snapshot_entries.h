#pragma once
// The checks of the snapshot dialog's entries, free of windows: the folder
// picked in the folder browser, and the entries taken by OK (a size within
// 1..3999 x 1..2999 unless the frame keeps its size, a folder that exists
// or can be made).

#include <functional>
#include <string>
#include <string_view>

// "Width must be between %d and %d, height must be between %d and %d."
constexpr unsigned kSnapshotSizeRangeText = 24413;
// "Can't select CDROM as storage path!"
constexpr unsigned kSnapshotOpticalFolderText = 24417;
// The folder cannot be made.
constexpr unsigned kSnapshotFolderFailedText = 24399;
// The snapshot file cannot be written.
constexpr unsigned kSnapshotSaveFailedText = 24397;

// The kind of drive that holds a path (DRIVE_CDROM is 5).
using SnapshotDriveType = std::function<unsigned(std::string_view path)>;

// 0 when the folder can be chosen, kSnapshotOpticalFolderText for one on an
// optical drive.
unsigned CheckSnapshotFolderChoice(const std::string& folder, const SnapshotDriveType& driveType);

// What the dialog holds when OK is pressed.
struct CSnapshotEntries {
  std::string folder;
  bool keepSize = true;
  std::string widthText;
  std::string heightText;
};

// The number in a size field: its decimal digits (at most four); -1 for an
// empty field or any other character.
int ParseSnapshotSizeField(std::string_view text);

// The dialog's OK: 0 when the entries are taken (the folder then exists,
// made when missing; width and height receive the numbers, 0 for an
// unreadable field), otherwise the string to show while the dialog stays:
// kSnapshotSizeRangeText for a size outside the range, kSnapshotOpticalFolderText for a
// folder on an optical drive, kSnapshotFolderFailedText for a folder that
// cannot be made (or is empty).
unsigned AcceptSnapshotEntries(const CSnapshotEntries& entries, const SnapshotDriveType& driveType, int* width,
                               int* height);
