#pragma once
// CTransitionClip: the transition element of the timeline (kind 5). It
// joins two clips of the main track and blends the frame images the engine
// gives it (SetFrames) with its CTransition object at a progress that runs
// from 0 on its first frame to 0x10000 on its last.

#include <memory>

#include "playback/effects/transition.h"
#include "playback/engine/clip_auxiliary.h"
#include "playback/engine/timeline_element.h"

class CTransitionClip : public CTransitionElement {
 public:
  explicit CTransitionClip(int type);
  ~CTransitionClip() override;

  int GetType() const { return m_type; }
  CTransition* GetTransitionObject() const { return m_transition.get(); }
  void SetAuxiliary(std::unique_ptr<CClipAuxiliary> auxiliary) { m_auxiliary = std::move(auxiliary); }
  int GetElapsed() const { return m_elapsed; }
  // The progress of the next frame: (int)(elapsed / span * 0x10000), span
  // being the duration less one frame interval (1 when that is below 1),
  // so the last frame is drawn at exactly 0x10000.
  int NextProgress() const;

  int Seek(int ms) override;
  int GetFrameInterval() override { return 0; }
  int GetAudioRate() override { return 44100; }
  int Open(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
           int* outLength) override;
  int GetOutputFormat(COutputPreset* format) override;
  int Start(int mode, int timeMs, int playMode, int flag) override;
  int Update() override { return m_mode; }
  int RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes, int* reserved,
                  int* timeMs, int* unchanged, int* interval) override;
  int Close() override { return 1; }
  int GetFrameSize(int* width, int* height) override;
  int GetClassCode() override { return kClassTransition; }
  int GetCurrentFrame(CBaseImage* image) override;
  int GetAspectRatio(int* numerator, int* denominator) override;
  int IsStill() override { return 0; }

 private:
  int m_type;
  int m_elapsed = 0;
  int m_mode = 0;
  int m_frameInterval = 40;
  int m_flag = 0;
  COutputPreset m_format{};
  std::unique_ptr<CClipAuxiliary> m_auxiliary;
  std::unique_ptr<CTransition> m_transition;
};
