// The playing side of the timeline engine: opening, starting, seeking and
// rendering one output frame and its sound at a time. The current element
// of each track is found at the play position; the main clip, a
// transition's two clips and the overlays make the frame, and the sound of
// every track goes through rings into one chunk of 16-bit stereo per frame.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/model/base_image.h"
#include "platform/win/trace_file.h"
#include "mpeg/audio/audio_decoder.h"
#include "playback/engine/timeline_engine.h"

namespace {

// Starting value for the smallest ring fill in MixAudio. If it is still there at the end, no
// source took part in the chunk.
constexpr int kNoFill = 0xFFFFFFF;

// The preset is reset first, so a null element gives the default values and nothing remains from
// an element read earlier.
void ReadFormat(CTimelineElement* element, COutputPreset& format) {
  format = COutputPreset{};
  if (element != nullptr) element->GetOutputFormat(&format);
}

}  // namespace

// ---- the rings ----

std::uint8_t* CAudioRing::Tail() {
  // The buffer gets its full size on first use. The pointer returned is the first free byte;
  // whoever writes there must stay within Room() and then call Commit, as AppendToRing does.
  if (m_data.empty()) m_data.assign(kBytes, 0);
  return m_data.data() + m_fill;
}

// All or nothing: bytes that do not fit whole are refused with false and the ring stays as it was.
// A count of zero or less is a success that stores nothing.
bool CAudioRing::Append(const std::uint8_t* bytes, int count) {
  if (count <= 0) return true;
  if (m_fill + count > kBytes) return false;
  std::memcpy(Tail(), bytes, static_cast<std::size_t>(count));
  m_fill += count;
  return true;
}

// Drops bytes from the front and moves the rest down, so the oldest sound is at Data() again. With
// 10000 bytes held and 4000 taken, 6000 move to the start; the two ranges overlap, hence memmove.
void CAudioRing::Consume(int count) {
  // Clamping to the fill keeps the remaining count from going negative, and an empty ring leaves
  // at the next line before its unallocated buffer is touched.
  count = std::min(std::max(count, 0), m_fill);
  if (count == 0) return;
  std::memmove(m_data.data(), m_data.data() + count, static_cast<std::size_t>(m_fill - count));
  m_fill -= count;
}

// ---- the contract ----

double CTimelineEngine::OutputFrameRate() const {
  // A rate of 1.0 or less, an unset 0 included, counts as 25. What is returned is therefore above
  // 1, and GetFrameInterval can truncate it to an integer and still divide by it.
  return m_outputFormat.frameRate <= 1.0 ? 25.0 : m_outputFormat.frameRate;
}

// The case in which the source rules: its own frame interval, its own format and its sound handed
// over unmixed. GetFrameInterval, GetOutputFormat, RenderMainElement and AdvancePlayTime must
// agree on it, so they all ask here.
bool CTimelineEngine::MainIsVideoInPlayMode2() const {
  return m_playMode == 2 && m_currentElements[kMainTrack] != nullptr &&
         m_currentElements[kMainTrack]->kind == kKindVideoClip;
}

// Null both when the transition track is empty and when its element is of another class, so
// callers test the result.
CTransitionElement* CTimelineEngine::CurrentTransition() const {
  return dynamic_cast<CTransitionElement*>(m_currentElements[kTransitionTrack]);
}

int CTimelineEngine::GetFrameInterval() {
  if (MainIsVideoInPlayMode2()) return m_currentElements[kMainTrack]->GetFrameInterval();
  // The rate is truncated before the division: 29.97 gives 1000 / 29 = 34 ms. Outside the play
  // mode 2 case this value is only reported; the play time is worked out from the frame counter.
  return 1000 / static_cast<int>(OutputFrameRate());
}

int CTimelineEngine::GetAudioRate() { return m_playMode == 1 ? m_outputFormat.audioRate : m_audioRate; }

// Only stores settings; elements are opened by Start or Seek. A null format keeps the one set
// before, and the unnamed arguments are ignored.
int CTimelineEngine::Open(int mode, const COutputPreset* format, int, int, int*, int*) {
  if (format != nullptr) m_outputFormat = *format;
  m_mode = mode;
  return 1;
}

int CTimelineEngine::GetOutputFormat(COutputPreset* format) {
  if (format == nullptr) return 0;
  // The source format is also the answer when the main track is empty; TakeSourceFormat has then
  // filled it with 44100 Hz and 25 frames.
  const bool source = m_currentElements[kMainTrack] == nullptr || MainIsVideoInPlayMode2();
  *format = source ? m_sourceFormat : m_outputFormat;
  if (MainIsVideoInPlayMode2()) {
    format->playbackChannels = 2;
    format->playbackBits = 16;
  } else {
    format->playbackChannels = format->channels;
    format->playbackBits = format->bits;
  }
  return 1;
}

// Bytes of sound belonging to the current frame, at 4 bytes for a 16-bit stereo sample pair. At
// 44100 Hz and 25 frames a second that is 1764 pairs, 7056 bytes. The count is asked for by frame
// number, so the counter may move only after the frame's sound has been mixed.
int CTimelineEngine::ChunkBytes() const {
  CFrameChunker chunker;
  chunker.Setup(m_chunkRate, m_chunkFps);
  return 4 * chunker.SamplesOf(m_frameCounter);
}

