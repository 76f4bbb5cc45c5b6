/*
 * Checks the snapshot dialog's entries in a fixed order and returns the string id of the first
 * refusal, or 0. AcceptSnapshotEntries parses both size fields, then tests the size, the folder
 * text and the drive, and creates a missing folder last, so an earlier refusal makes no folder.
 */
#include "viewers/video/snapshot_entries.h"

#include <filesystem>
#include <system_error>

#include "viewers/video/snapshot_file.h"

namespace {

constexpr unsigned kSnapshotDriveCdRom = 5;
constexpr std::size_t kSnapshotSizeDigits = 4;

}  // namespace

unsigned CheckSnapshotFolderChoice(const std::string& folder, const SnapshotDriveType& driveType) {
  if (driveType && driveType(folder) == kSnapshotDriveCdRom) return kSnapshotOpticalFolderText;
  return 0;
}

// "320" builds 3, 32, 320. Four digits at most keep the value within 9999, so it cannot overflow;
// "0" parses to 0 and is left to the range check.
int ParseSnapshotSizeField(std::string_view text) {
  if (text.empty() || text.size() > kSnapshotSizeDigits) return -1;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

unsigned AcceptSnapshotEntries(const CSnapshotEntries& entries, const SnapshotDriveType& driveType, int* width,
                               int* height) {
  const int w = ParseSnapshotSizeField(entries.widthText);
  const int h = ParseSnapshotSizeField(entries.heightText);
  if (width != nullptr) *width = w < 0 ? 0 : w;
  if (height != nullptr) *height = h < 0 ? 0 : h;
  // With keep size even unreadable fields pass; otherwise their -1 fails the range check.
  if (!entries.keepSize && !IsSnapshotSizeAllowed(w, h)) return kSnapshotSizeRangeText;
  if (entries.folder.empty()) return kSnapshotFolderFailedText;
  if (const unsigned refused = CheckSnapshotFolderChoice(entries.folder, driveType)) return refused;
  std::error_code error;
  const std::filesystem::path folder(entries.folder);
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) return kSnapshotFolderFailedText;
  }
  return 0;
}
