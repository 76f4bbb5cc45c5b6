// Placing, sizing, limiting and dropping transitions.

#include <gtest/gtest.h>

#include <vector>

#include "playback/engine/tests/timeline_fakes.h"
#include "playback/engine/tests/timeline_invariants.h"
#include "playback/engine/timeline_engine.h"

namespace {

// Exercises transitions laid over a row of clips on one CTimelineEngine at a time, checking
// results through return codes, start times and link indexes. The cases fill track 0 with fake
// clips and then add transitions singly or from a null-terminated descriptor list. Types and
// Starts read a whole track back, so one comparison covers order, count and position. Track 3
// holds the transitions, and a clip's inTransition and outTransition are indexes into it, with -1
// for none. Most expected times follow from one rule: a transition between two clips makes them
// overlap by its duration.
void AddClips(CTimelineEngine& engine, const std::vector<int>& durations, int kind = kKindMediaClip) {
  for (int d : durations) engine.InsertClip(FakeClip(d, kind), engine.GetTrack(0)->GetCount());
}

// Collects the type of each transition on track 3 in track order. The loop has no count: it ends
// at the first index whose cast gives null, so an element of another class would also end the list
// early.
std::vector<int> Types(CTimelineEngine& engine) {
  std::vector<int> types;
  for (int t = 0; CTransitionClip* transition = dynamic_cast<CTransitionClip*>(engine.GetTrackElement(3, t)); ++t)
    types.push_back(transition->GetType());
  return types;
}

// Works for both tracks, with 0 for the clips and 3 for the transitions. It stops at the first
// index that gives no element.
std::vector<int> Starts(CTimelineEngine& engine, int track) {
  std::vector<int> starts;
  for (int i = 0; CTimelineElement* element = engine.GetTrackElement(track, i); ++i) starts.push_back(element->start);
  return starts;
}

// The shorter clip lasts 4000 ms, so the 3000 ms asked for becomes 2000 and the second clip starts
// at 4000 - 2000 = 2000.
TEST(TimelineTransitionEditTest, InsertCutsToHalfAndDurationChangesAboveHalfAreRefused) {
  CTimelineEngine engine;
  AddClips(engine, {4000, 5000});
  EXPECT_EQ(engine.InsertTransition(FakeTransition(3000), 1), 0);
  CTimelineElement* transition = engine.GetTrackElement(3, 0);
  EXPECT_EQ(transition->duration, 2000);
  EXPECT_EQ(transition->start, 2000);
  EXPECT_EQ(engine.GetTrackElement(0, 1)->start, 2000);
  // A refused duration still returns 1; only the unchanged duration and start show that 2600 was
  // above the half of 2000. The -1 further down is kept for an index that names no transition.
  EXPECT_EQ(engine.SetTransitionDuration(0, 2600), 1);
  EXPECT_EQ(transition->duration, 2000);
  EXPECT_EQ(transition->start, 2000);
  EXPECT_EQ(engine.SetTransitionDuration(0, 1000), 1);
  // With 1000 ms the overlap shrinks, so the transition and the second clip both move to 4000 -
  // 1000 = 3000.
  EXPECT_EQ(transition->start, 3000);
  EXPECT_EQ(engine.GetTrackElement(0, 1)->start, 3000);
  EXPECT_EQ(engine.SetTransitionDuration(1, 1000), -1);
  EXPECT_EQ(engine.SetTransitionDuration(-1, 1000), -1);
  EXPECT_EQ(CheckTimelineInvariants(engine), "");
}

// The second argument of InsertTransition is a position between clips, while the result is the
// index on the transition track. Inserting at an occupied position takes over the old index, so
// the transition after it keeps index 1.
TEST(TimelineTransitionEditTest, ReplacingATransitionKeepsItsPlace) {
  CTimelineEngine engine;
  AddClips(engine, {4000, 4000, 4000});
  EXPECT_EQ(engine.InsertTransition(FakeTransition(1000, 3), 1), 0);
  EXPECT_EQ(engine.InsertTransition(FakeTransition(1000, 4), 2), 1);
  EXPECT_EQ(engine.InsertTransition(FakeTransition(1500, 5), 1), 0);
  EXPECT_EQ(Types(engine), (std::vector<int>{5, 4}));
  // The overlaps are now 1500 and 1000: 4000 - 1500 = 2500, then 2500 + 4000 - 1000 = 5500.
  EXPECT_EQ(Starts(engine, 0), (std::vector<int>{0, 2500, 5500}));
  EXPECT_EQ(CheckTimelineInvariants(engine), "");
}

// A transition at either end of the row has a clip on one side only. Nothing overlaps there, so
// the clips stay end to end and the total length does not grow.
TEST(TimelineTransitionEditTest, BeforeTheFirstAndAfterTheLastClip) {
  CTimelineEngine engine;
  AddClips(engine, {4000, 4000});
  EXPECT_EQ(engine.InsertTransition(FakeTransition(1000), 0), 0);
  EXPECT_EQ(engine.GetTrackElement(3, 0)->start, 0);
  EXPECT_EQ(Starts(engine, 0), (std::vector<int>{0, 4000})) << "a leading transition moves no clip";
  EXPECT_EQ(engine.InsertTransition(FakeTransition(1000), 2), 1);
  EXPECT_EQ(engine.GetTrackElement(3, 1)->End(), 8000) << "a trailing one ends with the last clip";
  EXPECT_EQ(Starts(engine, 0), (std::vector<int>{0, 4000}));
  EXPECT_EQ(engine.GetTrackElement(0, 0)->inTransition, 0);
  EXPECT_EQ(engine.GetTrackElement(0, 1)->outTransition, 1);
  EXPECT_EQ(CheckTimelineInvariants(engine), "");
}

// The rows lie on both sides of the 400 ms a clip needs to take a transition. The transition asked
// for is only 100 ms, well under half of either clip, so a refusal comes from the clip and not
// from the size of the transition.
TEST(TimelineTransitionEditTest, ShortAndFixedClipsRefuseTransitions) {
  struct Row {
    int first;
    int second;
    int fixedSecond;
    int result;
  };
  // The last row has two long clips, so its refusal comes from the fixed flag alone.
  const Row rows[] = {{4000, 399, 0, -1}, {4000, 400, 0, 0}, {399, 4000, 0, -1}, {4000, 4000, 1, -1}};
  for (const Row& row : rows) {
    CTimelineEngine engine;
    engine.InsertClip(FakeClip(row.first), 0);
    engine.InsertClip(FakeClip(row.second, kKindMediaClip, row.fixedSecond), 1);
    EXPECT_EQ(engine.InsertTransition(FakeTransition(100), 1), row.result) << row.first << " " << row.second;
    EXPECT_EQ(CheckTimelineInvariants(engine), "");
  }
}

TEST(TimelineTransitionEditTest, LimitsAndMinimumClipDuration) {
  CTimelineEngine engine;
  AddClips(engine, {4000, 3000, 4000});
  EXPECT_EQ(engine.GetMinClipDuration(1), 80) << "no transitions";
  EXPECT_EQ(engine.GetMinClipDuration(-1), 0);
  EXPECT_EQ(engine.GetMinClipDuration(3), 0);
  engine.InsertTransition(FakeTransition(1000), 1);
  engine.InsertTransition(FakeTransition(500), 2);
  // The clip must be long enough for both of its transitions: 1000 + 500.
  EXPECT_EQ(engine.GetMinClipDuration(1), 1500);
  int low = 0, high = 0;
  EXPECT_EQ(engine.GetTransitionLimits(0, &low, &high), 1);
  EXPECT_EQ(low, 40);
  // The middle clip allows 3000 - 500 = 2500. The first clip has no other transition and would
  // allow 4000, so the smaller value wins.
  EXPECT_EQ(high, 2500) << "the middle clip less its out-transition";
  EXPECT_EQ(engine.GetTransitionLimits(5, &low, &high), -1);
  // A bad index returns -1 but still writes the upper limit, so a caller has to look at the result
  // before using high.
  EXPECT_EQ(high, 0xFFFFFFF);
  // With true the in-transition is taken off, 3000 - 1000; with false the out-transition is, 3000
  // - 500.
  EXPECT_EQ(engine.GetFreeDuration(engine.GetTrackElement(0, 1), true), 2000);
  EXPECT_EQ(engine.GetFreeDuration(engine.GetTrackElement(0, 1), false), 2500);
  EXPECT_EQ(engine.GetFreeDuration(nullptr, false), -1);
}

// The first argument is a position: 0 is before the first clip and 3 after the last of three. The
// result counts the transitions at or before that position, and the flag tells whether that
// position itself has one.
TEST(TimelineTransitionEditTest, CountTransitionsUpTo) {
  CTimelineEngine engine;
  bool exists = true;
  EXPECT_EQ(engine.CountTransitionsUpTo(0, &exists), -1) << "empty track";
  AddClips(engine, {4000, 4000, 4000});
  engine.InsertTransition(FakeTransition(1000), 2);
  EXPECT_EQ(engine.CountTransitionsUpTo(1, &exists), 0);
  EXPECT_FALSE(exists);
  EXPECT_EQ(engine.CountTransitionsUpTo(2, &exists), 1);
  EXPECT_TRUE(exists);
  EXPECT_EQ(engine.CountTransitionsUpTo(3, &exists), 1);
  EXPECT_FALSE(exists);
  // Three clips have the positions 0 to 3, so 4 is outside them.
  EXPECT_EQ(engine.CountTransitionsUpTo(4, &exists), -1);
  EXPECT_EQ(engine.CountTransitionsUpTo(1, nullptr), -1);
}

// A last argument of -1 takes the descriptors in turn and starts the list again at its end. Five
// clips have six positions, counting both ends, which gives 7, 9 three times over.
TEST(TimelineTransitionEditTest, BuildShowInListOrder) {
  const std::int32_t a[4] = {0, 0, 0, 7};
  const std::int32_t b[4] = {0, 0, 0, 9};
  const std::int32_t* list[] = {a, b, nullptr};
  CTimelineEngine engine;
  AddClips(engine, {4000, 4000, 4000, 4000, 4000});
  EXPECT_EQ(engine.BuildShow(list, 1000, false, -1), 1);
  EXPECT_EQ(Types(engine), (std::vector<int>{7, 9, 7, 9, 7, 9}));
  EXPECT_EQ(Starts(engine, 0), (std::vector<int>{0, 3000, 6000, 9000, 12000}));
  // The last clip starts at 12000 and lasts 4000. The four inner overlaps take 4000 ms from the
  // 20000 ms of the clips; the leading and trailing transitions take nothing.
  EXPECT_EQ(engine.GetDuration(), 16000);
  EXPECT_EQ(CheckTimelineInvariants(engine), "");
  engine.RemoveAllTransitions();
  EXPECT_EQ(Starts(engine, 0), (std::vector<int>{0, 4000, 8000, 12000, 16000}));
  EXPECT_EQ(engine.GetTrack(3)->GetCount(), 0);
  EXPECT_EQ(CheckTimelineInvariants(engine), "");
}

TEST(TimelineTransitionEditTest, BuildShowRandomDrawFallsBackToTheFirst) {
  const std::int32_t a[4] = {0, 0, 0, 7};
  const std::int32_t b[4] = {0, 0, 0, 9};
  const std::int32_t* list[] = {a, b, nullptr};
  struct Row {
    int draw;
    int range;
    int type;
  };
  // rand() * range / 32767: 32767 lands on the terminating null (range 2)
  // or beyond the list (range 5); both give the first descriptor.
  const Row rows[] = {{0, 2, 7}, {16384, 2, 9}, {32767, 2, 7}, {32767, 5, 7}, {20000, 3, 9}, {13107, 5, 7}};
  for (const Row& row : rows) {
    CTimelineEngine engine;
    // The draw is fixed per row, so the descriptor chosen depends only on the row. The lambda
    // refers to row, which outlives the engine.
    engine.SetRandom([&] { return row.draw; });
    AddClips(engine, {4000, 4000});
    EXPECT_EQ(engine.BuildShow(list, 1000, false, row.range), 1);
    EXPECT_EQ(Types(engine).at(0), row.type) << row.draw << " " << row.range;
  }
}

// The result has four values: 1 when the transitions were placed, 2 when some were left out on the
// way, 0 when the trailing one could not be placed, and -1 when the input gives nothing to build.
TEST(TimelineTransitionEditTest, BuildShowResults) {
  const std::int32_t a[4] = {0, 0, 0, 7};
  const std::int32_t* list[] = {a, nullptr};
  const std::int32_t* empty[] = {nullptr};
  {
    CTimelineEngine engine;
    AddClips(engine, {4000, 399, 400, 4000});
    EXPECT_EQ(engine.BuildShow(list, 1000, false, 0), 2) << "the 399 ms clip takes none";
    // Of five positions the two touching the 399 ms clip stay empty. What is left is the leading
    // transition, the one between the last two clips, and the trailing one.
    EXPECT_EQ(engine.GetTrack(3)->GetCount(), 3);
    EXPECT_EQ(engine.GetTrackElement(0, 1)->inTransition, -1);
    EXPECT_EQ(engine.GetTrackElement(0, 2)->inTransition, -1);
    EXPECT_EQ(engine.GetTrackElement(0, 3)->inTransition, 1);
    // The neighbour of 400 ms cuts the 1000 ms asked for to its half.
    EXPECT_EQ(engine.GetTrackElement(3, 1)->duration, 200);
    EXPECT_EQ(CheckTimelineInvariants(engine), "");
  }
  {
    CTimelineEngine engine;
    AddClips(engine, {4000, 300});
    EXPECT_EQ(engine.BuildShow(list, 1000, false, 0), 0) << "the trailing transition is not placed";
    EXPECT_EQ(CheckTimelineInvariants(engine), "");
  }
  {
    CTimelineEngine engine;
    AddClips(engine, {4000, 4000}, kKindStill);
    // The result is 2 although no transition was placed at all, so 2 does not mean that some were.
    EXPECT_EQ(engine.BuildShow(list, 1000, false, 0), 2) << "text cards take none unless asked";
    EXPECT_EQ(engine.GetTrack(3)->GetCount(), 0);
    EXPECT_EQ(engine.BuildShow(list, 1000, true, 0), 1);
    EXPECT_EQ(engine.GetTrack(3)->GetCount(), 3);
    EXPECT_EQ(CheckTimelineInvariants(engine), "");
  }
  {
    CTimelineEngine engine;
    EXPECT_EQ(engine.BuildShow(list, 1000, false, 0), -1) << "no clips";
    AddClips(engine, {4000});
    EXPECT_EQ(engine.BuildShow(nullptr, 1000, false, 0), -1);
    EXPECT_EQ(engine.BuildShow(empty, 1000, false, 0), -1);
    EXPECT_EQ(engine.BuildShow(list, 0, false, 0), -1);
  }
}

// Here the list is used up once from the position given as the last argument, and is not started
// again as in BuildShow.
TEST(TimelineTransitionEditTest, ApplyTransitions) {
  const std::int32_t a[4] = {0, 0, 0, 7};
  const std::int32_t b[4] = {0, 0, 0, 9};
  const std::int32_t* list[] = {a, b, a, b, a, nullptr};
  const std::int32_t* two[] = {a, b, nullptr};
  {
    CTimelineEngine engine;
    AddClips(engine, {4000, 399, 400, 4000});
    EXPECT_EQ(engine.ApplyTransitions(list, 1000, 0), 0) << "a clip was too short";
    EXPECT_EQ(engine.GetTrackElement(0, 1)->inTransition, -1);
    EXPECT_GE(engine.GetTrackElement(0, 3)->inTransition, 0);
    EXPECT_EQ(CheckTimelineInvariants(engine), "");
  }
  {
    CTimelineEngine engine;
    AddClips(engine, {4000, 4000, 4000});
    // Starting at position 1 skips the leading place, and the two descriptors fill positions 1 and
    // 2, so no trailing transition appears.
    EXPECT_EQ(engine.ApplyTransitions(two, 1000, 1), 1);
    EXPECT_EQ(Types(engine), (std::vector<int>{7, 9}));
    EXPECT_EQ(engine.GetTrackElement(0, 0)->inTransition, -1);
    EXPECT_EQ(engine.GetTrackElement(0, 2)->inTransition, 1);
    EXPECT_EQ(CheckTimelineInvariants(engine), "");
    EXPECT_EQ(engine.ApplyTransitions(list, 1000, 0), 1);
    // Four positions take four of the five descriptors. The two transitions already there are
    // replaced, not added to.
    EXPECT_EQ(Types(engine), (std::vector<int>{7, 9, 7, 9})) << "leading, two between, trailing";
    EXPECT_EQ(CheckTimelineInvariants(engine), "");
  }
  CTimelineEngine engine;
  AddClips(engine, {4000});
  EXPECT_EQ(engine.ApplyTransitions(nullptr, 1000, 0), -1);
  EXPECT_EQ(engine.ApplyTransitions(list, 0, 0), -1);
  EXPECT_EQ(engine.ApplyTransitions(list, 1000, -1), -1);
}

TEST(TimelineTransitionEditTest, RemoveAllTransitionsLaysClipsEndToEnd) {
  const std::int32_t a[4] = {0, 0, 0, 1};
  const std::int32_t* list[] = {a, nullptr};
  CTimelineEngine engine;
  AddClips(engine, {4000, 4000, 4000});
  engine.BuildShow(list, 1000, false, 0);
  // The insertions and BuildShow have marked the engine as changed; clearing the mark lets the
  // check below see the removal alone.
  engine.ClearChanged();
  engine.RemoveAllTransitions();
  EXPECT_EQ(Starts(engine, 0), (std::vector<int>{0, 4000, 8000}));
  EXPECT_TRUE(engine.IsChanged());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(engine.GetTrackElement(0, i)->inTransition, -1);
    EXPECT_EQ(engine.GetTrackElement(0, i)->outTransition, -1);
  }
  engine.ClearChanged();
  engine.RemoveAllTransitions();
  EXPECT_FALSE(engine.IsChanged()) << "nothing to remove";
}

