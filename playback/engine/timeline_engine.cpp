/*
 * Sets up and empties the engine's tracks, puts effects and titles on main-track clips, and
 * answers questions about the show. The engine owns the elements through its tracks, while
 * m_currentElements only points at them, so ClearTrack and the destructor drop those pointers
 * before clearing. Effect and title edits read a clip's state field to decide whether
 * m_effectCount or m_titleCount moves; HasEffects, HasTitles and NeedsRendering then rely on the
 * counts instead of walking the clips. ClearTrack and AddMusic also refresh the total length.
 */
#include "playback/engine/timeline_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mpeg/audio/audio_decoder.h"
#include "playback/effects/clip_effect.h"

CTimelineEngine::CTimelineEngine(int trackCount) {
  // A smaller request is raised to kTrackCount, because the fixed track constants index m_tracks
  // without a check: asking for 2 still makes 6.
  const int count = std::max(trackCount, kTrackCount);
  m_tracks.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) m_tracks.emplace_back(i);
  // The mask keeps the result in 0..32767 even where RAND_MAX is larger, the range SetRandom
  // promises.
  m_random = [] { return std::rand() & 0x7FFF; };
}

CTimelineEngine::~CTimelineEngine() {
  // The transitions point at the clips: they go first.
  m_currentElements.fill(nullptr);
  m_tracks[kTransitionTrack].Clear();
  for (CTimelineTrack& track : m_tracks) track.Clear();
}

CTimelineElement* CTimelineEngine::GetTrackElement(int track, int index) const {
  // The bound is kTrackCount, not the size of m_tracks, so tracks beyond the sixth cannot be
  // reached from here.
  if (track < 0 || track >= kTrackCount) return nullptr;
  return m_tracks[static_cast<std::size_t>(track)].GetAt(index);
}

const CTimelineTrack* CTimelineEngine::GetTrack(int track) const {
  if (track < 0 || track >= kTrackCount) return nullptr;
  return &m_tracks[static_cast<std::size_t>(track)];
}

int CTimelineEngine::ClearTrack(int track) {
  if (track < 0 || track >= kTrackCount) return -1;
  if (track == kTransitionTrack) {
    // The clips' links name the transitions: clearing them is removing
    // every transition.
    RemoveAllTransitions();
    m_changed = 1;
    return 1;
  }
  // Close must come before the Clear below, which would leave this pointer dangling.
  if (m_currentElements[static_cast<std::size_t>(track)]) m_currentElements[static_cast<std::size_t>(track)]->Close();
  m_currentElements[static_cast<std::size_t>(track)] = nullptr;
  if (track == kMainTrack) {
    // Transitions join clips: without the clips they have nothing to join.
    if (m_currentElements[kTransitionTrack]) m_currentElements[kTransitionTrack]->Close();
    m_currentElements[kTransitionTrack] = nullptr;
    // Cleared directly, without resetting the clips' links, since the clips go too. It precedes
    // clearing the main track because transitions point at their clips.
    Transitions().Clear();
    m_videoClipCount = 0;
    m_effectCount = 0;
    m_titleCount = 0;
  }
  m_tracks[static_cast<std::size_t>(track)].Clear();
  UpdateLength();
  m_changed = 1;
  return 1;
}

int CTimelineEngine::AddMusic(std::unique_ptr<CTimelineElement> music) {
  if (!music) return -1;
  CTimelineTrack& track = m_tracks[kMusicTrack];
  // Inserting at the current count appends, so the indices of earlier music stay valid.
  const int index = track.InsertAt(std::move(music), track.GetCount());
  UpdateLength();
  m_changed = 1;
  return index;
}

// Compares addresses only and does not close the element; a caller that needs it closed must do so
// itself.
void CTimelineEngine::ForgetCurrent(const CTimelineElement* element) {
  for (CTimelineElement*& current : m_currentElements)
    if (current == element) current = nullptr;
}

void CTimelineEngine::ReleaseTrackFrames() {
  for (CTimelineElement*& current : m_currentElements) {
    if (current) current->Close();
    current = nullptr;
  }
}

// Music does not count towards the total, but its end is what is returned. With clips ending at
// 8000, an overlay at 9000 and music at 12000, m_totalLength becomes 9000 and the result is 12000.
int CTimelineEngine::UpdateLength() {
  int total = 0;
  for (int i = 0; i < kTrackCount; ++i)
    if (i != kMusicTrack) total = std::max(total, m_tracks[static_cast<std::size_t>(i)].GetEndTime());
  m_totalLength = total;
  const int music = m_tracks[kMusicTrack].GetEndTime();
  if (music < m_totalLength) m_musicShorter = 1;
  return music;
}

int CTimelineEngine::EditFrameInterval() {
  const int interval = GetFrameInterval();
  // The fallback also keeps CanCarryTransition from dividing by zero.
  return interval == 0 ? 40 : interval;
}

