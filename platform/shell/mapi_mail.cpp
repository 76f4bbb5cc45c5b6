#include "platform/shell/mapi_mail.h"

#include <string>
#include <vector>

#include "platform/shell/shell_launcher.h"

ULONG CMapiMail::SendFiles(const char* list, ULONG count) {
  if (!list || count == 0) return 0;
  const std::string text(list);
  std::vector<std::string> paths;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ';' || (i + 1 < text.size() && text[i + 1] != '/')) continue;
    if (i > start) paths.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  if (start < text.size()) paths.push_back(text.substr(start));
  if (paths.size() != count) return 0;
  std::vector<std::string> args;
  for (const std::string& path : paths) {
    args.push_back("--attach");
    args.push_back(path);
  }
  return RunProgram("xdg-email", args, std::string()) == 0 ? 1 : 0;
}
