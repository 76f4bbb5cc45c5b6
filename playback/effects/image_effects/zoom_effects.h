#pragma once
// The zoom and pan effects: each computes a source rectangle in 1/256 pixel
// from the progress p and fills the destination from it with ZoomRectInto
// (w, h the destination's width and height):
//  - CRunInEffect (0): x0 = ((w >> 3) p) >> 8, y0 = ((h >> 3) p) >> 8,
//    x1 = 256 w - x0, y1 = 256 h - y0; a plain copy at progress 0.
//  - CRunOutEffect (1): the same with 0x10000 - p; a plain copy at 0x10000.
//  - CPanRightEffect (23): a window of 7/8 x 7/8 with its top at h / 16
//    sliding from the left edge to the right; CPanLeftEffect (25) the other
//    way; CPanDownEffect (24) and CPanUpEffect (26) slide it down and up with
//    its left at w / 16.

#include "playback/effects/image_effect.h"

class CRunInEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CRunOutEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CPanRightEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CPanDownEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CPanLeftEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CPanUpEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};