// With every slot null, the next ActivateElements sees each element it finds as new and opens it.
void CTimelineEngine::CloseAndForgetAll() {
  for (CTimelineElement*& current : m_currentElements) {
    if (current) current->Close();
    current = nullptr;
  }
}

// Fills found with the element playing on each track at timeMs, null where there is none, and
// returns how many there are. The boundary is the first time at which this set can change: with a
// main clip ending at 5000 and an overlay starting at 3000 it is 3000. UINT_MAX means that nothing
// changes any more.
int CTimelineEngine::FindCurrentElements(int timeMs, CTimelineElement* found[kTrackCount], unsigned* boundary) {
  unsigned b = UINT_MAX;
  int count = 0;
  // Found first, stored once: the player's owner reads the pair from its
  // own thread.
  int mainIndex = -1;
  // Role 1 goes with the index of the main clip itself, role 2 with the index of the clip a
  // transition leads into; -1 means neither was found.
  int mainRole = -1;
  for (int t = 0; t < kTrackCount; ++t) {
    CTimelineTrack& track = m_tracks[static_cast<std::size_t>(t)];
    CTimelineElement* element = track.FindAt(timeMs);
    found[t] = element;
    if (element != nullptr) {
      ++count;
      b = std::min(b, static_cast<unsigned>(element->End()));
      if (t == kMainTrack) {
        mainIndex = track.IndexOf(element);
        mainRole = 1;
      } else if (t == kTransitionTrack) {
        auto* transition = dynamic_cast<CTransitionElement*>(element);
        mainIndex = transition && transition->nextClip ? Main().IndexOf(transition->nextClip) : -1;
        mainRole = 2;
      }
    } else if (CTimelineElement* next = track.FindNextAt(timeMs)) {
      // An empty track limits the span too, by the start of its next element.
      b = std::min(b, static_cast<unsigned>(next->start));
    }
  }
  m_currentMainIndex.store(mainIndex, std::memory_order_relaxed);
  m_currentMainRole.store(mainRole, std::memory_order_relaxed);
  // RenderFrame reads this count: at zero it asks no element and gives silence.
  m_currentCount = count;
  if (boundary) *boundary = b;
  return count;
}

// Tells whether the main clip's stream could be handed on as it is. This is only a first answer:
// ActivateElements replaces it with the flag from OpenMainElement once the clip has been opened
// that way.
int CTimelineEngine::CanPassThrough(CTimelineElement* const found[kTrackCount]) {
  CTimelineElement* main = found[kMainTrack];
  if (m_mode == 0 || main == nullptr) return 0;
  // Music does not rule it out. RenderMainElement then leaves the direct path, and MixAudio
  // decodes the clip's sound so that the music can be mixed in.
  for (int t = 0; t < kTrackCount; ++t)
    if (t != kMainTrack && t != kMusicTrack && found[t] != nullptr) return 0;
  COutputPreset format;
  ReadFormat(main, format);
  if ((format.streamClass != 1 && format.streamClass != 2) || format.sourceKind != 0 || format.streamChannels != 2)
    return 0;
  return main->kind == kKindVideoClip && main->effectState < 0 && main->titleState < 0 ? 1 : 0;
}

// Sets the source format and, from it or the output format, the rate and frame rate that
// ChunkBytes divides. It has to run again whenever the main element or the play mode changes, or
// chunks would have the length of the former clip.
void CTimelineEngine::TakeSourceFormat(CTimelineElement* main) {
  if (main != nullptr) {
    ReadFormat(main, m_sourceFormat);
  } else {
    m_sourceFormat = COutputPreset{};
    m_sourceFormat.audioRate = 44100;
    m_sourceFormat.frameRate = 25.0;
  }
  m_audioRate = m_sourceFormat.audioRate > 0 ? m_sourceFormat.audioRate : 44100;
  // Chunks follow the output format except in play mode 0, with no main element, or for a video
  // clip in play mode 2. At 25 frames, an output of 48000 Hz gives 1920 sample pairs, a 44100 Hz
  // source in play mode 0 gives 1764.
  const bool output = m_playMode != 0 && main != nullptr && !(m_playMode == 2 && main->kind == kKindVideoClip);
  if (output) {
    m_chunkRate = m_outputFormat.audioRate > 0 ? m_outputFormat.audioRate : 44100;
    m_chunkFps = OutputFrameRate();
  } else {
    m_chunkRate = m_audioRate;
    m_chunkFps = m_sourceFormat.frameRate > 1.0 ? m_sourceFormat.frameRate : 25.0;
  }
}

// Tries to open the clip for passing through and shortens the boundary to the stretch for which
// the answer holds, so that Update decides again at its end. If the clip reports a start of 1400
// when asked at 1000, the flag is 0 and the boundary 1400; asked at 1400 with a length of 5000,
// the flag is 1 and the boundary at most 6400.
int CTimelineEngine::OpenMainElement(int* flag, int timeMs, unsigned* boundary, CTimelineElement* element) {
  const unsigned end = *boundary;
  // A length of -1 stands for no known end, and the boundary is then left alone further down.
  int length = end == UINT_MAX ? -1 : static_cast<int>(end - static_cast<unsigned>(timeMs));
  int outStart = 0, outLength = 0;
  if (element->Open(1, &m_outputFormat, timeMs, length, &outStart, &outLength) != 0) {
    if (timeMs < outStart) {
      length = outStart - timeMs;
      *flag = 0;
    } else {
      length = outLength;
      *flag = 1;
    }
  } else {
    // The clip cannot be passed through here, so it is opened in the ordinary way and rendered up
    // to the full boundary.
    element->Open(0, &m_outputFormat, 0, -1, nullptr, nullptr);
    *flag = 0;
  }
  TakeSourceFormat(element);
  if (length >= 0) *boundary = std::min(end, static_cast<unsigned>(timeMs + length));
  return element->Start(*flag, timeMs, m_playMode, m_mixMusic);
}

