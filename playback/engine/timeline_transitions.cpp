// The transition editing operations of the timeline engine: placing, sizing,
// limiting and dropping the transitions between the clips of the main
// track, one at a time or all at once from a list of transition types.

#include <algorithm>
#include <vector>

#include "playback/engine/timeline_engine.h"
#include "playback/engine/transition_clip.h"

namespace {

// Entries of a descriptor list before its terminating null.
int ListLength(CTimelineEngine::DescriptorList list) {
  int length = 0;
  while (list[length] != nullptr) ++length;
  return length;
}

bool IsVideoOrStill(const CTimelineElement* clip) {
  return clip->kind == kKindVideoClip || clip->kind == kKindStill;
}

}  // namespace

// Counts the transitions in track order up to the joint before `clipIndex`; `clipIndex` equal to
// the clip count means the end of the track. When *exists is false the result is the index a new
// transition would take; when it is true the existing one has the index result - 1. With
// transitions before clips 0 and 1 but not before clip 2, asking for clip 2 gives 2 and false,
// asking for clip 1 gives 2 and true.
int CTimelineEngine::CountTransitionsUpTo(int clipIndex, bool* exists) const {
  const CTimelineTrack& main = m_tracks[kMainTrack];
  const int count = main.GetCount();
  if (clipIndex < 0 || clipIndex > count || count == 0 || exists == nullptr) return -1;
  int transitions = 0;
  *exists = false;
  const int upTo = std::min(clipIndex, count - 1);
  for (int i = 0; i <= upTo; ++i) {
    const CTimelineElement* clip = main.GetAt(i);
    if (!IsClipKind(clip)) return 0;
    // A transition between two clips is recorded in both of them, so counting the in side alone
    // counts it once. The trailing one has no following clip and is added below from the last
    // clip's out side.
    if (clip->inTransition >= 0) ++transitions;
  }
  if (clipIndex < count) {
    *exists = main.GetAt(clipIndex)->inTransition >= 0;
  } else {
    *exists = main.GetAt(count - 1)->outTransition >= 0;
    if (*exists) ++transitions;
  }
  return transitions;
}

// Fills an empty joint or replaces the transition already there, and returns its index or -1.
// `clipIndex` names the clip after the joint, and a `node` found on the main track overrides it.
// The call owns the element, so a refusal destroys it.
int CTimelineEngine::InsertTransition(std::unique_ptr<CTimelineElement> element, int clipIndex,
                                      CTimelineElement* node) {
  if (!element || clipIndex < 0) return -1;
  auto* transition = dynamic_cast<CTransitionElement*>(element.get());
  if (transition == nullptr) return -1;
  if (node != nullptr) {
    const int at = Main().IndexOf(node);
    if (at < 0) return -1;
    clipIndex = at;
  }
  bool exists = false;
  int t = CountTransitionsUpTo(clipIndex, &exists);
  if (t < 0) return -1;
  CTimelineElement* previous = nullptr;
  CTimelineElement* next = nullptr;
  if (!exists) {
    previous = clipIndex > 0 ? Main().GetAt(clipIndex - 1) : nullptr;
    next = Main().GetAt(clipIndex);
    // A clip refuses when the transition at its other end already takes up its whole length, since
    // nothing would be left for this one.
    auto refuses = [this](CTimelineElement* clip, int otherSide) {
      if (!CanCarryTransition(clip)) return true;
      CTransitionElement* other = otherSide >= 0 ? GetTransition(otherSide) : nullptr;
      return other != nullptr && static_cast<unsigned>(other->duration) >= static_cast<unsigned>(clip->duration);
    };
    if (previous != nullptr && refuses(previous, previous->inTransition)) return -1;
    if (next != nullptr && refuses(next, next->outTransition)) return -1;
    if (previous == nullptr && next == nullptr) return -1;
    if (previous) previous->outTransition = t;
    if (next) next->inTransition = t;
  } else {
    t -= 1;
    CTransitionElement* old = GetTransition(t);
    if (old == nullptr) return -1;
    // Both neighbours are read before the removal destroys the old transition. RemoveTransition
    // also undoes the old overlap and clears the links, so the joint is then handled like an empty
    // one and the links are set again.
    previous = old->prevClip;
    next = old->nextClip;
    RemoveTransition(t, true);
    if (previous) previous->outTransition = t;
    if (next) next->inTransition = t;
  }
  transition->prevClip = previous;
  transition->nextClip = next;
  if (previous != nullptr) {
    // Half a clip at most, so that the transitions at its two ends cannot overlap. With clips of
    // 3000 and 1000 ms a request for 2000 becomes 500; if the first clip ends at 3000, the
    // transition starts at 2500 and the next clip is pulled back to 2500 as well.
    transition->duration = std::min(transition->duration, previous->duration >> 1);
    if (next != nullptr) transition->duration = std::min(transition->duration, next->duration >> 1);
    transition->start = previous->End() - transition->duration;
  } else {
    transition->duration = std::min(transition->duration, next->duration >> 1);
    transition->start = next->start;
  }
  // A leading transition overlaps no earlier clip, so nothing moves in time, but the call is still
  // needed to renumber the links after it.
  if (next != nullptr) ShiftElements(next, previous ? transition->duration : 0, false, 1);
  Transitions().InsertAt(std::move(element), t);
  UpdateLength();
  m_changed = 1;
  return t;
}

