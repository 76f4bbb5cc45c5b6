#pragma once
// Turns an album into the manifest tree: the fixed metadata block, one
// album element (foreground from the mark list, background from the
// background assets), and the asset slots in order: composites,
// background assets (each followed by its thumbnail), top-level assets,
// composite members (each followed by its thumbnail). Kinds the manifest
// has no element for leave their slot empty (only its comment is written);
// thumbnails of top-level assets are not written.

#include "libs/discformats/grenvik/manifest_elements.h"
#include "libs/discformats/grenvik/mpv_album.h"

namespace grenvik {

SManifest BuildManifest(const CMpvAlbum& album);

}  // namespace grenvik
