// MediaDetect.cfg: the input as the text of the settings file, read by the
// detection manager. Every folder it keeps has one of the six scan states,
// exists and is listed once; the watched-folder list holds each path once;
// and the list written back and read again is the same list.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/settings/path_helpers.h"
#include "import/detect/detect_library.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/path_rule.h"

namespace {

// A library that holds no media: lookups and adds answer -1, removal and the disk comparison
// answer false, so the managers run on the settings text without a real media store.
class NoLibrary : public IDetectLibrary {
 public:
  std::int32_t FindMedia(const std::string&) override { return -1; }
  void BeginAddBatch() override {}
  int AddMedia(const std::string&, bool) override { return -1; }
  void SetHidden(std::int32_t) override {}
  void SetThumbnailGeometry(const MediaScanLimits&) override {}
  bool CompareWithDisk(const CPathIndex&, const std::vector<std::string>&, std::vector<std::int32_t>&,
                       std::vector<std::string>&) override {
    return false;
  }
  std::optional<std::string> GetMediaPath(std::int32_t) override { return std::nullopt; }
  bool RemoveMedia(std::int32_t) override { return false; }
  void RenameMediaFile(std::int32_t, const std::string&) override {}
};

class Host : public IMediaDetectHost {
 public:
  explicit Host(std::string folder) : m_folder(std::move(folder)) {}
  HWND GetMainWindow() const override { return nullptr; }
  std::string GetUserDataFolder() const override { return m_folder; }
  CExcludedMediaList* GetExcludedList() const override { return nullptr; }

 private:
  std::string m_folder;
};

// TMPDIR counts only as an absolute path; unset, empty or relative gives /tmp. The process id
// keeps fuzzers running side by side from overwriting each other's file: process 4242 gets
// /tmp/media_detect_cfg.4242.
std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = CombinePath(tmp && tmp[0] == '/' ? tmp : "/tmp", "media_detect_cfg." + std::to_string(getpid()));
  CreateFolderTree(folder);
  return folder;
}

DetectEnvironment Environment() {
  DetectEnvironment env;
  // Fixed paths keep the drive list the same on every machine, so an input that aborts can be
  // replayed elsewhere.
  env.drives = CDriveModel("/nonexistent/mounts", "/nonexistent/block");  // "/" alone
  env.myDocuments = "/";
  return env;
}

// Accepts 0 to 2 and 240 to 242; 3, 239 and 243 fail.
bool IsState(std::uint8_t state) { return state <= 2 || (state >= 240 && state <= 242); }

// Aborts on the first broken rule. The inner loops start at i + 1, so each pair is compared once
// and no entry with itself.
void Check(const CMediaDetectManager& manager) {
  const auto& list = manager.GetFolderList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!IsState(list[i]->state) || list[i]->path.empty() || !PathExists(list[i]->path)) std::abort();
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (IsSamePath(list[i]->path, list[j]->path)) std::abort();
    }
  }
  const std::vector<std::string> watched = manager.GetWatchedFolderList();
  for (std::size_t i = 0; i < watched.size(); ++i) {
    if (watched[i].empty()) std::abort();
    for (std::size_t j = i + 1; j < watched.size(); ++j) {
      if (IsSamePath(watched[i], watched[j])) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = Folder();
  Host host(folder);
  NoLibrary library;
  const std::string file = CombinePath(folder, kMediaDetectFileName);
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before LoadConfig runs. Truncation drops the tail of a longer earlier input.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  std::vector<FolderEntry> first;
  {
    CMediaDetectManager manager(host, library, Environment());
    manager.LoadConfig(true, false);
    Check(manager);
    manager.CopyFolderList(first);
    // Without a saved file there is nothing to compare, so the input ends here.
    if (!manager.SaveConfig()) return 0;
  }
  // A fresh manager, made after the first is destroyed, can match only through what was saved.
  CMediaDetectManager again(host, library, Environment());
  again.LoadConfig(true, false);
  Check(again);
  std::vector<FolderEntry> second;
  again.CopyFolderList(second);
  // Equal sizes keep second[i] in range below. Order counts too, and paths must match byte for
  // byte, not just by IsSamePath.
  if (first.size() != second.size()) std::abort();
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i].state != second[i].state || first[i].path != second[i].path) std::abort();
  }
  return 0;
}
