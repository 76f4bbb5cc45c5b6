// The clip editing operations of the timeline engine: inserting, removing,
// trimming, re-timing and moving the clips of the main track, and the
// shift that every change of length goes through.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <cstdlib>
#include <vector>

#include "playback/engine/timeline_engine.h"

namespace {

// Edits the clips of the main track while keeping three things in step: start times, the links
// between clips and transitions, and the counters of the engine. Clips name their transitions by
// index, transitions name their clips by pointer, so removing a transition means renumbering
// links. Most edits change durations and links first and then call FitTransitions, which cuts or
// drops transitions and lets Relayout derive the start times again. Removing many clips goes
// through a batch instead: begin, mark clips and transitions by their old indexes, then end, which
// compacts both tracks and lays out once.
int Magnitude(int value) { return value < 0 ? -value : value; }

}  // namespace

// Adds the durations end to end, without taking off overlaps, so the result is never below what
// the transitions leave. Negative durations count as zero. The sum is 64-bit so that callers can
// compare it with kMaxTimelineMs before an int could overflow.
std::int64_t CTimelineEngine::GetClipsLength() const {
  const CTimelineTrack& main = m_tracks[kMainTrack];
  std::int64_t length = 0;
  for (int i = 0; i < main.GetCount(); ++i) length += std::max(main.GetAt(i)->duration, 0);
  return length;
}

// Derives the start times from durations and links alone, walking from the first clip. It relies
// on transition durations that already fit, which is why FitTransitions calls it last.
void CTimelineEngine::Relayout() {
  CTimelineElement* previous = nullptr;
  for (int i = 0; i < Main().GetCount(); ++i) {
    CTimelineElement* clip = Main().GetAt(i);
    CTransitionElement* in = clip->inTransition >= 0 ? GetTransition(clip->inTransition) : nullptr;
    // The overlap counts only if the transition really comes from the clip just before. With clips
    // of 4000 and 5000 and a transition of 2000, both the transition and the second clip start at
    // 4000 - 2000 = 2000.
    if (previous != nullptr && in != nullptr && in->prevClip == previous) {
      in->start = previous->End() - in->duration;
      clip->start = in->start;
    } else {
      clip->start = previous ? previous->End() : 0;
      // A transition without a clip before it starts together with its clip and moves nothing.
      if (in != nullptr && in->prevClip == nullptr) in->start = clip->start;
    }
    previous = clip;
  }
  // The loop places transitions through the in link only, so the trailing one, which has no next
  // clip, is placed here. It ends with the last clip: an end of 8000 and a duration of 1000 give
  // 7000.
  if (previous != nullptr && previous->outTransition >= 0) {
    CTransitionElement* out = GetTransition(previous->outTransition);
    if (out != nullptr && out->nextClip == nullptr) out->start = previous->End() - out->duration;
  }
  UpdateLength();
}

// Brings each transition back within what its clips allow and then lays out the track. Edits can
// therefore leave durations too long, or links to clips that cannot carry a transition, until they
// call this.
void CTimelineEngine::FitTransitions() {
  // The index moves on only when a transition is kept, because a removal brings the next one to
  // the same index.
  for (int t = 0; t < Transitions().GetCount();) {
    CTransitionElement* transition = GetTransition(t);
    if (transition == nullptr) {
      Transitions().RemoveAt(t);
      continue;
    }
    CTimelineElement* previous = transition->prevClip;
    CTimelineElement* next = transition->nextClip;
    // A transition needs at least one clip, and each clip it has must be able to carry it; a
    // missing side is allowed for the leading and the trailing one.
    const bool carried = (previous != nullptr || next != nullptr) && (previous == nullptr || CanCarryTransition(previous)) &&
                         (next == nullptr || CanCarryTransition(next));
    if (!carried) {
      RemoveTransition(t, true);
      continue;
    }
    int limit = kMaxTransitionDuration;
    // Half of each clip is the limit, so the two transitions of one clip can meet in its middle
    // but not cross. Clips of 4000 and 5000 give min(2000, 2500) = 2000.
    if (previous) limit = std::min(limit, previous->duration >> 1);
    if (next) limit = std::min(limit, next->duration >> 1);
    // Compared as unsigned, a negative duration counts as very large and is cut to the limit as
    // well.
    if (static_cast<unsigned>(transition->duration) > static_cast<unsigned>(limit)) transition->duration = limit;
    ++t;
  }
  Relayout();
}

