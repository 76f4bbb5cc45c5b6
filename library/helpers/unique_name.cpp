/*
 * Picks a free path by building the plain name first and then numbered ones, testing each with
 * PathExists; nothing is created, so the name stays free only until someone takes it.
 */
#include "library/helpers/unique_name.h"

#include <climits>
#include <cstdio>
#include <string_view>

#include "imaging/settings/path_helpers.h"
#include "platform/win/temp_file.h"

bool MakeUniqueTempName(const std::string& path, std::string& out, const char* folder) {
  out.clear();
  const std::string_view fileName = GetFileNamePart(path);
  if (fileName.empty()) return false;
  const std::string_view extension = GetFileExtension(fileName);
  const std::string_view name = fileName.substr(0, fileName.size() - extension.size());

  std::string base = folder && *folder ? std::string(folder) : GetTempPath();
  // Either slash at the end is kept, so "/a" and "/a/" both lead to "/a/x.jpg".
  if (base.back() != '/' && base.back() != '\\') base.push_back('/');

  std::string candidate = base;
  candidate.append(name).append(extension);
  for (int number = 1; PathExists(candidate); ++number) {
    // Leaves before ++number can overflow; out is still empty here.
    if (number == INT_MAX) return false;
    candidate = base;
    candidate.append(name).append("(").append(std::to_string(number)).append(")").append(extension);
  }
  out = std::move(candidate);
  return true;
}
