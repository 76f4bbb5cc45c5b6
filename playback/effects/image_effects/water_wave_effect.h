#pragma once
// CWaterWaveEffect (type 6): ripples from drops falling on the picture.
//
// State, built for the destination's size on the first Apply with a
// progress above 0 (or by Begin) and rebuilt when the size changes: two
// integer height fields A and B of one cell a pixel, zero at start, the field
// `current` that takes the next drop and propagation, and the frame count.
//
// A frame:
//  1. On every twentieth frame from the first a drop falls at y = random %
//     (H + 1), then x = random % (W + 1): the cells within a radius of 5 of it
//     (dx^2 + dy^2 < 25, kept off the outer ring) gain max(W, H) in the
//     current field.
//  2. Drawing reads A: for cell i with height h, dx = h - A[i + 1] and
//     dy = h - A[i + W] displace the read to l = i + W (dy >> 3) + (dx >> 3),
//     and the colour bytes become clamp(s - dx, 0, 255) of source pixel l.
//     A pixel whose displaced index falls outside the picture, and the last
//     row, take the source pixel at their own place.
//  3. The current field takes from the other one, on every interior cell,
//     v = (sum of the eight neighbours >> 2) - F[i], F[i] = v - (v >> 6).
//  4. The fields swap roles.
// Progress 0 copies the source and leaves the state as it was.

#include <cstdint>
#include <vector>

#include "playback/effects/image_effect.h"
#include "playback/effects/image_effects/effect_random.h"

class CWaterWaveEffect : public CImageEffect {
 public:
  CWaterWaveEffect() = default;

  // The generator of the drops (values 0..32767) in place of the effect's
  // own sequence.
  void SetRandom(EffectRandom random) { m_random = std::move(random); }

  bool Begin() override;
  void End() override;
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;

  bool IsReady() const { return m_ready; }
  int GetFrameCount() const { return m_frameCount; }
  int GetCurrent() const { return m_current; }
  // Cell i of field A (0) or B (1); 0 outside.
  int HeightAt(int field, int index) const;

 private:
  bool Build(int width, int height);
  void Drop();
  void Propagate();
  int Random();

  EffectRandom m_random;
  CEffectRandomSequence m_sequence;
  bool m_ready = false;
  int m_width = 0;
  int m_height = 0;
  int m_sourceWidth = 0;
  int m_sourceHeight = 0;
  int m_current = 0;
  int m_frameCount = 0;
  std::vector<std::int32_t> m_heightA;
  std::vector<std::int32_t> m_heightB;
};