// Moves first and all clips after it by delta, later or earlier as the flag says, and the
// transitions from the first out link found there. The in-transition of first is left where it is,
// so callers must place it themselves or lay out afterwards. Returns 0 when first is not met. The
// search begins at node, or at the start of the track if node is null or not on it.
int CTimelineEngine::ShiftElements(CTimelineElement* first, int delta, bool later, int linkDelta,
                                   CTimelineElement* node) {
  CTimelineTrack& main = Main();
  if (main.IsEmpty()) return 0;
  int from = node ? main.IndexOf(node) : 0;
  if (from < 0) from = 0;
  bool met = false;
  int remembered = -1;
  for (int i = from; i < main.GetCount(); ++i) {
    CTimelineElement* clip = main.GetAt(i);
    if (!met) {
      if (clip != first) continue;
      met = true;
    }
    if (IsClipKind(clip)) {
      if (clip->outTransition >= 0) {
        // Taken before linkDelta is added, because the index is used below on the transition track
        // as it stands now.
        if (remembered < 0) remembered = clip->outTransition;
        clip->outTransition += linkDelta;
      }
      // The in link of first belongs to the join before the shifted part, so it is not renumbered.
      if (clip != first && clip->inTransition >= 0) clip->inTransition += linkDelta;
    }
    clip->start += later ? delta : -delta;
  }
  if (remembered >= 0) Transitions().ShiftFrom(Transitions().GetAt(remembered), delta, later);
  if (!met) return 0;
  UpdateLength();
  return 1;
}

// Takes ownership: a refused element is destroyed on return. The start the element arrives with is
// also an instruction. Inside the track, a non-zero start means the caller has placed it and
// nothing is shifted or fitted; at the end, a start equal to the end of the last clip decides what
// happens to the trailing transition. Returns the new index or -1.
int CTimelineEngine::InsertClip(std::unique_ptr<CTimelineElement> element, int index) {
  CTimelineTrack& main = Main();
  if (!element || index < 0 || index > main.GetCount()) return -1;
  CTimelineElement* e = element.get();
  if (!IsClipKind(e)) return -1;
  // The clips end to end must fit the int milliseconds of the timeline.
  if (GetClipsLength() + std::max(e->duration, 0) > kMaxTimelineMs) return -1;
  // Links from an earlier place would name unrelated transitions here.
  e->inTransition = -1;
  e->outTransition = -1;
  if (e->kind == kKindVideoClip) ++m_videoClipCount;
  bool layout = true;
  if (main.IsEmpty()) {
    e->start = 0;
  } else if (index == main.GetCount()) {
    CTimelineElement* last = main.GetAt(index - 1);
    // Saved before it is overwritten, since it selects the case below. With a last clip ending at
    // 8000, a new clip with start 8000 gets the trailing transition at its own end, while one with
    // start 0 gets it as the join between the two.
    const int s0 = e->start;
    const int lastEnd = last->End();
    e->start = lastEnd;
    // A clip that cannot carry a transition does not take over the last
    // clip's trailing one.
    if (last->outTransition >= 0 && !CanCarryTransition(e)) RemoveTransition(last->outTransition, true);
    // Read after the removal above, which may have taken the transition away.
    const int t = last->outTransition;
    CTransitionElement* transition = t >= 0 ? GetTransition(t) : nullptr;
    if (transition != nullptr) {
      // Only a first cut, to the whole clip; FitTransitions below lowers it to half.
      if (transition->duration > e->duration) transition->duration = e->duration;
      if (s0 == lastEnd) {
        // The trailing transition moves to the end of the new clip.
        last->outTransition = -1;
        transition->nextClip = nullptr;
        transition->prevClip = e;
        e->outTransition = t;
      } else {
        // It becomes the transition from the last clip into the new one.
        transition->nextClip = e;
        e->inTransition = t;
        // The new clip overlaps the last one for the length of the transition.
        e->start = transition->start;
      }
    }
  } else {
    CTimelineElement* q = main.GetAt(index);
    CTimelineElement* r = index > 0 ? main.GetAt(index - 1) : nullptr;
    // With a kept start the shift is 0, the transition is not cut and FitTransitions is not
    // called, so the caller answers for the positions.
    const bool keepStart = e->start != 0;
    layout = !keepStart;
    int shift = keepStart ? 0 : e->duration;
    if (q->inTransition >= 0 && !keepStart && !CanCarryTransition(e)) RemoveTransition(q->inTransition, true);
    const int t = q->inTransition;
    CTransitionElement* transition = t >= 0 ? GetTransition(t) : nullptr;
    if (transition != nullptr) {
      // The transition that led into q now leads from the new clip into q, and the clip before
      // meets the new one without a transition.
      transition->prevClip = e;
      e->outTransition = t;
      if (!keepStart) {
        const int old = transition->duration;
        if (static_cast<unsigned>(transition->duration) > static_cast<unsigned>(e->duration >> 1))
          transition->duration = e->duration >> 1;
        if (r != nullptr) {
          e->start = r->End();
          // The old overlap has to be added back. Say r ends at 4000, q starts at 3000 through a
          // transition of 1000, and the new clip lasts 1000. The transition is cut to 500, the
          // shift is 1000 - 500 + 1000 = 1500, and q moves to 4500, where the transition starts as
          // well.
          shift = e->duration - transition->duration + old;
        } else {
          e->start = 0;
          // Without a clip before, q started at 0 and its leading transition overlapped nothing,
          // so there is no old overlap to add.
          shift = e->duration - transition->duration;
        }
        transition->start = e->start + e->duration - transition->duration;
      }
    } else {
      if (!keepStart) e->start = r ? r->End() : 0;
      e->outTransition = -1;
    }
    // The index this link held is now the out link of the new clip; two clips must not claim the
    // same out-transition.
    if (r != nullptr) r->outTransition = -1;
    // Runs before the insertion, so the new clip, already at its place, is not moved along. The
    // transition into q is not shifted either, having been set above.
    ShiftElements(q, shift, true, 0);
  }
  const int at = main.InsertAt(std::move(element), index);
  if (at >= 0) {
    if (layout) FitTransitions();
    UpdateLength();
  }
  m_changed = 1;
  if (at >= 0 && e->kind == kKindStill) ++m_titleCount;
  return at;
}

