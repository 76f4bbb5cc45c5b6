#pragma once
// Reads a written manifest back through pugixml into plain records, the
// way a player would see it: the album's foreground and background
// references and every asset of the asset list with its locations. Checks
// on the way that every prefix used is declared on the root.

#include <string>
#include <string_view>
#include <vector>

namespace grenvik::testing {

struct SReadReference {
  std::string element;  // qualified name, e.g. "mpv:StillRef"
  std::string idRef;
  bool operator==(const SReadReference&) const = default;
};

struct SReadLocation {
  std::string filesystem;  // empty when the attribute is absent
  std::string url;
  bool operator==(const SReadLocation&) const = default;
};

struct SReadAsset {
  std::string element;  // qualified name, e.g. "mpv:Still"
  std::string id;
  std::vector<SReadLocation> locations;
  std::vector<SReadReference> references;  // composite references and rendition references
  bool operator==(const SReadAsset&) const = default;
};

struct SReadManifest {
  bool wellFormed = false;
  std::string error;  // parse error or the first undeclared prefix
  std::vector<SReadReference> foreground;
  std::vector<SReadReference> background;
  std::vector<SReadAsset> assets;
  std::size_t assetComments = 0;  // "asset N" comments in the asset list
};

SReadManifest ReadManifest(std::string_view bytes);

}  // namespace grenvik::testing
