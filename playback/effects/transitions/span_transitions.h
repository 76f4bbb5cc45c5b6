#pragma once
// The transitions that build the frame from whole rows and spans of the two
// pictures, each copied unscaled to its place (n = (H x p) >> 16 rows,
// k = (W x p) >> 16 pixels).
//
//  - CSlideTransition: `to` moves in over a still `from`. Variant 0 up: the
//    first n rows of `to` at the bottom; 1 down: the last n rows of `to` at
//    the top; 2 left: the first k pixels of `to` at the right; 3 right: the
//    last k pixels of `to` at the left.
//  - CPushTransition: both move. 0 to right: the last k pixels of `to`, then
//    the first W - k of `from`; 1 to left: `from` from pixel k, then the
//    first k of `to`; 2 to bottom: the last n rows of `to`, then the first
//    H - n rows of `from`; 3 to top: `from` from row n, then the first n rows
//    of `to`. At 0 or below `from`, at 0x10000 `to` is copied.
//  - CSplitHorizontalTransition: rows m..m+n-1 of `to` in place, m = (H - n)
//    / 2, the rest `from`.
//  - CSplitVerticalTransition: the same across columns per row.
//  - CBlindTransition: 16 stripes of S = H / 16 rows (variants 0 down, 1 up)
//    or S = W / 16 columns (2 right, 3 left); in each stripe t = (p x S) >> 16
//    rows or columns of `to`, the first t (0, 2) or the last t (1, 3), the
//    rest `from`. The last H mod 16 rows (W mod 16 columns) show `from`. At 0
//    or below `from`, at 0xFFFF and above `to` is copied.

#include "playback/effects/transition.h"

class CSlideTransition : public CTransition {
 public:
  explicit CSlideTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CPushTransition : public CTransition {
 public:
  explicit CPushTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CSplitHorizontalTransition : public CTransition {
 public:
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CSplitVerticalTransition : public CTransition {
 public:
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CBlindTransition : public CTransition {
 public:
  explicit CBlindTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};
