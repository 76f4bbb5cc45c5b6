#pragma once
// The transitions that take each destination pixel whole from `from` or from
// `to` by a shape that grows with the progress p (pixels at (x, y), centre
// (W >> 1, H >> 1)).
//
//  - CCircleTransition: `to` where (x - cx)^2 + (y - cy)^2 < r^2,
//    r = (p x max(W, H)) / 65536.
//  - CCirclesTransition: the same around the four centres (W >> 2, H >> 2),
//    (3 (W >> 2), H >> 2), (W >> 2, 3 (H >> 2)), (3 (W >> 2), 3 (H >> 2)) with
//    r = (p x max(W >> 1, H >> 1)) / 65536.
//  - CRectangleTransition: `to` where cx - c <= x < cx + c and
//    cy - a <= y < cy + a, c = ((W x p) / 65536) >> 1, a the same of H.
//  - CCrossTransition: `to` where either of the two bands holds.
//  - CFanTransition: a wedge of half-angle p x pi / 131072 (t its tangent)
//    from the middle of an edge: variant 0 the top (row y: |x - W/2| <
//    trunc(t y)), 1 the bottom (t (H - y)), 2 the left (column x: |y - H/2| <
//    trunc(t x)), 3 the right (t (W - x)). `to` is copied at 0xFFFF and above.
//  - CSweepTransition: a triangle of `to` standing on an edge, its sides
//    rising from that edge's corners at the angle p x pi / 131072: variant 0
//    the bottom edge, 1 the top, 2 the left, 3 the right. `from` at 0 or
//    below, `to` at 0xFFFF and above.

#include "playback/effects/transition.h"

class CCircleTransition : public CTransition {
 public:
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CCirclesTransition : public CTransition {
 public:
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CRectangleTransition : public CTransition {
 public:
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CCrossTransition : public CTransition {
 public:
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CFanTransition : public CTransition {
 public:
  explicit CFanTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CSweepTransition : public CTransition {
 public:
  explicit CSweepTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};
