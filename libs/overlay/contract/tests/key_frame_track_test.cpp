/*
 * Drives a key track over one 32-bit value against a test site and undo manager. AddKey records
 * whatever the value holds at that moment, so the tests set the value first and the key after it.
 * They then read back the track's key list, the undo stack and the refreshed times. Further tests
 * run a track without a manager, undo a unit whose track is gone, and merge units directly.
 */
#include "libs/overlay/contract/key_frame_track.h"

#include <gtest/gtest.h>

#include "libs/overlay/contract/key_frame_undo_unit.h"
#include "libs/overlay/tests/host/test_host.h"

namespace overlay {
namespace {

// A one-value effect (the 4-byte record class) bound to the test host.
class ValueTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.manager = &manager;
    // "Blur" is the name that replaces the placeholder in the undo texts checked below.
    track.SetTimelineSite(&site, nullptr, "Blur");
  }
  void TearDown() override {}

  // Adds keys (time, value) through the host's interface.
  void AddKeys(std::initializer_list<std::pair<int, int>> keys) {
    // The keys may be given in any order, since the track sorts them by time.
    for (auto [time, v] : keys) {
      value = v;
      ASSERT_EQ(track.AddKey(time), S_OK);
    }
  }
  std::vector<std::pair<int, int>> KeyList() const {
    std::vector<std::pair<int, int>> out;
    for (const KeyFrame& key : track.Keys()) out.emplace_back(key.time, *reinterpret_cast<std::int32_t*>(key.record));
    return out;
  }
  int ValueAt(int time) {
    std::int32_t out = -999;
    track.Evaluate(time, &out);
    return out;
  }

  // Members are destroyed in reverse order, so the manager, the site and the value outlive the
  // track that points at them.
  overlay_test::TestUndoManager manager;
  overlay_test::TestSite site;
  std::int32_t value = 0;
  CValueKeyTrack track{&value};
};

TEST_F(ValueTrackTest, EvaluatesBeforeAtBetweenAndAfterKeys) {
  AddKeys({{10, 0}, {20, 100}, {40, -50}});
  // The earlier key's weight is a single-precision number and the blend
  // is truncated: at 12 the weight 0.8f leaves 100 x 0.19999999 = 19.
  struct Case {
    // `exact` is 1 only where the time is that of a key. Before the first and after the last key
    // the nearest value holds. At 39 the earlier weight is 1/20, so 5 - 47.5 = -42.5 is cut to
    // -42.
    int time, expected, exact;
  } const cases[] = {
      {-5, 0, 0},  {10, 0, 1},  {12, 19, 0},  {15, 50, 0}, {19, 89, 0},
      {20, 100, 1}, {30, 25, 0}, {39, -42, 0}, {40, -50, 1}, {90, -50, 0},
  };
  for (const Case& c : cases) {
    // A value that no key produces, so an output left unwritten would be noticed.
    std::int32_t out = -999;
    EXPECT_EQ(track.Evaluate(c.time, &out), c.exact) << c.time;
    EXPECT_EQ(out, c.expected) << c.time;
  }
  std::int32_t untouched = 7;
  CValueKeyTrack empty{&value};
  // With no keys, Evaluate returns 0 and leaves the output alone.
  EXPECT_EQ(empty.Evaluate(3, &untouched), 0);
  EXPECT_EQ(untouched, 7);
}

TEST_F(ValueTrackTest, ComparesBySmallSteps) {
  struct Case {
    std::int32_t a, b;
    // For this track a difference of 1 or 2 is a small step and 3 is a big one. The last pair
    // differs by 2^32 - 1, which would wrap to a step of one in 32-bit arithmetic.
    int expected;
  } const cases[] = {{5, 5, 0}, {5, 6, 1}, {7, 5, 1}, {5, 8, 2}, {-1, 1, 1}, {INT32_MIN, INT32_MAX, 2}};
  for (const Case& c : cases) EXPECT_EQ(track.CompareRecords(&c.a, &c.b), c.expected) << c.a << " " << c.b;
}

