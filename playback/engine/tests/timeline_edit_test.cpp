// The clip editing operations over tables of edit scripts: each row builds
// a main track of clips, runs its edits with their expected results and
// compares the clips' order, starts, durations and links, the transitions
// and the counters.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "playback/effects/clip_effect.h"
#include "playback/engine/tests/timeline_fakes.h"
#include "playback/engine/tests/timeline_invariants.h"
#include "playback/engine/timeline_engine.h"

namespace {

// The clip made for a duration: kind and fixed flag ride in the hundreds of
// thousands so that a row lists its track as one vector.
//   plain d: picture clip, d + 100000: text card, d + 200000: video clip,
//   d + 300000: fixed picture clip.
std::unique_ptr<CFakeClip> ClipFor(int code, int id) {
  // Durations must stay below 100000 ms, since the remainder is the duration and the quotient
  // picks the group: 304000 gives 4000 ms and group 3, a fixed picture, while a plain 100000 would
  // be read as a text card of 0 ms.
  const int duration = code % 100000;
  const int group = code / 100000;
  const int kind = group == 1 ? kKindStill : group == 2 ? kKindVideoClip : kKindMediaClip;
  auto clip = FakeClip(duration, kind, group == 3 ? 1 : 0);
  // The id travels with the clip, so a test can tell which clip ended up where after the edits
  // have reordered the track.
  clip->mediaId = id;
  return clip;
}

// Fills the main track in list order and gives each clip its position as id. The insert results
// are not checked here, so a refused clip only shows up in a test's later comparisons.
void Build(CTimelineEngine& engine, const std::vector<int>& clips) {
  // At step i the track holds i clips if the earlier inserts succeeded, so index i is one past the
  // end and each insert appends.
  for (std::size_t i = 0; i < clips.size(); ++i)
    engine.InsertClip(ClipFor(clips[i], static_cast<int>(i)), static_cast<int>(i));
  // Building counts as a change too. Clearing the flag here lets a later IsChanged speak for the
  // test's own edits alone.
  engine.ClearChanged();
}

// One edit of a row: the callback runs against the row's engine and its return value must equal
// result. The text in what only labels a failure.
struct Step {
  std::string what;
  std::function<int(CTimelineEngine&)> edit;
  int result;
};

// A row holds the starting track, the edits and the full state expected after the last one.
// Nothing is compared between steps except their return values.
struct EditRow {
  std::string name;
  std::vector<int> clips;
  std::vector<Step> steps;
  std::vector<int> ids;        // clip order by id afterwards
  std::vector<int> starts;     // clip starts
  std::vector<int> durations;  // clip durations
  // Each clip adds two entries, which are positions on the transition track, or -1 for none. Three
  // clips joined by two transitions give -1, 0, 0, 1, 1, -1: neighbours share the number of the
  // transition between them.
  std::vector<int> links;      // in, out of every clip
  std::vector<int> transitions;  // start, duration of every transition
  // Whether the edits left the changed flag set, counted from the end of Build. A row whose edits
  // are all refused expects false.
  bool changed;
};

// Walks the main track until GetTrackElement returns null, which is how a position past the end is
// reported, so no separate count is needed.
std::vector<int> Ids(CTimelineEngine& engine) {
  std::vector<int> ids;
  for (int i = 0; CTimelineElement* clip = engine.GetTrackElement(0, i); ++i) ids.push_back(clip->GetMediaId());
  return ids;
}

// Runs one row on an engine of its own, so rows cannot affect each other. The checks are EXPECT
// rather than ASSERT: after a wrong step result the rest still runs, and the final state is
// printed as well, under the row's name.
void CheckRow(const EditRow& row) {
  SCOPED_TRACE(row.name);
  CTimelineEngine engine;
  Build(engine, row.clips);
  // The steps share one engine and run in order, so indices in a later step refer to the track as
  // the earlier steps left it.
  for (const Step& step : row.steps) EXPECT_EQ(step.edit(engine), step.result) << step.what;
  std::vector<int> starts, durations, links, transitions;
  for (int i = 0; CTimelineElement* clip = engine.GetTrackElement(0, i); ++i) {
    starts.push_back(clip->start);
    durations.push_back(clip->duration);
    links.push_back(clip->inTransition);
    links.push_back(clip->outTransition);
  }
  // Track 3 holds the transitions; their order here is what the numbers in links refer to.
  for (int t = 0; CTimelineElement* transition = engine.GetTrackElement(3, t); ++t) {
    transitions.push_back(transition->start);
    transitions.push_back(transition->duration);
  }
  EXPECT_EQ(Ids(engine), row.ids);
  EXPECT_EQ(starts, row.starts);
  EXPECT_EQ(durations, row.durations);
  EXPECT_EQ(links, row.links);
  EXPECT_EQ(transitions, row.transitions);
  EXPECT_EQ(engine.IsChanged(), row.changed);
}

// Makes a step that inserts a new clip with id 90 + index, which keeps it apart from the small ids
// given by Build: a clip inserted at 1 appears as 91 in the row's ids.
Step Insert(int code, int index, int result, int startMs = 0) {
  return {"insert at " + std::to_string(index),
          [=](CTimelineEngine& e) {
            // The clip is made when the step runs, not when the row is written: the engine takes
            // ownership of it, and std::function needs a copyable callable, which a lambda holding
            // a unique_ptr is not.
            auto clip = ClipFor(code, 90 + index);
            // The start matters to the insert. With 0, a clip put in the middle is placed after
            // its predecessor and pushes the rest back; with 100 it stays at 100 and the later
            // clips keep their starts.
            clip->start = startMs;
            return e.InsertClip(std::move(clip), index);
          },
          result};
}

// The position names the clip the transition leads into: 0 puts it ahead of the first clip and the
// clip count puts it after the last. The result is its index on the transition track, or -1 when
// refused.
Step Transition(int durationMs, int before, int result) {
  return {"transition before " + std::to_string(before),
          [=](CTimelineEngine& e) { return e.InsertTransition(FakeTransition(durationMs), before); }, result};
}

Step Remove(int track, int index, int result) {
  return {"remove " + std::to_string(track) + "/" + std::to_string(index),
          [=](CTimelineEngine& e) { return e.RemoveElement(track, index, true); }, result};
}

// Makes a step that moves the selected clips, given in ascending order, and checks two outputs:
// the return value and the index reported for the first moved clip. That index is checked for
// refused moves too.
Step Move(std::vector<int> selection, int target, int result, int first) {
  return {"move to " + std::to_string(target),
          [=](CTimelineEngine& e) {
            // No row expects -99, so a call that leaves the output unwritten fails the comparison
            // below.
            int out = -99;
            const int r = e.MoveClips(selection.data(), static_cast<int>(selection.size()), target, &out);
            EXPECT_EQ(out, first);
            return r;
          },
          result};
}

// Both times are positions inside the clip, and the new duration is their difference: 500 to 3500
// leaves 3000 ms.
Step Trim(int index, int inMs, int outMs, int result) {
  return {"trim " + std::to_string(index), [=](CTimelineEngine& e) { return e.TrimClip(index, inMs, outMs); },
          result};
}

// Clips joined by a transition overlap for its duration, and the transition starts together with
// the incoming clip. With clips of 4000 and 3000 ms and 1000 ms before the third, the starts are
// 0, 4000 and 4000 + 3000 - 1000 = 6000. A transition may take up at most half of a neighbouring
// clip where an edit shortens it: 2000 ms beside a 600 ms clip becomes 300.
TEST(TimelineEditTest, EditScripts) {
  // A move target counts positions before the selection is taken out. Moving clips 1, 3 and 4 of
  // five to target 3 leaves 0 and 2 in front, giving 0, 2, 1, 3, 4 with the first moved clip at
  // index 2. The trim limit follows from the clip's transitions: with 1000 ms on either side, 1999
  // ms is too short and refused.
  const std::vector<EditRow> rows = {
      {"one past the end appends",
       {4000, 4000},
       {Insert(3000, 2, 2)},
       {0, 1, 92},
       {0, 4000, 8000},
       {4000, 4000, 3000},
       {-1, -1, -1, -1, -1, -1},
       {},
       true},
      {"two past the end is refused",
       {4000, 4000},
       {Insert(3000, 3, -1), Insert(3000, -1, -1)},
       {0, 1},
       {0, 4000},
       {4000, 4000},
       {-1, -1, -1, -1},
       {},
       false},
      {"a clip inserted in the middle moves the rest",
       {4000, 4000, 4000},
       {Insert(2000, 1, 1)},
       {0, 91, 1, 2},
       {0, 4000, 6000, 10000},
       {4000, 2000, 4000, 4000},
       {-1, -1, -1, -1, -1, -1, -1, -1},
       {},
       true},
      {"a non-zero start inserted in the middle moves nothing",
       {4000, 4000, 4000},
       {Insert(2000, 1, 1, 100)},
       {0, 91, 1, 2},
       {0, 100, 4000, 8000},
       {4000, 2000, 4000, 4000},
       {-1, -1, -1, -1, -1, -1, -1, -1},
       {},
       true},
      {"a clip inserted before a transition takes it over",
       {4000, 4000},
       {Transition(1000, 1, 0), Insert(3000, 1, 1)},
       {0, 91, 1},
       {0, 4000, 6000},
       {4000, 3000, 4000},
       {-1, -1, -1, 0, 0, -1},
       {6000, 1000},
       true},
      {"a contiguous selection moved onto itself",
       {1000, 1000, 1000, 1000, 1000},
       {Move({1, 2}, 2, -1, 1), Move({1, 2}, 1, -1, 1)},
       {0, 1, 2, 3, 4},
       {0, 1000, 2000, 3000, 4000},
       {1000, 1000, 1000, 1000, 1000},
       std::vector<int>(10, -1),
       {},
       false},
      {"clips 1, 3 and 4 of five to target 3",
       {1000, 2000, 3000, 4000, 5000},
       {Move({1, 3, 4}, 3, 1, 2)},
       {0, 2, 1, 3, 4},
       {0, 1000, 4000, 6000, 10000},
       {1000, 3000, 2000, 4000, 5000},
       std::vector<int>(10, -1),
       {},
       true},
      {"clip 0 moved to the end drops the transitions it had",
       {4000, 4000, 4000},
       {Transition(1000, 1, 0), Transition(1000, 2, 1), Move({0}, 3, 1, 2)},
       {1, 2, 0},
       {0, 3000, 7000},
       {4000, 4000, 4000},
       {-1, 0, 0, -1, -1, -1},
       {3000, 1000},
       true},
      {"the only clip with a leading and a trailing transition",
       {4000},
       {Transition(1000, 0, 0), Transition(1000, 1, 1), Remove(0, 0, 1)},
       {},
       {},
       {},
       {},
       {},
       true},
      {"removing a clip joins its neighbours with its out-transition",
       {4000, 4000, 4000},
       {Transition(1000, 1, 0), Transition(1000, 2, 1), Remove(0, 1, 1)},
       {0, 2},
       {0, 3000},
       {4000, 4000},
       {-1, 0, 0, -1},
       {3000, 1000},
       true},
      {"removing the first clip keeps its out-transition leading",
       {4000, 4000},
       {Transition(1000, 1, 0), Remove(0, 0, 1)},
       {1},
       {0},
       {4000},
       {0, -1},
       {0, 1000},
       true},
      {"a joined transition is cut to half of a short neighbour",
       {600, 4000, 4000},
       {Transition(2000, 2, 0), Remove(0, 1, 1)},
       {0, 2},
       {0, 300},
       {600, 4000},
       {-1, 0, 0, -1},
       {300, 300},
       true},
      {"track indices outside 0..5",
       {4000},
       {{"remove -1", [](CTimelineEngine& e) { return e.RemoveElement(-1, 0, true); }, -1},
        {"remove 6", [](CTimelineEngine& e) { return e.RemoveElement(6, 0, true); }, -1},
        {"clear 6", [](CTimelineEngine& e) { return e.ClearTrack(6); }, -1},
        {"clear -1", [](CTimelineEngine& e) { return e.ClearTrack(-1); }, -1},
        {"element -1", [](CTimelineEngine& e) { return e.GetTrackElement(-1, 0) == nullptr ? 1 : 0; }, 1},
        {"element 6", [](CTimelineEngine& e) { return e.GetTrackElement(6, 0) == nullptr ? 1 : 0; }, 1}},
       {0},
       {0},
       {4000},
       {-1, -1},
       {},
       false},
      {"a trim moves the clips after it and its transitions",
       {4000, 4000, 4000},
       {Transition(1000, 1, 0), Transition(1000, 2, 1), Trim(1, 500, 3500, 1)},
       {0, 1, 2},
       {0, 3000, 5000},
       {4000, 3000, 4000},
       {-1, 0, 0, 1, 1, -1},
       {3000, 1000, 5000, 1000},
       true},
      {"a trim below the clip's transitions is refused",
       {4000, 4000, 4000},
       {Transition(1000, 1, 0), Transition(1000, 2, 1), Trim(1, 0, 1999, -1), Trim(1, 10, 0, -1),
        Trim(9, 0, 100, -1)},
       {0, 1, 2},
       {0, 3000, 6000},
       {4000, 4000, 4000},
       {-1, 0, 0, 1, 1, -1},
       {3000, 1000, 6000, 1000},
       true},
      {"a trim shortens a transition to half of its clip",
       {4000, 4000},
       {Transition(2000, 1, 0), Trim(1, 0, 3000, 1)},
       {0, 1},
       {0, 2500},
       {4000, 3000},
       {-1, 0, 0, -1},
       {2500, 1500},
       true},
      {"new durations for pictures, transitions and text",
       {4000, 104000, 204000},
       {Transition(1000, 1, 0), Transition(1000, 2, 1),
        {"durations", [](CTimelineEngine& e) { return e.SetAllDurations(3000, 500, 2000); }, 1}},
       {0, 1, 2},
       {0, 2500, 4000},
       {3000, 2000, 4000},
       {-1, 0, 0, 1, 1, -1},
       {2500, 500, 4000, 500},
       true},
      {"new durations refused leave the timeline as it was",
       {104000, 4000},
       {Transition(1000, 1, 0),
        {"zero", [](CTimelineEngine& e) { return e.SetAllDurations(0, 500, 2000); }, -1},
        {"transition longer than pictures", [](CTimelineEngine& e) { return e.SetAllDurations(400, 500, 2000); }, -1},
        {"text shorter than its transition", [](CTimelineEngine& e) { return e.SetAllDurations(3000, 500, 10); }, -1}},
       {0, 1},
       {0, 3000},
       {4000, 4000},
       {-1, 0, 0, -1},
       {3000, 1000},
       true},
      {"new durations shorten transitions to half of their clips",
       {4000, 4000},
       {Transition(1000, 1, 0),
        {"durations", [](CTimelineEngine& e) { return e.SetAllDurations(600, 600, 2000); }, 1}},
       {0, 1},
       {0, 300},
       {600, 600},
       {-1, 0, 0, -1},
       {300, 300},
       true},
  };
  for (const EditRow& row : rows) CheckRow(row);
}

// Times are int milliseconds: a track whose clips together would outlast
// that (22 clips of 99,000 s, as 22,000 pictures of 99 s) is refused whole,
// where it used to wrap the later starts negative and the length to 0.
TEST(TimelineEditTest, EditsThatOutlastTheTimelineAreRefused) {
  // The sum stays just under the largest 32-bit int, 2,147,483,647, so the starting timeline is
  // valid but close to the limit.
  constexpr int kLong = 97'000'000;  // 22 of these fit: 2,134,000,000 ms
  // 22 of these make 2,178,000,000 ms, which is over the int limit even after the 21 overlaps of
  // 1000 ms are taken off.
  constexpr int kTooLong = 99'000'000;
  struct Case {
    std::string name;
    std::function<int(CTimelineEngine&)> edit;
    int result;
  };
  // Each edit alone crosses the limit: one more long clip makes 2,233,000,000 ms, and stretching
  // clip 3 to 199,000,000 makes 2,236,000,000. The refusal value depends on the operation: 0 from
  // SetAllDurations and TrimClip, -1 from InsertClip.
  const std::vector<Case> cases = {
      {"new picture durations", [](CTimelineEngine& e) { return e.SetAllDurations(kTooLong, 1000, 1000); }, 0},
      {"a clip appended", [](CTimelineEngine& e) { return e.InsertClip(FakeClip(kTooLong), 22); }, -1},
      {"a clip inserted first", [](CTimelineEngine& e) { return e.InsertClip(FakeClip(kTooLong), 0); }, -1},
      {"a trim", [](CTimelineEngine& e) { return e.TrimClip(3, 0, kTooLong + 100'000'000); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTimelineEngine engine;
    // The clips go in at a modest 4,000,000 ms and are stretched together below, once the
    // transitions are in place.
    for (int i = 0; i < 22; ++i) ASSERT_EQ(engine.InsertClip(FakeClip(4'000'000), i), i);
    // 22 clips have 21 joints, starting before clip 1, so the transition before clip i gets index
    // i - 1. ASSERT is used because the figures below mean nothing on a half-built track.
    for (int i = 1; i < 22; ++i) ASSERT_EQ(engine.InsertTransition(FakeTransition(1000), i), i - 1) << i;
    ASSERT_EQ(engine.SetAllDurations(kLong, 1000, 1000), 1);
    // The setup has set the flag; without this the check after the edit would fail even for a
    // clean refusal.
    engine.ClearChanged();
    const int length = engine.GetTotalLength();
    // The overlaps are taken off once per joint: 2,134,000,000 - 21,000 = 2,133,979,000 ms.
    EXPECT_EQ(length, 22 * kLong - 21 * 1000);
    EXPECT_EQ(c.edit(engine), c.result);
    EXPECT_FALSE(engine.IsChanged());
    EXPECT_EQ(engine.GetTotalLength(), length);
    EXPECT_EQ(engine.GetTrack(0)->GetCount(), 22);
    // This length is the plain sum of the clip durations, without the overlaps, so it is 21,000 ms
    // more than the total length.
    EXPECT_EQ(engine.GetClipsLength(), std::int64_t{22} * kLong);
    for (int i = 0; i < 22; ++i) {
      const CTimelineElement* clip = engine.GetTrackElement(0, i);
      // Each clip starts 1000 ms before its predecessor ends, so the step is 96,999,000 ms and the
      // last start, 2,036,979,000, still fits an int.
      EXPECT_EQ(clip->start, i * (kLong - 1000)) << i;
      EXPECT_EQ(clip->duration, kLong) << i;
    }
  }
}

TEST(TimelineEditTest, RefusedElementsAreDestroyedAndNothingChanges) {
  CTimelineEngine engine;
  Build(engine, {4000, 4000});
  EXPECT_EQ(engine.InsertClip(nullptr, 0), -1);
  EXPECT_EQ(engine.InsertTransition(nullptr, 0), -1);
  EXPECT_EQ(engine.InsertTransition(FakeTransition(1000), -1), -1);
  // Two clips allow transition positions 0 to 2, so 3 is the first one refused at the upper end.
  EXPECT_EQ(engine.InsertTransition(FakeTransition(1000), 3), -1);
  // Title calls report refusal as 0, unlike the inserts above, which return -1.
  EXPECT_EQ(engine.SetClipTitle(5, nullptr), 0);
  EXPECT_FALSE(engine.IsChanged());
  EXPECT_EQ(engine.GetTrack(3)->GetCount(), 0);
}

TEST(TimelineEditTest, ConstructionDefaults) {
  CTimelineEngine engine;
  EXPECT_EQ(engine.GetMinTransitionDuration(), 40);
  EXPECT_EQ(engine.GetAudioRate(), 44100);
  EXPECT_EQ(engine.GetClassCode(), 4);
  EXPECT_TRUE(engine.IsMusicShorter());
  EXPECT_EQ(engine.GetFrameInterval(), 40);
  EXPECT_EQ(engine.EditFrameInterval(), 40);
  EXPECT_EQ(engine.GetDuration(), 0);
  // A track's own index must agree with its position in the engine, as tests and edits address
  // tracks by bare number.
  for (int track = 0; track < 6; ++track) EXPECT_EQ(engine.GetTrack(track)->GetIndex(), track);
}

TEST(TimelineEditTest, EffectCounts) {
  CTimelineEngine engine;
  // Clip 0 is a plain picture, clip 1 a fixed one and clip 2 a text card.
  Build(engine, {4000, 304000, 104000});
  EXPECT_EQ(engine.SetClipEffect(0, 3), 1);
  EXPECT_EQ(engine.SetClipEffect(0, 4), 1) << "a second effect replaces the first";
  EXPECT_EQ(engine.GetEffectCount(), 1);
  EXPECT_EQ(engine.SetClipEffect(1, 3), 0) << "fixed";
  EXPECT_EQ(engine.SetClipEffect(7, 3), 0) << "missing";
  EXPECT_EQ(engine.SetClipEffect(-1, 3), 0);
  EXPECT_EQ(engine.SetClipEffect(0, -1), 0);
  // The cast gives null both when there is no effect and when it is of another class, so the
  // ASSERT has to come before the effect is used.
  auto* effect = dynamic_cast<CClipEffect*>(engine.GetElementEffect(engine.GetTrackElement(0, 0)));
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetType(), 4);
  // The effect has taken on the length of its clip.
  EXPECT_EQ(effect->GetDuration(), 4000);
  EXPECT_TRUE(engine.HasEffects());
  // Only the first round has an effect to remove, yet all three return 1: the result says that the
  // clip was found, not that something was removed. The count must stop at 0 instead of going
  // negative.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(engine.RemoveClipEffect(0), 1);
  EXPECT_EQ(engine.RemoveClipEffect(5), 0);
  EXPECT_FALSE(engine.HasEffects()) << "after more removals than additions";
  EXPECT_EQ(engine.GetEffectCount(), 0);
  EXPECT_EQ(engine.GetElementEffect(engine.GetTrackElement(0, 0)), nullptr);
}

// Descriptor lists end with a null pointer, and the fourth number of a descriptor comes back as
// the effect's type. The arguments after the list are the first clip to receive an effect and
// whether to start over when the list runs out.
TEST(TimelineEditTest, ApplyEffects) {
  const std::int32_t a[4] = {0, 0, 0, 13};
  const std::int32_t b[4] = {0, 0, 0, 14};
  const std::int32_t* two[] = {a, b, nullptr};
  const std::int32_t* none[] = {nullptr};
  auto typeOf = [](CTimelineEngine& engine, int index) {
    auto* effect = dynamic_cast<CClipEffect*>(engine.GetElementEffect(engine.GetTrackElement(0, index)));
    return effect ? effect->GetType() : -1;
  };
  {
    CTimelineEngine engine;
    // The fixed clip at index 1 is passed over without using up a descriptor, so clip 2 gets 14,
    // the second one, and the list then starts again with 13.
    Build(engine, {4000, 304000, 4000, 4000, 4000});
    EXPECT_EQ(engine.ApplyEffects(two, 0, true), 1);
    EXPECT_EQ(typeOf(engine, 0), 13);
    EXPECT_EQ(typeOf(engine, 1), -1) << "a fixed clip gets none";
    EXPECT_EQ(typeOf(engine, 2), 14);
    EXPECT_EQ(typeOf(engine, 3), 13);
    EXPECT_EQ(typeOf(engine, 4), 14);
    EXPECT_EQ(engine.GetEffectCount(), 4);
  }
  {
    CTimelineEngine engine;
    Build(engine, {4000, 4000, 4000, 4000});
    // Starting at clip 1, the two descriptors cover clips 1 and 2; clip 0 lies before the start.
    EXPECT_EQ(engine.ApplyEffects(two, 1, false), 1);
    EXPECT_EQ(typeOf(engine, 0), -1);
    EXPECT_EQ(typeOf(engine, 1), 13);
    EXPECT_EQ(typeOf(engine, 2), 14);
    EXPECT_EQ(typeOf(engine, 3), -1) << "without cycling the list ends the walk";
    EXPECT_EQ(engine.GetEffectCount(), 2);
    engine.RemoveAllEffects();
    EXPECT_EQ(engine.GetEffectCount(), 0);
    EXPECT_EQ(typeOf(engine, 1), -1);
  }
  {
    CTimelineEngine engine;
    Build(engine, {4000, 4000});
    EXPECT_EQ(engine.ApplyEffects(nullptr, 0, false), -1);
    EXPECT_EQ(engine.ApplyEffects(none, 0, true), -1) << "an empty list cannot be cycled through";
    EXPECT_FALSE(engine.IsChanged());
    // An empty list is accepted when it is not to be cycled: the walk ends at once and reports
    // success without adding an effect.
    EXPECT_EQ(engine.ApplyEffects(none, 0, false), 1);
    EXPECT_EQ(engine.GetEffectCount(), 0);
  }
}

// A title that records the timing it was last given and counts destructions in the test's own
// counter, so the test can observe when the engine lets go of it.
class CCountingTitle : public IClipTitle {
 public:
  explicit CCountingTitle(int* destroyed) : m_destroyed(destroyed) {}
  // This adds to the counter pointed at, not to the pointer.
  ~CCountingTitle() override { ++*m_destroyed; }
  void SetTiming(int durationMs, int intervalMs) override {
    duration = durationMs;
    interval = intervalMs;
  }
  void DrawOnFrame(CBaseImage&, CBaseImage&, int) override {}
  void ReleaseCache() override {}
  int duration = 0;
  int interval = 0;

 private:
  // Not owned; the counter has to outlive every title that points to it.
  int* m_destroyed;
};

TEST(TimelineEditTest, TitlesAreTimedAndRefusedTitlesDestroyed) {
  // Declared before the engine, so it is destroyed after it, and a title still held by the engine
  // at the end could count itself without touching a dead variable.
  int destroyed = 0;
  CTimelineEngine engine;
  Build(engine, {4000, 304000, 3000});
  EXPECT_EQ(engine.SetClipTitle(1, std::make_unique<CCountingTitle>(&destroyed)), 0);
  EXPECT_EQ(destroyed, 1) << "a fixed clip refuses the title, which is destroyed";
  EXPECT_EQ(engine.SetClipTitle(9, std::make_unique<CCountingTitle>(&destroyed)), 0);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(engine.SetClipTitle(2, std::make_unique<CCountingTitle>(&destroyed)), 1);
  // The engine keeps ownership. The pointer is good until RemoveClipTitle below destroys the
  // title, and is not used after that.
  auto* title = dynamic_cast<CCountingTitle*>(engine.GetElementTitle(2));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->duration, 3000);
  EXPECT_EQ(title->interval, 40);
  EXPECT_EQ(engine.GetTitleState(engine.GetTrackElement(0, 2)), 1);
  EXPECT_TRUE(engine.HasTitles());
  // Trimming the clip must pass the new length on to its title: 2000 - 0 = 2000 ms, where it was
  // 3000.
  EXPECT_EQ(engine.TrimClip(2, 0, 2000), 1);
  EXPECT_EQ(title->duration, 2000);
  EXPECT_EQ(engine.RemoveClipTitle(2), 1);
  EXPECT_EQ(destroyed, 3);
  EXPECT_FALSE(engine.HasTitles());
  EXPECT_EQ(engine.GetTitleState(engine.GetTrackElement(0, 2)), -1);
}

TEST(TimelineEditTest, TrimGivesAVideoClipItsTrim) {
  CTimelineEngine engine;
  Build(engine, {204000, 4000});
  // The downcast holds because Build puts nothing but CFakeClip objects on the track.
  auto* clip = static_cast<CFakeClip*>(engine.GetTrackElement(0, 0));
  // The trim is kept as a start and a length, not as two end points: 3500 - 1000 = 2500, which is
  // also where the next clip now starts.
  EXPECT_EQ(engine.TrimClip(0, 1000, 3500), 1);
  EXPECT_EQ(clip->trimIn, 1000);
  EXPECT_EQ(clip->trimLength, 2500);
  EXPECT_EQ(engine.GetTrackElement(0, 1)->start, 2500);
}

TEST(TimelineEditTest, QueriesOverTheClips) {
  CTimelineEngine engine;
  Build(engine, {4000, 204000, 104000});
  auto* video = static_cast<CFakeClip*>(engine.GetTrackElement(0, 1));
  video->path = "/media/Clip.mpg";
  video->frameWidth = 640;
  video->frameHeight = 360;
  EXPECT_TRUE(engine.ContainsFile("/media/Clip.mpg", 0));
  EXPECT_FALSE(engine.ContainsFile("/media/clip.mpg", 0)) << "paths compare case-sensitively";
  EXPECT_FALSE(engine.ContainsFile("/media/Clip.mpg", 1));
  EXPECT_EQ(engine.GetElementMediaId(0), 0);
  EXPECT_EQ(engine.GetElementMediaId(1), 1);
  EXPECT_EQ(engine.GetElementMediaId(2), -1) << "a text card has no media";
  EXPECT_FALSE(engine.AllVideosAtLeast640x480());
  // 640 x 360 failed on its height alone; both sides have to reach the minimum.
  video->frameHeight = 480;
  EXPECT_TRUE(engine.AllVideosAtLeast640x480());
  video->frameHeight = 360;
  int w = 0, h = 0;
  // The video's shape is fitted into the 720 x 576 box. At full width, 640 x 360 needs 720 * 360 /
  // 640 = 405 lines, which fits.
  engine.FitOutputSize(720, 576, &w, &h);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 405);
  // The frame is now a square of 360 x 360, so the box's height is the limit and both sides become
  // 576.
  video->frameWidth = 360;
  engine.FitOutputSize(720, 576, &w, &h);
  EXPECT_EQ(w, 576);
  EXPECT_EQ(h, 576);
  EXPECT_EQ(engine.NeedsRendering(), 1) << "the text card counts as a title";
  EXPECT_EQ(engine.GetVideoClipCount(), 1);
  // With the text card gone, a picture and a video clip remain, and these alone need no rendering.
  EXPECT_EQ(engine.RemoveElement(0, 2, true), 1);
  EXPECT_EQ(engine.NeedsRendering(), 0);
  EXPECT_EQ(engine.RemoveElement(0, 1, true), 1);
  EXPECT_EQ(engine.GetVideoClipCount(), 0);
}

