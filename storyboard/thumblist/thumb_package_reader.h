#pragma once
// The reader a package grid reads its thumbnails with: one of the
// program's AlbumRes packages ("TransRes", "EffectRes") kept open for as
// long as the grid holds the reader, slot = the item's index.

#include <string>

#include "storyboard/thumblist/thumb_grid_control.h"

CThumbGridControl::PackageReader MakeThumbPackageReader(const std::string& package);