TEST_F(ValueTrackTest, MovesStayBetweenTheNeighbours) {
  AddKeys({{10, 1}, {20, 2}, {30, 3}});
  // A key is identified by its record pointer, which stays the same while its time changes.
  void* first = track.Keys()[0].record;
  void* middle = track.Keys()[1].record;
  EXPECT_EQ(track.MoveKey(middle, 15), E_FAIL);  // not moving
  // Ending a move that was never begun is not an error, but it is reported as S_FALSE.
  EXPECT_EQ(track.EndMoveKey(middle), S_FALSE);
  ASSERT_EQ(track.BeginMoveKey(middle), S_OK);
  // While a move is open, adding and deleting are refused, and so is moving a different key.
  EXPECT_EQ(track.AddKey(50), E_FAIL);
  EXPECT_EQ(track.DeleteKey(first), E_FAIL);
  EXPECT_EQ(track.MoveKey(first, 5), E_FAIL);  // not the selected key
  // The neighbours' own times are excluded: the middle key may go from 11 to 29.
  EXPECT_EQ(track.MoveKey(middle, 10), E_FAIL);
  EXPECT_EQ(track.MoveKey(middle, 30), E_FAIL);
  EXPECT_EQ(track.MoveKey(middle, 29), S_OK);
  // No key is at 77; an open move makes every time asked here editable.
  EXPECT_EQ(track.IsEditable(77), 1);
  std::int32_t out = 0;
  EXPECT_EQ(track.Evaluate(0, &out), 1);  // the moving key counts everywhere
  EXPECT_EQ(out, 2);
  // Naming the wrong key fails and leaves the move open, so the right key can still end it.
  EXPECT_EQ(track.EndMoveKey(first), E_FAIL);
  const int addsBefore = manager.adds;
  EXPECT_EQ(track.EndMoveKey(middle), S_OK);
  EXPECT_EQ(manager.adds, addsBefore + 1);
  EXPECT_EQ(manager.LastUndoText(), "Move keyframe on Blur");

  ASSERT_EQ(track.BeginMoveKey(first), S_OK);
  EXPECT_EQ(track.MoveKey(first, -40), S_OK);  // the first key may go below zero
  EXPECT_EQ(track.EndMoveKey(first), S_OK);
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{-40, 1}, {29, 2}, {30, 3}}));
  EXPECT_EQ(track.IsEditable(0), 0);

  // A second BeginMoveKey finishes the open move as its own step.
  void* last = track.Keys()[2].record;
  const int adds = manager.adds;
  track.BeginMoveKey(first);
  track.MoveKey(first, -50);
  track.BeginMoveKey(last);
  // The unit for the first key's move is already with the manager before the last key has moved.
  EXPECT_EQ(manager.adds, adds + 1);
  track.MoveKey(last, 60);
  track.EndMoveKey(last);
  // The first undo takes the last key from 60 back to 30, the second takes the first key from -50
  // back to -40.
  manager.UndoTo(nullptr);
  manager.UndoTo(nullptr);
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{-40, 1}, {29, 2}, {30, 3}}));
  EXPECT_EQ(track.IsEditable(30), 1);
}

TEST_F(ValueTrackTest, AnOccupiedTimeAddsNoKeyAndNoUnit) {
  AddKeys({{10, 1}});
  const int adds = manager.adds;
  // The failed add hands nothing to the manager, so the newest undo text is still that of the
  // first add.
  EXPECT_EQ(track.AddKey(10), E_FAIL);
  EXPECT_EQ(manager.adds, adds);
  EXPECT_EQ(track.Keys().size(), 1u);
  EXPECT_EQ(manager.LastUndoText(), "Add keyframe on Blur");
  EXPECT_EQ(track.DeleteKey(&value), E_FAIL);  // not a key's record
}