// Makes the found elements current: one that is current already stays open, a new one is opened
// and started. The main clip is handled first when it is to be passed through, because opening it
// can change both m_passThrough and the boundary. Returns 0 when an element in the ordinary loop
// will not open.
int CTimelineEngine::ActivateElements(CTimelineElement* const found[kTrackCount], unsigned boundary) {
  bool mainDone = false;
  if (m_passThrough == 1 && found[kMainTrack] != nullptr && m_playMode == 1) {
    CTimelineElement*& current = m_currentElements[kMainTrack];
    // A clip that was current but rendered in the ordinary way must be opened again to be passed
    // through, hence the test of the previous state.
    if (current == nullptr || current != found[kMainTrack] || m_previousPassThrough != 1) {
      if (current != nullptr) current->Close();
      int flag = 0;
      unsigned b = boundary;
      OpenMainElement(&flag, m_currentTime, &b, found[kMainTrack]);
      // The flag can be 0 although CanPassThrough said 1, when the stretch that can be passed
      // through starts later or the opening failed.
      m_passThrough = flag;
      m_nextBoundary = b;
      current = found[kMainTrack];
    } else {
      m_nextBoundary = boundary;
    }
    mainDone = true;
  } else {
    m_nextBoundary = boundary;
  }
  for (int t = 0; t < kTrackCount; ++t) {
    CTimelineElement*& current = m_currentElements[static_cast<std::size_t>(t)];
    // Sound left over from the previous set of elements must not run into the new one.
    if (t == kTransitionTrack) m_transitionRing.Clear();
    if (t == kMusicTrack) m_musicRing.Clear();
    if (t == kMainTrack) {
      if (mainDone) continue;
      m_mainRing.Clear();
      // A change between passing through and rendering needs another way of opening. Closing the
      // clip and clearing its slot makes it differ from the found one, so it is opened again
      // below.
      if (m_passThrough != m_previousPassThrough && current != nullptr) {
        current->Close();
        current = nullptr;
      }
    }
    CTimelineElement* element = found[t];
    if (element == current) {
      m_advancing = false;
      continue;
    }
    if (element != nullptr) {
      if (current != nullptr) current->Close();
      if (t != kMainTrack) {
        // A failed opening leaves this track empty and ends the loop, so the tracks after it are
        // not updated.
        if (element->Open(0, &m_outputFormat, 0, -1, nullptr, nullptr) == 0) {
          current = nullptr;
          return 0;
        }
        // Elements off the main track start at 0 and the main one at the play position; when
        // seeking, Seek then moves each to its own time.
        element->Start(0, 0, m_playMode, m_mixMusic);
      } else if (!(element->inTransition >= 0 && m_advancing)) {
        // Not reached for a clip that belongs to a transition while m_advancing is still set from
        // Update: such a clip becomes current as it stands, without being opened or started again.
        if (element->Open(0, &m_outputFormat, 0, -1, nullptr, nullptr) == 0) {
          current = nullptr;
          return 0;
        }
        element->Start(0, m_currentTime, m_playMode, m_mixMusic);
      }
      m_advancing = false;
    }
    current = element;
  }
  // Must follow the loop, since the chunk length depends on which main element is now current.
  TakeSourceFormat(m_currentElements[kMainTrack]);
  m_previousPassThrough = m_passThrough;
  return 1;
}

// Refreshes what RenderFrame and GetFrameSize report about the current picture. A transition's
// class code takes precedence over that of the main clip beneath it.
void CTimelineEngine::AfterActivation() {
  CTimelineElement* main = m_currentElements[kMainTrack];
  if (main == nullptr) return;
  main->GetFrameSize(&m_frameWidth, &m_frameHeight);
  CTransitionElement* transition = CurrentTransition();
  m_classCode = transition ? transition->GetClassCode() : main->GetClassCode();
  const bool plain = main->kind == kKindMediaClip && main->GetEffect() == nullptr && main->GetTitle() == nullptr;
  // State 0 marks a still without effect or title; RenderFrame turns it to 1 after the first frame
  // and from then on reports the picture as unchanged. State 2 never gets there, so such pictures
  // are reported as changing.
  m_stillState = m_classCode == kClassStill && plain ? 0 : 2;
}

