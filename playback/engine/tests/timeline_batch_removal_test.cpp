// Removing many clips in one batch leaves what removing them one at a time,
// highest index first, leaves: timelines made by seeded random edit scripts
// (pictures, videos, cards, fixed and short clips, transitions, effects) are
// made twice, and the two results are compared element by element.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "playback/engine/tests/timeline_edit_script.h"
#include "playback/engine/tests/timeline_fakes.h"
#include "playback/engine/tests/timeline_invariants.h"
#include "playback/engine/timeline_engine.h"

namespace {

// Turns a timeline into lines of text so that two engines can be compared and a failure names the
// element that differs. Their clips are different objects, so a transition's neighbours are
// written as indexes on the main track, not as pointers.
std::vector<std::string> DescribeTimeline(CTimelineEngine& engine) {
  std::vector<std::string> lines;
  const CTimelineTrack* main = engine.GetTrack(CTimelineEngine::kMainTrack);
  for (int i = 0; i < main->GetCount(); ++i) {
    const CTimelineElement* clip = main->GetAt(i);
    lines.push_back("clip " + std::to_string(i) + ": kind " + std::to_string(clip->kind) + " at " +
                    std::to_string(clip->start) + " for " + std::to_string(clip->duration) + " fixed " +
                    std::to_string(clip->fixed) + " in " + std::to_string(clip->inTransition) + " out " +
                    std::to_string(clip->outTransition) + " effect " + std::to_string(clip->effectState) +
                    " title " + std::to_string(clip->titleState));
  }
  for (int t = 0; t < engine.GetTrack(CTimelineEngine::kTransitionTrack)->GetCount(); ++t) {
    const CTransitionElement* transition = engine.GetTransition(t);
    lines.push_back("transition " + std::to_string(t) + ": at " + std::to_string(transition->start) + " for " +
                    std::to_string(transition->duration) + " from " +
                    std::to_string(main->IndexOf(transition->prevClip)) + " to " +
                    std::to_string(main->IndexOf(transition->nextClip)));
  }
  // The engine's own totals are compared too, since a removal could leave the right elements but
  // stale counts or length.
  lines.push_back("length " + std::to_string(engine.GetTotalLength()) + " effects " +
                  std::to_string(engine.GetEffectCount()) + " titles " + std::to_string(engine.GetTitleCount()) +
                  " videos " + std::to_string(engine.GetVideoClipCount()));
  return lines;
}

// Runs the same seeded script on an engine: the same timeline for the same
// seed.
void MakeScriptedTimeline(CTimelineEngine& engine, unsigned seed, int steps) {
  // The C++ standard fixes the numbers std::mt19937 gives, so a seed reported by a failing test
  // yields the same bytes with any standard library.
  std::mt19937 random(seed);
  EditByteSource next = [&random] { return static_cast<std::uint8_t>(random() & 0xFF); };
  for (int step = 0; step < steps; ++step) RunEditStep(engine, next);
}

// Builds each timeline twice, removes the same clips from one in a batch and from the other
// singly, and compares the descriptions.
TEST(TimelineBatchRemoval, MatchesRemovingOneClipAtATime) {
  int mostRemoved = 0;
  int withTransitions = 0;
  for (unsigned seed = 1; seed <= 80; ++seed) {
    CTimelineEngine batch;
    CTimelineEngine single;
    MakeScriptedTimeline(batch, seed, 120);
    MakeScriptedTimeline(single, seed, 120);
    // Both engines must start out equal, or a later difference would say nothing about the
    // removal.
    ASSERT_EQ(DescribeTimeline(batch), DescribeTimeline(single)) << "seed " << seed;
    const int clips = batch.GetTrack(CTimelineEngine::kMainTrack)->GetCount();
    if (batch.HasTransitions()) ++withTransitions;
    // A share of the clips by the seed, every clip for some seeds.
    std::mt19937 random(seed * 13);
    std::vector<int> chosen;
    // Share 0 takes every clip, as for seeds 5 and 10; otherwise each clip is taken with a chance
    // of share in five, so seed 7 takes about two fifths.
    const unsigned share = seed % 5;
    for (int i = 0; i < clips; ++i)
      if (share == 0 || random() % 5 < share) chosen.push_back(i);
    ASSERT_EQ(batch.RemoveClips(chosen.data(), static_cast<int>(chosen.size())), static_cast<int>(chosen.size()));
    // Going from the highest index down keeps the remaining indexes valid: taking out clip 4
    // leaves clip 2 where it was.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it)
      ASSERT_GT(single.RemoveElement(CTimelineEngine::kMainTrack, *it, true), 0) << "seed " << seed;
    mostRemoved = std::max(mostRemoved, static_cast<int>(chosen.size()));
    const std::vector<std::string> a = DescribeTimeline(batch);
    const std::vector<std::string> b = DescribeTimeline(single);
    // Compares only as far as both lists reach, so the differing lines are shown even when the
    // lengths, checked next, are unequal.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) EXPECT_EQ(a[i], b[i]) << "seed " << seed;
    EXPECT_EQ(a.size(), b.size()) << "seed " << seed;
    EXPECT_EQ(CheckTimelineInvariants(batch), "") << "seed " << seed;
  }
  // Guards against a test that passes because the scripts made empty or plain timelines.
  EXPECT_GT(mostRemoved, 5) << "the scripts make timelines worth removing from";
  EXPECT_GT(withTransitions, 10) << "the scripts place transitions";
}

// A move is one rearrangement: the clips that stay keep their order, the
// moved ones follow in selection order before the clip that was at the
// target, and every transition keeps its clips, its length and its order,
// but those of the moved clips and the one at the target, which go.
TEST(TimelineBatchRemoval, MoveIsOneRearrangement) {
  int moves = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    CTimelineEngine engine;
    MakeScriptedTimeline(engine, seed, 120);
    const CTimelineTrack* main = engine.GetTrack(CTimelineEngine::kMainTrack);
    const int clips = main->GetCount();
    if (clips < 3) continue;
    std::mt19937 random(seed * 17);
    std::vector<int> selection;
    for (int i = 0; i < clips; ++i)
      if (random() % 4 == 0) selection.push_back(i);
    // A move needs at least one clip that goes and one that stays.
    if (selection.empty() || static_cast<int>(selection.size()) >= clips) continue;
    // The target runs from 0 to clips, where clips itself stands for the place behind the last
    // clip.
    const int target = static_cast<int>(random() % static_cast<unsigned>(clips + 1));
    const int count = static_cast<int>(selection.size());
    // Skips a run of neighbours whose target is its own front or inside it: for clips 2, 3, 4 the
    // targets 2 to 4. Target 5, just behind the run, is still tested.
    if (selection.back() - selection.front() + 1 == count && selection.front() <= target && target <= selection.back())
      continue;
    std::vector<CTimelineElement*> before;
    std::vector<std::uint8_t> moving(static_cast<std::size_t>(clips), 0);
    for (int i = 0; i < clips; ++i) before.push_back(main->GetAt(i));
    for (const int i : selection) moving[static_cast<std::size_t>(i)] = 1;
    // Index of the transition at the insertion point. At the end of the track there is no clip to
    // ask for its incoming one, so the last clip's outgoing one is used.
    const int gap = target == clips ? before.back()->outTransition : before[static_cast<std::size_t>(target)]->inTransition;
    // Neighbours and length are copied here before the move, because the transition object itself
    // may be changed by it.
    struct SKept {
      const CTransitionElement* transition;
      const CTimelineElement* previous;
      const CTimelineElement* next;
      int duration;
    };
    std::vector<SKept> kept;
    for (int t = 0; t < engine.GetTrack(CTimelineEngine::kTransitionTrack)->GetCount(); ++t) {
      const CTransitionElement* transition = engine.GetTransition(t);
      // The null test comes first because a transition without a clip on one side has no index to
      // look up.
      auto moved = [&](const CTimelineElement* clip) {
        return clip != nullptr && moving[static_cast<std::size_t>(main->IndexOf(clip))] != 0;
      };
      if (t == gap || moved(transition->prevClip) || moved(transition->nextClip)) continue;
      kept.push_back({transition, transition->prevClip, transition->nextClip, transition->duration});
    }
    // Chosen clips before the target leave gaps there, so the insertion place shifts down by their
    // number. With five clips, selection 0 and 3 and target 2, below is 1; the clips 1, 2, 4 stay,
    // the block goes in at 1, and the order becomes 1, 0, 3, 2, 4.
    int below = 0;
    for (const int i : selection) below += i < target ? 1 : 0;
    std::vector<CTimelineElement*> expected;
    for (int i = 0; i < clips; ++i)
      if (moving[static_cast<std::size_t>(i)] == 0) expected.push_back(before[static_cast<std::size_t>(i)]);
    std::vector<CTimelineElement*> block;
    for (const int i : selection) block.push_back(before[static_cast<std::size_t>(i)]);
    expected.insert(expected.begin() + (target - below), block.begin(), block.end());

    int first = -1;
    ASSERT_EQ(engine.MoveClips(selection.data(), count, target, &first), 1) << "seed " << seed;
    ++moves;
    EXPECT_EQ(first, target - below) << "seed " << seed;
    ASSERT_EQ(main->GetCount(), clips);
    // Compares pointers, so the move has to keep the same clip objects rather than put copies in
    // their place.
    for (int i = 0; i < clips; ++i)
      EXPECT_EQ(main->GetAt(i), expected[static_cast<std::size_t>(i)]) << "seed " << seed << " clip " << i;
    // Stops here on a wrong count, because the loop below asks the engine for a transition at each
    // kept index.
    ASSERT_EQ(engine.GetTrack(CTimelineEngine::kTransitionTrack)->GetCount(), static_cast<int>(kept.size()))
        << "seed " << seed;
    for (std::size_t t = 0; t < kept.size(); ++t) {
      const CTransitionElement* transition = engine.GetTransition(static_cast<int>(t));
      EXPECT_EQ(transition, kept[t].transition) << "seed " << seed << " transition " << t;
      EXPECT_EQ(transition->prevClip, kept[t].previous) << "seed " << seed << " transition " << t;
      EXPECT_EQ(transition->nextClip, kept[t].next) << "seed " << seed << " transition " << t;
      EXPECT_EQ(transition->duration, kept[t].duration) << "seed " << seed << " transition " << t;
    }
    EXPECT_EQ(CheckTimelineInvariants(engine), "") << "seed " << seed;
  }
  EXPECT_GT(moves, 20) << "the scripts make timelines worth moving in";
}