// Undoes what InsertTransition did: the following clips move later by the overlap and the links to
// later transitions drop by one. The element is destroyed unless `deleteElement` is false and
// `detached` is given. With a 500 ms transition, a next clip at 2500 returns to 3000.
int CTimelineEngine::RemoveTransition(int index, bool deleteElement, std::unique_ptr<CTimelineElement>* detached) {
  CTransitionElement* transition = index >= 0 ? GetTransition(index) : nullptr;
  if (transition == nullptr) return -1;
  CTimelineElement* previous = transition->prevClip;
  CTimelineElement* next = transition->nextClip;
  if (previous) previous->outTransition = -1;
  if (next) next->inTransition = -1;
  if (previous && next) ShiftElements(next, transition->duration, true, -1);
  else if (next) ShiftElements(next, 0, true, -1);
  else if (previous) {
    // A trailing transition: no clip follows, nothing to renumber.
  }
  // Done while the transition still exists, before it is destroyed or handed out.
  ForgetCurrent(transition);
  m_changed = 1;
  int result = 1;
  if (deleteElement || detached == nullptr) {
    result = Transitions().RemoveAt(index);
  } else {
    *detached = Transitions().Detach(index);
  }
  UpdateLength();
  return result;
}

int CTimelineEngine::SetTransitionDuration(int index, int durationMs) {
  CTransitionElement* transition = index >= 0 ? GetTransition(index) : nullptr;
  if (transition == nullptr) return -1;
  if (durationMs == transition->duration) return 1;
  CTimelineElement* previous = transition->prevClip;
  CTimelineElement* next = transition->nextClip;
  // As unsigned, a negative duration becomes a huge number and is turned away by the same
  // half-clip tests.
  const unsigned d = static_cast<unsigned>(durationMs);
  // A change beyond the half of a clip is not taken; the call still
  // succeeds and the transition stays as it was.
  if (next != nullptr && d > static_cast<unsigned>(next->duration >> 1)) return 1;
  if (previous != nullptr && d > static_cast<unsigned>(previous->duration >> 1)) return 1;
  if (next == nullptr) {
    transition->duration = durationMs;
    transition->start = previous ? previous->End() - durationMs : 0;
    UpdateLength();
    m_changed = 1;
    return 1;
  }
  // Growing from 400 to 600 ms gives 200, and the next clip and all after it move 200 ms earlier;
  // shrinking moves them later. A leading transition overlaps no clip, so its delta is 0.
  const int delta = previous ? durationMs - transition->duration : 0;
  transition->duration = durationMs;
  transition->start = previous ? previous->End() - durationMs : 0;
  ShiftElements(next, delta < 0 ? -delta : delta, delta < 0, 0);
  m_changed = 1;
  return 1;
}

// The part of a clip that the transition on the given side leaves uncovered; -1 for no clip, the
// full duration for an element that is not a clip.
int CTimelineEngine::GetFreeDuration(CTimelineElement* clip, bool inSide) {
  if (clip == nullptr) return -1;
  if (!IsClipKind(clip)) return clip->duration;
  const int link = inSide ? clip->inTransition : clip->outTransition;
  CTransitionElement* transition = link >= 0 ? GetTransition(link) : nullptr;
  return transition ? clip->duration - transition->duration : clip->duration;
}

