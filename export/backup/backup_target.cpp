/*
 * Works out where a backup goes and how its entries read, through free functions that keep no
 * state between calls. A media kind leads to a string id and from there to the folder's name. Path
 * lengths are counted in UTF-8 bytes and shortened through CutUtf8.
 */
#include "export/backup/backup_target.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "imaging/settings/special_folders.h"
#include "library/helpers/supported_extensions.h"
#include "resources/strings/string_table.h"

unsigned BackupFolderTextId(int kind) {
  switch (kind) {
    case kBackupKindPicture:
      return kBackupPictureFolderText;
    case kBackupKindVideo:
      return kBackupVideoFolderText;
    case kBackupKindAudio:
      return kBackupMusicFolderText;
    case kBackupKindDocument:
      return kBackupDocumentFolderText;
    default:
      return 0;
  }
}

std::string BackupFolderName(int kind) {
  const unsigned id = BackupFolderTextId(kind);
  return id != 0 ? LoadResString(id) : std::string();
}

std::string CutUtf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  // The byte at `end` is the first one dropped; if it continues a character, that character must
  // go whole. "aé" has 3 bytes, and cut to 2 it becomes "a".
  std::size_t end = bytes;
  // Back up over continuation bytes so that no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string FilterBackupName(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  for (char c : name) {
    // The cast keeps UTF-8 bytes above 127 from reaching the check as negative numbers.
    if (IsValidFileNameChar(static_cast<unsigned char>(c))) kept.push_back(c);
  }
  return kept;
}

std::string BackupTargetFolder(const std::string& base, const std::string& name) {
  std::string usedName = name;
  if (base.size() + usedName.size() > kBackupTargetLimit) usedName = CutUtf8(usedName, kBackupShortNameLength);
  std::string folder = usedName.empty() ? base : base + "/" + usedName;
  // The test above leaves out the slash, so a base of 200 and a name of 30 pass it and join to
  // 231. A base of 210 with a shortened name still makes 241. This cut handles both.
  return CutUtf8(folder, kBackupTargetLimit);
}

namespace {

std::string UserFolderOrHome(int kind) {
  std::string folder;
  if (!GetShellFolderPath(kind, &folder, false) || folder.empty()) folder = GetHomeFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string DefaultBackupBaseFolder() { return UserFolderOrHome(kShellFolderMyDocuments) + "/Brannock Exports"; }

std::string DefaultBackupImagePath() { return UserFolderOrHome(kShellFolderMyPictures) + "/untitled.iso"; }

std::string BackupDriveEntry(char letter, std::string_view vendor, std::string_view model) {
  std::string entry;
  entry.push_back(letter);
  entry += ": ";
  entry += vendor;
  entry += ' ';
  entry += model;
  return entry;
}

std::string BackupSizeEntry(int length) {
  char text[64];
  // Dividing first is exact for the listed lengths, all multiples of 4: 800 gives "800 x 600
  // Pixels".
  std::snprintf(text, sizeof text, "%d x %d Pixels", length, (length / 4) * 3);
  return text;
}

bool BackupResizeBox(int width, int height, int length, int* boxWidth, int* boxHeight) {
  if (width <= 0 || height <= 0 || length <= 0) return false;
  // With length 800, 4000 x 3000 gives 800 x 600 and 3000 x 4000 gives 600 x 800. Smaller pictures
  // get a larger box. The product is taken in 64 bits so that it cannot overflow.
  if (width >= height) {
    *boxWidth = length;
    *boxHeight = static_cast<int>(static_cast<std::int64_t>(height) * length / width);
  } else {
    *boxHeight = length;
    *boxWidth = static_cast<int>(static_cast<std::int64_t>(width) * length / height);
  }
  // A very thin picture still gets one row or column.
  *boxWidth = std::max(*boxWidth, 1);
  *boxHeight = std::max(*boxHeight, 1);
  return true;
}

int BackupImageFormat(std::string_view imagePath) {
  // Only the part after the last slash counts, so "/a.iso/disc" has no extension and gives 1.
  const std::size_t slash = imagePath.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? imagePath : imagePath.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return 1;
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".iso" ? 0 : 1;
}
