#pragma once
// CTimelineEngine: a show or a movie as tracks of timed elements, with the
// editing operations the storyboard and the slide show build it with, and
// itself a timeline element that the players play like a single clip.
//
// Tracks: 0 main (the clips, kinds 1, 2 and 4, contiguous), 1 music, 2 and
// 4 overlays, 3 transitions in timeline order, 5 a second audio track.
//
// Editing operations report by return value (1 done, 0 refused, -1 bad
// argument or missing element), throw nothing and show no message. An
// element handed to an operation is owned by the engine from then on; one
// the operation refuses is destroyed. After every accepted edit:
//  1. The first clip starts at 0; a clip starts where the previous one ends
//     or, with a transition T between clips A and B, T.start = A.end -
//     T.duration and B.start = T.start.
//  2. A leading transition starts with its next clip; a trailing one ends
//     with its previous clip.
//  3. The transition track is in timeline order and the clips' in- and
//     out-transition indices name their transitions in it.
//  4. A transition lasts at most half (duration >> 1) of each clip it
//     touches, and those clips last more than 9 frames (40 ms a frame when
//     the frame interval is 0) and are not fixed.
// Where an edit would leave a transition breaking rule 4 (a trim, a
// removal joining two clips, new durations), the transition is shortened to
// the half of its clips, or removed when a clip can no longer carry one.
//
// The engine holds no lock: one thread at a time drives it, and no edit
// runs while a player renders from it.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/pcm_samples.h"
#include "imaging/model/image_buffer.h"
#include "playback/engine/frame_chunker.h"
#include "playback/engine/timeline_element.h"
#include "playback/engine/timeline_track.h"

class CAudioDecoder;

// A ring of sound waiting to be mixed: 0x40000 bytes with a fill count;
// what does not fit is dropped.
class CAudioRing {
 public:
  static constexpr int kBytes = 0x40000;

  int Fill() const { return m_fill; }
  std::uint8_t* Data() { return m_data.data(); }
  void Clear() { m_fill = 0; }
  // A fill found above 0x3FFFF empties the ring.
  void CheckFill() {
    if (m_fill > kBytes - 1) m_fill = 0;
  }
  int Room() const { return kBytes - m_fill; }
  // Appends when the bytes fit; false (nothing appended) otherwise.
  bool Append(const std::uint8_t* bytes, int count);
  // The end of the data, for writing `count` bytes in place (the ring is
  // made on first use); Commit adds what was written.
  std::uint8_t* Tail();
  void Commit(int count) { m_fill += count; }
  // Takes `count` bytes off the front.
  void Consume(int count);

 private:
  std::vector<std::uint8_t> m_data;
  int m_fill = 0;
};

class CTimelineEngine : public CTimelineElement {
 public:
  static constexpr int kTrackCount = 6;
  static constexpr int kMainTrack = 0;
  static constexpr int kMusicTrack = 1;
  static constexpr int kOverlayTrack = 2;
  static constexpr int kTransitionTrack = 3;
  static constexpr int kSecondOverlayTrack = 4;
  static constexpr int kSecondAudioTrack = 5;
  static constexpr int kMaxTransitionDuration = 0xFFFFFFF;
  // Times are int milliseconds (about 24 days): the clips of the main track
  // end to end may last no longer. An edit that would make them longer
  // (an insertion, a trim, new durations) is refused.
  static constexpr std::int64_t kMaxTimelineMs = 0x7FFFFFFF;

  // A list of transition or effect descriptors: records whose fourth 32-bit
  // word is the type, ending with a null pointer.
  using DescriptorList = const std::int32_t* const*;

  explicit CTimelineEngine(int trackCount = kTrackCount);
  ~CTimelineEngine() override;

  // Tracks.
  CTimelineElement* GetTrackElement(int track, int index) const;
  const CTimelineTrack* GetTrack(int track) const;
  int ClearTrack(int track);
  int AddMusic(std::unique_ptr<CTimelineElement> music);
  int GetCurrentTime() const { return m_currentTime; }

