// A Favorites folder with Internet shortcuts of any bytes: the input is
// split at each 0xFF byte into files; the first goes in as "Site.url", the
// second as "Sub/Inner.URL", the rest as "n.url" beside them, and one file
// that is not a shortcut is always there. ReadFavorites must list exactly
// the shortcuts and the folder, by name case-blind, each address within the
// profile reader's buffer and within its line.

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "internet/panes/favorites_folder.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  using corvala::fuzz::SeedFromText;
  add("one.url", SeedFromText("[InternetShortcut]\r\nURL=http://example.com/\r\n"));
  add("two.url", SeedFromText("[DEFAULT]\nBASEURL=http://a/\n[InternetShortcut]\nURL=https://b/x?y=1\nIconIndex=0\n"
                              "\xFF[InternetShortcut]\nURL=ftp://c/\n\xFF[Other]\nURL=not-this\n"));
  add("odd.url", SeedFromText("[InternetShortcut]\nURL\n=x\n[InternetShortcut\nURL=\"q\"\n\xFF\xFF"));
}

// Counts the shortcuts below `item`; checks every item on the way.
int Walk(const FavoriteItem& item, int depth) {
  Check(depth <= kFavoritesMaxDepth);
  int shortcuts = 0;
  for (std::size_t i = 0; i < item.children.size(); ++i) {
    const FavoriteItem& child = item.children[i];
    if (i > 0) Check(::strcasecmp(item.children[i - 1].name.c_str(), child.name.c_str()) <= 0);
    if (child.folder) {
      Check(child.address.empty());
      shortcuts += Walk(child, depth + 1);
    } else {
      Check(child.children.empty());
      Check(child.address.size() < 2048);
      Check(child.address.find('\n') == std::string::npos);
      ++shortcuts;
    }
  }
  return shortcuts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const fs::path root = corvala::fuzz::ScratchDir() / "Favorites";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root / "Sub", ec);
  if (ec) std::abort();
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = start;
    while (end < size && data[end] != 0xFF) ++end;
    parts.emplace_back(start, end);
    if (end >= size || parts.size() == 16) break;
    start = end + 1;
  }
  for (std::size_t n = 0; n < parts.size(); ++n) {
    const fs::path file = n == 0 ? root / "Site.url" : n == 1 ? root / "Sub" / "Inner.URL" : root / (std::to_string(n) + ".url");
    if (!corvala::fuzz::WriteFileBytes(file, data + parts[n].first, parts[n].second - parts[n].first)) std::abort();
  }
  const std::uint8_t text[] = "not a shortcut";
  corvala::fuzz::WriteFileBytes(root / "readme.txt", text, sizeof text - 1);

  const FavoriteItem favorites = ReadFavorites(root.string() + "/");
  Check(favorites.folder && favorites.name == "Favorites");
  Check(Walk(favorites, 0) == static_cast<int>(parts.size()));
  // The shortcuts but the inner one, and the folder.
  Check(favorites.children.size() == std::max<std::size_t>(parts.size(), 2));
  return 0;
}