TEST_F(ValueTrackTest, EnumeratesKeysAndTheMiddleKey) {
  // Starts non-null, so the null written for an empty track can be seen.
  void* record = &value;
  // An empty track still gives S_OK; the null record marks the end. The time pointer may be null.
  EXPECT_EQ(track.GetFirstKey(&record, nullptr), S_OK);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(track.GetMiddleKey(&record, nullptr), E_FAIL);
  AddKeys({{10, 1}, {20, 2}, {30, 3}, {40, 4}});
  std::vector<int> times;
  int time = 0;
  track.GetFirstKey(&record, &time);
  while (record) {
    times.push_back(time);
    // The record goes in as the current position and comes back as the next key's, or null after
    // the last.
    track.GetNextKey(&record, &time);
  }
  EXPECT_EQ(times, (std::vector<int>{10, 20, 30, 40}));
  record = nullptr;
  ASSERT_EQ(track.GetMiddleKey(&record, &time), S_OK);
  // With four keys the middle is the second one, the lower of the two central keys.
  EXPECT_EQ(time, 20);
  EXPECT_EQ(*static_cast<std::int32_t*>(record), 2);
  // The record from GetMiddleKey is given back with FreeRecord, unlike those met while stepping
  // through the keys.
  track.FreeRecord(record);
}

TEST_F(ValueTrackTest, FieldModeScalesKeyTimes) {
  AddKeys({{3, 1}, {5, 2}, {-5, 3}});
  EXPECT_EQ(track.SetFieldMode(1), 0);  // -1 -> 1 leaves the times
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{-5, 3}, {3, 1}, {5, 2}}));
  // Returns 1 when the mode is already set, and the times stay.
  EXPECT_EQ(track.SetFieldMode(1), 1);
  EXPECT_EQ(track.SetFieldMode(0), 0);  // halving rounds toward zero
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{-2, 3}, {1, 1}, {2, 2}}));
  // Leaving mode 0 doubles the times, but the fractions lost in halving do not return: 3 became 1
  // and is now 2, and -5 ends as -4.
  EXPECT_EQ(track.SetFieldMode(2), 0);
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{-4, 3}, {2, 1}, {4, 2}}));

  CValueKeyTrack fresh{&value};
  value = 9;
  fresh.AddKey(6);
  EXPECT_EQ(fresh.SetFieldMode(0), 0);  // a first mode 0 halves
  EXPECT_EQ(fresh.Keys()[0].time, 3);
  EXPECT_EQ(fresh.SetFieldMode(1), 0);
  EXPECT_EQ(fresh.Keys()[0].time, 6);
  EXPECT_EQ(fresh.SetFieldMode(0), 0);
  EXPECT_EQ(fresh.Keys()[0].time, 3);
  CValueKeyTrack none{&value};
  EXPECT_EQ(none.SetFieldMode(0), 1);  // no keys
}

TEST_F(ValueTrackTest, RemapTimesUsesTheStoredRangeForZeros) {
  AddKeys({{0, 1}, {50, 2}, {100, 3}});
  // This is the old range that the two zeros in the next calls stand for.
  track.SetRange(0, 100);
  EXPECT_EQ(track.RemapTimes(0, 100, 0, 0), 1);  // same range
  // Maps 0..100 onto 100..300, so 50 becomes 100 + 50 x 2 = 200. The new range is stored as well.
  EXPECT_EQ(track.RemapTimes(100, 300, 0, 0), 0);
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{100, 1}, {200, 2}, {300, 3}}));
  EXPECT_EQ(track.RangeStart(), 100);
  EXPECT_EQ(track.RangeEnd(), 300);
  EXPECT_EQ(track.RemapTimes(0, 3, 100, 300), 0);  // 0, 1.5 -> 2, 3
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{0, 1}, {2, 2}, {3, 3}}));
  // A range of length zero has no scale to map with, yet the call still returns 0.
  EXPECT_EQ(track.RemapTimes(10, 20, 5, 5), 0);  // an empty old range keeps the times
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{0, 1}, {2, 2}, {3, 3}}));
}

TEST_F(ValueTrackTest, DefaultKeysAtTheRangeEnds) {
  site.rangeStart = 4;
  site.rangeEnd = 90;
  track.CreateDefaultKeys(720, 576);
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{4, 75}, {90, 25}}));
  // The value is that of the start key, so the end key was added first and the start key last.
  EXPECT_EQ(value, 75);
  EXPECT_EQ(manager.undo.size(), 2u);
}