// Shared by RemoveClip and RemoveClipInBatch. The count of video clips is not touched here; the
// callers lower it where they need to.
void CTimelineEngine::LowerCountsFor(const CTimelineElement* clip) {
  if (clip->effectState >= 0) --m_effectCount;
  if (clip->titleState >= 0) --m_titleCount;
  // A text card counts as a title from its insertion.
  if (clip->kind == kKindStill) --m_titleCount;
}

// A non-null node takes precedence over the index. The removed clip is handed over through
// detached only when deleteElement is false and detached is given; otherwise it is removed from
// the track outright.
int CTimelineEngine::RemoveElement(int track, int index, bool deleteElement, CTimelineElement* node,
                                   std::unique_ptr<CTimelineElement>* detached) {
  if (track < 0 || track >= kTrackCount) return -1;
  m_changed = 1;
  if (track == kTransitionTrack) return RemoveTransition(node ? Transitions().IndexOf(node) : index, deleteElement, detached);
  if (track != kMainTrack) return -1;
  CTimelineElement* clip = node ? node : Main().GetAt(index);
  const int at = Main().IndexOf(clip);
  if (clip == nullptr || at < 0) return -1;
  // Done here because RemoveClip does not lower this count itself.
  if (clip->kind == kKindVideoClip) --m_videoClipCount;
  return RemoveClip(at, clip, deleteElement, node, detached);
}

