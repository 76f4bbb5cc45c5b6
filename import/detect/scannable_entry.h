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
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
// looks; or, for a walk that reads no file's attributes, only the moment it
// saw the file (seenAt): a change after that moment shows in the file's
// status change time, which every change of the file moves on (its
// content, its name, the setting of its time of last change).
struct FileStamp {
  long long size = -1;      // -1: the file could not be read (or was not: seenAt)
  long long modified = 0;   // nanoseconds since the epoch
  long long seenAt = 0;     // real time in nanoseconds; 0: size and modified were read
  bool operator==(const FileStamp&) const = default;
};
FileStamp GetFileStamp(const std::string& path);
// A file seen now, its attributes not read.
FileStamp SeenNowStamp();

// Whether a file the library refused as no media file may go on the
// excluded media list for good: it still exists, has not changed since it
// was seen (`seen`, when given: the same size and time of last change, or
// no status change since the moment it was seen) and was last changed more
// than 60 seconds ago. A file still being written (a copy or a download in progress) reads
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

// The kind of the entry `name` of the open folder `dirfd` (isFolder,
// special, and a folder's device and inode) from its directory type (DT_*),
// read from the entry where the type does not tell enough: a folder, a
// link, or DT_UNKNOWN (file systems that keep no types). False when it
// cannot be read (gone, or a dangling link).
bool ReadEntryKind(int dirfd, const char* name, unsigned char type, ScanEntry& entry);

// What a scan that walks `root` (a folder on `device`) does with the file
// at `path`: skip it (not below the root, gone, refused by the entry rules
// on its way down from the root, on another file system, a path too
// long), take it, or take it as a hidden media.
enum class ScanFileKind { kSkip, kImport, kImportHidden };
ScanFileKind ClassifyScanFile(const std::string& path, const std::string& root, dev_t device,
                              const std::vector<std::string>* skipped);

// The device of a folder, or (dev_t)-1 when it cannot be read.
dev_t GetFolderDevice(const std::string& folder);

// The entries of one folder in name order ("." and ".." left out), read at
// once: names in one block, kinds from the directory types (a folder's,
// a link's or an unknown type's entry read relative to the open folder).
// The folder stays open after Read until Close, so that the files' stamps
// are read without looking their paths up again; a stamp asked for after
// Close opens the folder again. A walk closes the listing before it
// enters a sub-folder, so that a deep walk holds no descriptor per level.
// A listing read again keeps its storage.
class CFolderListing {
 public:
  CFolderListing() = default;
  ~CFolderListing() { Close(); }
  CFolderListing(const CFolderListing&) = delete;
  CFolderListing& operator=(const CFolderListing&) = delete;

  // False when the folder cannot be read (the listing is then empty). With
  // foldersOnly the entries that their directory type tells are no folder
  // are left out (links and entries of unknown type are kept).
  bool Read(const std::string& folder, bool foldersOnly = false);
  void Close();
  std::size_t GetCount() const { return m_items.size(); }
  // Whether entry i is a folder or a link to one.
  bool IsFolder(std::size_t i) const { return m_items[i].isFolder; }
  // Entry i as a ScanEntry; the entry's strings keep their storage from
  // one call to the next.
  void GetEntry(std::size_t i, ScanEntry& entry) const;
  // The stamp of entry i, read relative to the folder.
  FileStamp GetStamp(std::size_t i);
  // When entry i's status last changed (nanoseconds since the epoch; -1:
  // unreadable). Every change of the file moves it on: a write, a rename,
  // a new time of last change set by a copy tool.
  long long GetChangedAt(std::size_t i);

 private:
  struct Item {
    std::uint32_t nameOffset = 0;
    std::uint32_t nameLength = 0;
    bool isFolder = false;
    bool special = false;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::string_view Name(const Item& item) const { return {m_names.data() + item.nameOffset, item.nameLength}; }

  std::string m_folder;
  std::string m_names;  // each name followed by a NUL
  std::vector<Item> m_items;
  // Room for Read's steps, kept for the next Read of a listing used again.
  std::vector<unsigned char> m_types;
  std::vector<std::uint32_t> m_order;
  std::vector<Item> m_sorted;
  int m_fd = -1;
};

// Calls `visit` for each entry of the folder in name order until it
// returns false; "." and ".." are not given. False when the folder cannot
// be read. The entry given is valid during the call only.
bool ReadFolderEntries(const std::string& folder, const std::function<bool(const ScanEntry&)>& visit);

// The scannable folders directly in `folder` that lie on `device`.
std::vector<std::string> ListScannableSubfolders(const std::string& folder, dev_t device,
                                                 const std::vector<std::string>* skipped);

// A child path of a folder ("/" + name gives "/name").
std::string JoinFolderPath(const std::string& folder, const std::string& name);