bool CTimelineEngine::CanCarryTransition(CTimelineElement* clip) {
  if (clip == nullptr || clip->fixed) return false;
  // The division drops a partial frame, so ten whole frames are needed: at 40 ms, 399 gives 9 and
  // is refused, 400 gives 10 and passes.
  return static_cast<unsigned>(clip->duration) / static_cast<unsigned>(EditFrameInterval()) > 9;
}

int CTimelineEngine::GetInTransition(const CTimelineElement* clip) const {
  return IsClipKind(clip) ? clip->inTransition : -1;
}

// Writes the clip's side of the link only; the transition track is untouched, so the caller keeps
// the two in step. A result of -1 means either a refused element or a link set to none.
int CTimelineEngine::SetInTransition(CTimelineElement* clip, int index) {
  if (!IsClipKind(clip)) return -1;
  clip->inTransition = index;
  return index;
}

int CTimelineEngine::GetOutTransition(const CTimelineElement* clip) const {
  return IsClipKind(clip) ? clip->outTransition : -1;
}

int CTimelineEngine::SetOutTransition(CTimelineElement* clip, int index) {
  if (!IsClipKind(clip)) return -1;
  clip->outTransition = index;
  return index;
}

int CTimelineEngine::GetTitleState(const CTimelineElement* element) const {
  return IsClipKind(element) ? element->titleState : -1;
}

CTransitionElement* CTimelineEngine::GetTransition(int index) const {
  // The cast gives null for an element that is not a CTransitionElement, so callers must check the
  // result.
  return dynamic_cast<CTransitionElement*>(m_tracks[kTransitionTrack].GetAt(index));
}

// Effects and titles ------------------------------------------------------

int CTimelineEngine::SetClipEffect(int clipIndex, int type) {
  if (clipIndex < 0 || type < 0) return 0;
  auto effect = std::make_unique<CClipEffect>(type);
  CTimelineElement* clip = Main().GetAt(clipIndex);
  if (clip == nullptr || clip->fixed) return 0;
  if (!IsClipKind(clip)) return -1;
  effect->SetDuration(clip->duration);
  // Tested before effectState is set below: replacing an existing effect must not count the clip
  // twice.
  if (clip->effectState < 0) ++m_effectCount;
  clip->SetEffect(std::move(effect));
  clip->effectState = 1;
  m_changed = 1;
  return 1;
}

int CTimelineEngine::RemoveClipEffect(int clipIndex) {
  CTimelineElement* clip = Main().GetAt(clipIndex);
  if (clip == nullptr) return 0;
  if (!IsClipKind(clip)) return -1;
  // Removing from a clip that has no effect leaves the count alone, so repeating the call is
  // harmless.
  if (clip->effectState >= 0) --m_effectCount;
  clip->RemoveEffect();
  clip->effectState = -1;
  m_changed = 1;
  return 1;
}

int CTimelineEngine::DescriptorType(DescriptorList list, int index, int length) const {
  // Falls back to the first record's type, so list[0] must not be null. The length test comes
  // before list[index] is read.
  if (index < 0 || index >= length || list[index] == nullptr) return list[0][3];
  return list[index][3];
}

int CTimelineEngine::ApplyEffects(DescriptorList list, int firstClip, bool cycle) {
  // A list that starts with its end has nothing to cycle through.
  if (list == nullptr || (cycle && list[0] == nullptr)) return -1;
  int count = m_effectCount;
  int j = 0;
  // The clip index and the list position j advance separately. With cycle, two descriptors over
  // five clips give 0, 1, 0, 1, 0; without it, the walk stops at the list's end and later clips
  // keep the effects they had.
  for (int index = std::max(firstClip, 0); index < Main().GetCount(); ++index) {
    if (list[j] == nullptr) {
      if (!cycle) {
        m_effectCount = count;
        m_changed = 1;
        return 1;
      }
      j = 0;
    }
    auto effect = std::make_unique<CClipEffect>(list[j][3]);
    CTimelineElement* clip = Main().GetAt(index);
    // Skips before ++j, so a fixed clip uses up no descriptor: the next clip that takes an effect
    // gets this one.
    if (clip->fixed) continue;
    if (!IsClipKind(clip)) return -1;
    effect->SetDuration(clip->duration);
    if (clip->effectState < 0) ++count;
    clip->SetEffect(std::move(effect));
    clip->effectState = 1;
    ++j;
  }
  m_effectCount = count;
  m_changed = 1;
  return 1;
}

void CTimelineEngine::RemoveAllEffects() {
  for (int i = 0; i < Main().GetCount(); ++i) {
    CTimelineElement* clip = Main().GetAt(i);
    clip->RemoveEffect();
    if (IsClipKind(clip)) clip->effectState = -1;
  }
  m_effectCount = 0;
  // Any clip on the track marks a change, even if none had an effect.
  if (!Main().IsEmpty()) m_changed = 1;
}

IClipEffect* CTimelineEngine::GetElementEffect(CTimelineElement* element) {
  if (!IsClipKind(element)) return nullptr;
  return element->GetEffect();
}