// Closes the gap first, then hands the surviving transition to the neighbours, takes the clip out
// and fits what is left. If the clip has transitions on both sides, the in-transition goes and the
// out-transition survives.
int CTimelineEngine::RemoveClip(int index, CTimelineElement* element, bool deleteElement, CTimelineElement* node,
                                std::unique_ptr<CTimelineElement>* detached) {
  CTimelineTrack& main = Main();
  CTimelineElement* e = element ? element : main.GetAt(index);
  if (node != nullptr) index = main.IndexOf(node);
  // The pointer and the index have to name the same clip, as both are used below.
  if (e == nullptr || index < 0 || main.GetAt(index) != e) return -1;
  ReleaseTrackFrames();
  int c = e->GetDuration();
  const int in = e->inTransition;
  const int out = e->outTransition;
  CTransitionElement* inTransition = in >= 0 ? GetTransition(in) : nullptr;
  CTransitionElement* outTransition = out >= 0 ? GetTransition(out) : nullptr;
  CTimelineElement* previous = index > 0 ? main.GetAt(index - 1) : nullptr;
  CTimelineElement* next = main.GetAt(index + 1);
  // The clip after the first one starts before the first one ends. With 4000 ms and an
  // out-transition of 1000 it starts at 3000, so it must move by 3000 to reach 0; the full 4000
  // would take it below zero.
  if (index == 0 && outTransition != nullptr) c -= outTransition->duration;
  LowerCountsFor(e);

  if (inTransition == nullptr) {
    ShiftElements(e, c, false, 0, node);
    if (outTransition != nullptr) {
      // With no clip before, this becomes a leading transition, since its prevClip is then null.
      outTransition->prevClip = previous;
      if (previous != nullptr) previous->outTransition = out;
    }
  } else if (outTransition == nullptr) {
    ShiftElements(e, c, false, 0, node);
    // With no clip after, this becomes the trailing transition, and the previous clip keeps its
    // out link as it is.
    inTransition->nextClip = next;
    if (next != nullptr) next->inTransition = in;
  } else {
    if (index == 0 && next == nullptr) {
      // The only clip with a leading and a trailing transition: all three
      // go.
      Transitions().RemoveAt(out);
      // The out-transition has gone first because its index is the higher one; removing this one
      // earlier would have moved it.
      Transitions().RemoveAt(in);
      ForgetCurrent(e);
      m_changed = 1;
      int result = 1;
      if (deleteElement || detached == nullptr) {
        result = main.RemoveAt(index);
      } else {
        *detached = main.Detach(index);
        (*detached)->inTransition = -1;
        (*detached)->outTransition = -1;
      }
      UpdateLength();
      return result;
    }
    // Once the in-transition is gone, the out-transition sits one index lower, which is why out -
    // 1 is used from here on.
    RemoveTransition(in, true);
    ShiftElements(e, c, false, 0, node);
    CTransitionElement* joined = GetTransition(out - 1);
    if (joined != nullptr) {
      if (index > 0) {
        joined->prevClip = previous;
        if (previous != nullptr) previous->outTransition = out - 1;
      } else {
        joined->prevClip = nullptr;
      }
    }
    if (next != nullptr) next->inTransition = out - 1;
  }
  ForgetCurrent(e);
  m_changed = 1;
  int result = 1;
  if (deleteElement || detached == nullptr) {
    result = main.RemoveAt(main.IndexOf(e));
  } else {
    *detached = main.Detach(main.IndexOf(e));
    (*detached)->inTransition = -1;
    (*detached)->outTransition = -1;
  }
  // The transition now joining the neighbours must fit them.
  FitTransitions();
  return result;
}

// Sets the visible part of a clip to inMs up to outMs; a non-null element takes precedence over
// the index. Returns -1 for a bad clip or range, 0 if the clips would outgrow the timeline, and 1
// on success. All refusals come before the first change.
int CTimelineEngine::TrimClip(int index, int inMs, int outMs, CTimelineElement* element) {
  CTimelineElement* e = element ? element : Main().GetAt(index);
  if (element != nullptr) index = Main().IndexOf(element);
  if (e == nullptr || index < 0 || static_cast<unsigned>(outMs) < static_cast<unsigned>(inMs)) return -1;
  // Shorter than its transitions, a clip would have a transition begin
  // before it.
  if (static_cast<unsigned>(outMs - inMs) < static_cast<unsigned>(GetMinClipDuration(index))) return -1;
  const int old = e->duration;
  // The old length is taken out of the sum and the new one put in, so a trim that shortens the
  // clip is not refused for the length it gives up.
  if (GetClipsLength() - std::max(old, 0) + (outMs - inMs) > kMaxTimelineMs) return 0;
  e->duration = outMs - inMs;
  if (e->outTransition >= 0) {
    // The out-transition has to end with the clip, so it follows the new end.
    if (CTransitionElement* out = GetTransition(e->outTransition)) out->start = e->start + e->duration - out->duration;
  }
  if (CTimelineElement* next = Main().GetAt(index + 1)) {
    const int difference = e->duration - old;
    // ShiftElements takes a distance and a direction, so the signed difference is split into the
    // two.
    ShiftElements(next, Magnitude(difference), difference >= 0, 0);
  }
  // Video clips also need to know where in their source they begin; for the other kinds only the
  // length matters.
  if (e->kind == kKindVideoClip) e->SetTrim(inMs, outMs - inMs);
  if (IClipTitle* title = e->GetTitle()) title->SetTiming(e->duration, EditFrameInterval());
  if (IClipEffect* effect = e->GetEffect()) effect->SetDuration(e->duration);
  // The check above only asks that both transitions fit in the clip together. A clip with
  // transitions of 1000 and 500 may be trimmed to 1500, and the 1000 is then cut here to the half,
  // 750.
  FitTransitions();
  m_changed = 1;
  return 1;
}

