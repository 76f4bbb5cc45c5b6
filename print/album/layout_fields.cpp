/*
 * Copies a thumbnail layout into the album's own records: one function takes just the lines' field
 * ids and align flags, the other the cell and the line rectangles too.
 */
#include "print/album/layout_fields.h"

#include "browser/thumbs/thumbnail_layout.h"

std::vector<AlbumFieldLine> AlbumFieldLinesOf(const CThumbnailLayout& layout) {
  std::vector<AlbumFieldLine> fields;
  for (const auto& line : layout.GetLines()) {
    // Null entries are skipped, so positions in the result can differ from those in the layout.
    if (line) fields.push_back(AlbumFieldLine{line->FieldID, line->AlignMode});
  }
  return fields;
}

AlbumGridLayout AlbumGridLayoutOf(const CThumbnailLayout& layout) {
  AlbumGridLayout grid;
  grid.width = layout.Width;
  grid.height = layout.Height;
  grid.thumbPosX = layout.ThumbPosX;
  grid.thumbPosY = layout.ThumbPosY;
  grid.thumbWidth = layout.ThumbWidth;
  grid.thumbHeight = layout.ThumbHeight;
  grid.thumbAlignMode = layout.ThumbAlignMode;
  for (const auto& line : layout.GetLines()) {
    if (line) grid.lines.push_back({line->FieldID, line->AlignMode, line->PosX, line->PosY, line->Width, line->Height});
  }
  return grid;
}
