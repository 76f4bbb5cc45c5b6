/*
 * Finds a picture for a document from its file extension. One table ties each known extension to a
 * MIME type and a generic icon name; the icon search turns these into file names, tries them in
 * the theme folders under the XDG data folders and decodes the first usable PNG through
 * CFfmpegInput, scaled to the asked size. When no file serves, a page is drawn in memory instead.
 * Nothing is cached: environment and folders are read again on each search.
 */
#include "components/media/document_icon.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "components/media/ffmpeg_input.h"

namespace {

struct TypeIcon {
  const char* extension;
  const char* mime;
  const char* generic;
};

constexpr TypeIcon kTypes[] = {
    {".doc", "application/msword", "x-office-document"},
    {".xls", "application/vnd.ms-excel", "x-office-spreadsheet"},
    {".ppt", "application/vnd.ms-powerpoint", "x-office-presentation"},
    {".mdb", "application/vnd.ms-access", "x-office-document"},
    {".mpp", "application/vnd.ms-project", "x-office-document"},
    {".vsd", "application/vnd.visio", "x-office-drawing"},
    {".txt", "text/plain", "text-x-generic"},
    {".pdf", "application/pdf", "x-office-document"},
};

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // plain char can give for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::vector<std::string> DataFolders() {
  std::vector<std::string> folders;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home) folders.emplace_back(home);
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  for (std::string item; std::getline(list, item, ':');)
    if (!item.empty()) folders.push_back(item);
  return folders;
}

// Decodes a PNG icon file and scales it to size x size BGRA.
bool ReadIconFile(const std::string& file, int size, CIconPixels& icon) {
  CFfmpegInput input;
  if (!input.Open(file) || !input.OpenVideo()) return false;
  std::vector<std::uint8_t> pixels;
  if (!input.DecodeVideoAt(0, 32, pixels)) return false;
  const int w = input.VideoWidth();
  const int h = input.VideoHeight();
  icon.width = size;
  icon.height = size;
  icon.bgra.assign(static_cast<std::size_t>(size) * size * 4, 0);
  // Nearest-neighbour scaling keeps the alpha edge of the icon intact.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Maps each target pixel back to a source pixel; as x is at most size - 1, the result stays
      // below w. From 48 to 32 pixels, x = 31 reads column 31 * 48 / 32 = 46.
      const int sx = x * w / size;
      const int sy = y * h / size;
      std::copy_n(&pixels[(static_cast<std::size_t>(sy) * w + sx) * 4], 4,
                  &icon.bgra[(static_cast<std::size_t>(y) * size + x) * 4]);
    }
  return true;
}

}  // namespace

std::string DocumentMimeType(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return {};
  const std::string ext = Lower(path.substr(dot));
  for (const TypeIcon& type : kTypes)
    if (ext == type.extension) return type.mime;
  return {};
}

CIconPixels MakeFallbackDocumentIcon(int size) {
  CIconPixels icon;
  if (size <= 0) return icon;
  icon.width = icon.height = size;
  icon.bgra.assign(static_cast<std::size_t>(size) * size * 4, 0);
  // For size 32 the page spans columns 5 to 26 and rows 2 to 29, with a fold of 8. In row 2 the
  // columns after 18 are cut; the limit moves one to the right per row, until row 10 cuts nothing.
  const int left = size / 6, right = size - size / 6 - 1, top = size / 16, bottom = size - size / 16 - 1;
  const int fold = size / 4;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      if (x > right - fold + (y - top)) continue;  // the folded corner is cut away
      std::uint8_t* p = &icon.bgra[(static_cast<std::size_t>(y) * size + x) * 4];
      const bool edge = x == left || x == right || y == top || y == bottom || x == right - fold + (y - top) ||
                        (y == top + fold && x >= right - fold);
      const std::uint8_t v = edge ? 0x80 : 0xFF;
      p[0] = p[1] = p[2] = v;
      p[3] = 0xFF;
    }
  return icon;
}

bool LoadDocumentIcon(const std::string& path, int size, CIconPixels& icon, std::string* found) {
  // Without a dot find_last_of gives npos, which min turns into the path's length: substr then
  // yields an empty suffix instead of throwing.
  const std::string ext = Lower(path.substr(std::min(path.size(), path.find_last_of('.'))));
  std::vector<std::string> names;
  for (const TypeIcon& type : kTypes)
    if (ext == type.extension) {
      std::string name = type.mime;
      std::replace(name.begin(), name.end(), '/', '-');
      names.push_back(name);
      names.emplace_back(type.generic);
    }
  names.emplace_back("text-x-generic");
  static const char* const kThemes[] = {"Adwaita", "hicolor"};
  static const char* const kSizes[] = {"32x32", "48x48", "64x64", "24x24", "96x96", "256x256", "22x22", "16x16"};
  // Names form the outer loop, so a type's own icon in a later folder still wins over a generic
  // icon in an earlier one. For .doc the order is application-msword, x-office-document,
  // text-x-generic.
  for (const std::string& name : names)
    for (const std::string& folder : DataFolders())
      for (const char* theme : kThemes)
        for (const char* sizeDir : kSizes) {
          const std::string file = folder + "/icons/" + theme + "/" + sizeDir + "/mimetypes/" + name + ".png";
          std::error_code error;
          // The error_code form reports a folder that cannot be read as no match rather than by an
          // exception.
          if (!std::filesystem::is_regular_file(file, error)) continue;
          if (ReadIconFile(file, size, icon)) {
            if (found) *found = file;
            return true;
          }
        }
  icon = MakeFallbackDocumentIcon(size);
  if (found) found->clear();
  return false;
}