// Works in two passes: the first lays the track out on paper with the new durations, the second
// applies them. Returns -1 when the durations do not go together, 0 when the clips would outgrow
// the timeline, and 1 on success.
int CTimelineEngine::SetAllDurations(int pictureMs, int transitionMs, int textMs) {
  if (pictureMs == 0 || transitionMs == 0 || static_cast<unsigned>(pictureMs) < static_cast<unsigned>(transitionMs))
    return -1;
  CTimelineTrack& main = Main();
  const int count = main.GetCount();
  // Every clip is checked before anything changes: a refusal leaves the
  // timeline as it was. Times are counted in 64 bits: many long clips
  // together may outlast the int of the timeline.
  std::vector<int> durations(static_cast<std::size_t>(count));
  std::vector<std::int64_t> ends(static_cast<std::size_t>(count));
  std::int64_t s = 0;
  std::int64_t clipsLength = 0;
  for (int i = 0; i < count; ++i) {
    CTimelineElement* clip = main.GetAt(i);
    int d = clip->duration;
    // Clips of other kinds, such as video, keep their own length.
    if (clip->kind == kKindMediaClip) d = pictureMs;
    else if (clip->kind == kKindStill) d = textMs;
    durations[static_cast<std::size_t>(i)] = d;
    clipsLength += std::max(d, 0);
    if (clipsLength > kMaxTimelineMs) return 0;
    CTransitionElement* in = clip->inTransition >= 0 ? GetTransition(clip->inTransition) : nullptr;
    if (in != nullptr && i > 0) {
      // The previous clip is normally the direct neighbour, and testing that first spares a search
      // of the track.
      const int previousIndex = in->prevClip == main.GetAt(i - 1) ? i - 1 : main.IndexOf(in->prevClip);
      const std::int64_t previousEnd = previousIndex >= 0 ? ends[static_cast<std::size_t>(previousIndex)] : 0;
      // A transition must not begin before time 0. With pictures of 4000 and a transition of 1000,
      // the clips end at 4000, 7000 and 10000, each starting 1000 before the end of the one
      // before.
      if (s < transitionMs || previousEnd < transitionMs) return -1;
      s -= transitionMs;
    }
    ends[static_cast<std::size_t>(i)] = s + d;
    // The trailing transition ends with the last clip, so that end must leave room for it.
    if (i == count - 1 && clip->outTransition >= 0 && s + d < transitionMs) return -1;
    s += d;
  }
  const int interval = EditFrameInterval();
  for (int i = 0; i < count; ++i) {
    CTimelineElement* clip = main.GetAt(i);
    clip->duration = durations[static_cast<std::size_t>(i)];
    if (IClipEffect* effect = clip->GetEffect()) effect->SetDuration(clip->duration);
    if (IClipTitle* title = clip->GetTitle()) title->SetTiming(clip->duration, interval);
  }
  for (int t = 0; t < Transitions().GetCount(); ++t)
    if (CTransitionElement* transition = GetTransition(t)) transition->duration = transitionMs;
  // All transitions have just been given the same duration, which may exceed half a clip: pictures
  // of 4000 with transitions of 3000 pass the checks and end up with 2000.
  FitTransitions();
  m_changed = 1;
  return 1;
}

