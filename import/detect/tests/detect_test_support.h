/*
 * Supplies the surroundings in which a real CMediaDetectManager can scan without a real library,
 * main window or drives. DetectFixture ties them together: it makes a temporary root, gives the
 * host its window handle, and builds the manager over the fake library and an environment made of
 * fixture paths. During a scan the worker thread calls FakeLibrary, which answers from a map
 * guarded by a mutex, while scan messages reach RecordingMainWindow when the test pumps its event
 * loop. A test therefore sets hooks and files first, calls Make, starts the scan, calls WaitScans,
 * and only then compares the recorded texts.
 */
#pragma once
// Helpers of the detection tests: a fake library that records what the
// scan asks of it, a host over a recording main window, fixture trees and a
// detection environment over fixture folders and a fake mount table.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "idl/messages.h"
#include "import/detect/detect_environment.h"
#include "import/detect/detect_library.h"
#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_detect_manager.h"
#include "library/storage/path_index.h"
#include "testing/ui/event_loop.h"
#include "platform/ui/window/window.h"
#include "testing/test_support.h"

namespace detect_test {

namespace fs = std::filesystem;

// The manager's folder list as (path, state) pairs.
using FolderList = std::vector<std::pair<std::string, int>>;

inline FolderList ListOf(const CMediaDetectManager& manager) {
  FolderList list;
  for (const auto& entry : manager.GetFolderList()) list.emplace_back(entry->path, entry->state);
  return list;
}

inline std::string Name(const std::string& path) { return fs::path(path).filename().string(); }

// Writes a small file; `age` sets its modification time that far back.
inline void WriteFile(const fs::path& path, std::chrono::seconds age = std::chrono::hours(1),
                      std::size_t bytes = 64) {
  // Parent folders are made on demand, so a test can name a deep path straight away.
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement. The time must be set after that, or
  // the write would move it to now again. The default age of one hour is well past the 60 seconds
  // IsSettledRefusedFile asks for; a test of a file still being written passes a short age.
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// The library as the scan sees it. Paths it holds get indexes 0, 1, ...;
// the scan's calls are recorded as text. Called from the worker thread.
class FakeLibrary : public IDetectLibrary {
 public:
  // The hooks are read without the lock, so set them before the scan starts. They are also called
  // with the lock free, so a hook may itself call Holds, Calls or Hold.
  std::function<int(const std::string&)> addResult;  // null: accepted
  std::function<void(const std::string&)> onAdd;     // before the answer
  std::function<void(const std::string&)> onFind;

  // Holding a path twice keeps its first index, yet the second call still uses up a number.
  void Hold(const std::string& path) {
    std::lock_guard lock(m_lock);
    m_paths.emplace(path, m_next++);
  }
  std::vector<std::string> Calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
  }
  // Gives file names without their folder, in call order: "add a.jpg" becomes "a.jpg". Adds that
  // were refused or found already held are listed too, since AddMedia records the call before it
  // decides.
  std::vector<std::string> Added() const {
    std::lock_guard lock(m_lock);
    std::vector<std::string> names;
    for (const std::string& call : m_calls) {
      if (call.rfind("add ", 0) == 0) names.push_back(call.substr(4));
    }
    return names;
  }
  std::set<std::int32_t> Hidden() const {
    std::lock_guard lock(m_lock);
    return m_hidden;
  }
  std::vector<std::int32_t> Removed() const {
    std::lock_guard lock(m_lock);
    return m_removed;
  }
  bool Holds(const std::string& path) const {
    std::lock_guard lock(m_lock);
    return m_paths.count(path) != 0;
  }
  std::int32_t IndexOf(const std::string& path) const {
    std::lock_guard lock(m_lock);
    const auto found = m_paths.find(path);
    return found == m_paths.end() ? -1 : found->second;
  }
  MediaScanLimits limits{0, 0, 0, 0, 0};

  std::int32_t FindMedia(const std::string& path) override {
    if (onFind) onFind(path);
    return IndexOf(path);
  }
  void BeginAddBatch() override { Record("batch"); }
  int AddMedia(const std::string& path, bool lookUpFirst) override {
    Record("add " + Name(path));
    if (onAdd) onAdd(path);
    // A path already held gives back its index and takes no new one. Without the look-up, the path
    // would be given a fresh index in place of the old one.
    if (lookUpFirst) {
      if (const std::int32_t index = IndexOf(path); index >= 0) return index;
    }
    // Only a negative answer counts as a refusal and is passed on as it is. Zero or more means
    // accepted, and the caller gets the map's index, not the hook's number.
    const int result = addResult ? addResult(path) : 0;
    if (result < 0) return result;
    // Locked only from here on: Record and IndexOf take the same non-recursive mutex themselves,
    // so holding it earlier would deadlock.
    std::lock_guard lock(m_lock);
    const std::int32_t index = m_next++;
    m_paths[path] = index;
    return index;
  }
  // Records the library queued for new thumbnails (a restore's).
  int queuedRemakes = 0;
  int RemakeQueuedThumbnails(const AddListSteps& steps) override {
    if (queuedRemakes == 0) return 0;
    int made = 0;
    for (int k = 0; k < queuedRemakes; ++k) {
      // The step is asked before each record, so a stop leaves that record queued. With 5 queued
      // and a stop at k = 2, "remake 2" is recorded, 2 is returned and 3 wait for the next call.
      if (steps.before && steps.before(static_cast<std::size_t>(k)) == AddStep::kStop) break;
      ++made;
    }
    Record("remake " + std::to_string(made));
    queuedRemakes -= made;
    return made;
  }
  void SetHidden(std::int32_t mediaIndex) override {
    std::lock_guard lock(m_lock);
    m_hidden.insert(mediaIndex);
  }
  void SetThumbnailGeometry(const MediaScanLimits& value) override {
    std::lock_guard lock(m_lock);
    limits = value;
  }
  bool CompareWithDisk(const CPathIndex& disk, const std::vector<std::string>& watched,
                       std::vector<std::int32_t>& missing, std::vector<std::string>& found) override {
    // Held for the whole comparison, so both passes see the same set of paths.
    std::lock_guard lock(m_lock);
    for (const auto& [path, index] : m_paths) {
      if (disk.Find(path) >= 0) continue;
      for (const std::string& folder : watched) {
        // The added "/" keeps siblings apart: "/p/ab/x.jpg" is not below "/p/a". The break lists a
        // media once even when watched folders lie inside each other.
        if (path.rfind(folder + "/", 0) == 0) {
          missing.push_back(index);
          break;
        }
      }
    }
    // Unlike the missing ones, found paths are not checked against the watched folders; whatever
    // the disk index holds and the library lacks is given.
    for (const auto& [path, value] : disk.Entries()) {
      if (m_paths.count(path) == 0) found.push_back(path);
    }
    return true;
  }
  std::optional<std::string> GetMediaPath(std::int32_t id) override {
    std::lock_guard lock(m_lock);
    for (const auto& [path, index] : m_paths) {
      if (index == id) return path;
    }
    return std::nullopt;
  }
  bool RemoveMedia(std::int32_t id) override {
    std::lock_guard lock(m_lock);
    for (auto it = m_paths.begin(); it != m_paths.end(); ++it) {
      if (it->second == id) {
        m_paths.erase(it);
        m_removed.push_back(id);
        return true;
      }
    }
    return false;
  }
  // The index survives the rename and only its path changes. A record already at the new path is
  // replaced, and an unknown id changes nothing.
  void RenameMediaFile(std::int32_t id, const std::string& newPath) override {
    std::lock_guard lock(m_lock);
    for (auto it = m_paths.begin(); it != m_paths.end(); ++it) {
      if (it->second == id) {
        m_paths.erase(it);
        m_paths[newPath] = id;
        return;
      }
    }
  }

 private:
  void Record(const std::string& call) {
    std::lock_guard lock(m_lock);
    m_calls.push_back(call);
  }
  mutable std::mutex m_lock;
  std::map<std::string, std::int32_t> m_paths;
  std::int32_t m_next = 0;
  std::vector<std::string> m_calls;
  std::set<std::int32_t> m_hidden;
  std::vector<std::int32_t> m_removed;
};

// The main window of the tests: keeps the scan messages as text and frees
// their payloads.
class RecordingMainWindow : public CWindow {
 public:
  std::vector<std::string> messages;
  std::vector<std::int32_t> missing;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_SCAN_STARTED:
        messages.push_back("started");
        return 0;
      case WM_SCAN_PROGRESS:
        // Only wParam 1 carries a folder record, giving a text such as "progress Pictures 3" from
        // the last part of its path and its value. A payload that cannot be taken shows as "?".
        if (wParam == 1) {
          auto block = TakeMessagePayload<ScanFolderRecord>(static_cast<std::uintptr_t>(lParam));
          messages.push_back("progress " + (block ? Name(block->path) + " " + std::to_string(block->value) : "?"));
        } else {
          messages.push_back("batch done");
        }
        return 0;
      case WM_SCAN_FINISHED:
        messages.push_back("finished " + std::to_string(static_cast<long long>(wParam)) + " " +
                           std::to_string(static_cast<long long>(lParam)));
        return 0;
      case WM_MEDIA_FOLDER_CHANGE: {
        if (wParam == MEDIA_FOLDER_MISSING) {
          auto list = TakeMessagePayload<MediaIdList>(static_cast<std::uintptr_t>(lParam));
          std::string text = "missing";
          if (list) {
            for (std::int32_t id : list->ids) text += " " + std::to_string(id);
            // Holds the ids of the latest list only, while `messages` keeps a text for each one.
            missing = list->ids;
          }
          messages.push_back(text);
        } else {
          // Other folder changes are recorded by their code alone, so their payload is freed
          // unread.
          DeleteMessagePayload(lParam);
          messages.push_back("change " + std::to_string(static_cast<long long>(wParam)));
        }
        return 0;
      }
      default:
        return CWindow::WindowProc(message, wParam, lParam);
    }
  }
};