int CTimelineEngine::GetTransitionLimits(int index, int* minimum, int* maximum) {
  int low = m_minTransitionDuration;
  int high = kMaxTransitionDuration;
  CTransitionElement* transition = index >= 0 ? GetTransition(index) : nullptr;
  if (transition == nullptr) {
    if (minimum) *minimum = low;
    if (maximum) *maximum = high;
    return -1;
  }
  // Each neighbour is asked about its far side, since that transition is the one competing for the
  // clip. A previous clip of 4000 ms with a 1000 ms in transition leaves 3000, a next clip of 2500
  // ms with no out transition leaves 2500, and the maximum is 2500.
  const int p = GetFreeDuration(transition->prevClip, true);
  const int n = GetFreeDuration(transition->nextClip, false);
  // With no clip on either side the outputs are left unwritten.
  if (p < 0 && n < 0) return -1;
  if (p >= 0) high = p;
  if (n >= 0 && (p < 0 || n < p)) high = n;
  if (minimum) *minimum = low;
  if (maximum) *maximum = high;
  return 1;
}

int CTimelineEngine::GetMinClipDuration(int clipIndex) {
  CTimelineElement* clip = clipIndex >= 0 ? Main().GetAt(clipIndex) : nullptr;
  if (clip == nullptr) return 0;
  unsigned sum = 0;
  if (CTransitionElement* in = clip->inTransition >= 0 ? GetTransition(clip->inTransition) : nullptr)
    sum += static_cast<unsigned>(in->duration);
  if (CTransitionElement* out = clip->outTransition >= 0 ? GetTransition(clip->outTransition) : nullptr)
    sum += static_cast<unsigned>(out->duration);
  // Room for two transitions of minimum length is kept even when the clip has fewer. With a
  // minimum of 300 ms, a clip without transitions gives 600, one with 700 and 500 gives 1200.
  const unsigned least = 2u * static_cast<unsigned>(m_minTransitionDuration);
  return static_cast<int>(sum < least ? least : sum);
}

int CTimelineEngine::DrawRandom() { return m_random ? m_random() : 0; }

// Rebuilds the main track's transitions from nothing and lays the clips out again from 0. `k` is
// the place in the type list and `next` the index of the next transition. Returns 2 when a joint
// was left as a plain cut, 0 when the last clip cannot carry the closing transition, otherwise 1,
// and -1 when there is nothing to build.
int CTimelineEngine::BuildShow(DescriptorList list, int durationMs, bool nextToVideo, int range) {
  if (list == nullptr || list[0] == nullptr || durationMs == 0) return -1;
  CTimelineTrack& main = Main();
  // Without clips there is nothing to join.
  if (main.IsEmpty()) return -1;
  const int length = ListLength(list);
  ReleaseTrackFrames();
  Transitions().Clear();
  // The old links index transitions that Clear has just destroyed, and the skipped joints below
  // rely on finding -1.
  for (int i = 0; i < main.GetCount(); ++i) {
    main.GetAt(i)->inTransition = -1;
    main.GetAt(i)->outTransition = -1;
  }
  int k = 0;
  int next = 0;
  bool dropped = false;
  CTimelineElement* previous = nullptr;
  // `previous` is set in the loop's step, before `c` goes up, so that the `continue` branches
  // advance it too.
  for (int c = 0; c < main.GetCount(); previous = main.GetAt(c), ++c) {
    CTimelineElement* clip = main.GetAt(c);
    if (range > 0) {
      // Scales a draw of 0..32767 to 0..range. With a range of 4, 16384 gives 2 and 32767 gives 4,
      // which the check below turns into 0 for a list of four.
      const float draw = static_cast<float>(DrawRandom()) * static_cast<float>(range) * (1.0f / 32767.0f);
      k = static_cast<int>(draw);
    }
    // Also wraps the plain sequence: three types run 0, 1, 2, 0. A skipped joint uses up no type,
    // since `k` advances after a placed transition.
    if (k < 0 || k >= length) k = 0;
    auto element = std::make_unique<CTransitionClip>(DescriptorType(list, k, length));
    CTransitionClip* transition = element.get();
    transition->duration = durationMs;
    if (previous == nullptr) {
      clip->start = 0;
      if ((IsVideoOrStill(clip) && !nextToVideo) || !CanCarryTransition(clip)) {
        dropped = true;
        continue;
      }
      transition->duration = std::min(durationMs, clip->duration >> 1);
      transition->start = 0;
      transition->SetClips(nullptr, clip, transition->duration);
    } else {
      if (((IsVideoOrStill(previous) || IsVideoOrStill(clip)) && !nextToVideo) || !CanCarryTransition(clip) ||
          !CanCarryTransition(previous)) {
        clip->start = previous->End();
        dropped = true;
        continue;
      }
      // A clip ending at 4000 followed by one of 1000 ms, with 2000 asked for, gives 500:
      // transition and clip both start at 3500. The clip's start must be settled here, because the
      // next pass builds on its end.
      const int d = std::min({durationMs, previous->duration >> 1, clip->duration >> 1});
      transition->start = previous->End() - d;
      clip->start = transition->start;
      transition->SetClips(previous, clip, d);
      previous->outTransition = next;
    }
    clip->inTransition = next;
    // `next` goes up with each insertion, so it stays equal to the track's count and the links
    // just stored match the position.
    Transitions().InsertAt(std::move(element), next);
    ++next;
    ++k;
  }
  int result = dropped ? 2 : 1;
  CTimelineElement* last = main.GetAt(main.GetCount() - 1);
  if (nextToVideo || !IsVideoOrStill(last)) {
    if (CanCarryTransition(last)) {
      if (k < 0 || k >= length) k = 0;
      auto element = std::make_unique<CTransitionClip>(DescriptorType(list, k, length));
      const int d = std::min(durationMs, last->duration >> 1);
      element->SetClips(last, nullptr, d);
      element->start = last->End() - d;
      last->outTransition = next;
      Transitions().InsertAt(std::move(element), next);
    } else {
      result = 0;
    }
  }
  UpdateLength();
  m_changed = 1;
  return result;
}

