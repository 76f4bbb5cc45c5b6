#pragma once
// The short clips that stand in a copy where content was left out: a
// dropped cell, and the ends of the two discs of a split. A clip occupies
// exactly ten sectors (20,480 bytes) of the layout.

#include <cstdint>

class CVtsIfo;

enum WarningClipKind : int {
  kClipNtscContent = 0,
  kClipNtscNextDisc = 1,
  kClipNtscPreviousDisc = 2,
  kClipPalContent = 4,
  kClipPalNextDisc = 5,
  kClipPalPreviousDisc = 6,
};

// The content clip of the title set's TV standard.
int ClipKindForCell(const CVtsIfo* vts, std::uint32_t sourceSector, std::uint32_t options);

// Fills `limit` bytes of `out` with the clip of `kind` retimed to the VOBU
// it replaces (`replaced`: that VOBU's NAV pack, or null); a clip that
// cannot be had becomes padding packs. Answers the bytes filled.
std::uint32_t LoadWarningClip(int kind, const std::uint8_t* replaced, std::uint32_t limit, std::uint8_t* out);