// The modes and the time are stored first because CanPassThrough, TakeSourceFormat and
// ActivateElements read them from the members.
int CTimelineEngine::Start(int mode, int timeMs, int playMode, int flag) {
  m_mode = mode;
  m_playMode = playMode;
  m_mixMusic = flag;
  m_currentTime = timeMs;
  // The first frame whose time is at or after the start, so that a start
  // or a seek lands on the frames that playing from 0 gives.
  const double fps = OutputFrameRate();
  // The floor can fall one frame short, and the loop then steps on. At 25 frames a second, 50 ms
  // gives frame 1 at 40 ms and then frame 2 at 80 ms. Times are truncated as in AdvancePlayTime,
  // so at 30 frames a reported 66 ms leads back to frame 2.
  unsigned frame = timeMs > 0 ? static_cast<unsigned>(std::floor(timeMs * fps / 1000.0)) : 0;
  while (timeMs > 0 && static_cast<int>(frame / fps * 1000) < timeMs) ++frame;
  m_frameCounter = frame;
  UpdateLength();
  // Neither 0 nor 1, so the first activation sees a change whatever CanPassThrough answers.
  m_previousPassThrough = 3;
  CloseAndForgetAll();
  CTimelineElement* found[kTrackCount] = {};
  unsigned boundary = UINT_MAX;
  FindCurrentElements(timeMs, found, &boundary);
  m_passThrough = CanPassThrough(found);
  if (ActivateElements(found, boundary) == 0) return 0;
  AfterActivation();
  return 1;
}

int CTimelineEngine::Seek(int ms) {
  // Going back to the beginning opens everything anew; for other times an element that is still
  // current stays open and is only sought.
  if (ms == 0) CloseAndForgetAll();
  m_currentTime = ms;
  const double fps = OutputFrameRate();
  unsigned frame = ms > 0 ? static_cast<unsigned>(std::floor(ms * fps / 1000.0)) : 0;
  while (ms > 0 && static_cast<int>(frame / fps * 1000) < ms) ++frame;
  // Set before the elements are sought, because playedTime counts from this frame.
  m_frameCounter = frame;
  CTimelineElement* found[kTrackCount] = {};
  unsigned boundary = UINT_MAX;
  FindCurrentElements(ms, found, &boundary);
  m_passThrough = CanPassThrough(found);
  if (ActivateElements(found, boundary) == 0) return 0;
  // Pictures, cards and transitions count their time in whole frame
  // intervals from the frame on which they began, as when played; each is
  // sought to that time. The transition goes first: it seeks its clips,
  // and the clip before it then gets its own time.
  // Their frame interval: (int)(1000 / frame rate), as each computes it.
  const int interval = static_cast<int>(1000.0 / (m_outputFormat.frameRate < 0.1 ? 25.0 : m_outputFormat.frameRate));
  // At 29.97 frames the interval is 33 ms. A still starting at 1000 begins on frame 30, so at
  // frame 60 it has counted to 1000 + 30 * 33 = 1990, although that frame's own time is 2002.
  // Other kinds are sought to the plain time.
  auto playedTime = [&](CTimelineElement* element) {
    if (element->kind != kKindMediaClip && element->kind != kKindStill && element->kind != kKindTransition) return ms;
    // The small subtraction keeps a product that rounding has pushed just above a whole number
    // from being raised to the next frame.
    const unsigned first = static_cast<unsigned>(std::ceil(fps * element->start * 0.001 - 1e-9));
    if (element->start < 0 || m_frameCounter < first) return ms;
    return element->start + static_cast<int>(m_frameCounter - first) * interval;
  };
  for (int t : {kTransitionTrack, kMainTrack, kMusicTrack, kOverlayTrack, kSecondOverlayTrack, kSecondAudioTrack}) {
    CTimelineElement* current = m_currentElements[static_cast<std::size_t>(t)];
    if (current != nullptr) current->Seek(playedTime(current));
  }
  AfterActivation();
  return 1;
}

// Does nothing until the boundary is reached, then finds and activates the elements for the next
// span. Returns the pass-through state in force.
int CTimelineEngine::Update() {
  if (m_playMode == 2) {
    if (static_cast<unsigned>(m_currentTime) < m_nextBoundary) return m_passThrough;
  } else {
    // Compared in frames: a boundary of 3000 ms at 25 frames is frame 75, so frame 74 still
    // belongs to the old elements.
    if (m_nextBoundary == UINT_MAX || m_frameCounter < OutputFrameRate() * m_nextBoundary * 0.001)
      return m_passThrough;
    // The search is made exactly at the boundary, not at the time of the frame that crossed it, so
    // an element beginning there is found however short it is.
    m_currentTime = static_cast<int>(m_nextBoundary);
  }
  // Tells ActivateElements that play has run on into the new elements, as opposed to a start or a
  // seek.
  m_advancing = true;
  CTimelineElement* found[kTrackCount] = {};
  unsigned boundary = UINT_MAX;
  FindCurrentElements(m_currentTime, found, &boundary);
  m_passThrough = CanPassThrough(found);
  ActivateElements(found, boundary);
  AfterActivation();
  return m_passThrough;
}

// Returns the picture the main clip has to render into: the frame itself without a transition,
// otherwise the from picture, or the to picture when there is no clip before. Both are kept
// between frames, made again when the frame size changes, and cleared each time.
CBaseImage* CTimelineEngine::PrepareTransitionFrames(CBaseImage* frame) {
  CTransitionElement* transition = CurrentTransition();
  CTimelineElement* main = m_currentElements[kMainTrack];
  if (transition == nullptr || main == nullptr || frame == nullptr) return frame;
  const int width = frame->GetWidth(), height = frame->GetHeight();
  for (std::unique_ptr<CImageBuffer>* image : {&m_fromImage, &m_toImage}) {
    if (!*image || (*image)->GetWidth() != width || (*image)->GetHeight() != height)
      *image = std::make_unique<CImageBuffer>(width, height, 32);
    (*image)->Clear();
  }
  // Handed over on every call because the pictures may just have been replaced; the engine still
  // owns them.
  transition->SetFrames(m_fromImage.get(), m_toImage.get());
  return transition->prevClip ? m_fromImage.get() : m_toImage.get();
}

