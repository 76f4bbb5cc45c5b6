#pragma once
// The effects that move pixels without changing them; the progress is not
// used.
//  - CGrayEffect (5): ConvertImageToGray.
//  - CMirrorHorizontalEffect (13): MirrorRows; CMirrorVerticalEffect (14):
//    FlipRows; CRotate180Effect (15): Rotate180Rows.
//  - CRotate90Effect (16) and CRotate270Effect (17): the source turned a
//    quarter clockwise (R(i, j) = source(H - 1 - j, i)) or counter-clockwise
//    (R(i, j) = source(j, W - 1 - i)) into a picture of H x W, which is then
//    fitted into the destination keeping its aspect ratio on a border of
//    colour 0 (StretchImageInto).

#include "playback/effects/image_effect.h"

class CGrayEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CMirrorHorizontalEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CMirrorVerticalEffect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CRotate180Effect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CRotate90Effect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};

class CRotate270Effect : public CImageEffect {
 public:
  void Apply(CBaseImage* source, CBaseImage* destination, int progress) override;
};
