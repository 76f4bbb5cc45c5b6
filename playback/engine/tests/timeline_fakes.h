/*
 * Gives timeline tests clips whose kind, duration and fixed flag are chosen freely, so that layout
 * and editing can be tried without media files or decoding. A fake clip answers playback calls at
 * once with canned values and records closes and trims, which a test reads back from its public
 * fields. Transitions come from the engine's real class, with only the duration set from outside.
 */
#pragma once
// Test elements: clips of any kind that only carry their timing, and the
// engine's own transition element.

#include <memory>

#include "playback/engine/timeline_element.h"
#include "playback/engine/transition_clip.h"

class CFakeClip : public CTimelineElement {
 public:
  CFakeClip(int clipKind, int durationMs, int isFixed = 0) {
    kind = clipKind;
    duration = durationMs;
    fixed = isFixed;
  }
  int Seek(int) override { return 1; }
  int GetFrameInterval() override { return 40; }
  int GetAudioRate() override { return 44100; }
  int Open(int, const COutputPreset*, int, int, int*, int*) override { return 1; }
  int GetOutputFormat(COutputPreset* format) override {
    if (format) *format = COutputPreset{};
    return 1;
  }
  int Start(int, int, int, int) override { return 1; }
  int Update() override { return 0; }
  // Claims a picture without touching the image. The sound count is zeroed because the caller's
  // variable may still hold an older value.
  int RenderFrame(CBaseImage*, int* produced, BYTE*, int, int* audioBytes, int*, int*, int*, int*) override {
    if (produced) *produced = 1;
    if (audioBytes) *audioBytes = 0;
    return 1;
  }
  int Close() override {
    ++closes;
    return 1;
  }
  int GetFrameSize(int* width, int* height) override {
    if (width) *width = frameWidth;
    if (height) *height = frameHeight;
    return 1;
  }
  int GetClassCode() override { return kClassStill; }
  int GetCurrentFrame(CBaseImage* image) override { return image ? 1 : -1; }
  int GetAspectRatio(int* n, int* d) override {
    if (n) *n = 0;
    if (d) *d = 0;
    return 1;
  }
  // The conditional binds last, so both kinds answer 1 and other kinds 0.
  int IsStill() override { return kind == kKindMediaClip || kind == kKindStill ? 1 : 0; }
  int GetMediaId() override { return mediaId; }
  const char* GetFilePath() override { return path; }
  void SetTrim(int inMs, int lengthMs) override {
    trimIn = inMs;
    trimLength = lengthMs;
  }

  int closes = 0;
  int frameWidth = 720;
  int frameHeight = 576;
  int mediaId = 7;
  const char* path = nullptr;
  // Both stay at -1 until SetTrim is called, so a trim that starts at 0 differs from no trim.
  int trimIn = -1;
  int trimLength = -1;
};

inline std::unique_ptr<CFakeClip> FakeClip(int durationMs, int clipKind = kKindMediaClip, int isFixed = 0) {
  return std::make_unique<CFakeClip>(clipKind, durationMs, isFixed);
}

inline std::unique_ptr<CTransitionClip> FakeTransition(int durationMs, int type = 20) {
  auto transition = std::make_unique<CTransitionClip>(type);
  transition->duration = durationMs;
  return transition;
}
