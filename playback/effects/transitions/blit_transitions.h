#pragma once
// The transitions that build the frame from rectangles of the two pictures
// put in place: scaled with BlitImage where the rectangles differ in size,
// copied span by span where they agree. Rectangles are (left, top, right, bottom), right
// and bottom exclusive; an empty one writes nothing. Every class copies
// `from` at progress 0 and `to` at 0x10000 (and wherever its rule reaches
// the whole change).
//
//  - CStretchTransition: `to` grows from one edge (0 left, 1 right, 2 top,
//    3 bottom, a = (p x W or H) >> 16 pixels) and `from` is squeezed into the
//    rest.
//  - CStretchDoorTransition: the halves of one picture squeezed toward the
//    edges around the other scaled into the middle: 0 door out and 2 its
//    turn (`from` halves, `to` in the middle), 1 door in and 3 its turn
//    (`to` halves around `from`).
//  - CDiagonalTransition: `to` scaled into a rectangle of (p x W) >> 16 by
//    (p x H) >> 16 growing from a corner (0 bottom left, 1 bottom right,
//    2 top left, 3 top right), `from` kept around it.
//  - CLensTransition: the four quarters of one picture move unscaled toward
//    the centre (0 lens in: `from` by d = (p x W) >> 17 and e = (p x H) >> 17)
//    or out of it (1 lens out: `to`, d = W/2 - ((p x W) >> 17)), the other
//    picture kept in the frame they leave.
//  - CLensSplitTransition: two halves move apart or together, unscaled, along
//    the width (0, 1) or the height (2, 3) by a = (p x W or H) >> 17.

#include "playback/effects/transition.h"

class CStretchTransition : public CTransition {
 public:
  explicit CStretchTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CStretchDoorTransition : public CTransition {
 public:
  explicit CStretchDoorTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CDiagonalTransition : public CTransition {
 public:
  explicit CDiagonalTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CLensTransition : public CTransition {
 public:
  explicit CLensTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};

class CLensSplitTransition : public CTransition {
 public:
  explicit CLensSplitTransition(int variant) : CTransition(variant) {}
  void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int progress) override;
};
