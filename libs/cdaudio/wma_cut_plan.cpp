/*
 * Fits a list of cut lengths to the file's duration, finds a free name on disk for the next part,
 * and screens out source paths that are not to be opened.
 */
#include "libs/cdaudio/wma_cut_plan.h"

#include <sys/stat.h>

#include <cstring>
#include <strings.h>

void NormaliseWmaCuts(std::vector<std::int64_t>& cuts, std::int64_t duration) {
  if (duration <= 0 || cuts.empty() || cuts.back() != 0) return;
  std::int64_t before = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const bool last = i + 1 == cuts.size();
    if (last && cuts[i] == 0) {
      cuts[i] = duration - before;
      return;
    }
    // With cuts 40, 70, 0 and a duration of 100, the second sum is 110, so 70 becomes 60 and the 0
    // is dropped.
    if (before + cuts[i] >= duration) {
      cuts[i] = duration - before;
      cuts.resize(i + 1);
      return;
    }
    before += cuts[i];
  }
}

std::string NextWmaOutputName(const std::string& sourcePath) {
  std::string base = sourcePath;
  const std::size_t slash = base.find_last_of("/\\");
  const std::size_t dot = base.rfind('.');
  // A dot before the last slash belongs to a folder's name and must stay.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  for (unsigned number = 1;; ++number) {
    std::string name = base + "_" + std::to_string(number) + ".wma";
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return name;
  }
}

bool IsRefusedWmaSource(const char* path) {
  return path == nullptr || path[0] == '\0' || ::strncasecmp(path, "http", 4) == 0;
}