// The selection holds clip indexes in rising order, and target is the position, counted before the
// move, that the clips go in front of; the number of clips stands for the end. Returns -1 when
// nothing is moved.
int CTimelineEngine::MoveClips(const int* selection, int count, int target, int* outFirst) {
  if (selection == nullptr || count <= 0 || target < 0) return -1;
  const int clips = Main().GetCount();
  // An unbroken block dropped onto itself stays where it is. The caller still learns its first
  // index, although the result is -1.
  if (selection[count - 1] - selection[0] + 1 == count && selection[0] <= target && target <= selection[count - 1]) {
    if (outFirst) *outFirst = selection[0];
    return -1;
  }
  // The selection is checked before anything changes.
  if (count >= clips || target > clips) return -1;
  for (int i = 0; i < count; ++i) {
    // Rising order is required strictly, which also refuses duplicates. ReorderClips uses the
    // first and last entries as the bounds of the selection and depends on this.
    if (selection[i] < 0 || selection[i] >= clips || (i > 0 && selection[i] <= selection[i - 1])) return -1;
  }
  CTimelineElement* atTarget = Main().GetAt(target);
  // The moved clips will part the two clips at the target, so the transition between them has to
  // go. At the end of the track it is the trailing one.
  const int gap = target == clips ? Main().GetAt(clips - 1)->outTransition : atTarget->inTransition;
  if (gap >= 0) RemoveTransition(gap, true);
  int first = 0, last = 0, newFirst = 0;
  if (ReorderClips(selection, count, target, &first, &last, &newFirst) < 0) return -1;
  if (outFirst) *outFirst = newFirst;
  // ReorderClips changes order and links but sets no start times, so they are derived here.
  FitTransitions();
  m_changed = 1;
  return 1;
}

// Takes a selection in rising order and gives back, through the optional pointers, the bounds of
// the affected stretch in old indexes and the new index of the first moved clip. The caller has to
// lay out the track afterwards.
int CTimelineEngine::ReorderClips(const int* selection, int count, int target, int* first, int* last,
                                  int* newFirst) {
  CTimelineTrack& main = Main();
  const int clips = main.GetCount();
  if (selection == nullptr || count < 0 || count >= clips || target < 0 || target > clips) return -1;
  int f = selection[0], z = selection[count - 1];
  if (selection[0] >= target) f = target;
  else if (selection[count - 1] < target) z = target == clips ? target - 1 : target;
  std::vector<std::uint8_t> moving(static_cast<std::size_t>(clips), 0);
  // Moved clips that lie before the target leave that part of the track, so the target falls by
  // their number.
  int below = 0;
  for (int i = 0; i < count; ++i) {
    moving[static_cast<std::size_t>(selection[i])] = 1;
    if (selection[i] < target) ++below;
  }
  // Every transition of a moved clip goes: its neighbours change. They are
  // unlinked first and dropped together, the links renumbered once.
  std::vector<std::uint8_t> gone(static_cast<std::size_t>(Transitions().GetCount()), 0);
  for (int i = 0; i < count; ++i) {
    CTimelineElement* clip = main.GetAt(selection[i]);
    // The list holds copies of both links, so clearing them in the loop does no harm. A transition
    // between two moved clips is unlinked at the first of them, and the second then finds -1.
    for (const int t : {clip->inTransition, clip->outTransition}) {
      CTransitionElement* transition = t >= 0 ? GetTransition(t) : nullptr;
      if (transition == nullptr) continue;
      if (transition->prevClip) transition->prevClip->outTransition = -1;
      if (transition->nextClip) transition->nextClip->inTransition = -1;
      ForgetCurrent(transition);
      gone[static_cast<std::size_t>(t)] = 1;
    }
  }
  DropMarkedTransitions(gone);
  // The clips that stay keep their order; the moved ones, in selection
  // order, go before the one that was at the target.
  const int adjusted = std::max(target - below, 0);
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(clips));
  // With six clips, selection 0 and 1 and target 4, the adjusted target is 4 - 2 = 2. Clips 2 and
  // 3 are placed, then 0 and 1, then 4 and 5, giving 2, 3, 0, 1, 4, 5.
  for (int i = 0; i < clips; ++i) {
    if (moving[static_cast<std::size_t>(i)] != 0) continue;
    if (static_cast<int>(order.size()) == adjusted) order.insert(order.end(), selection, selection + count);
    order.push_back(i);
  }
  // For a target at the end no staying clip follows, so the loop never reaches the insertion and
  // the moved clips are appended here.
  if (static_cast<int>(order.size()) < clips) order.insert(order.end(), selection, selection + count);
  main.Rearrange(order);
  if (newFirst) *newFirst = adjusted;
  if (first) *first = f;
  if (last) *last = z;
  UpdateLength();
  m_changed = 1;
  return 1;
}

