#pragma once
// CTimelineElement: the one frame-source contract of the timeline. The
// engine, every clip and (through CItemElement) every media item implement
// it, and the players play any of them. Times and durations are integer
// milliseconds.
//
// Kinds: 1 video clip, 2 media clip (picture), 3 music, 4 still element
// (text card), 5 transition. The clips of the main track (kinds 1, 2 and 4)
// carry a link block: the indices in the transition track of the
// transitions leading into and out of them (-1 none) and whether a title
// and an effect are set (1) or not (-1). An element whose `fixed` is 1
// takes no transition, effect or title.

#include <memory>

#include "library/items/clip_services.h"
#include "library/items/media_element.h"
#include "platform/win/types.h"
#include "playback/engine/clip_auxiliary.h"

class CBaseImage;

enum TimelineKind : int {
  kKindVideoClip = 1,
  kKindMediaClip = 2,
  kKindMusic = 3,
  kKindStill = 4,
  kKindTransition = 5,
};

// Frame class codes (GetClassCode).
enum TimelineClassCode : int {
  kClassAudio = 3,
  kClassStill = 4,
  kClassTransition = 5,
  kClassText = 6,
};

class CTimelineElement {
 public:
  CTimelineElement() = default;
  CTimelineElement(const CTimelineElement&) = delete;
  CTimelineElement& operator=(const CTimelineElement&) = delete;
  virtual ~CTimelineElement() = default;

  // The contract, in the order of its slots.
  virtual int GetDuration() { return duration; }
  // Positions the element at a time of the timeline; nonzero on success.
  virtual int Seek(int ms) = 0;
  virtual int GetFrameInterval() = 0;
  virtual int GetAudioRate() = 0;
  // Copies the output format and prepares; nonzero on success. Mode 1 asks
  // for the compressed stream to be copied (pass-through).
  virtual int Open(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
                   int* outLength) = 0;
  virtual int GetOutputFormat(COutputPreset* format) = 0;
  virtual int Start(int mode, int timeMs, int playMode, int flag) = 0;
  virtual int Update() = 0;
  // Renders the next frame into `frame` and its sound into `audio`, which
  // holds `audioCapacity` bytes and is never written beyond them. Out:
  // *produced nonzero when a frame came, *audioBytes the sound written,
  // *timeMs the play position after the frame, *interval the frame
  // interval. *unchanged, when nonzero on entry, says the frame still holds
  // the last picture.
  virtual int RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes,
                          int* reserved, int* timeMs, int* unchanged, int* interval) = 0;
  virtual int Close() = 0;
  virtual int RenderStill(CBaseImage* /*image*/, RECT* /*rect*/, int /*flag*/) { return 0; }
  virtual int GetFrameSize(int* width, int* height) = 0;
  virtual int GetClassCode() = 0;
  // Renders the current frame into `image` without advancing; -1 for a
  // null image.
  virtual int GetCurrentFrame(CBaseImage* image) = 0;
  virtual int GetAspectRatio(int* numerator, int* denominator) = 0;
  virtual int IsStill() = 0;

  // What the engine asks of the clips of the main track besides the
  // contract. The effect and title are owned by the element (a video clip
  // keeps them in its media item).
  virtual void SetEffect(std::unique_ptr<IClipEffect> effect) { m_effect = std::move(effect); }
  virtual IClipEffect* GetEffect() { return m_effect.get(); }
  virtual void RemoveEffect() { m_effect.reset(); }
  virtual void SetTitle(std::unique_ptr<IClipTitle> title) { m_title = std::move(title); }
  virtual IClipTitle* GetTitle() { return m_title.get(); }
  virtual void RemoveTitle() { m_title.reset(); }
  // The library media id of the clip's picture or video; -1 for none.
  virtual int GetMediaId() { return -1; }
  // The media file of a video clip; null for other elements.
  virtual const char* GetFilePath() { return nullptr; }
  // A video clip's trim: where in its file it begins and how long it runs.
  virtual void SetTrim(int /*inMs*/, int /*lengthMs*/) {}

  // The state the storyboard strip keeps for the element (selection,
  // layout); owned by the element and deleted with it.
  CClipAuxiliary* GetStripState() const { return m_stripState.get(); }
  void SetStripState(std::unique_ptr<CClipAuxiliary> state) { m_stripState = std::move(state); }

  int volume = 100;
  // A word a project file stores and restores with the element.
  int attribute = 0;
  int fixed = 0;
  int kind = 0;
  int start = 0;
  int duration = 0;

  // The link block of the clips of the main track.
  int inTransition = -1;
  int outTransition = -1;
  int titleState = -1;
  int effectState = -1;

  int End() const { return start + duration; }

 protected:
  std::unique_ptr<IClipEffect> m_effect;
  std::unique_ptr<IClipTitle> m_title;
  std::unique_ptr<CClipAuxiliary> m_stripState;
};

// True for the kinds that carry the link block (1, 2 and 4).
inline bool IsClipKind(const CTimelineElement* element) {
  return element != nullptr &&
         (element->kind == kKindVideoClip || element->kind == kKindMediaClip || element->kind == kKindStill);
}

// CTransitionElement: an element that joins two clips of the main track
// (neither owned; a leading transition has no previous clip, a trailing one
// no next clip) and blends their frame images (not owned, given by the
// engine).
class CTransitionElement : public CTimelineElement {
 public:
  CTransitionElement() { kind = kKindTransition; }

  void SetClips(CTimelineElement* previous, CTimelineElement* next, int durationMs) {
    prevClip = previous;
    nextClip = next;
    duration = durationMs;
  }
  void SetFrames(CBaseImage* from, CBaseImage* to) {
    m_from = from;
    m_to = to;
  }

  CTimelineElement* prevClip = nullptr;
  CTimelineElement* nextClip = nullptr;

 protected:
  CBaseImage* m_from = nullptr;
  CBaseImage* m_to = nullptr;
};
