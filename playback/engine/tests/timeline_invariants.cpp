/*
 * Checks a timeline's layout from both sides: it walks the main track, comparing each clip's
 * transition indexes and start time with its neighbours, then walks the transition track and
 * checks that its pointers lead back to clips that name them. Findings are appended to one text
 * and the walk goes on, so a single call can report several breaks. The total length is compared
 * last.
 */
#include "playback/engine/tests/timeline_invariants.h"

#include <sstream>

#include "playback/engine/timeline_engine.h"

std::string CheckTimelineInvariants(CTimelineEngine& engine) {
  std::ostringstream out;
  const CTimelineTrack& main = *engine.GetTrack(CTimelineEngine::kMainTrack);
  const CTimelineTrack& transitions = *engine.GetTrack(CTimelineEngine::kTransitionTrack);
  const int clips = main.GetCount();
  const unsigned interval = static_cast<unsigned>(engine.EditFrameInterval());
  auto carries = [&](const CTimelineElement* clip) {
    // The clip must not be fixed and must last at least ten whole frame intervals: at 40 ms, 400
    // ms gives 10 and passes, 399 ms gives 9 and fails. The interval is a divisor, so it must not
    // be zero.
    return clip->fixed == 0 && static_cast<unsigned>(clip->duration) / interval > 9;
  };
  // Rule 1 and the links of every clip.
  for (int i = 0; i < clips; ++i) {
    const CTimelineElement* clip = main.GetAt(i);
    const CTimelineElement* previous = i > 0 ? main.GetAt(i - 1) : nullptr;
    // A trailing transition has a null nextClip, so it passes the check below only if the lookup
    // past the last clip gives null.
    const CTimelineElement* next = main.GetAt(i + 1);
    if (!IsClipKind(clip)) out << "clip " << i << " has kind " << clip->kind << "; ";
    const CTransitionElement* in = engine.GetTransition(clip->inTransition);
    const CTransitionElement* outT = engine.GetTransition(clip->outTransition);
    if (clip->inTransition >= 0 && in == nullptr) out << "clip " << i << " names a missing in-transition; ";
    if (clip->outTransition >= 0 && outT == nullptr) out << "clip " << i << " names a missing out-transition; ";
    if (in != nullptr && (in->nextClip != clip || in->prevClip != previous))
      out << "clip " << i << "'s in-transition joins other clips; ";
    if (outT != nullptr && (outT->prevClip != clip || outT->nextClip != next))
      out << "clip " << i << "'s out-transition joins other clips; ";
    if (previous != nullptr && previous->outTransition != clip->inTransition)
      out << "clips " << i - 1 << " and " << i << " disagree on their transition; ";
    if (previous == nullptr) {
      if (clip->start != 0) out << "the first clip starts at " << clip->start << "; ";
    } else if (in != nullptr) {
      // Joined clips overlap by the transition's length: after a clip that ends at 3000, a 1000 ms
      // transition and the next clip both start at 2000.
      if (in->start != previous->End() - in->duration || clip->start != in->start)
        out << "clip " << i << " and its in-transition are misplaced; ";
    } else if (clip->start != previous->End()) {
      out << "clip " << i << " starts at " << clip->start << ", not at " << previous->End() << "; ";
    }
  }
  // Rules 2 to 4 on every transition.
  int previousStart = -1;
  for (int t = 0; t < transitions.GetCount(); ++t) {
    const CTransitionElement* transition = engine.GetTransition(t);
    if (transition == nullptr) {
      out << "transition " << t << " is no transition; ";
      continue;
    }
    const CTimelineElement* previous = transition->prevClip;
    const CTimelineElement* next = transition->nextClip;
    if (previous == nullptr && next == nullptr) out << "transition " << t << " joins nothing; ";
    if (previous != nullptr && (main.IndexOf(previous) < 0 || previous->outTransition != t))
      out << "transition " << t << "'s previous clip does not name it; ";
    if (next != nullptr && (main.IndexOf(next) < 0 || next->inTransition != t))
      out << "transition " << t << "'s next clip does not name it; ";
    if (previous == nullptr && next != nullptr && (main.IndexOf(next) != 0 || transition->start != next->start))
      out << "leading transition " << t << " is misplaced; ";
    if (next == nullptr && previous != nullptr &&
        (main.IndexOf(previous) != clips - 1 || transition->End() != previous->End()))
      out << "trailing transition " << t << " is misplaced; ";
    // The initial -1 lets a transition at 0 pass, and equal starts pass too; only a step backwards
    // is reported.
    if (transition->start < previousStart) out << "transition " << t << " is out of order; ";
    previousStart = transition->start;
    for (const CTimelineElement* clip : {previous, next}) {
      if (clip == nullptr) continue;
      // Half a clip is the limit at either end, so a leading and a trailing transition on the same
      // clip cannot overlap: a 3000 ms clip takes at most 1500 ms on each side.
      if (transition->duration < 0 || transition->duration > (clip->duration >> 1))
        out << "transition " << t << " (" << transition->duration << " ms) exceeds half of a " << clip->duration
            << " ms clip; ";
      if (!carries(clip)) out << "transition " << t << " sits on a clip that cannot carry one; ";
    }
  }
  int end = 0;
  // Music may run past the pictures without making the show longer, so its track is left out of
  // the expected end.
  for (int track = 0; track < CTimelineEngine::kTrackCount; ++track)
    if (track != CTimelineEngine::kMusicTrack) end = std::max(end, engine.GetTrack(track)->GetEndTime());
  if (engine.GetTotalLength() != end) out << "total length " << engine.GetTotalLength() << ", not " << end << "; ";
  return out.str();
}