// Removes all marked transitions in one pass over the clips. The marks are by current index: with
// marks 0, 1, 0 the new numbers are 0, -1, 1, so a link of 2 becomes 1 and a link of 1 becomes
// none.
void CTimelineEngine::DropMarkedTransitions(const std::vector<std::uint8_t>& gone) {
  std::vector<int> renumbered(gone.size(), -1);
  int kept = 0;
  for (std::size_t t = 0; t < gone.size(); ++t)
    if (gone[t] == 0) renumbered[t] = kept++;
  if (kept == static_cast<int>(gone.size())) return;
  // No link, a link out of range and a link to a marked transition all end up as -1.
  auto renumber = [&](int link) {
    return link >= 0 && static_cast<std::size_t>(link) < renumbered.size() ? renumbered[static_cast<std::size_t>(link)]
                                                                          : -1;
  };
  CTimelineTrack& main = Main();
  for (int i = 0; i < main.GetCount(); ++i) {
    CTimelineElement* clip = main.GetAt(i);
    if (!IsClipKind(clip)) continue;
    clip->inTransition = renumber(clip->inTransition);
    clip->outTransition = renumber(clip->outTransition);
  }
  // The links already hold the new numbers at this point, so the track must be compacted with the
  // same marks.
  Transitions().RemoveMarked(gone);
}

// Opens a batch in which clips and transitions are only marked, so that indexes stay valid until
// EndClipRemoval. Inserting or removing elements directly in between would make the marks point at
// the wrong ones.
void CTimelineEngine::BeginClipRemoval() {
  const int clips = Main().GetCount();
  m_removal = std::make_unique<SClipRemoval>();
  m_removal->previous.resize(static_cast<std::size_t>(clips));
  m_removal->next.resize(static_cast<std::size_t>(clips));
  for (int i = 0; i < clips; ++i) {
    // Together these form a linked list over the clip indexes, with -1 at both ends, so the
    // remaining neighbours of a clip are found without a search.
    m_removal->previous[static_cast<std::size_t>(i)] = i - 1;
    m_removal->next[static_cast<std::size_t>(i)] = i + 1 < clips ? i + 1 : -1;
  }
  m_removal->clipGone.assign(static_cast<std::size_t>(clips), 0);
  m_removal->transitionGone.assign(static_cast<std::size_t>(Transitions().GetCount()), 0);
}

// Unlinks and marks a transition but leaves it on its track. Returns -1 if no batch is open, the
// index is out of range or the transition is already marked.
int CTimelineEngine::RemoveTransitionInBatch(int index) {
  if (!m_removal || index < 0 || index >= Transitions().GetCount()) return -1;
  if (m_removal->transitionGone[static_cast<std::size_t>(index)] != 0) return -1;
  CTransitionElement* transition = GetTransition(index);
  if (transition == nullptr) return -1;
  if (transition->prevClip) transition->prevClip->outTransition = -1;
  if (transition->nextClip) transition->nextClip->inTransition = -1;
  ForgetCurrent(transition);
  m_removal->transitionGone[static_cast<std::size_t>(index)] = 1;
  // Tells EndClipRemoval to lay out again even when no clip was removed.
  m_removal->transitionRemoved = true;
  m_changed = 1;
  return 1;
}

// Applies the limits of FitTransitions to one transition, without a layout. It needs an open
// batch, and accepts -1 from a removal that left no transition to join.
void CTimelineEngine::FitTransitionInBatch(int index) {
  if (index < 0 || m_removal->transitionGone[static_cast<std::size_t>(index)] != 0) return;
  CTransitionElement* transition = GetTransition(index);
  if (transition == nullptr) return;
  CTimelineElement* previous = transition->prevClip;
  CTimelineElement* next = transition->nextClip;
  const bool carried = (previous != nullptr || next != nullptr) && (previous == nullptr || CanCarryTransition(previous)) &&
                       (next == nullptr || CanCarryTransition(next));
  if (!carried) {
    RemoveTransitionInBatch(index);
    return;
  }
  int limit = kMaxTransitionDuration;
  if (previous) limit = std::min(limit, previous->duration >> 1);
  if (next) limit = std::min(limit, next->duration >> 1);
  if (static_cast<unsigned>(transition->duration) > static_cast<unsigned>(limit)) transition->duration = limit;
}

