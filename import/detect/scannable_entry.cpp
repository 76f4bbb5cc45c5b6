#include "import/detect/scannable_entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "import/detect/path_rule.h"

bool IsScannableEntry(const ScanEntry& entry, const std::vector<std::string>* skipped) {
  if (entry.name.empty() || entry.name == "." || entry.name == "..") return false;
  if (entry.special) return false;
  if (skipped != nullptr) {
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
      struct stat info {};
      if (type == DT_UNKNOWN || type == DT_DIR) {
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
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
        if (::fstatat(fd, name.c_str(), &info, 0) != 0) continue;  // dangling
        entry.special = !S_ISREG(info.st_mode);
        entry.isFolder = S_ISDIR(info.st_mode);
      } else if (type != DT_REG) {
        entry.special = true;
      }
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
