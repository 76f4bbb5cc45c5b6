/*
 * Answers an open-file request by copying it into the window layer's options, running that dialog
 * and packing the chosen paths into one string with NUL separators. InstallStandardFileDialog
 * registers ShowStandardFileDialog as the handler, which leaves the packing to
 * MakeMultiSelectResult. An empty packed string counts as no choice, so paths without a common
 * folder end like a cancelled dialog.
 */
#include "imaging/display/standard_file_dialog.h"

#include <string_view>

#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/win/module_path.h"

namespace {

// The flags of the request that change the dialog.
constexpr DWORD kAllowMultiSelect = 0x00000200;
constexpr DWORD kFileMustExist = 0x00001000;

// Whether `path` lies below `folder` (which has no trailing separator,
// apart from the root "/").
bool IsBelow(std::string_view path, std::string_view folder) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  // The separator is compared as well as the prefix, so /home/ab is not below /home/a. The size
  // test comes first and keeps the index in range.
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

}  // namespace

std::string MakeMultiSelectResult(const std::vector<std::string>& paths) {
  std::string result;
  if (paths.empty()) return result;
  if (paths.size() == 1) {
    result = paths.front();
    result.append(2, '\0');
    return result;
  }
  std::string_view folder = PathFolder(paths.front());
  // The folder is only ever shortened, so paths checked earlier stay below it: /a/b/x and /a/c/y
  // start with /a/b and end with /a.
  for (const std::string& path : paths) {
    while (!folder.empty() && !IsBelow(path, folder)) {
      // The root is the last folder to try; the empty view then ends the loop.
      if (folder == "/") {
        folder = {};
      } else {
        folder = PathFolder(folder);
      }
    }
  }
  if (folder.empty()) return result;
  result.assign(folder);
  result.push_back('\0');
  // Below /a, the path /a/b loses 3 characters and leaves b; the root is its own separator, so
  // there it is 1.
  const std::size_t skip = folder == "/" ? 1 : folder.size() + 1;
  for (const std::string& path : paths) {
    result.append(path, skip);
    result.push_back('\0');
  }
  result.push_back('\0');
  return result;
}

bool ShowStandardFileDialog(const OpenFileDialogRequest& request, std::string& result) {
  result.clear();
  OpenFileNameOptions options;
  options.owner = request.owner;
  options.initialFolder = request.initialFolder;
  for (const FileDialogFilterEntry& entry : request.filters) {
    options.filters.push_back({entry.description, entry.patterns});
  }
  options.multiSelect = (request.flags & kAllowMultiSelect) != 0;
  options.fileMustExist = (request.flags & kFileMustExist) != 0;
  options.maxFiles = request.maxFiles;

  std::vector<std::string> paths;
  if (!ShowOpenFileNameDialog(options, paths)) return false;
  result = MakeMultiSelectResult(paths);
  return !result.empty();
}

void InstallStandardFileDialog() { SetOpenFileDialogHandler(ShowStandardFileDialog); }