int CTimelineEngine::SetClipTitle(int clipIndex, std::unique_ptr<IClipTitle> title, CTimelineElement* element) {
  // A negative index is refused even when element is given, although the index is not otherwise
  // used then.
  if (clipIndex < 0 || !title) return 0;
  CTimelineElement* clip = element ? element : Main().GetAt(clipIndex);
  if (clip == nullptr || clip->fixed) return 0;
  if (!IsClipKind(clip)) return -1;
  // Timing is set while title still holds the object; the move below empties it.
  title->SetTiming(clip->duration, EditFrameInterval());
  if (clip->titleState < 0) ++m_titleCount;
  clip->SetTitle(std::move(title));
  clip->titleState = 1;
  m_changed = 1;
  return 1;
}

int CTimelineEngine::RemoveClipTitle(int clipIndex, CTimelineElement* element) {
  CTimelineElement* clip = element ? element : Main().GetAt(clipIndex);
  if (clip == nullptr) return 0;
  if (!IsClipKind(clip)) return -1;
  if (clip->titleState >= 0) --m_titleCount;
  clip->RemoveTitle();
  clip->titleState = -1;
  m_changed = 1;
  return 1;
}

void CTimelineEngine::RemoveAllTitles() {
  for (int i = 0; i < Main().GetCount(); ++i) {
    CTimelineElement* clip = Main().GetAt(i);
    clip->RemoveTitle();
    if (IsClipKind(clip)) clip->titleState = -1;
  }
  m_titleCount = 0;
  if (!Main().IsEmpty()) m_changed = 1;
}

IClipTitle* CTimelineEngine::GetElementTitle(int clipIndex, CTimelineElement* element) {
  CTimelineElement* clip = element ? element : Main().GetAt(clipIndex);
  if (!IsClipKind(clip)) return nullptr;
  return clip->GetTitle();
}

// Queries -----------------------------------------------------------------

bool CTimelineEngine::HasEffects() {
  // Resets a count that fell below zero, which is why this query is not const.
  if (m_effectCount <= 0) m_effectCount = 0;
  return m_effectCount > 0;
}

bool CTimelineEngine::HasTitles() {
  if (m_titleCount <= 0) m_titleCount = 0;
  return m_titleCount > 0;
}

int CTimelineEngine::NeedsRendering() {
  // Both are called up front so that the short-circuit below cannot skip resetting either count.
  const bool effects = HasEffects();
  const bool titles = HasTitles();
  return HasTransitions() || effects || titles || HasMusic() ? 1 : 0;
}

int CTimelineEngine::GetElementMediaId(int index, CTimelineElement* element) {
  CTimelineElement* clip = element ? element : Main().GetAt(index);
  if (clip == nullptr || (clip->kind != kKindVideoClip && clip->kind != kKindMediaClip)) return -1;
  return clip->GetMediaId();
}

bool CTimelineEngine::ContainsFile(const char* path, int flag) {
  // A nonzero flag answers false without looking at the clips.
  if (flag != 0 || path == nullptr) return false;
  for (int i = 0; i < Main().GetCount(); ++i) {
    CTimelineElement* clip = Main().GetAt(i);
    if (clip->kind != kKindVideoClip) continue;
    const char* own = clip->GetFilePath();
    // Byte-for-byte comparison: the same file spelled with other letter case or separators does
    // not match.
    if (own != nullptr && std::strcmp(own, path) == 0) return true;
  }
  return false;
}

// True when the track has no video clip. Sizes start at 0, so a clip that reports none fails the
// test.
bool CTimelineEngine::AllVideosAtLeast640x480() {
  for (int i = 0; i < Main().GetCount(); ++i) {
    CTimelineElement* clip = Main().GetAt(i);
    if (clip->kind != kKindVideoClip) continue;
    int width = 0, height = 0;
    clip->GetFrameSize(&width, &height);
    if (width < 640 || height < 480) return false;
  }
  return true;
}

// Fits the first video clip's shape inside the given box; later clips have no say. Without a video
// clip, or when a size is not positive, the box comes back unchanged.
void CTimelineEngine::FitOutputSize(int width, int height, int* outWidth, int* outHeight) {
  int w = width, h = height;
  for (int i = 0; i < Main().GetCount(); ++i) {
    CTimelineElement* clip = Main().GetAt(i);
    if (clip->kind != kKindVideoClip) continue;
    int fw = 0, fh = 0;
    clip->GetFrameSize(&fw, &fh);
    if (fw > 0 && fh > 0 && width > 0 && height > 0) {
      const double e = static_cast<double>(fw) / fh;
      // A clip wider than the box keeps the full width: 1920x1080 in 640x480 gives 640x360.
      // Otherwise the height is kept: 720x1280 gives 270x480. Adding 0.5 rounds to the nearest
      // pixel.
      if (static_cast<double>(width) / height < e) {
        w = width;
        h = static_cast<int>(width / e + 0.5);
      } else {
        h = height;
        w = static_cast<int>(e * height + 0.5);
      }
    }
    // Reached even when the clip's size was unusable, so the search ends at the first video clip
    // regardless.
    break;
  }
  if (outWidth) *outWidth = w;
  if (outHeight) *outHeight = h;
}
