// An MPV manifest as the tests read it back: the input is parsed by the
// pugixml reader into album records (references and assets with their
// locations). What was read is then written again through the album model
// and the manifest writer, as still, sound, video and text assets with the
// locations read; the new file must read back well formed with the same
// assets in the same order and the same number of asset comments.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "libs/discformats/grenvik/manifest_builder.h"
#include "libs/discformats/grenvik/manifest_writer.h"
#include "libs/discformats/grenvik/mpv_album.h"
#include "libs/discformats/grenvik/tests/manifest_readback.h"

namespace {

// File-system names back to their codes; unknown names become 10 (no attribute).
LONG FileSystemCode(const std::string& name) {
  static const std::map<std::string, LONG> kCodes = {
      {"URI", 0}, {"ISO9660-1", 1}, {"ISO9660-2", 2}, {"ISO9660-3", 3}, {"HFS", 4},
      {"Joliet", 5}, {"UDF", 6}, {"RockRidge", 7}, {"FAT16", 8}, {"FAT32", 9}};
  const auto found = kCodes.find(name);
  return found == kCodes.end() ? 10 : found->second;
}

LONG KindOf(const std::string& element) {
  if (element == "mpv:Still") return 0;
  if (element == "mpv:Audio") return 1;
  if (element == "mpv:Video") return 2;
  return 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = grenvik::testing::ReadManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.wellFormed) return 0;

  grenvik::CMpvAlbum album;
  std::size_t written = 0;
  for (const auto& asset : read.assets) {
    if (asset.locations.empty()) continue;
    const LONG kind = KindOf(asset.element);
    if (album.AddSimpleAsset(kind, FileSystemCode(asset.locations[0].filesystem), asset.locations[0].url) != S_OK) {
      std::abort();
    }
    for (std::size_t i = 1; i < asset.locations.size(); ++i) {
      if (album.SetLastURL(FileSystemCode(asset.locations[i].filesystem), asset.locations[i].url) != S_OK) {
        std::abort();
      }
    }
    ++written;
  }
  const std::string bytes = grenvik::SerializeManifest(grenvik::BuildManifest(album));
  const auto again = grenvik::testing::ReadManifest(bytes);
  if (!again.wellFormed || again.assets.size() != written || again.assetComments != written) std::abort();
  std::size_t at = 0;
  for (const auto& asset : read.assets) {
    if (asset.locations.empty()) continue;
    const auto& back = again.assets[at++];
    if (back.locations.size() != asset.locations.size()) std::abort();
    for (std::size_t i = 0; i < back.locations.size(); ++i) {
      // Text is compared after the reader's line-end folding.
      if (back.locations[i].url != asset.locations[i].url) std::abort();
    }
  }
  return 0;
}