// Gives the clips from `firstClip` on one list entry each, until clips or entries run out. A clip
// that cannot carry a transition is skipped without using up its entry and makes the result 0,
// though the other transitions stay in place.
int CTimelineEngine::ApplyTransitions(DescriptorList list, int durationMs, int firstClip) {
  if (list == nullptr || list[0] == nullptr || durationMs == 0 || firstClip < 0) return -1;
  int j = 0;
  bool tooShort = false;
  int index = firstClip;
  for (; index < Main().GetCount(); ++index) {
    if (list[j] == nullptr) break;
    CTimelineElement* clip = Main().GetAt(index);
    auto transition = std::make_unique<CTransitionClip>(list[j][3]);
    transition->duration = durationMs;
    if (!CanCarryTransition(clip)) {
      tooShort = true;
      continue;
    }
    InsertTransition(std::move(transition), index, clip);
    ++j;
  }
  // Entries left over after the last clip put one transition at the end of the track: three clips
  // from index 0 and four entries use the fourth there.
  if (index >= Main().GetCount() && !Main().IsEmpty() && list[j] != nullptr) {
    CTimelineElement* last = Main().GetAt(Main().GetCount() - 1);
    if (CanCarryTransition(last)) {
      auto transition = std::make_unique<CTransitionClip>(list[j][3]);
      transition->duration = durationMs;
      InsertTransition(std::move(transition), Main().GetCount());
    }
  }
  if (tooShort) return 0;
  m_changed = 1;
  return 1;
}

// Resets the links and lays the clips end to end in one pass, instead of shifting the rest of the
// track for each removal.
void CTimelineEngine::RemoveAllTransitions() {
  if (Transitions().IsEmpty()) return;
  ReleaseTrackFrames();
  CTimelineElement* previous = nullptr;
  for (int i = 0; i < Main().GetCount(); ++i) {
    CTimelineElement* clip = Main().GetAt(i);
    clip->inTransition = -1;
    clip->outTransition = -1;
    clip->start = previous ? previous->End() : 0;
    previous = clip;
  }
  Transitions().Clear();
  UpdateLength();
  m_changed = 1;
}

void CTimelineEngine::DropInvalidTransitions() {
  auto invalid = [](const CTimelineElement* clip) { return clip->kind == kKindVideoClip || clip->fixed != 0; };
  CTimelineElement* previous = nullptr;
  for (int i = 0; i < Main().GetCount(); ++i) {
    CTimelineElement* clip = Main().GetAt(i);
    // The index is read from the clip at its turn, because each earlier removal has renumbered the
    // transitions that follow.
    if (clip->inTransition >= 0 && (invalid(clip) || (previous != nullptr && invalid(previous))))
      RemoveTransition(clip->inTransition, true);
    previous = clip;
  }
  // A trailing transition after a video clip or a fixed clip goes as well.
  if (previous != nullptr && previous->outTransition >= 0 && invalid(previous))
    RemoveTransition(previous->outTransition, true);
}
