#pragma once
// Helpers of the watcher tests: inotify records built by hand, a sink that
// records notices as text, a watch backend that hands out descriptors
// without a kernel, a main window that records the notices posted to it,
// and a gate that holds the watcher's walk of a folder tree.

#include <sys/inotify.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "idl/messages.h"
#include "import/detect/folder_change_poster.h"
#include "import/detect/watch_monitor.h"
#include "platform/ui/window/window.h"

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

// The main window of the tests: keeps every WM_MEDIA_FOLDER_CHANGE as text
// and owns (frees) its payload.
class FolderChangeWindow : public CWindow {
 public:
  std::vector<std::string> notices;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_MEDIA_FOLDER_CHANGE) return CWindow::WindowProc(message, wParam, lParam);
    std::unique_ptr<MediaFolderChange> change = TakeMessagePayload<MediaFolderChange>(lParam);
    switch (wParam) {
      case MEDIA_FOLDER_ADDED:
        notices.push_back("added " + (change ? change->path : "?"));
        break;
      case MEDIA_FOLDER_REMOVED:
        notices.push_back("removed " + (change ? change->path : "?"));
        break;
      case MEDIA_FOLDER_RENAMED:
        notices.push_back("renamed " + (change ? change->path + " -> " + change->newPath : "?"));
        break;
      case MEDIA_FOLDER_CHANGES_LOST:
        notices.push_back("lost");
        break;
      default:
        notices.push_back("?");
    }
    return 0;
  }
};

inline void WriteSampleFile(const std::filesystem::path& path, std::size_t bytes = 100) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(bytes, 'x');
}

// Holds the watcher's walk of a folder tree: the monitor thread waits in
// Pass (its walk hook) until the gate opens, for a minute at most so that a
// test that never opens it still ends.
class WalkGate {
 public:
  void Pass(const std::string& /*folder*/) {
    std::unique_lock lock(m_lock);
    m_reached = true;
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_open; });
  }
  void Open() {
    std::lock_guard lock(m_lock);
    m_open = true;
    m_changed.notify_all();
  }
  // Whether the walk has come to the gate, waiting a minute at most.
  bool WaitReached() {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_reached; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_reached = false;
  bool m_open = false;
};

}  // namespace watch_test
