#pragma once
// Helpers of the watcher tests: inotify records built by hand, a sink that
// records notices as text, and a watch backend that hands out descriptors
// without a kernel.

#include <sys/inotify.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "import/detect/folder_change_poster.h"
#include "import/detect/watch_monitor.h"

namespace watch_test {

// Appends one record; the name is NUL-padded to a multiple of 4 bytes as
// the kernel does (padTo overrides the padded length).
inline void AppendEvent(std::vector<std::uint8_t>& out, int wd, std::uint32_t mask, std::uint32_t cookie,
                        const std::string& name, int padTo = -1) {
  std::uint32_t length = name.empty() ? 0 : static_cast<std::uint32_t>((name.size() + 4) & ~3u);
  if (padTo >= 0) length = static_cast<std::uint32_t>(padTo);
  struct inotify_event header{};
  header.wd = wd;
  header.mask = mask;
  header.cookie = cookie;
  header.len = length;
  const std::size_t at = out.size();
  out.resize(at + sizeof(header) + length, 0);
  std::memcpy(out.data() + at, &header, sizeof(header));
  std::memcpy(out.data() + at + sizeof(header), name.data(), std::min<std::size_t>(name.size(), length));
}

class RecordingSink : public IFolderChangeSink {
 public:
  std::vector<std::string> notices;
  void NotifyAdded(const std::string& path) override { notices.push_back("added " + path); }
  void NotifyRemoved(const std::string& path) override { notices.push_back("removed " + path); }
  void NotifyRenamed(const std::string& oldPath, const std::string& newPath) override {
    notices.push_back("renamed " + oldPath + " -> " + newPath);
  }
  void NotifyChangesLost() override { notices.push_back("lost"); }
};

// Descriptors 1, 2, ... by folder; the same folder gets the same one.
class FakeBackend : public IWatchBackend {
 public:
  std::map<std::string, int> watches;
  std::map<std::string, int> failures;  // folder -> errno
  int AddWatch(const std::string& folder) override {
    if (const auto failing = failures.find(folder); failing != failures.end()) return -failing->second;
    const auto found = watches.find(folder);
    if (found != watches.end()) return found->second;
    const int wd = ++m_next;
    watches[folder] = wd;
    return wd;
  }
  void RemoveWatch(int wd) override {
    for (auto it = watches.begin(); it != watches.end(); ++it) {
      if (it->second == wd) {
        watches.erase(it);
        return;
      }
    }
  }

 private:
  int m_next = 0;
};

}  // namespace watch_test
