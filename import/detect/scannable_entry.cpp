/*
 * Reads folders and single paths into entries (folder or file, special, hidden, device and inode)
 * and decides which of them a scan may take. FillEntryKind settles the kind on both routes,
 * CFolderListing::Read for a whole folder and ReadScanEntry for one path, so ClassifyScanFile can
 * judge a lone path level by level with the same IsScannableEntry test that
 * ListScannableSubfolders applies. A listing keeps its names and kinds after Close; GetStamp and
 * GetChangedAt open the folder again when needed. File stamps let IsSettledRefusedFile tell
 * whether a file changed since it was seen.
 */
#include "import/detect/scannable_entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "import/detect/path_rule.h"

namespace {

// What the directory type, or a look at the entry, tells of it.
struct EntryKind {
  bool isFolder = false;
  bool special = false;
  dev_t device = 0;  // of a folder
  ino_t inode = 0;   // of a folder
};

// The kind of an entry of the folder `dirfd` (AT_FDCWD with a full path)
// from its directory type, reading the entry where the type does not tell
// enough (a folder's device and inode, a link's target, an unknown type);
// false when it cannot be read (gone, or a dangling link).
bool FillEntryKind(int dirfd, const char* name, unsigned char type, EntryKind& kind) {
  struct stat info {};
  if (type == DT_UNKNOWN || type == DT_DIR) {
    if (::fstatat(dirfd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // The type is taken afresh from the entry, so a folder replaced since the listing counts as
    // what it is now. DT_CHR stands for every other kind and only leads to the special branch
    // below.
    type = S_ISDIR(info.st_mode)   ? DT_DIR
           : S_ISREG(info.st_mode) ? DT_REG
           : S_ISLNK(info.st_mode) ? DT_LNK
                                   : DT_CHR;
  }
  if (type == DT_DIR) {
    kind.isFolder = true;
    kind.device = info.st_dev;
    kind.inode = info.st_ino;
  } else if (type == DT_LNK) {
    // A link to a file is the file; a link to a folder is never followed.
    if (::fstatat(dirfd, name, &info, 0) != 0) return false;  // dangling
    // A link to a folder ends up both special and a folder, with device and inode left at 0; the
    // special flag is what makes IsScannableEntry refuse it.
    kind.special = !S_ISREG(info.st_mode);
    kind.isFolder = S_ISDIR(info.st_mode);
  } else if (type != DT_REG) {
    kind.special = true;
  }
  return true;
}

long long Nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

FileStamp StampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.size = static_cast<long long>(info.st_size);
  stamp.modified = Nanoseconds(info.st_mtim);
  return stamp;
}

}  // namespace

// Takes ".Trash" and ".Trash-1000"; refuses ".Trash-" (no digits), ".Trash-10a" and ".Trashes".
bool IsTrashFolderName(const std::string& name) {
  constexpr std::string_view kTrash = ".Trash";
  if (name.compare(0, kTrash.size(), kTrash) != 0) return false;
  if (name.size() == kTrash.size()) return true;
  // ".Trash-<uid>"
  if (name[kTrash.size()] != '-' || name.size() == kTrash.size() + 1) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTrash.size()) + 1, name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool IsScannableEntry(const ScanEntry& entry, const std::vector<std::string>* skipped) {
  if (entry.name.empty() || entry.name == "." || entry.name == "..") return false;
  if (entry.special) return false;
  // A null list turns off the trash folder test too, not just the skipped folders.
  if (skipped != nullptr) {
    if (entry.isFolder && IsTrashFolderName(entry.name)) return false;
    for (const std::string& folder : *skipped) {
      if (!folder.empty() && IsPathInFolder(entry.path, folder)) return false;
    }
  }
  return true;
}

dev_t GetFolderDevice(const std::string& folder) {
  struct stat info {};
  // stat follows links, so a folder given as a link yields its target's device; a failure yields
  // the all-ones value.
  if (::stat(folder.c_str(), &info) != 0) return static_cast<dev_t>(-1);
  return info.st_dev;
}

FileStamp GetFileStamp(const std::string& path) {
  struct stat info {};
  // A file that cannot be read gives a default stamp, the same value for each such file.
  if (::stat(path.c_str(), &info) != 0) return FileStamp{};
  return StampOf(info);
}

// Holds only the moment, not size or modification time, so IsSettledRefusedFile judges it by the
// file's change time instead of by equality.
FileStamp SeenNowStamp() {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  FileStamp stamp;
  stamp.seenAt = Nanoseconds(now);
  return stamp;
}

bool IsSettledRefusedFile(const std::string& path, const FileStamp* seen) {
  // A file changed this recently may still be being written.
  constexpr long long kSettleNs = 60LL * 1000000000LL;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const FileStamp now = StampOf(info);
  if (seen != nullptr) {
    if (seen->seenAt != 0) {
      // The change time is used because programs can set a modification time back, but not this
      // one. A change at the very moment of the stamp counts as later.
      if (Nanoseconds(info.st_ctim) >= seen->seenAt) return false;
    } else if (!(now == *seen)) {
      return false;
    }
  }
  const long long nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  // A file modified 45 seconds ago is not settled, one modified 60 seconds ago is. A modification
  // time in the future gives a negative age, so that file is not settled either.
  return nowNs - now.modified >= kSettleNs;
}

std::string JoinFolderPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Fills only the kind fields; path, name and hidden are the caller's to set. On false the entry is
// unchanged.
bool ReadEntryKind(int dirfd, const char* name, unsigned char type, ScanEntry& entry) {
  EntryKind kind;
  if (!FillEntryKind(dirfd, name, type, kind)) return false;
  entry.isFolder = kind.isFolder;
  entry.special = kind.special;
  entry.device = kind.device;
  entry.inode = kind.inode;
  return true;
}

std::optional<ScanEntry> ReadScanEntry(const std::string& path) {
  const std::string_view trimmed = TrimTrailingSeparators(path);
  const std::size_t slash = trimmed.find_last_of('/');
  ScanEntry entry;
  entry.path = std::string(trimmed);
  entry.name = std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
  // "/" has nothing after its slash, so its name is empty and it yields no entry. DT_UNKNOWN makes
  // FillEntryKind look at the entry itself.
  if (entry.name.empty() || !ReadEntryKind(AT_FDCWD, entry.path.c_str(), DT_UNKNOWN, entry)) return std::nullopt;
  entry.hidden = entry.name[0] == '.';
  return entry;
}

ScanFileKind ClassifyScanFile(const std::string& path, const std::string& root, dev_t device,
                              const std::vector<std::string>* skipped) {
  const std::string_view folder = TrimTrailingSeparators(root);
  if (path.size() > kMaxScanPathBytes || !IsPathInFolder(path, folder) || IsSamePath(path, folder)) {
    return ScanFileKind::kSkip;
  }
  // Every folder on the way down from the root as the walk meets it.
  std::size_t at = folder.size();
  // With root "/pics" and path "/pics/a/b.jpg", `at` moves from 5 to 6, the loop checks "/pics/a",
  // and the file is read after it. With root "/" it stays at 1, as the separator is already
  // counted.
  if (at < path.size() && path[at] == '/') ++at;
  for (std::size_t slash = path.find('/', at); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash == at) {  // a doubled separator
      at = slash + 1;
      continue;
    }
    const std::optional<ScanEntry> step = ReadScanEntry(path.substr(0, slash));
    // One refused folder on the way refuses the file, as does a folder on another device, such as
    // a mount below the root.
    if (!step || !step->isFolder || step->device != device || !IsScannableEntry(*step, skipped)) {
      return ScanFileKind::kSkip;
    }
    at = slash + 1;
  }
  const std::optional<ScanEntry> file = ReadScanEntry(path);
  if (!file || file->isFolder || !IsScannableEntry(*file, skipped)) return ScanFileKind::kSkip;
  // Only the file's own leading dot counts; a hidden folder above it does not make it hidden.
  return file->hidden ? ScanFileKind::kImportHidden : ScanFileKind::kImport;
}