// Each kind of edit undone and redone through the host's manager.
TEST_F(ValueTrackTest, UndoAndRedoEachKind) {
  using Keys = std::vector<std::pair<int, int>>;
  AddKeys({{10, 1}, {20, 2}});
  // add
  ASSERT_EQ(manager.UndoTo(nullptr), S_OK);
  EXPECT_EQ(KeyList(), (Keys{{10, 1}}));
  // Undoing asks the site to refresh at the time of the key concerned.
  EXPECT_EQ(site.refreshes.back(), 20);
  ASSERT_EQ(manager.RedoTo(nullptr), S_OK);
  EXPECT_EQ(KeyList(), (Keys{{10, 1}, {20, 2}}));
  // delete
  ASSERT_EQ(track.DeleteKey(track.Keys()[0].record), S_OK);
  EXPECT_EQ(manager.LastUndoText(), "Delete keyframe on Blur");
  ASSERT_EQ(manager.UndoTo(nullptr), S_OK);
  EXPECT_EQ(KeyList(), (Keys{{10, 1}, {20, 2}}));
  ASSERT_EQ(manager.RedoTo(nullptr), S_OK);
  EXPECT_EQ(KeyList(), (Keys{{20, 2}}));
  // Brings the deleted key back, so the move below starts with both keys.
  ASSERT_EQ(manager.UndoTo(nullptr), S_OK);
  // move
  void* record = track.Keys()[1].record;
  track.BeginMoveKey(record);
  track.MoveKey(record, 35);
  track.EndMoveKey(record);
  EXPECT_EQ(KeyList(), (Keys{{10, 1}, {35, 2}}));
  ASSERT_EQ(manager.UndoTo(nullptr), S_OK);
  EXPECT_EQ(KeyList(), (Keys{{10, 1}, {20, 2}}));
  ASSERT_EQ(manager.RedoTo(nullptr), S_OK);
  EXPECT_EQ(KeyList(), (Keys{{10, 1}, {35, 2}}));
  // property change
  std::int32_t changed = 60;
  // Returns 1 when a key sits at that time and took the new value, 0 when there is none.
  EXPECT_EQ(track.ApplyProperties(10, &changed), 1);
  EXPECT_EQ(manager.LastUndoText(), "Change keyframe property on Blur");
  EXPECT_EQ(KeyList(), (Keys{{10, 60}, {35, 2}}));
  ASSERT_EQ(manager.UndoTo(nullptr), S_OK);
  EXPECT_EQ(KeyList(), (Keys{{10, 1}, {35, 2}}));
  EXPECT_EQ(site.refreshes.back(), 10);
  ASSERT_EQ(manager.RedoTo(nullptr), S_OK);
  EXPECT_EQ(KeyList(), (Keys{{10, 60}, {35, 2}}));
  EXPECT_EQ(track.ApplyProperties(11, &changed), 0);  // no key there
}

TEST_F(ValueTrackTest, SmallStepsMergeInModeZeroAndModeOneGroups) {
  AddKeys({{10, 40}});
  // The unit of the first AddKey is already on the stack, so the counts below are relative to it.
  const std::size_t base = manager.undo.size();
  std::int32_t v = 41;
  track.ApplyProperties(10, &v);
  v = 42;
  track.ApplyProperties(10, &v);
  // 40 to 41 and 41 to 42 are small steps and share one unit.
  EXPECT_EQ(manager.undo.size(), base + 1);  // merged
  v = 60;
  track.ApplyProperties(10, &v);
  EXPECT_EQ(manager.undo.size(), base + 2);  // a big step does not merge
  // The first undo goes from 60 back to 42, the second over both merged steps to 40.
  manager.UndoTo(nullptr);
  manager.UndoTo(nullptr);
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{10, 40}}));

  track.SetUndoMode(1);
  // Steps of 5 are too big to merge in mode 0; in mode 1 they gather in one pending unit, which
  // reaches the manager only with CommitUndo.
  for (int step : {45, 50, 55}) {
    v = step;
    track.ApplyProperties(10, &v);
  }
  EXPECT_TRUE(track.HasPendingUnit());
  EXPECT_EQ(manager.undo.size(), base);
  EXPECT_EQ(track.CommitUndo(), S_OK);
  // Committing also returns the track to mode 0.
  EXPECT_EQ(track.UndoMode(), 0);
  EXPECT_EQ(manager.undo.size(), base + 1);
  manager.UndoTo(nullptr);
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{10, 40}}));

  // In mode 2 the key changes but no undo unit is made.
  track.SetUndoMode(2);
  v = 70;
  track.ApplyProperties(10, &v);
  EXPECT_EQ(manager.undo.size(), base);
  EXPECT_EQ(KeyList(), (std::vector<std::pair<int, int>>{{10, 70}}));
}