// The index is the one the clip had when the batch began, whatever has been removed since. A clip
// already marked gives -1, so it cannot lower the counts twice.
int CTimelineEngine::RemoveClipInBatch(int index) {
  if (!m_removal) return -1;
  CTimelineTrack& main = Main();
  CTimelineElement* e = main.GetAt(index);
  if (e == nullptr || index >= static_cast<int>(m_removal->clipGone.size()) ||
      m_removal->clipGone[static_cast<std::size_t>(index)] != 0)
    return -1;
  SClipRemoval& batch = *m_removal;
  m_changed = 1;
  ReleaseTrackFrames();
  if (e->kind == kKindVideoClip) --m_videoClipCount;
  LowerCountsFor(e);
  const int in = e->inTransition;
  const int out = e->outTransition;
  CTransitionElement* inTransition = in >= 0 ? GetTransition(in) : nullptr;
  CTransitionElement* outTransition = out >= 0 ? GetTransition(out) : nullptr;
  // These are the nearest clips still kept, not the ones next to it on the track. If clip 2 of
  // four is gone, removing clip 1 joins clips 0 and 3.
  const int p = batch.previous[static_cast<std::size_t>(index)];
  const int n = batch.next[static_cast<std::size_t>(index)];
  CTimelineElement* previous = p >= 0 ? main.GetAt(p) : nullptr;
  CTimelineElement* next = n >= 0 ? main.GetAt(n) : nullptr;
  // The transition that now touches other clips, fitted to them below.
  int joined = -1;
  if (inTransition == nullptr) {
    if (outTransition != nullptr) {
      outTransition->prevClip = previous;
      if (previous != nullptr) previous->outTransition = out;
      joined = out;
    }
  } else if (outTransition == nullptr) {
    inTransition->nextClip = next;
    if (next != nullptr) next->inTransition = in;
    joined = in;
  } else if (previous == nullptr && next == nullptr) {
    // The only clip with a leading and a trailing transition: all three go.
    RemoveTransitionInBatch(in);
    RemoveTransitionInBatch(out);
  } else {
    // Must come before the links are set, as it clears the out link of the previous clip. The
    // survivor keeps the index out, unlike in RemoveClip, because marking moves no index.
    RemoveTransitionInBatch(in);
    outTransition->prevClip = previous;
    if (previous != nullptr) previous->outTransition = out;
    if (next != nullptr) next->inTransition = out;
    joined = out;
  }
  ForgetCurrent(e);
  // The surviving transition now belongs to the neighbours, so the marked clip must not refer to
  // it any more.
  e->inTransition = -1;
  e->outTransition = -1;
  batch.clipGone[static_cast<std::size_t>(index)] = 1;
  batch.clipRemoved = true;
  // Takes the clip out of the list, so that later removals in the batch skip it.
  if (p >= 0) batch.next[static_cast<std::size_t>(p)] = n;
  if (n >= 0) batch.previous[static_cast<std::size_t>(n)] = p;
  // Comes last because it reads the new neighbours from the transition, and may unlink it from
  // them if one cannot carry it.
  FitTransitionInBatch(joined);
  return 1;
}

// Applies the marks and closes the batch. Without an open batch it does nothing.
void CTimelineEngine::EndClipRemoval() {
  if (!m_removal) return;
  // Taken out of the member first, so the batch counts as closed while the tracks are compacted
  // and laid out.
  std::unique_ptr<SClipRemoval> batch = std::move(m_removal);
  DropMarkedTransitions(batch->transitionGone);
  Main().RemoveMarked(batch->clipGone);
  // Every other transition kept its clips and still fits them; the layout
  // is made once for all the removals.
  if (batch->clipRemoved) FitTransitions();
  else if (batch->transitionRemoved) Relayout();
  UpdateLength();
}

// Returns how many clips were removed. One index out of range refuses the whole call before
// anything changes, and so does a batch that is already open, since beginning another would
// discard its marks.
int CTimelineEngine::RemoveClips(const int* indexes, int count) {
  if (count <= 0) return 0;
  if (indexes == nullptr || m_removal) return -1;
  std::vector<int> sorted(indexes, indexes + count);
  for (const int index : sorted)
    if (index < 0 || index >= Main().GetCount()) return -1;
  std::sort(sorted.begin(), sorted.end(), [](int a, int b) { return a > b; });
  // The sort has put duplicates side by side, as std::unique needs: 1, 3, 1 becomes 3, 1 and the
  // result is 2.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  BeginClipRemoval();
  int removed = 0;
  for (const int index : sorted)
    if (RemoveClipInBatch(index) > 0) ++removed;
  EndClipRemoval();
  return removed;
}