TEST(TimelineEditTest, MusicAndLengths) {
  CTimelineEngine engine;
  Build(engine, {4000, 4000});
  EXPECT_FALSE(engine.HasMusic());
  EXPECT_EQ(engine.AddMusic(FakeClip(5000, kKindMusic)), 0);
  EXPECT_TRUE(engine.HasMusic());
  EXPECT_EQ(engine.GetMusicLength(), 5000);
  // The update returns the 5000 ms of music here, while the timeline's duration stays at the 4000
  // + 4000 ms of its clips.
  EXPECT_EQ(engine.UpdateLength(), 5000);
  EXPECT_EQ(engine.GetDuration(), 8000) << "music does not count in the length";
  EXPECT_EQ(engine.NeedsRendering(), 1);
  // Track 1 holds the music, so clearing it brings the music length back to 0 and leaves the clips
  // alone.
  EXPECT_EQ(engine.ClearTrack(1), 1);
  EXPECT_EQ(engine.GetMusicLength(), 0);
  EXPECT_EQ(engine.ClearTrack(0), 1);
  EXPECT_EQ(engine.GetDuration(), 0);
  EXPECT_EQ(engine.GetVideoClipCount(), 0);
}

TEST(TimelineEditTest, ClearingTheMainTrackTakesItsTransitions) {
  CTimelineEngine engine;
  Build(engine, {4000, 4000});
  engine.InsertTransition(FakeTransition(1000), 1);
  EXPECT_EQ(engine.ClearTrack(0), 1);
  EXPECT_EQ(engine.GetTrack(3)->GetCount(), 0);
  // The same engine is filled again; as its main track is empty, the positions start from 0 once
  // more.
  Build(engine, {4000, 4000});
  engine.InsertTransition(FakeTransition(1000), 1);
  EXPECT_EQ(engine.ClearTrack(3), 1);
  // The transition had pulled the second clip back to 3000. Once it is cleared, the overlap goes
  // and the clip returns to 4000, with its link reset.
  EXPECT_EQ(engine.GetTrackElement(0, 1)->start, 4000);
  EXPECT_EQ(engine.GetTrackElement(0, 1)->inTransition, -1);
  EXPECT_EQ(CheckTimelineInvariants(engine), "");
}

