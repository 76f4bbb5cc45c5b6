#pragma once
// CClipEffect: the image effect attached to a clip of the timeline. Its
// progress runs from 0 at the clip's start to 0x10000 at its end:
// progress = (int)(min(t, duration) / duration * 65536) in single
// precision; a duration of 0 gives 0x10000 (the whole effect) rather than
// a division by zero.

#include <memory>

#include "library/items/clip_services.h"
#include "playback/effects/image_effect.h"

class CClipEffect : public IClipEffect {
 public:
  explicit CClipEffect(int type);
  ~CClipEffect() override;

  int GetType() const { return m_type; }
  int GetDuration() const { return m_duration; }
  CImageEffect* GetImageEffect() const { return m_effect.get(); }

  // The progress at a time in the clip, by the rule above.
  int ProgressAt(int ms) const;

  void SetDuration(int ms) override { m_duration = ms; }
  // False when the effect object could not be made.
  bool Apply(CBaseImage& source, CBaseImage& target, int ms) override;
  void End() override;
  // Deletes the effect object.
  void Destroy() { m_effect.reset(); }

 private:
  int m_type;
  int m_duration = 0;
  std::unique_ptr<CImageEffect> m_effect;
};
