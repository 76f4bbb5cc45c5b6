#include "import/detect/scannable_entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "import/detect/path_rule.h"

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
  if (::stat(folder.c_str(), &info) != 0) return static_cast<dev_t>(-1);
  return info.st_dev;
}

FileStamp GetFileStamp(const std::string& path) {
  struct stat info {};
  FileStamp stamp;
  if (::stat(path.c_str(), &info) != 0) return stamp;
  stamp.size = static_cast<long long>(info.st_size);
  stamp.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  return stamp;
}

bool IsSettledRefusedFile(const std::string& path, const FileStamp* seen) {
  // A file changed this recently may still be being written.
  constexpr long long kSettleNs = 60LL * 1000000000LL;
  const FileStamp now = GetFileStamp(path);
  if (now.size < 0) return false;
  if (seen != nullptr && !(now == *seen)) return false;
  const long long nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  return nowNs - now.modified >= kSettleNs;
}

std::string JoinFolderPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

namespace {

// Fills the kind of an entry of the folder `dirfd` (AT_FDCWD with a full
// path) from its directory type, reading the entry where the type does not
// tell enough; false when it cannot be read (gone, or a dangling link).
bool FillEntryKind(int dirfd, const char* name, unsigned char type, ScanEntry& entry) {
  struct stat info {};
  if (type == DT_UNKNOWN || type == DT_DIR) {
    if (::fstatat(dirfd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    type = S_ISDIR(info.st_mode)   ? DT_DIR
           : S_ISREG(info.st_mode) ? DT_REG
           : S_ISLNK(info.st_mode) ? DT_LNK
                                   : DT_CHR;
  }
  if (type == DT_DIR) {
    entry.isFolder = true;
    entry.device = info.st_dev;
    entry.inode = info.st_ino;
  } else if (type == DT_LNK) {
    // A link to a file is the file; a link to a folder is never followed.
    if (::fstatat(dirfd, name, &info, 0) != 0) return false;  // dangling
    entry.special = !S_ISREG(info.st_mode);
    entry.isFolder = S_ISDIR(info.st_mode);
  } else if (type != DT_REG) {
    entry.special = true;
  }
  return true;
}

}  // namespace

std::optional<ScanEntry> ReadScanEntry(const std::string& path) {
  const std::string_view trimmed = TrimTrailingSeparators(path);
  const std::size_t slash = trimmed.find_last_of('/');
  ScanEntry entry;
  entry.path = std::string(trimmed);
  entry.name = std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
  if (entry.name.empty() || !FillEntryKind(AT_FDCWD, entry.path.c_str(), DT_UNKNOWN, entry)) return std::nullopt;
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
  if (at < path.size() && path[at] == '/') ++at;
  for (std::size_t slash = path.find('/', at); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash == at) {  // a doubled separator
      at = slash + 1;
      continue;
    }
    const std::optional<ScanEntry> step = ReadScanEntry(path.substr(0, slash));
    if (!step || !step->isFolder || step->device != device || !IsScannableEntry(*step, skipped)) {
      return ScanFileKind::kSkip;
    }
    at = slash + 1;
  }
  const std::optional<ScanEntry> file = ReadScanEntry(path);
  if (!file || file->isFolder || !IsScannableEntry(*file, skipped)) return ScanFileKind::kSkip;
  return file->hidden ? ScanFileKind::kImportHidden : ScanFileKind::kImport;
}

bool ReadFolderEntries(const std::string& folder, const std::function<bool(const ScanEntry&)>& visit) {
  std::vector<ScanEntry> entries;
  {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
      ::close(fd);
      return false;
    }
    std::vector<std::pair<std::string, unsigned char>> raw;
    while (const dirent* item = ::readdir(dir.get())) {
      const char* name = item->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      raw.emplace_back(name, item->d_type);
    }
    // Name order, so that results do not depend on the file system's order.
    std::sort(raw.begin(), raw.end());
    entries.reserve(raw.size());
    for (auto& [name, type] : raw) {
      ScanEntry entry;
      if (!FillEntryKind(fd, name.c_str(), type, entry)) continue;
      entry.hidden = name[0] == '.';
      entry.path = JoinFolderPath(folder, name);
      entry.name = std::move(name);
      entries.push_back(std::move(entry));
    }
  }
  // The folder is closed before its entries are visited, so a deep walk
  // holds no descriptor per level.
  for (const ScanEntry& entry : entries) {
    if (!visit(entry)) break;
  }
  return true;
}

std::vector<std::string> ListScannableSubfolders(const std::string& folder, dev_t device,
                                                 const std::vector<std::string>* skipped) {
  std::vector<std::string> folders;
  ReadFolderEntries(folder, [&](const ScanEntry& entry) {
    if (entry.isFolder && !entry.special && entry.device == device && IsScannableEntry(entry, skipped)) {
      folders.push_back(entry.path);
    }
    return true;
  });
  return folders;
}
