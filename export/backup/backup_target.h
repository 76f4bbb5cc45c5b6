#pragma once
// CBackupTarget: where a backup puts its files. A folder backup copies into
// a folder tree (CBackupFolderWriter); a disc or image backup stages the
// files for the burning engine (CBackupDiscWriter). Targets are made with
// new and deleted through this interface.
//
// The free functions below are the rules the Export dialog applies to its
// choices: the backup name, the target folder, the drive list's entries,
// the picture sizes and the box a resized picture is fitted into.
//
// Plain C++.

#include <cstdint>
#include <string>
#include <string_view>

class CBackupTarget {
 public:
  // Destination: "X:" (a drive letter and a colon) for the disc writer, a
  // folder path for the folder writer.
  virtual void SetTarget(const std::string& target) = 0;
  // Puts one file into the backup under `name` (null: the source's own file
  // name) in the folder of the library media kind; true when it is there.
  virtual bool AddFile(const std::string& source, const char* name, int kind) = 0;
  virtual ~CBackupTarget() = default;
};

// Library media kinds as the backup files them.
inline constexpr int kBackupKindPicture = 0;
inline constexpr int kBackupKindVideo = 1;
inline constexpr int kBackupKindAudio = 2;
inline constexpr int kBackupKindScene = 3;
inline constexpr int kBackupKindDocument = 4;
inline constexpr int kBackupKindUnknown = 255;

// String ids of the media folders: "Picture", "Video", "Music", "Document".
inline constexpr unsigned kBackupPictureFolderText = 13010;
inline constexpr unsigned kBackupVideoFolderText = 13011;
inline constexpr unsigned kBackupMusicFolderText = 13009;
inline constexpr unsigned kBackupDocumentFolderText = 13013;

// The string id of the media folder of a kind; 0 for kinds that go into
// the backup's root folder (a scene, an unknown item).
unsigned BackupFolderTextId(int kind);
// The media folder's name of a kind ("" for the root).
std::string BackupFolderName(int kind);

// Limits of the rules (bytes of UTF-8; a cut never splits a character).
inline constexpr std::size_t kBackupPathLimit = 260;       // a destination path stays below it
inline constexpr std::size_t kBackupTargetLimit = 230;     // the target folder's length
inline constexpr std::size_t kBackupShortNameLength = 30;  // the name when base + name > 230
inline constexpr std::size_t kBackupNameEditLimit = 90;    // the name edit's length
inline constexpr std::size_t kBackupNameLimit = 99;        // SetBackupName keeps this much

// The text cut to at most `bytes` bytes at a character boundary.
std::string CutUtf8(std::string_view text, std::size_t bytes);

// The name with every character the file-name check refuses taken out
// (" * . / : < > ? \ |).
std::string FilterBackupName(std::string_view name);

// The target folder of a base folder and a (filtered) name: when the base
// and the name are together longer than 230 the name is cut to 30; base +
// "/" + name, or the base alone for an empty name; cut to 230.
std::string BackupTargetFolder(const std::string& base, const std::string& name);

// The Export dialog's base folder: My Documents (else the home folder) +
// "/Brannock Exports".
std::string DefaultBackupBaseFolder();
// The default image file: My Pictures (else the home folder) +
// "/untitled.iso".
std::string DefaultBackupImagePath();

// One entry of the drive list: "%c: %s %s" (letter, vendor, model).
std::string BackupDriveEntry(char letter, std::string_view vendor, std::string_view model);

// The picture sizes of the size list, longest side first to last.
inline constexpr int kBackupResizeLengths[] = {200, 320, 400, 640, 800, 1024, 1280};
inline constexpr int kBackupDefaultResizeLength = 800;
// "%d x %d Pixels" of a length and three quarters of it.
std::string BackupSizeEntry(int length);

// The box a picture of width x height is fitted into when its longer side
// becomes `length` (integers, truncated). False for a zero width or height.
bool BackupResizeBox(int width, int height, int length, int* boxWidth, int* boxHeight);

// The format flag of an image target: 0 for a path ending in ".iso" in any
// case, 1 for anything else.
int BackupImageFormat(std::string_view imagePath);