// What one RenderFrame call renders into and reports; its steps write the
// frame and sound counts straight through to the caller.
struct CTimelineEngine::SFrameRequest {
  CBaseImage* frame;
  BYTE* audio;
  int capacity;
  int* reserved;
  int* timeMs;
  int* unchanged;
  int* interval;
  // References, not pointers: RenderFrame binds them to locals when the caller passes null, so the
  // steps can write without testing.
  int& produced;
  int& audioBytes;
};

// Renders the frame at the play position and then moves the position on. A failure returns -1
// before AdvancePlayTime, so the same frame is still due; otherwise the pass-through state is
// returned.
int CTimelineEngine::RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes,
                                 int* reserved, int* timeMs, int* unchanged, int* interval) {
  int producedLocal = 0, bytesLocal = 0;
  int& producedOut = produced ? *produced : producedLocal;
  int& bytesOut = audioBytes ? *audioBytes : bytesLocal;
  SFrameRequest request{frame, audio, std::max(audioCapacity, 0), reserved, timeMs, unchanged, interval,
                        producedOut, bytesOut};
  request.produced = 0;
  request.audioBytes = 0;
  // Judged by the state the previous call left: the first frame of a plain still reports 0, the
  // following ones 1.
  if (unchanged) *unchanged = m_classCode == kClassStill && m_stillState == 1 ? 1 : 0;
  if (m_currentCount > 0) {
    if (RenderCurrentElements(request) < 0) return -1;
  } else if (audio != nullptr) {
    // Nothing plays at this time: a chunk of silence.
    COutputPreset none{};
    MixAudio(none, none, 0, 0, audio, request.capacity, &request.audioBytes);
  }
  // After the mixing, because ChunkBytes reads the frame counter.
  AdvancePlayTime(request);
  if (m_classCode == kClassStill && m_stillState == 0) m_stillState = 1;
  return m_passThrough;
}