TEST(TimelineTrackTest, FindAndShift) {
  // A track used without an engine: InsertAt keeps the starts it is given, which makes it possible
  // to leave a gap from 2000 to 3000.
  CTimelineTrack track(1);
  for (int start : {0, 1000, 3000}) {
    auto clip = FakeClip(1000, kKindMusic);
    clip->start = start;
    const int count = track.GetCount();
    EXPECT_EQ(track.InsertAt(std::move(clip), count), count);
  }
  EXPECT_EQ(track.InsertAt(FakeClip(10), 5), -1);
  EXPECT_EQ(track.InsertAt(nullptr, 0), -1);
  // A clip covers its start but not its end: 999 still belongs to the first clip, and 1000 already
  // to the second.
  EXPECT_EQ(track.FindAt(999), track.GetAt(0));
  EXPECT_EQ(track.FindAt(1000), track.GetAt(1));
  EXPECT_EQ(track.FindAt(2500), nullptr) << "a gap";
  EXPECT_EQ(track.FindAt(4000), nullptr) << "beyond the end";
  // Finds the first clip that starts after the given time, whether that time falls inside a clip
  // (500) or in a gap (2500).
  EXPECT_EQ(track.FindNextAt(500), track.GetAt(1));
  EXPECT_EQ(track.FindNextAt(2500), track.GetAt(2));
  EXPECT_EQ(track.FindNextAt(3500), nullptr);
  EXPECT_EQ(track.GetEndTime(), 4000);
  // The clip before the given one keeps its start, while the last one moves from 3000 to 3500.
  EXPECT_EQ(track.ShiftFrom(track.GetAt(1), 500, true), 1);
  EXPECT_EQ(track.GetAt(0)->start, 0);
  EXPECT_EQ(track.GetAt(2)->start, 3500);
  EXPECT_EQ(track.ShiftFrom(nullptr, 0, true), 1) << "a delta of 0 returns at once";
  // With a delta other than 0 the clip is needed, and null is answered with 0.
  EXPECT_EQ(track.ShiftFrom(nullptr, 5, true), 0);
  EXPECT_EQ(track.RemoveAt(3), 0);
  // Detach hands the element to the caller instead of destroying it, so its address can still be
  // looked up below and must no longer be found on the track.
  auto detached = track.Detach(0);
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(track.GetCount(), 2);
  EXPECT_EQ(track.IndexOf(detached.get()), -1);
  track.Clear();
  EXPECT_EQ(track.GetEndTime(), 0);
}

}  // namespace