// Checks the return codes of refused calls and that they change nothing, then walks through one
// batch by hand from begin to end.
TEST(TimelineBatchRemoval, RefusalsAndBatchRules) {
  CTimelineEngine engine;
  for (int i = 0; i < 4; ++i) ASSERT_GE(engine.InsertClip(FakeClip(5000), i), 0);
  ASSERT_GE(engine.InsertTransition(FakeTransition(1000), 2), 0);
  const std::vector<std::string> before = DescribeTimeline(engine);
  // An index naming no clip refuses the whole list.
  const int outside[] = {1, 4};
  EXPECT_EQ(engine.RemoveClips(outside, 2), -1);
  const int negative[] = {-1};
  EXPECT_EQ(engine.RemoveClips(negative, 1), -1);
  EXPECT_EQ(engine.RemoveClips(nullptr, 1), -1);
  EXPECT_EQ(engine.RemoveClips(nullptr, 0), 0);
  EXPECT_EQ(DescribeTimeline(engine), before);
  // Outside a batch the batch steps do nothing.
  EXPECT_EQ(engine.RemoveClipInBatch(0), -1);
  EXPECT_EQ(engine.RemoveTransitionInBatch(0), -1);
  EXPECT_FALSE(engine.InClipRemoval());
  // Inside one, indexes stay those of the start and a removed element is
  // not removed twice.
  engine.BeginClipRemoval();
  EXPECT_TRUE(engine.InClipRemoval());
  EXPECT_EQ(engine.RemoveClipInBatch(3), 1);
  EXPECT_EQ(engine.RemoveClipInBatch(3), -1);
  // The clip is only marked so far: the track still counts four until EndClipRemoval takes it out.
  EXPECT_EQ(engine.GetTrack(CTimelineEngine::kMainTrack)->GetCount(), 4);
  EXPECT_EQ(engine.RemoveTransitionInBatch(0), 1);
  EXPECT_EQ(engine.RemoveTransitionInBatch(0), -1);
  // There was only one transition, so index 1 names nothing.
  EXPECT_EQ(engine.RemoveTransitionInBatch(1), -1);
  // Passes only index 1, a clip that is still there, so the refusal comes from the open batch and
  // not from the list.
  EXPECT_EQ(engine.RemoveClips(outside, 1), -1);
  engine.EndClipRemoval();
  EXPECT_FALSE(engine.InClipRemoval());
  EXPECT_EQ(engine.GetTrack(CTimelineEngine::kMainTrack)->GetCount(), 3);
  EXPECT_FALSE(engine.HasTransitions());
  // Three clips of 5000 are left and no transition.
  EXPECT_EQ(engine.GetTotalLength(), 15000);
  EXPECT_EQ(CheckTimelineInvariants(engine), "");
  // Repeated indexes count once.
  const int twice[] = {0, 0, 2};
  EXPECT_EQ(engine.RemoveClips(twice, 3), 2);
  EXPECT_EQ(engine.GetTrack(CTimelineEngine::kMainTrack)->GetCount(), 1);
  EXPECT_EQ(engine.GetTotalLength(), 5000);
}

