#pragma once
// Which entries of a folder a scan looks at, and the folder reading that
// the scan worker, the manager's sub-folder lists and the folder tree
// share.
//
// An entry is refused when it is "." or "..", or a special file (device,
// FIFO, socket), or a symbolic link to a folder (walks follow no link to a
// folder), or, with the special check, when its path lies in one of the
// skipped folders or it is a trash folder (".Trash", ".Trash-<uid>", which
// file managers make at the top of a drive): what was thrown away is no
// media of the library. Hidden entries (a name starting with ".") are
// taken; a hidden file becomes a hidden media. Folders of another file
// system than the walk's own are refused too, so a walk stays on its drive
// (other fixed drives are folders of their own).
//
// The folder watcher and the import of watched additions apply the same
// rules (ClassifyScanFile), so that watching takes what a scan would take.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct DetectEnvironment;

struct ScanEntry {
  std::string name;
  std::string path;  // folder + "/" + name
  bool isFolder = false;
  bool hidden = false;     // the name starts with "."
  bool special = false;    // device, FIFO, socket, or a link to a folder
  dev_t device = 0;        // of a folder
  ino_t inode = 0;         // of a folder
};

// Size and last change of a file, to tell whether it changed between two
// looks.
struct FileStamp {
  long long size = -1;      // -1: the file could not be read
  long long modified = 0;   // nanoseconds since the epoch
  bool operator==(const FileStamp&) const = default;
};
FileStamp GetFileStamp(const std::string& path);

// Whether a file the library refused as no media file may go on the
// excluded media list for good: it still exists, has not changed since it
// was seen (`seen`, when given) and was last changed more than 60 seconds
// ago. A file still being written (a copy or a download in progress) reads
// as no media file now and may be a good one later.
bool IsSettledRefusedFile(const std::string& path, const FileStamp* seen);

// Whether a scan takes the entry (see above). `skipped` are the skipped
// folders of the special check (none: no special check).
bool IsScannableEntry(const ScanEntry& entry, const std::vector<std::string>* skipped);

// Whether a folder name is a trash folder's.
bool IsTrashFolderName(const std::string& name);

// Paths longer than a stored path field are never taken by a scan.
inline constexpr std::size_t kMaxScanPathBytes = 259;

// The entry at a path as a folder walk would see it (a link to a file is
// the file, a link to a folder is special); none when it cannot be read.
std::optional<ScanEntry> ReadScanEntry(const std::string& path);

// What a scan that walks `root` (a folder on `device`) does with the file
// at `path`: skip it (not below the root, gone, refused by the entry rules
// on its way down from the root, on another file system, a path too
// long), take it, or take it as a hidden media.
enum class ScanFileKind { kSkip, kImport, kImportHidden };
ScanFileKind ClassifyScanFile(const std::string& path, const std::string& root, dev_t device,
                              const std::vector<std::string>* skipped);

// The device of a folder, or (dev_t)-1 when it cannot be read.
dev_t GetFolderDevice(const std::string& folder);

// Calls `visit` for each entry of the folder in name order until it
// returns false; "." and ".." are not given. False when the folder cannot
// be read.
bool ReadFolderEntries(const std::string& folder, const std::function<bool(const ScanEntry&)>& visit);

// The scannable folders directly in `folder` that lie on `device`.
std::vector<std::string> ListScannableSubfolders(const std::string& folder, dev_t device,
                                                 const std::vector<std::string>* skipped);

// A child path of a folder ("/" + name gives "/name").
std::string JoinFolderPath(const std::string& folder, const std::string& name);