  // Clip editing on the main track.
  int InsertClip(std::unique_ptr<CTimelineElement> element, int index);
  // With deleteElement false the clip is handed to *detached (destroyed when
  // that is null).
  int RemoveElement(int track, int index, bool deleteElement, CTimelineElement* node = nullptr,
                    std::unique_ptr<CTimelineElement>* detached = nullptr);
  int RemoveClip(int index, CTimelineElement* element, bool deleteElement, CTimelineElement* node = nullptr,
                 std::unique_ptr<CTimelineElement>* detached = nullptr);
  // 0 (nothing changed) when the clips would together outlast
  // kMaxTimelineMs.
  int TrimClip(int index, int inMs, int outMs, CTimelineElement* element = nullptr);
  // Pictures (media clips) last pictureMs, text cards textMs, transitions
  // transitionMs (then fitted by rule 4). -1 for a zero time, a transition
  // longer than the picture time or one that would start before the
  // timeline; 0 when the clips would together outlast kMaxTimelineMs.
  // Either refusal leaves the timeline as it was.
  int SetAllDurations(int pictureMs, int transitionMs, int textMs);
  int MoveClips(const int* selection, int count, int target, int* outFirst = nullptr);
  int ShiftElements(CTimelineElement* first, int delta, bool later, int linkDelta, CTimelineElement* node = nullptr);

  // Removing many clips in one go. Between BeginClipRemoval and
  // EndClipRemoval the tracks keep every element in place, so the indexes
  // of clips and transitions (and the clips' links) stay those of the
  // start; RemoveClipInBatch and RemoveTransitionInBatch leave the links,
  // durations and counts that RemoveElement and RemoveTransition would,
  // done in the same order (clips highest index first). EndClipRemoval
  // drops what was removed, renumbers the links and lays the track out
  // once, so a batch costs time in proportion to the clip count. No other
  // edit may run while a batch is open.
  void BeginClipRemoval();
  bool InClipRemoval() const { return m_removal != nullptr; }
  // 1, or -1 outside a batch, for a missing clip or one already removed.
  int RemoveClipInBatch(int index);
  // 1, or -1 outside a batch, for a missing transition or one already
  // removed.
  int RemoveTransitionInBatch(int index);
  void EndClipRemoval();
  // Removes the clips at the indexes (any order, repeats counted once) as
  // RemoveElement does one at a time from the highest; the count removed,
  // or -1 (nothing changed) for an index that names no clip.
  int RemoveClips(const int* indexes, int count);

  // Transitions.
  int InsertTransition(std::unique_ptr<CTimelineElement> transition, int clipIndex, CTimelineElement* node = nullptr);
  int RemoveTransition(int index, bool deleteElement, std::unique_ptr<CTimelineElement>* detached = nullptr);
  int SetTransitionDuration(int index, int durationMs);
  int GetTransitionLimits(int index, int* minimum, int* maximum);
  int GetFreeDuration(CTimelineElement* clip, bool inSide);
  int GetMinClipDuration(int clipIndex);
  int BuildShow(DescriptorList list, int durationMs, bool nextToVideo, int range);
  int ApplyTransitions(DescriptorList list, int durationMs, int firstClip);
  void RemoveAllTransitions();
  void DropInvalidTransitions();
  int CountTransitionsUpTo(int clipIndex, bool* exists) const;
  int GetInTransition(const CTimelineElement* clip) const;
  int SetInTransition(CTimelineElement* clip, int index);
  int GetOutTransition(const CTimelineElement* clip) const;
  int SetOutTransition(CTimelineElement* clip, int index);
  // The transition at an index of the transition track; null when missing.
  CTransitionElement* GetTransition(int index) const;
  // The random source of BuildShow: 0..32767.
  void SetRandom(std::function<int()> random) { m_random = std::move(random); }

  // Effects and titles.
  int SetClipEffect(int clipIndex, int type);
  int RemoveClipEffect(int clipIndex);
  int ApplyEffects(DescriptorList list, int firstClip, bool cycle);
  void RemoveAllEffects();
  IClipEffect* GetElementEffect(CTimelineElement* element);
  int SetClipTitle(int clipIndex, std::unique_ptr<IClipTitle> title, CTimelineElement* element = nullptr);
  int RemoveClipTitle(int clipIndex, CTimelineElement* element = nullptr);
  void RemoveAllTitles();
  IClipTitle* GetElementTitle(int clipIndex, CTimelineElement* element = nullptr);
  int GetTitleState(const CTimelineElement* element) const;

  // Queries.
  int UpdateLength();
  bool HasEffects();
  bool HasTitles();
  bool HasMusic() const { return !m_tracks[kMusicTrack].IsEmpty(); }
  bool HasTransitions() const { return !m_tracks[kTransitionTrack].IsEmpty(); }
  int GetMusicLength() const { return m_tracks[kMusicTrack].GetEndTime(); }
  int NeedsRendering();
  int GetElementMediaId(int index, CTimelineElement* element = nullptr);
  bool ContainsFile(const char* path, int flag);
  bool AllVideosAtLeast640x480();
  void FitOutputSize(int width, int height, int* outWidth, int* outHeight);