// Tests the two track operations directly, without an engine around them.
TEST(TimelineBatchRemoval, TrackRemovesMarkedAndRearranges) {
  CTimelineTrack track(0);
  std::vector<CTimelineElement*> made;
  for (int i = 0; i < 5; ++i) {
    auto clip = FakeClip(1000 + i);
    // The raw pointer is noted before the track takes over the clip, to recognise it later by
    // identity.
    made.push_back(clip.get());
    track.InsertAt(std::move(clip), i);
  }
  struct SOrderCase {
    std::vector<int> order;
    bool accepted;
  };
  // Refused orders are too short, name a clip twice, or hold an index outside 0 to 4. An order
  // must name each clip exactly once.
  const SOrderCase cases[] = {
      {{4, 3, 2, 1, 0}, true}, {{0, 1, 2, 3}, false}, {{0, 1, 2, 3, 3}, false}, {{0, 1, 2, 3, 5}, false},
      {{0, 1, 2, 3, -1}, false}, {{4, 3, 2, 1, 0}, true},
  };
  for (const SOrderCase& c : cases) {
    EXPECT_EQ(track.Rearrange(c.order), c.accepted);
    // A refused order must leave the track as it was, so made is reversed only for accepted ones.
    // The two accepted reversals cancel out, and made ends in the order of creation.
    if (c.accepted) std::reverse(made.begin(), made.end());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(track.GetAt(i), made[static_cast<std::size_t>(i)]);
  }
  // Four marks for five clips: clips 0 and 2 go, and the last one, which has no mark, stays.
  EXPECT_EQ(track.RemoveMarked({1, 0, 1, 0}), 2);
  ASSERT_EQ(track.GetCount(), 3);
  EXPECT_EQ(track.GetAt(0), made[1]);
  EXPECT_EQ(track.GetAt(1), made[3]);
  EXPECT_EQ(track.GetAt(2), made[4]);
  EXPECT_EQ(track.RemoveMarked({0, 0, 1}), 1);
  EXPECT_EQ(track.GetCount(), 2);
}

}  // namespace