// Collects names and types first, then sorts, then fills the kinds through the open descriptor,
// which stays open on success for later stamps. When the folder cannot be opened the listing is
// left empty.
bool CFolderListing::Read(const std::string& folder, bool foldersOnly) {
  Close();
  m_folder = folder;
  m_names.clear();
  m_items.clear();
  m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_fd < 0) return false;
  // The directory types, by item, until the kinds are filled.
  std::vector<unsigned char>& types = m_types;
  types.clear();
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t got = ::getdents64(m_fd, buffer, sizeof buffer);
    if (got <= 0) break;  // the end, or a folder that cannot be read further: what was read stands
    for (ssize_t at = 0; at < got;) {
      const auto* record = reinterpret_cast<const dirent64*>(buffer + at);
      at += record->d_reclen;
      const char* name = record->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      const unsigned char type = record->d_type;
      // Links and unknown types are kept because the type alone does not tell their kind, so the
      // result can still hold files and callers must test isFolder.
      if (foldersOnly && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) continue;
      const std::size_t length = std::strlen(name);
      Item item;
      // An offset, not a pointer, since appending may move the buffer. The terminating NUL is
      // stored as well, so that a name can be passed straight to fstatat.
      item.nameOffset = static_cast<std::uint32_t>(m_names.size());
      item.nameLength = static_cast<std::uint32_t>(length);
      m_names.append(name, length + 1);
      m_items.push_back(item);
      types.push_back(type);
    }
  }
  // Name order, so that results do not depend on the file system's order.
  std::vector<std::uint32_t>& order = m_order;
  // Indexes are sorted rather than items, so that types[i] still belongs to m_items[i] when the
  // kinds are filled.
  order.resize(m_items.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [this](std::uint32_t a, std::uint32_t b) { return Name(m_items[a]) < Name(m_items[b]); });
  std::vector<Item>& sorted = m_sorted;
  sorted.clear();
  for (const std::uint32_t i : order) {
    Item item = m_items[i];
    EntryKind kind;
    // Entries gone since they were listed, and dangling links, drop out here.
    if (!FillEntryKind(m_fd, m_names.data() + item.nameOffset, types[i], kind)) continue;
    item.isFolder = kind.isFolder;
    item.special = kind.special;
    item.device = kind.device;
    item.inode = kind.inode;
    sorted.push_back(item);
  }
  // Swapping keeps both buffers' storage for the next Read.
  m_items.swap(sorted);
  return true;
}

