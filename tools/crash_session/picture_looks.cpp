/*
 * Tells whether a thumbnail looks like its file by comparing grids of mean colours. Prime and
 * Shows both go through GridOf, which decodes a file once and then answers from m_grids.
 */
#include "tools/crash_session/picture_looks.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "library/items/media_item.h"
#include "library/items/media_item_factory.h"

namespace fs = std::filesystem;

void CPictureLooks::Prime(const std::string& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".jpg") GridOf(it->path().string());
  }
}

const corvala::testing::CColourGrid* CPictureLooks::GridOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return nullptr;
  const std::pair<std::uint64_t, std::uint64_t> key{info.st_dev, info.st_ino};
  auto found = m_grids.find(key);
  if (found == m_grids.end()) {
    corvala::testing::CColourGrid grid;
    try {
      if (std::unique_ptr<CMediaItem> item = CreateMediaItem(path, 0, 0, 0)) {
        if (std::unique_ptr<CBaseImage> picture = item->GetImage(160, 120, 24, nullptr)) {
          grid = corvala::testing::ColourGridOf(*picture);
        }
      }
    } catch (const std::exception&) {
    }
    // A failed decode is kept as an empty grid, so the file is not tried again. Entries of a
    // std::map stay in place, so pointers handed out remain valid as more are added.
    found = m_grids.emplace(key, std::move(grid)).first;
  }
  return found->second.cells.empty() ? nullptr : &found->second;
}

bool CPictureLooks::Shows(CBaseImage& thumbnail, const std::string& path) {
  const corvala::testing::CColourGrid* picture = GridOf(path);
  if (picture == nullptr) return true;
  const int distance = corvala::testing::GridDistance(corvala::testing::ColourGridOf(thumbnail), *picture);
  // A negative distance counts as a different look.
  return distance >= 0 && distance < corvala::testing::kSameLookDistance;
}

CPictureLooks& PictureLooks() {
  static CPictureLooks looks;
  return looks;
}