class TestHost : public IMediaDetectHost {
 public:
  explicit TestHost(const fs::path& dataFolder)
      : m_dataFolder(dataFolder.string()), excluded((dataFolder / "BlackList.cfg").string()) {}
  HWND GetMainWindow() const override { return hwnd; }
  std::string GetUserDataFolder() const override { return m_dataFolder; }
  CExcludedMediaList* GetExcludedList() const override { return &excluded; }
  void RefreshMediaTree(int mode) override { refreshes.push_back(mode); }

  HWND hwnd = nullptr;
  std::vector<int> refreshes;

 private:
  std::string m_dataFolder;

 public:
  // Mutable because GetExcludedList is const yet hands out a pointer through which the list can be
  // changed.
  mutable CExcludedMediaList excluded;
};

// A fake mount table: "/" and, for each extra mount point, a fixed drive.
inline CDriveModel MakeDrives(const fs::path& dir, const std::vector<fs::path>& fixed) {
  const fs::path mounts = dir / "mounts";
  std::ofstream out(mounts);
  out << "/dev/sda1 / ext4 rw 0 0\n";
  // Device letters go on from the root's "a": two extra points become /dev/sdb1 and /dev/sdc1.
  // Points are written as they stand, so they must hold no spaces, which separate the fields.
  char letter = 'b';
  for (const fs::path& point : fixed) out << "/dev/sd" << letter++ << "1 " << point.string() << " ext4 rw 0 0\n";
  // Closed here so that the whole table is on disk before the drive model gets its path.
  out.close();
  fs::create_directories(dir / "block");
  return CDriveModel(mounts.string(), (dir / "block").string());
}

