#pragma once
// What the media items and the timeline need of a clip's effect and title,
// which the playback engine supplies: timing them to the clip, drawing onto
// a frame at a time in the clip and ending or releasing their working state.

class CBaseImage;

// The shape every frame a clip draws into is shown at: 4:3. The preview
// and the slide show show their frames in the 4:3 picture of the window,
// and the movie outputs are 4:3 discs whose frames (720 x 480 or 576, 480
// x 480, 352 x 240 or 288) have pixels that are not square. Clips fit
// their pictures and titles by this shape, not by the frame's pixels, so
// that the movie shows what the preview shows.
constexpr int kClipFrameAspectX = 4;
constexpr int kClipFrameAspectY = 3;

class IClipEffect {
 public:
  virtual ~IClipEffect() = default;
  // The clip's length in ms, over which the effect's progress runs.
  virtual void SetDuration(int ms) = 0;
  // Writes the effect of `source` at `ms` into `target`; false when it drew
  // nothing.
  virtual bool Apply(CBaseImage& source, CBaseImage& target, int ms) = 0;
  virtual void End() = 0;
};

class IClipTitle {
 public:
  virtual ~IClipTitle() = default;
  // The clip's length and frame interval in ms.
  virtual void SetTiming(int durationMs, int frameIntervalMs) = 0;
  virtual void DrawOnFrame(CBaseImage& source, CBaseImage& target, int ms) = 0;
  virtual void ReleaseCache() = 0;
};