// The order matters: the main clip first, which also prepares the transition's pictures, then the
// next clip, the blend, the sound and last the overlays.
int CTimelineEngine::RenderCurrentElements(SFrameRequest& request) {
  if (m_mainSamples.empty()) m_mainSamples.assign(kSampleBufferBytes, 0);
  COutputPreset mainFormat{};
  COutputPreset transitionFormat{};
  int mainBytes = 0;
  int transitionBytes = 0;
  bool direct = false;
  if (RenderMainElement(request, &mainFormat, &mainBytes, &direct) < 0) return -1;
  // The sound is already in the caller's buffer, so nothing is left to mix.
  if (direct) return 0;
  if (CTransitionElement* transition = CurrentTransition()) {
    // With only one clip the main element has already filled the picture there is, so a next clip
    // is rendered only when both exist.
    if (transition->prevClip != nullptr && transition->nextClip != nullptr && m_toImage &&
        RenderTransitionNextClip(transition, mainFormat, &transitionFormat, &transitionBytes) < 0)
      return -1;
    // The transition blends its two pictures; a leading one has black in
    // place of the clip before, a trailing one in place of the clip after.
    transition->RenderFrame(request.frame, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  if (request.audio != nullptr && mainFormat.width > 0 && mainFormat.height > 0)
    MixAudio(mainFormat, transitionFormat, mainBytes, transitionBytes, request.audio, request.capacity,
             &request.audioBytes);
  if (request.reserved != nullptr) {
    *request.reserved = 0;
    // Passing through with neither sound nor picture counts as a failure, but only for a caller
    // that supplied this pointer.
    if (m_passThrough == 1 && request.audioBytes == 0 && request.produced == 0) return -1;
  }
  RenderOverlays(request.frame);
  return 0;
}

// Renders the main clip and settles how its sound travels: direct is set when the caller already
// has it, otherwise the samples wait in m_mainSamples for MixAudio. Under a transition it repeats
// until there is a picture, since the blend needs one.
int CTimelineEngine::RenderMainElement(SFrameRequest& request, COutputPreset* mainFormat, int* mainBytes,
                                       bool* direct) {
  CTimelineElement* main = m_currentElements[kMainTrack];
  const COutputPreset noTransition{};
  for (int tries = 0;; ++tries) {
    if (tries == kMaxRenderTries) {
      WriteTrace(0, "timeline: the main element gave no frame in %d tries\n", kMaxRenderTries);
      return -1;
    }
    // Inside the loop, so every try begins with cleared pictures.
    CBaseImage* target = PrepareTransitionFrames(request.frame);
    if (main == nullptr) return -1;
    std::memset(m_mainSamples.data(), 0, m_mainSamples.size());
    ReadFormat(main, *mainFormat);
    *mainBytes = 0;
    if (main->RenderFrame(target, &request.produced, m_mainSamples.data(), kSampleBufferBytes, mainBytes,
                          request.reserved, request.timeMs, request.unchanged, request.interval) < 0)
      return -1;
    *mainBytes = std::min(std::max(*mainBytes, 0), kSampleBufferBytes);
    const bool others = (m_mixMusic && m_currentElements[kMusicTrack]) || m_currentElements[kSecondAudioTrack];
    // In pass-through the sound can go out untouched only at volume 100 and with no other source
    // to mix, unless the clip gave no sound this time.
    if (MainIsVideoInPlayMode2() || (m_passThrough == 1 && main->volume == 100 && (!others || *mainBytes == 0))) {
      PassMainSoundThrough(request, *mainBytes);
      *direct = true;
      return 0;
    }
    if (CurrentTransition() == nullptr || request.produced != 0 || mainFormat->width < 1 || mainFormat->height < 1)
      return 0;
    // The try gave no picture, but its sound must not be lost: without an output buffer MixAudio
    // only stores it in the rings, ready for the frame that follows.
    MixAudio(*mainFormat, noTransition, *mainBytes, 0, nullptr, 0, nullptr);
  }
}

void CTimelineEngine::PassMainSoundThrough(SFrameRequest& request, int mainBytes) {
  // The main clip's sound as it comes; what does not fit the caller's
  // buffer waits in the main ring for the next frame.
  int& n = request.audioBytes;
  // Waiting bytes have to go out first, so new ones are queued behind them. With a buffer of 4608
  // and 5000 bytes per frame, 392 wait after the first frame; the second then holds 5392, gives
  // 4608 and leaves 784.
  if (m_mainRing.Fill() > 0) {
    m_mainRing.Append(m_mainSamples.data(), mainBytes);
    const int take = std::min(m_mainRing.Fill(), request.capacity);
    if (request.audio) std::memcpy(request.audio, m_mainRing.Data(), static_cast<std::size_t>(take));
    m_mainRing.Consume(take);
    n = take;
  } else {
    const int take = std::min(mainBytes, request.capacity);
    if (request.audio && take > 0) std::memcpy(request.audio, m_mainSamples.data(), static_cast<std::size_t>(take));
    n = take;
    m_mainRing.Append(m_mainSamples.data() + take, mainBytes - take);
  }
  if (request.audio == nullptr) n = 0;
}

// The counterpart of RenderMainElement for the clip a transition leads into. It renders into the
// to picture and leaves the sound in m_transitionSamples for the caller to mix with that of the
// main clip.
int CTimelineEngine::RenderTransitionNextClip(CTransitionElement* transition, const COutputPreset& mainFormat,
                                              COutputPreset* transitionFormat, int* transitionBytes) {
  if (m_transitionSamples.empty()) m_transitionSamples.assign(kSampleBufferBytes, 0);
  CTimelineElement* next = transition->nextClip;
  for (int tries = 0;; ++tries) {
    if (tries == kMaxRenderTries) {
      WriteTrace(0, "timeline: the transition's next clip gave no frame in %d tries\n", kMaxRenderTries);
      return -1;
    }
    std::memset(m_transitionSamples.data(), 0, m_transitionSamples.size());
    ReadFormat(next, *transitionFormat);
    int nextProduced = 0;
    *transitionBytes = 0;
    next->RenderFrame(m_toImage.get(), &nextProduced, m_transitionSamples.data(), kSampleBufferBytes,
                      transitionBytes, nullptr, nullptr, nullptr, nullptr);
    *transitionBytes = std::min(std::max(*transitionBytes, 0), kSampleBufferBytes);
    if (nextProduced != 0 || transitionFormat->width < 1 || transitionFormat->height < 1) return 0;
    // The main byte count is 0 here because those samples are still to be mixed by the caller;
    // passing them now would put them into the ring twice.
    MixAudio(mainFormat, *transitionFormat, 0, *transitionBytes, nullptr, 0, nullptr);
  }
}

void CTimelineEngine::RenderOverlays(CBaseImage* frame) {
  // The overlays go over the finished frame.
  for (int t : {kOverlayTrack, kSecondOverlayTrack}) {
    CTimelineElement* overlay = m_currentElements[static_cast<std::size_t>(t)];
    if (overlay == nullptr || frame == nullptr) continue;
    int overlayProduced = 0;
    // No sound buffer is given, so an overlay adds only its picture; the second is drawn over the
    // first.
    overlay->RenderFrame(frame, &overlayProduced, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

// Moves the position on only when a picture was produced, then reports the new time and the
// interval.
void CTimelineEngine::AdvancePlayTime(SFrameRequest& request) {
  const int i = GetFrameInterval();
  const double fps = OutputFrameRate();
  if (request.produced != 0) {
    ++m_frameCounter;
    // For a source-timed clip the step is cut at the boundary: at 990 with a boundary of 1000 and
    // an interval of 40, only 10 is added. Otherwise the time is computed anew from the counter,
    // so rounding does not pile up.
    if (MainIsVideoInPlayMode2())
      m_currentTime += std::min(static_cast<unsigned>(i), m_nextBoundary - static_cast<unsigned>(m_currentTime));
    else
      m_currentTime = static_cast<int>(m_frameCounter / fps * 1000.0);
  }
  // A passed-through clip that gives nothing more has run out before its boundary, so the position
  // jumps there and Update can go on to the next elements.
  if (m_passThrough == 1 && request.produced == 0 && request.audioBytes == 0 && m_nextBoundary != UINT_MAX) {
    // The added 1 makes up for the truncation. With a boundary of 1000 at 29.97 frames this gives
    // 30; plain truncation would give 29, which Update still takes as before the boundary.
    m_frameCounter = static_cast<unsigned>(fps * m_nextBoundary * 0.001 + 1);
    m_currentTime = static_cast<int>(m_nextBoundary);
  }
  if (request.timeMs) *request.timeMs = m_currentTime;
  if (request.interval) *request.interval = i;
}

// Adds sound to a ring at the target rate. Only the rate is converted: the bytes must already have
// the target channels and bits. False means that nothing was added.
bool CTimelineEngine::AppendToRing(CAudioRing& ring, const std::uint8_t* bytes, int count, int rate, int targetRate,
                                   int targetChannels, int targetBits) {
  if (count <= 0) return true;
  if (rate == targetRate) return ring.Append(bytes, count);
  // A source rate the resampler refuses (0) gives no sound for the chunk.
  if (!m_resampler.Setup(rate, targetChannels, targetBits, targetRate, targetChannels, targetBits)) return false;
  // The largest possible output is checked beforehand, so a piece is never cut off half way.
  if (m_resampler.MaxOutputBytes(count) > ring.Room()) return false;
  int written = 0;
  m_resampler.Resample(bytes, ring.Tail(), count, &written, ring.Room());
  // Only now is the real length known, and only committed bytes count as filled.
  ring.Commit(written);
  return true;
}

// Brings every source into its ring, then takes one chunk from each and mixes them. The shortest
// ring decides: a source that takes part with too little holds the others back, which keeps them
// in step. With a null audio pointer the rings are filled and nothing is taken out.
void CTimelineEngine::MixAudio(const COutputPreset& mainFormat, const COutputPreset& transitionFormat, int mainBytes,
                               int transitionBytes, BYTE* audio, int capacity, int* audioBytes) {
  CTimelineElement* main = m_currentElements[kMainTrack];
  // In play mode 0 everything is brought to the main clip's own rate, otherwise to that of the
  // output format.
  const bool sourceRates = m_playMode == 0 && main != nullptr;
  const int targetRate = sourceRates ? mainFormat.audioRate : m_outputFormat.audioRate;
  const int targetChannels = 2;
  const int targetBits = 16;
  const int chunk = ChunkBytes();
  int least = kNoFill;
  bool mainTakes = false, transitionTakes = false, musicTakes = false, track5Takes = false;

  // The main clip's sound.
  m_mainRing.CheckFill();
  if (mainBytes > 0) {
    // Passed-through sound is still MPEG audio and has to be decoded before it can be mixed. The
    // decoder is kept from call to call, since the stream continues across them.
    if (m_passThrough == 1) {
      if (!m_decoder) {
        m_decoder = std::make_unique<CAudioDecoder>(CAudioDecoder::kMpegAudio);
        m_decoder->Reset();
      }
      if (m_decoded.empty()) m_decoded.assign(kSampleBufferBytes, 0);
      const int decoded = m_decoder->Decode(m_mainSamples.data(), mainBytes, m_decoded.data(), kSampleBufferBytes);
      m_mainRing.Append(m_decoded.data(), decoded);
    } else {
      // Dropped as soon as ordinary sound arrives, so a later passed-through stretch starts with a
      // fresh decoder.
      m_decoder.reset();
      AppendToRing(m_mainRing, m_mainSamples.data(), mainBytes, mainFormat.audioRate, targetRate, targetChannels,
                   targetBits);
    }
  } else if (m_mainRing.Fill() < 500) {
    // With no new sound, a small remainder would take part with less than a chunk and hold back
    // all the other sources.
    m_mainRing.Clear();
  }
  if (m_mainRing.Fill() > 0) {
    least = m_mainRing.Fill();
    mainTakes = true;
  }

  // The sound of the clip a transition leads into.
  m_transitionRing.CheckFill();
  if (transitionBytes > 0)
    AppendToRing(m_transitionRing, m_transitionSamples.data(), transitionBytes, transitionFormat.audioRate,
                 targetRate, targetChannels, targetBits);
  // Takes part only when this call brought new bytes; an old remainder alone does not hold back
  // the mix.
  if (transitionBytes > 0 && m_transitionRing.Fill() > 0) {
    least = std::min(least, m_transitionRing.Fill());
    transitionTakes = true;
  }

  // The music and the second audio track.
  struct Source {
    CTimelineElement* element;
    std::vector<std::uint8_t>* samples;
    CAudioRing* ring;
    bool* takes;
  };
  const Source sources[] = {
      {m_mixMusic ? m_currentElements[kMusicTrack] : nullptr, &m_musicSamples, &m_musicRing, &musicTakes},
      {m_currentElements[kSecondAudioTrack], &m_track5Samples, &m_track5Ring, &track5Takes},
  };
  for (const Source& source : sources) {
    if (source.element == nullptr) continue;
    if (source.samples->empty()) source.samples->assign(kSampleBufferBytes, 0);
    source.ring->CheckFill();
    // The source is asked until its ring holds a whole chunk: music of
    // another rate comes resampled a little short of a frame's chunk, and
    // a frame left without sound would leave the sound behind the picture
    // for good (an encoder fed by the render then waits for sound that
    // never comes).
    for (int pulls = 0; source.ring->Fill() < chunk && pulls < kMaxSourcePulls; ++pulls) {
      COutputPreset format;
      ReadFormat(source.element, format);
      int bytes = 0;
      // Called without a picture, for the sound alone.
      source.element->RenderFrame(nullptr, nullptr, source.samples->data(), kSampleBufferBytes, &bytes, nullptr,
                                  nullptr, nullptr, nullptr);
      int rate = format.audioRate;
      if (bytes < 1) {
        // Music that has ended (or gave nothing) is silence.
        bytes = std::min(chunk, kSampleBufferBytes);
        std::memset(source.samples->data(), 0, static_cast<std::size_t>(bytes));
        // The silence is made at the target rate, so it is copied without resampling and fills the
        // chunk exactly.
        rate = targetRate;
      }
      if (!AppendToRing(*source.ring, source.samples->data(), std::min(bytes, kSampleBufferBytes), rate, targetRate,
                        targetChannels, targetBits)) {
        // A rate that cannot be converted or a full ring would fail again on the next pull.
        break;
      }
    }
    least = std::min(least, source.ring->Fill());
    *source.takes = true;
  }

  // Three outcomes. With a chunk of 7056 bytes, a shortest ring of 7000 gives no bytes and
  // everything waits for the next frame; 7056 or more is mixed; an empty ring among those taking
  // part, or no source at all, gives silence below.
  if (least != 0 && least != kNoFill) {
    if (audio == nullptr) return;
    if (least < chunk) {
      if (audioBytes) *audioBytes = 0;
      return;
    }
    // Rounded down to whole stereo pairs of 4 bytes, so a capacity of 7055 gives 7052 and left and
    // right cannot change places.
    const int take = std::min(chunk, capacity) & ~3;
    m_mixer.Reset();
    if (mainTakes) m_mixer.AddInput(m_mainRing.Data(), take, main ? main->volume : 100, 16, 2);
    if (transitionTakes) {
      CTransitionElement* transition = CurrentTransition();
      const int volume = transition && transition->nextClip ? transition->nextClip->volume : 100;
      m_mixer.AddInput(m_transitionRing.Data(), take, volume, 16, 2);
    }
    if (musicTakes) m_mixer.AddInput(m_musicRing.Data(), take, m_currentElements[kMusicTrack]->volume, 16, 2);
    if (track5Takes)
      m_mixer.AddInput(m_track5Ring.Data(), take, m_currentElements[kSecondAudioTrack]->volume, 16, 2);
    int mixed = 0;
    // If mixing fails, silence of the same length goes out and the rings are still consumed, so
    // the sound does not fall behind the picture.
    if (!m_mixer.Mix(audio, &mixed, capacity)) {
      std::memset(audio, 0, static_cast<std::size_t>(take));
      mixed = take;
    }
    if (audioBytes) *audioBytes = mixed;
    // The same number of bytes leaves each ring that took part; different amounts would shift the
    // sources against each other.
    for (auto [takes, ring] : {std::pair{mainTakes, &m_mainRing}, std::pair{transitionTakes, &m_transitionRing},
                               std::pair{musicTakes, &m_musicRing}, std::pair{track5Takes, &m_track5Ring}})
      if (takes) ring->Consume(take);
    return;
  }
  if (audio != nullptr) {
    // Same length and rounding as a mixed chunk, so silent frames last as long as the others.
    const int silence = std::min(chunk, capacity) & ~3;
    std::memset(audio, 0, static_cast<std::size_t>(silence));
    if (audioBytes) *audioBytes = silence;
  }
}

// Frees the two transition pictures; PrepareTransitionFrames makes them again when they are next
// needed.
int CTimelineEngine::Close() {
  m_fromImage.reset();
  m_toImage.reset();
  return 1;
}

int CTimelineEngine::GetFrameSize(int* width, int* height) {
  // The size stored by AfterActivation counts only while there is a main element; otherwise the
  // output format's size is given.
  const bool current = m_currentElements[kMainTrack] != nullptr && m_frameWidth > 0;
  if (width) *width = current ? m_frameWidth : static_cast<int>(m_outputFormat.width);
  if (height) *height = current ? m_frameHeight : static_cast<int>(m_outputFormat.height);
  return 1;
}

int CTimelineEngine::GetCurrentFrame(CBaseImage* image) {
  if (image == nullptr) return -1;
  // The transition is asked first, because its blend, not the main clip alone, is what is shown
  // while it plays.
  if (CTimelineElement* transition = m_currentElements[kTransitionTrack]) return transition->GetCurrentFrame(image);
  if (CTimelineElement* main = m_currentElements[kMainTrack]) return main->GetCurrentFrame(image);
  return 0;
}

int CTimelineEngine::GetAspectRatio(int* numerator, int* denominator) {
  if (CTimelineElement* transition = m_currentElements[kTransitionTrack])
    return transition->GetAspectRatio(numerator, denominator);
  if (CTimelineElement* main = m_currentElements[kMainTrack]) return main->GetAspectRatio(numerator, denominator);
  // Nothing is current: both values become 0 and so does the result, so a caller must test before
  // dividing.
  if (numerator) *numerator = 0;
  if (denominator) *denominator = 0;
  return 0;
}
