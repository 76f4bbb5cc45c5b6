/*
 * Walks a folder tree depth first and sorts its regular files into accepted and refused ones. Both
 * public functions fill a ScanState and hand it to ScanOne, which passes the same state down, so
 * the visited folders, the count and the output lists are shared by the whole walk.
 */
#include "library/helpers/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "imaging/settings/path_helpers.h"
#include "library/helpers/supported_extensions.h"

namespace {

using FolderKey = std::pair<dev_t, ino_t>;

// Outputs left null are skipped. The visited set lasts for one call, so a later scan enters the
// same folders again.
struct ScanState {
  CPathList* paths = nullptr;
  int* count = nullptr;
  int limit = 0;
  std::function<bool(std::string_view)> take;
  std::vector<std::string>* others = nullptr;
  std::set<FolderKey> visited;
};

bool KeepGoing(const ScanState& state) {
  // The caller's running count is compared, not the files found in this call: a count that starts
  // at 5 with a limit of 5 stops before the first entry.
  return state.paths || !state.count || *state.count < state.limit;
}

// The names in the folder, without "." and "..", in byte order; empty when
// the folder cannot be read.
std::vector<std::string> ReadFolderNames(const std::string& folder) {
  // All names are read and the folder is closed before the caller goes deeper, so the recursion
  // does not hold a directory open at each level.
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void ScanOne(const std::string& folder, ScanState& state, bool hidden) {
  struct stat folderInfo {};
  if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) return;
  // A folder already scanned in this call (reached again through a link)
  // is not entered again: this ends link loops.
  if (!state.visited.insert({folderInfo.st_dev, folderInfo.st_ino}).second) return;

  for (const std::string& name : ReadFolderNames(folder)) {
    if (!KeepGoing(state)) break;
    const std::string path = CombinePath(folder, name);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;  // dangling link or gone
    // Hidden is inherited: a plain name inside a dot folder is hidden too. This only keeps files
    // out of the refused list; accepted hidden files are still collected.
    const bool hiddenEntry = hidden || name.front() == '.';
    if (S_ISDIR(info.st_mode)) {
      ScanOne(path, state, hiddenEntry);
    } else if (S_ISREG(info.st_mode)) {
      // The length test comes first, so a path that is too long is refused without asking take.
      if (!FitsStoredPath(path) || !state.take(path)) {
        if (state.others && !hiddenEntry) state.others->push_back(path);
        continue;
      }
      if (state.paths) state.paths->SetAtGrow(std::make_unique<std::string>(path), -1);
      if (state.count) ++*state.count;
    }
  }
}

}  // namespace

void ScanFolderForMedia(const std::string& folder, CPathList* paths, int* count, int limit) {
  ScanState state;
  state.paths = paths;
  state.count = count;
  state.limit = limit;
  state.take = [](std::string_view path) { return IsSupportedMediaFile(path, 0) != 0; };
  ScanOne(folder, state, false);
}

void ScanFolderForFiles(const std::string& folder, const std::function<bool(std::string_view)>& take,
                        CPathList* paths, std::vector<std::string>* others) {
  ScanState state;
  state.paths = paths;
  state.take = take;
  state.others = others;
  ScanOne(folder, state, false);
}
