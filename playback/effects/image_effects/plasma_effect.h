#pragma once
// CPlasmaEffect (type 8 and every type number without a class): a moving
// pattern of colour bands blended over the source.
//
// State, built for the destination's size on the first Apply with a
// progress above 0 (or by Begin) and built afresh, phases at 0, when the
// size changes: an index
// map of one byte a pixel, a palette of 256 colours in eight segments of 32
// entries running between 16 key colours, a table of 256 cosines
// trunc(30 cos(i x 0.04908734375)), and four byte phases kept from frame to
// frame.
//
// A frame: each pixel's palette colour v is blended into the source byte s
// as (100 v + 156 s) >> 8, the pattern drawn bottom-up (pattern row i on
// destination row H - 1 - i); then the next pattern is computed: the index
// of a pixel is the low byte of cos[r0] + cos[c1] + cos[c0] + cos[r1], with
// the column phases c0, c1 stepping by 1 and 2 per pixel, the row phases r0,
// r1 by 1 and 2 per row, and the four base phases by +1, -2, -1 and +3 per
// frame. Progress 0 copies the source and leaves the state as it was.

#include <array>
#include <cstdint>
#include <vector>

#include "playback/effects/image_effect.h"

class CPlasmaEffect : public CImageEffect {
 public:
  struct Colour {
    int red;
    int green;
    int blue;
  };

  // Builds the state for the last source size seen; false when none was.
  bool Begin() override;
  // Releases the state.
  void End() override;
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;

  bool IsReady() const { return m_ready; }
  const std::array<Colour, 256>& GetPalette() const { return m_palette; }
  const std::array<int, 256>& GetCosTable() const { return m_cosTable; }
  // The palette index of pattern row `row`, column `column` for the next
  // frame to draw.
  int IndexAt(int row, int column) const;

 private:
  bool Build(int width, int height);
  void NextPattern();

  bool m_ready = false;
  int m_width = 0;
  int m_height = 0;
  int m_sourceWidth = 0;
  int m_sourceHeight = 0;
  int m_sourceDepth = 0;
  std::vector<std::uint8_t> m_indexMap;
  std::array<Colour, 256> m_palette{};
  std::array<int, 256> m_cosTable{};
  std::uint8_t m_basePhase[4] = {0, 0, 0, 0};
};