void CFolderListing::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// Needs no open folder. Assigning into the caller's strings reuses their storage from one entry to
// the next.
void CFolderListing::GetEntry(std::size_t i, ScanEntry& entry) const {
  const Item& item = m_items[i];
  const std::string_view name = Name(item);
  entry.name.assign(name);
  entry.path.assign(m_folder);
  if (m_folder.empty() || m_folder.back() != '/') entry.path += '/';
  entry.path.append(name);
  entry.isFolder = item.isFolder;
  entry.special = item.special;
  entry.device = item.device;
  entry.inode = item.inode;
  entry.hidden = name[0] == '.';
}

FileStamp CFolderListing::GetStamp(std::size_t i) {
  // After Close the folder is opened again by its path, and stays open until the next Close or
  // Read.
  if (m_fd < 0) m_fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  if (m_fd < 0 || ::fstatat(m_fd, m_names.data() + m_items[i].nameOffset, &info, 0) != 0) return FileStamp{};
  return StampOf(info);
}

long long CFolderListing::GetChangedAt(std::size_t i) {
  if (m_fd < 0) m_fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  // Links are followed, so the time is the target's; -1 means it could not be read.
  if (m_fd < 0 || ::fstatat(m_fd, m_names.data() + m_items[i].nameOffset, &info, 0) != 0) return -1;
  return Nanoseconds(info.st_ctim);
}

bool ReadFolderEntries(const std::string& folder, const std::function<bool(const ScanEntry&)>& visit) {
  CFolderListing listing;
  if (!listing.Read(folder)) return false;
  // The folder is closed before its entries are visited, so a deep walk
  // holds no descriptor per level.
  listing.Close();
  ScanEntry entry;
  for (std::size_t i = 0; i < listing.GetCount(); ++i) {
    listing.GetEntry(i, entry);
    // A visitor returning false ends the visit early, yet the result stays true: false means only
    // that the folder could not be opened.
    if (!visit(entry)) break;
  }
  return true;
}

std::vector<std::string> ListScannableSubfolders(const std::string& folder, dev_t device,
                                                 const std::vector<std::string>* skipped) {
  std::vector<std::string> folders;
  ReadFolderEntries(folder, [&](const ScanEntry& entry) {
    // The device test keeps the result on one file system, leaving out folders where another is
    // mounted. A folder that cannot be opened gives an empty list.
    if (entry.isFolder && !entry.special && entry.device == device && IsScannableEntry(entry, skipped)) {
      folders.push_back(entry.path);
    }
    return true;
  });
  return folders;
}