  int GetTotalLength() const { return m_totalLength; }
  // The durations of the main track's clips added up in 64 bits (what the
  // track would last without transitions).
  std::int64_t GetClipsLength() const;
  int GetEffectCount() const { return m_effectCount; }
  int GetTitleCount() const { return m_titleCount; }
  int GetVideoClipCount() const { return m_videoClipCount; }
  int GetMinTransitionDuration() const { return m_minTransitionDuration; }
  bool IsChanged() const { return m_changed != 0; }
  void ClearChanged() { m_changed = 0; }
  // Marks the timeline changed (an edit made outside the engine's operations).
  void MarkChanged() { m_changed = 1; }
  bool IsMusicShorter() const { return m_musicShorter != 0; }
  const COutputPreset& GetOutputPreset() const { return m_outputFormat; }

  // The frame interval the editing rules count frames with: the engine's
  // frame interval, 40 when that is 0.
  int EditFrameInterval();
  // True when a clip may carry a transition: not fixed and more than 9
  // frames long.
  bool CanCarryTransition(CTimelineElement* clip);

  // Closes the current element of every track and forgets it.
  void ReleaseTrackFrames();

  // The element contract.
  int Seek(int ms) override;
  int GetFrameInterval() override;
  int GetAudioRate() override;
  int Open(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
           int* outLength) override;
  int GetOutputFormat(COutputPreset* format) override;
  int Start(int mode, int timeMs, int playMode, int flag) override;
  int Update() override;
  int RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes, int* reserved,
                  int* timeMs, int* unchanged, int* interval) override;
  int Close() override;
  int GetFrameSize(int* width, int* height) override;
  int GetClassCode() override { return m_classCode; }
  // The sound bytes of the next output frame (the engine's chunk).
  int GetChunkBytes() const { return ChunkBytes(); }
  unsigned GetFrameCounter() const { return m_frameCounter; }
  int GetPlayMode() const { return m_playMode; }
  // The main-track element the current time falls in: its index and 1 (a
  // clip) or, inside a transition, the index of the clip it leads to and 2;
  // -1 and -1 when none was found yet. Readable from any thread.
  int GetCurrentMainIndex() const { return m_currentMainIndex.load(std::memory_order_relaxed); }
  int GetCurrentMainRole() const { return m_currentMainRole.load(std::memory_order_relaxed); }
  int GetPassThrough() const { return m_passThrough; }
  // Tries of RenderFrame's "render again until a frame comes" loops.
  static constexpr int kMaxRenderTries = 64;
  // How often one frame asks the music (or the second audio track) for
  // sound to fill its chunk.
  static constexpr int kMaxSourcePulls = 8;
  // Bytes of each sample buffer.
  static constexpr int kSampleBufferBytes = 60000;
  int GetCurrentFrame(CBaseImage* image) override;
  int GetAspectRatio(int* numerator, int* denominator) override;
  int IsStill() override { return 0; }
  int GetDuration() override { return m_totalLength; }

 private:
  CTimelineTrack& Main() { return m_tracks[kMainTrack]; }
  CTimelineTrack& Transitions() { return m_tracks[kTransitionTrack]; }
  void ForgetCurrent(const CTimelineElement* element);
  // Lays the main track out again from its first clip by rule 1 and places
  // every transition by rules 1 and 2.
  void Relayout();
  // Shortens every transition to the half of its clips and removes those
  // whose clips cannot carry one; then lays the track out again.
  void FitTransitions();
  void LowerCountsFor(const CTimelineElement* clip);
  int ReorderClips(const int* selection, int count, int target, int* first, int* last, int* newFirst);
  // Shortens a transition whose clips changed to the half of each, or
  // removes it (within the open batch) when they cannot carry one.
  void FitTransitionInBatch(int index);
  // Drops every transition whose flag is set and renumbers the clips'
  // links to the transitions kept.
  void DropMarkedTransitions(const std::vector<std::uint8_t>& gone);

  struct SClipRemoval {
    // The neighbours of each clip among those not removed; -1 for none.
    std::vector<int> previous;
    std::vector<int> next;
    std::vector<std::uint8_t> clipGone;
    std::vector<std::uint8_t> transitionGone;
    bool clipRemoved = false;
    bool transitionRemoved = false;
  };
  std::unique_ptr<SClipRemoval> m_removal;
  int DescriptorType(DescriptorList list, int index, int length) const;
  int DrawRandom();

  std::vector<CTimelineTrack> m_tracks;
  std::array<CTimelineElement*, kTrackCount> m_currentElements{};
  int m_totalLength = 0;
  int m_minTransitionDuration = 40;
  std::uint8_t m_changed = 0;
  std::uint8_t m_musicShorter = 1;
  int m_effectCount = 0;
  int m_titleCount = 0;
  int m_videoClipCount = 0;
  COutputPreset m_outputFormat{};
  std::function<int()> m_random;

  // Rendering.
  int FindCurrentElements(int timeMs, CTimelineElement* found[kTrackCount], unsigned* boundary);
  int CanPassThrough(CTimelineElement* const found[kTrackCount]);
  int ActivateElements(CTimelineElement* const found[kTrackCount], unsigned boundary);
  int OpenMainElement(int* flag, int timeMs, unsigned* boundary, CTimelineElement* element);
  void TakeSourceFormat(CTimelineElement* main);
  void AfterActivation();
  CBaseImage* PrepareTransitionFrames(CBaseImage* frame);
  // The steps of RenderFrame. The current elements' frame and sound (-1
  // when the frame cannot be made); the main element's frame, rendered
  // again while it gives none inside a transition, its sound passed through
  // as it comes where nothing is mixed in (*direct); the frame of the clip a
  // transition leads into; the overlays over the finished frame; the play
  // time after the frame.
  struct SFrameRequest;
  int RenderCurrentElements(SFrameRequest& request);
  int RenderMainElement(SFrameRequest& request, COutputPreset* mainFormat, int* mainBytes, bool* direct);
  void PassMainSoundThrough(SFrameRequest& request, int mainBytes);
  int RenderTransitionNextClip(CTransitionElement* transition, const COutputPreset& mainFormat,
                               COutputPreset* transitionFormat, int* transitionBytes);
  void RenderOverlays(CBaseImage* frame);
  void AdvancePlayTime(SFrameRequest& request);
  void MixAudio(const COutputPreset& mainFormat, const COutputPreset& transitionFormat, int mainBytes,
                int transitionBytes, BYTE* audio, int capacity, int* audioBytes);
  // Adds sound at `rate` to a ring, resampled to the target rate when they
  // differ; false when it was dropped.
  bool AppendToRing(CAudioRing& ring, const std::uint8_t* bytes, int count, int rate, int targetRate,
                    int targetChannels, int targetBits);
  int ChunkBytes() const;
  double OutputFrameRate() const;
  bool MainIsVideoInPlayMode2() const;
  CTransitionElement* CurrentTransition() const;
  void CloseAndForgetAll();

  int m_currentTime = 0;
  int m_classCode = kClassStill;
  int m_audioRate = 44100;
  int m_playMode = 0;
  int m_mode = 0;
  int m_mixMusic = 0;
  unsigned m_frameCounter = 0;
  int m_passThrough = 0;
  int m_previousPassThrough = 3;
  int m_currentCount = 0;
  unsigned m_nextBoundary = 0xFFFFFFFFu;
  std::atomic<int> m_currentMainIndex{-1};
  std::atomic<int> m_currentMainRole{-1};
  bool m_advancing = false;
  int m_stillState = 2;
  int m_frameWidth = 0;
  int m_frameHeight = 0;
  COutputPreset m_sourceFormat{};
  // The rate and frame rate the sound chunks are counted at.
  int m_chunkRate = 44100;
  double m_chunkFps = 25.0;
  std::unique_ptr<CImageBuffer> m_fromImage;
  std::unique_ptr<CImageBuffer> m_toImage;
  std::vector<std::uint8_t> m_mainSamples;
  std::vector<std::uint8_t> m_transitionSamples;
  std::vector<std::uint8_t> m_musicSamples;
  std::vector<std::uint8_t> m_track5Samples;
  std::vector<std::uint8_t> m_decoded;
  CAudioRing m_mainRing;
  CAudioRing m_transitionRing;
  CAudioRing m_musicRing;
  CAudioRing m_track5Ring;
  CPcmMixer m_mixer;
  CPcmResampler m_resampler;
  std::unique_ptr<CAudioDecoder> m_decoder;
};
