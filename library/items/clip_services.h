#pragma once
// What the media items need of a clip's effect and title, which the
// playback engine supplies: drawing onto a frame at a time in the clip and
// ending or releasing their working state.

class CBaseImage;

class CClipEffect {
 public:
  virtual ~CClipEffect() = default;
  virtual void Apply(CBaseImage& source, CBaseImage& target, int ms) = 0;
  virtual void End() = 0;
};

class CClipTitle {
 public:
  virtual ~CClipTitle() = default;
  virtual void DrawOnFrame(CBaseImage& source, CBaseImage& target, int ms) = 0;
  virtual void ReleaseCache() = 0;
};
