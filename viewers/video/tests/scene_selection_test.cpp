// The scene strip's selection: clicks with Shift and Ctrl, the rubber band,
// steps, pages and deletions.

#include "viewers/video/scene_selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ids = std::vector<std::int32_t>;

// Item i gets id 100 + i, so Strip(8, 100) holds 100 to 107 with item 0 marked. The second
// argument is an id, not an index. An id that isn't in the list leaves nothing marked and the
// current index at 0.
CSceneSelection Strip(int count, std::int32_t selected) {
  Ids ids;
  for (int i = 0; i < count; ++i) ids.push_back(100 + i);
  CSceneSelection selection;
  selection.Reset(ids, selected);
  return selection;
}

TEST(SceneSelection, ClicksTable) {
  struct Click {
    int index;
    bool shift, ctrl;
  };
  const struct {
    const char* name;
    std::vector<Click> clicks;
    Ids selected;
    // An index, while the marks are compared as ids: 3 here goes with id 103. In the row that ends
    // with Shift on item 3, the current item is already 3, so the range is that one item and the
    // earlier mark on 101 stays. Shift therefore adds to the marks and doesn't replace them.
    int current;
  } cases[] = {
      {"plain click", {{3, false, false}}, {103}, 3},
      {"shift extends from the current", {{1, false, false}, {4, true, false}}, {101, 102, 103, 104}, 4},
      {"shift backwards", {{4, false, false}, {2, true, false}}, {102, 103, 104}, 2},
      {"shift over selected items keeps the last newly selected current",
       {{1, false, false}, {3, false, true}, {3, true, false}},
       {101, 103},
       3},
      {"ctrl adds", {{1, false, false}, {5, false, true}}, {101, 105}, 5},
      {"ctrl removes and keeps the current", {{1, false, false}, {5, false, true}, {1, false, true}}, {105}, 5},
      {"plain click after a multi-selection", {{1, false, false}, {4, true, false}, {2, false, false}}, {102}, 2},
  };
  for (const auto& c : cases) {
    // Each row starts afresh with item 0 marked. The first click in each row is a plain one, which
    // drops that mark, so 100 is in no expected list.
    CSceneSelection selection = Strip(8, 100);
    for (const Click& click : c.clicks) selection.Click(click.index, click.shift, click.ctrl);
    EXPECT_EQ(selection.GetSelectedIds(), c.selected) << c.name;
    EXPECT_EQ(selection.GetCurrent(), c.current) << c.name;
    // Merging needs at least two marked items.
    EXPECT_EQ(selection.CanMerge(), c.selected.size() > 1) << c.name;
  }
}

TEST(SceneSelection, ResetClickOutsideAndBand) {
  CSceneSelection selection = Strip(10, 104);
  EXPECT_EQ(selection.GetSelectedIds(), (Ids{104}));
  EXPECT_EQ(selection.GetCurrentId(), 104);
  selection.ClickOutside();
  EXPECT_TRUE(selection.GetSelectedIds().empty());
  // Index 0 is also the resting value when nothing is marked, so it doesn't prove that item 0 is
  // selected.
  EXPECT_EQ(selection.GetCurrent(), 0);
  EXPECT_FALSE(selection.CanMerge());

  // Items out of view keep their marks; the visible ones follow the band.
  selection.Click(0, false, false);
  selection.SetFirstVisible(2);
  // Marks are now 100, scrolled out of view, and 103, in view. The band below must drop only the
  // second.
  selection.Click(3, false, true);
  // The band takes item indexes, first and last, then the number of visible slots. With the view
  // at 2 and 7 slots, items 2 to 8 follow the band: 103 loses its mark and 104 to 106 gain one.
  selection.Band(4, 6, 7);
  EXPECT_EQ(selection.GetSelectedIds(), (Ids{100, 104, 105, 106}));
  EXPECT_EQ(selection.GetCurrent(), 4);
  selection.Band(1, 0, 7);  // the band meets nothing
  EXPECT_EQ(selection.GetSelectedIds(), (Ids{100}));

  CSceneSelection missing = Strip(3, 999);
  EXPECT_TRUE(missing.GetSelectedIds().empty());
  EXPECT_EQ(missing.GetCurrent(), 0);
  CSceneSelection empty = Strip(0, 100);
  // With no items there is no id to give, so -1 stands for none, and a step has nowhere to go.
  EXPECT_EQ(empty.GetCurrentId(), -1);
  EXPECT_FALSE(empty.Step(false, 4));
}

