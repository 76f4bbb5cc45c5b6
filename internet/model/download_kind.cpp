/*
 * Finds a file's download kind by looking up its upper-cased extension in the kind tables, and
 * loads the text of that kind.
 */
#include "internet/model/download_kind.h"

#include "platform/win/module_path.h"
#include "resources/strings/string_table.h"

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters change, so the result does not depend on the locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

UINT FindDownloadKind(std::string_view fileName) {
  const std::string_view name = PathFileName(fileName);
  const std::size_t dot = name.rfind('.');
  // "a.b.jpg" gives "JPG" and so 13010; "name." gives an empty text, which no table holds, so 0.
  const std::string upper = Upper(dot == std::string_view::npos ? name : name.substr(dot + 1));
  for (const DownloadKindTable& table : DownloadKindExtensions) {
    for (const std::string_view extension : table.extensions) {
      if (extension == upper) return table.kindTextId;
    }
  }
  return 0;
}

std::string GetDownloadKindText(std::string_view fileName) {
  const UINT id = FindDownloadKind(fileName);
  return id ? LoadResString(id) : std::string();
}
