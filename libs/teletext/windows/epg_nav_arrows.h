#pragma once
// The guide grid's navigation arrows by picture id, drawn at build time by
// tools/ttx_font_maker (16 x 16; rows of '.' face, '#' arrow, 'l' light
// edge, 'd' dark edge):
// 101 earlier, 102 earlier pressed, 103 later, 104 later pressed,
// 105 rows up, 106 rows up pressed, 107 rows down, 108 rows down pressed.

constexpr int kEpgNavArrowFirst = 101;
constexpr int kEpgNavArrowLast = 108;
constexpr int kEpgNavArrowSize = 16;

// The 16 rows of the picture; null for another id.
const char* const* EpgNavArrow(int id);