TEST(KeyFrameTrack, WithoutAnUndoManagerEditsWorkAndRecordsStayOwned) {
  overlay_test::TestSite site;  // offers no manager
  std::int32_t value = 5;
  CValueKeyTrack track{&value};
  track.SetTimelineSite(&site, nullptr, nullptr);
  // A null name is replaced by this default.
  EXPECT_EQ(track.Name(), "Filter X");
  track.SetUndoMode(1);
  ASSERT_EQ(track.AddKey(1), S_OK);
  ASSERT_EQ(track.AddKey(2), S_OK);
  std::int32_t v = 9;
  EXPECT_EQ(track.ApplyProperties(1, &v), 1);
  // Even in mode 1 nothing is left pending when there is no manager to receive it.
  EXPECT_FALSE(track.HasPendingUnit());
  EXPECT_EQ(track.DeleteKey(track.Keys()[0].record), S_OK);
  v = 11;
  EXPECT_EQ(track.ApplyProperties(2, &v), 1);
  // Committing succeeds although there is nothing to commit.
  EXPECT_EQ(track.CommitUndo(), S_OK);
  ASSERT_EQ(track.Keys().size(), 1u);
  EXPECT_EQ(*reinterpret_cast<std::int32_t*>(track.Keys()[0].record), 11);
}

TEST(KeyFrameTrack, AUnitOutlivingItsTrackDoesNothing) {
  overlay_test::TestUndoManager manager;
  overlay_test::TestSite site;
  site.manager = &manager;
  {
    std::int32_t value = 5;
    CValueKeyTrack track{&value};
    track.SetTimelineSite(&site, nullptr, "Blur");
    track.AddKey(3);
    track.DeleteKey(track.Keys()[0].record);
  }
  // The track must have let go of its manager reference by the time it is destroyed.
  EXPECT_EQ(manager.refs, 0);
  // The units are still on the manager's stack, but their track is gone, so the undo fails instead
  // of touching freed memory.
  EXPECT_EQ(manager.UndoTo(nullptr), E_FAIL);
}

TEST(KeyFrameUnit, MergesOnlyFlaggedUnitsOfItsKind) {
  std::int32_t value = 0;
  CValueKeyTrack track{&value};
  // An empty link is enough here, since merging needs no live track.
  std::weak_ptr<CKeyFrameTrack*> none;
  struct Case {
    int olderKind, newerKind;
    BYTE olderFlag, newerFlag;
    HRESULT expected;
  } const cases[] = {
      {3, 3, 1, 1, S_OK},   {1, 3, 1, 1, S_OK},   {1, 2, 1, 1, E_FAIL}, {0, 0, 1, 1, S_OK},
      {3, 3, 0, 1, E_FAIL}, {3, 3, 1, 0, E_FAIL}, {0, 2, 1, 1, S_OK},
  };
  // Both flags must be set. Of the pairs tried, a newer kind 3 joins an older 1 or 3, an older 0
  // takes a newer 0 or 2, and 1 with 2 is refused.
  for (const Case& c : cases) {
    auto* older = new CKeyFrameUndoUnit(none);
    auto* newer = new CKeyFrameUndoUnit(none);
    // The test takes a reference on each unit and gives it back at the end of the round.
    older->AddRef();
    newer->AddRef();
    older->kind = c.olderKind;
    newer->kind = c.newerKind;
    older->SetMergeFlag(c.olderFlag);
    newer->SetMergeFlag(c.newerFlag);
    // Different times show whether the merge copied the newer unit's data.
    older->timeA = 1;
    newer->timeA = 9;
    EXPECT_EQ(older->Merge(newer), c.expected) << c.olderKind << c.newerKind;
    // When either unit is of kind 0, the older one takes over the newer one's time.
    if (c.expected == S_OK && (c.olderKind == 0 || c.newerKind == 0)) {
      EXPECT_EQ(older->timeA, 9);
    }
    older->Release();
    newer->Release();
  }
}

}  // namespace
}  // namespace overlay
