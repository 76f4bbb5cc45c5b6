#pragma once
// CFireEffect (type 7): flames rising from the bottom of the picture.
//
// State, built for the destination's width W and H + 3 heat rows on the
// first Apply with a progress above 0 (or by Begin) and rebuilt when the
// size changes: a heat map of one byte a cell (0..254) and a palette from
// black through red and yellow to white with entries 0..49 black.
//
// A frame: the seed row (row 2) is cleared and, column by column, starts a
// run of heat with a chance of 10 in 101 (random % 101 < 10): random % 35 + 1
// cells of 254, the column after the run passed over. The heat then spreads
// upward column by column, cell (r + 1, x) becoming the average of seven
// cells around (r, x) in integer division, the map read as one run of bytes
// across row ends. Heat row 3 + k is drawn on destination row H - 1 - k as
// (100 p + 156 s) >> 8 of the palette colour p and the source byte s, so
// where there is no heat the source is darkened to 156/256.
//
// The map carries two cells of zero before its first and after its last
// cell, so that the spread's reach of two cells never leaves it, whatever
// the width. Progress 0 copies the source and leaves the state as it was.

#include <array>
#include <cstdint>
#include <vector>

#include "playback/effects/image_effect.h"
#include "playback/effects/image_effects/effect_random.h"

class CFireEffect : public CImageEffect {
 public:
  struct Colour {
    int red;
    int green;
    int blue;
  };

  CFireEffect() = default;

  // The generator of the planted runs (values 0..32767) in place of the
  // effect's own sequence.
  void SetRandom(EffectRandom random) { m_random = std::move(random); }

  bool Begin() override;
  void End() override;
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;

  bool IsReady() const { return m_ready; }
  const std::array<Colour, 256>& GetPalette() const { return m_palette; }
  // The heat of cell (row, column); -1 outside the map.
  int HeatAt(int row, int column) const;

 private:
  bool Build(int width, int rows);
  // The generator's next value held to 0..32767, so that a run is never
  // empty whatever generator is set.
  int Random();
  void Plant();
  void Spread();
  std::uint8_t* Cell(int row, int column) {
    return m_heat.data() + kGuard + static_cast<std::ptrdiff_t>(row) * m_width + column;
  }

  static constexpr int kGuard = 2;

  EffectRandom m_random;
  CEffectRandomSequence m_sequence;
  bool m_ready = false;
  int m_width = 0;
  int m_rows = 0;
  int m_sourceWidth = 0;
  int m_sourceRows = 0;
  std::vector<std::uint8_t> m_heat;
  std::array<Colour, 256> m_palette{};
};
