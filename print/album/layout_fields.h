#pragma once
// What album templates take from a thumbnail layout of layout.cfg: its
// field lines (field id and resize flags) for rebuilding frame text lines,
// and its cell (size, picture rectangle and flags, lines with their
// rectangles) for a contact-sheet grid.

#include <vector>

#include "print/album/album_template.h"

class CThumbnailLayout;

std::vector<AlbumFieldLine> AlbumFieldLinesOf(const CThumbnailLayout& layout);
AlbumGridLayout AlbumGridLayoutOf(const CThumbnailLayout& layout);