// BuildShow accepts the video clips when asked to include all kinds, so the row starts with
// transitions that the drop has to take out again.
TEST(TimelineTransitionEditTest, DropInvalidTransitions) {
  const std::int32_t a[4] = {0, 0, 0, 1};
  const std::int32_t* list[] = {a, nullptr};
  CTimelineEngine engine;
  engine.InsertClip(FakeClip(4000), 0);
  engine.InsertClip(FakeClip(4000, kKindVideoClip), 1);
  engine.InsertClip(FakeClip(4000), 2);
  engine.InsertClip(FakeClip(4000), 3);
  engine.InsertClip(FakeClip(4000, kKindVideoClip), 4);
  EXPECT_EQ(engine.BuildShow(list, 1000, true, 0), 1);
  EXPECT_EQ(engine.GetTrack(3)->GetCount(), 6);
  engine.DropInvalidTransitions();
  EXPECT_EQ(CheckTimelineInvariants(engine), "");
  EXPECT_EQ(engine.GetTrack(3)->GetCount(), 2) << "the leading one and the one between two pictures";
  // Clips 2 and 3 are the only neighbouring pair without a video clip. Their transition had index
  // 3 and moves to 1 once the ones before it are gone, so the link of clip 3 must be renumbered
  // too.
  EXPECT_EQ(engine.GetTrackElement(0, 3)->inTransition, 1);
}

}  // namespace
