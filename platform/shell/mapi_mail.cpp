/*
 * Opens a mail compose window by running xdg-email with one attachment option per file. SendFiles
 * splits the ";" list and passes the paths to SendFileList, which checks PATH for the program
 * before starting it.
 */
#include "platform/shell/mapi_mail.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/shell_launcher.h"

namespace {

constexpr char kMailProgram[] = "xdg-email";

}  // namespace

bool CMapiMail::IsMailClientAvailable() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  const std::string folders(path);
  std::size_t start = 0;
  // "<=" lets an empty entry after a closing ":" be looked at too.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry is the current folder, as for the shell's search.
    const std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
    const std::string candidate = folder + "/" + kMailProgram;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

ULONG CMapiMail::SendFiles(const char* list, ULONG count) {
  if (!list || count == 0) return 0;
  const std::string text(list);
  std::vector<std::string> paths;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "/a;b;/c;" gives "/a;b" and "/c": the first ";" is followed by "b", so it belongs to the
    // name.
    if (text[i] != ';' || (i + 1 < text.size() && text[i + 1] != '/')) continue;
    if (i > start) paths.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  // The last path may come without its ";".
  if (start < text.size()) paths.push_back(text.substr(start));
  // A folder name ending in ";" would be split in two; the count then differs and nothing is sent.
  if (paths.size() != count) return 0;
  return SendFileList(paths);
}

ULONG CMapiMail::SendFileList(const std::vector<std::string>& paths, std::chrono::milliseconds wait,
                              ShellProgramFailureHandler lateFailure) {
  if (paths.empty() || !IsMailClientAvailable()) return 0;
  std::vector<std::string> args;
  // Each path is an argument of its own and no shell reads it, so spaces need no quoting.
  for (const std::string& path : paths) {
    args.push_back("--attach");
    args.push_back(path);
  }
  return RunProgram(kMailProgram, args, std::string(), wait, std::move(lateFailure)) == 0 ? 1 : 0;
}
