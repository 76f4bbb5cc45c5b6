#pragma once
// The transitions that blend the two pictures' colour bytes (the fourth byte
// of a 32-bit destination pixel keeps what it held where a pixel is blended,
// and is copied where a pixel or a row is copied whole).
//
//  - CFadeTransition: out = f + ((p x (t - f)) >> 16) for every colour byte
//    (the row blend of blend_rows.h); `to` copied at 0xFFFF and above.
//  - CWipeTransition: a band of L = size / edgeDivisor lines sweeps across
//    (variant 0 up, 1 down, 2 left, 3 right), 2 (L / 2) lines of it blended
//    with the weight ((i - s) x 65536) / L of line i, s the band's first
//    line; a band that is empty (a picture smaller than edgeDivisor lines)
//    leaves a plain switch between the pictures.
//  - CDiamondTransition: a diamond of the inner picture (0 out: `to`
//    growing; 1 in: `from` shrinking) over the outer one, its two edge
//    pixels of each row o + ((i - o) >> 1).
//  - CRectangleFadeTransition: one picture scaled down (nearest pixel) in a
//    centred rectangle, blended toward the other behind it (0 fade out:
//    `from` shrinks into `to`; 1 fade in: `to` grows over `from`).
//  - CSpinTransition: `from` turns once around the centre while it shrinks
//    over `to`, and from half way fades into it (variant 0 counter-clockwise
//    on screen, 1 clockwise).

#include "playback/effects/transition.h"

class CFadeTransition : public CTransition {
 public:
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CWipeTransition : public CTransition {
 public:
  CWipeTransition(int variant, int edgeDivisor) : CTransition(variant), m_edgeDivisor(edgeDivisor) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
  int GetEdgeDivisor() const { return m_edgeDivisor; }

 private:
  int m_edgeDivisor;
};

class CDiamondTransition : public CTransition {
 public:
  explicit CDiamondTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CRectangleFadeTransition : public CTransition {
 public:
  explicit CRectangleFadeTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CSpinTransition : public CTransition {
 public:
  explicit CSpinTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};