// An environment over fixture folders: no extra drives, My Documents and
// the desktop below `root`, nothing excluded by default.
inline DetectEnvironment MakeEnvironment(const fs::path& root, const std::vector<fs::path>& extraDrives = {}) {
  DetectEnvironment env;
  env.drives = MakeDrives(root, extraDrives);
  env.myDocuments = (root / "Documents").string();
  env.desktop = (root / "Desktop").string();
  fs::create_directories(env.myDocuments);
  fs::create_directories(env.desktop);
  env.systemFolder.clear();
  env.programFiles.clear();
  env.skippedFolders = {(root / "home" / ".local").string(), (root / "home" / ".cache").string()};
  return env;
}

// A manager over a fake library and a recording window, in a fixture
// folder of its own.
class DetectFixture {
 public:
  // The host's initializer reads `root`, so `root` has to stay declared before `host`.
  DetectFixture() : root(corvala::testing::MakeTempDir("detect")), host(root / "data") {
    fs::create_directories(root / "data");
    window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10});
    host.hwnd = window.GetSafeHwnd();
  }
  ~DetectFixture() {
    // The manager goes first, while the window, host and library it works with still exist.
    manager.reset();
    window.DestroyWindow();
  }
  CMediaDetectManager& Make(DetectEnvironment env) {
    // On a second call the new manager is built before the old one is destroyed, so both exist for
    // a moment.
    manager = std::make_unique<CMediaDetectManager>(host, library, std::move(env));
    return *manager;
  }
  CMediaDetectManager& Make() { return Make(MakeEnvironment(root)); }

  // Waits until every worker has ended, then hands the window what is
  // still queued.
  bool WaitScans() {
    // Needs a manager from Make. Pumping while waiting lets the window handle messages during the
    // scan; false means workers were still running when the time ran out.
    const bool ended = PumpUntil([&] { return !manager->HasWorkers(); }, 4 * kPumpBoundMs);
    PumpPending();
    return ended;
  }

  fs::path root;
  TestHost host;
  FakeLibrary library;
  RecordingMainWindow window;
  std::unique_ptr<CMediaDetectManager> manager;
};

}  // namespace detect_test