TEST(SceneSelection, StepsAndPages) {
  CSceneSelection selection = Strip(10, 103);
  // The first argument means backwards, the second is the number of visible slots. From item 3 in
  // slots 0..3, the step reaches item 4 and must move the view by one.
  ASSERT_TRUE(selection.Step(false, 4));
  EXPECT_EQ(selection.GetSelectedIds(), (Ids{104}));
  EXPECT_EQ(selection.GetFirstVisible(), 1);  // 104 scrolled into slots 1..4
  ASSERT_TRUE(selection.Step(true, 4));
  ASSERT_TRUE(selection.Step(true, 4));
  EXPECT_EQ(selection.GetCurrent(), 2);
  // Items 3 and 2 both lie in the view 1..4, so stepping back to them doesn't scroll.
  EXPECT_EQ(selection.GetFirstVisible(), 1);
  selection.Click(9, false, false);
  // A step past either end returns false; the selection doesn't wrap round.
  EXPECT_FALSE(selection.Step(false, 4));
  selection.Click(0, false, false);
  EXPECT_FALSE(selection.Step(true, 4));

  const struct {
    int first;
    bool back;
    int after;
  } pages[] = {{0, false, 4}, {4, false, 6}, {6, false, 6}, {6, true, 2}, {2, true, 0}, {0, true, 0}};
  for (const auto& p : pages) {
    selection.SetFirstVisible(p.first);
    selection.Page(p.back, 4);
    EXPECT_EQ(selection.GetFirstVisible(), p.after) << p.first << (p.back ? " back" : " forward");
    // Paging moves only the view: the mark set by the click on item 0 stays throughout.
    EXPECT_EQ(selection.GetSelectedIds(), (Ids{100}));
  }
}

TEST(SceneSelection, DeletionsKeepWhatTheLibraryKept) {
  CSceneSelection selection = Strip(6, 102);
  selection.Click(3, true, false);
  // A refused deletion: everything is still there, nothing changes.
  EXPECT_FALSE(selection.KeepOnly({100, 101, 102, 103, 104, 105}, 4));
  // The argument lists the ids that survive, not those to remove. When it holds the whole strip,
  // the call returns false and both marks stay.
  EXPECT_EQ(selection.GetSelectedIds(), (Ids{102, 103}));
  // Only one of the two was deleted: the other stays in the strip.
  ASSERT_TRUE(selection.KeepOnly({100, 101, 103, 104, 105}, 4));
  EXPECT_EQ(selection.GetCount(), 5);
  EXPECT_EQ(selection.GetSelectedIds(), (Ids{103}));
  // Id 103 was at index 3 and is now at 2, because 102 before it has gone. The current index
  // follows the item, not the old position.
  EXPECT_EQ(selection.GetCurrent(), 2);
  // The last ones go: the new last becomes current.
  selection.Click(3, false, false);
  selection.Click(4, true, false);
  ASSERT_TRUE(selection.KeepOnly({100, 101, 103}, 4));
  // Neither marked item, 104 or 105, survives, so the mark passes to 103, now the last at index 2.
  EXPECT_EQ(selection.GetSelectedIds(), (Ids{103}));
  EXPECT_EQ(selection.GetCurrent(), 2);
  ASSERT_TRUE(selection.KeepOnly({}, 4));
  EXPECT_EQ(selection.GetCount(), 0);
  EXPECT_EQ(selection.GetCurrentId(), -1);
}

}  // namespace
