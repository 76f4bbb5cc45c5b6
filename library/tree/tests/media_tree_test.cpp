// The media tree: grouping, ranges, media moves and walks.

#include <gtest/gtest.h>

#include "library/storage/collection_config.h"
#include "library/tree/tests/tree_test_support.h"
#include "library/tree/tree_grouping_state.h"

namespace {

using tree_test::Children;
using tree_test::Date;
using tree_test::ExpectRunsConsistent;
using tree_test::Library;
using tree_test::Media;
using tree_test::Ticks;

// Checks the size classes at both edges and inside: 2900, 3000 and 3599 all belong to class 11,
// while 119 and 120 fall on either side of a border.
TEST(MediaTreeBounds, SizeClasses) {
  struct Case {
    std::uint32_t side;
    int sizeClass;
    std::uint32_t from, to, labelLarge, labelSmall;
  };
  const Case cases[] = {
      {0, 0, 0, 119, 80, 60},           {119, 0, 0, 119, 80, 60},
      {120, 1, 120, 239, 160, 120},     {3000, 11, 2900, 3599, 3200, 2400},
      {2900, 11, 2900, 3599, 3200, 2400}, {3599, 11, 2900, 3599, 3200, 2400},
      {9000, 13, 6000, 9999, 8000, 6000}, {9999, 13, 6000, 9999, 8000, 6000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMediaTree::SizeClassOf(c.side), c.sizeClass) << c.side;
    CDateKey lower, upper, label;
    CMediaTree::SizeClassBounds(c.sizeClass, lower, upper, label);
    EXPECT_EQ(lower.high, c.from);
    // The side is in the high part of the key. A low part of 0 below and an open one above let the
    // range take in every key whose side is from 2900 to 3599.
    EXPECT_EQ(lower.low, 0u);
    EXPECT_EQ(upper.high, c.to);
    EXPECT_EQ(upper.low, kOpenBound);
    EXPECT_EQ(label.high, c.labelLarge);
    EXPECT_EQ(label.low, c.labelSmall);
  }
  // A side beyond the last listed class gives the class number kSizeClassCount, which starts at
  // 10000 and has no upper end.
  EXPECT_EQ(CMediaTree::SizeClassOf(12000), kSizeClassCount);
  CDateKey lower, upper, label;
  CMediaTree::SizeClassBounds(kSizeClassCount, lower, upper, label);
  EXPECT_EQ(lower.high, 10000u);
  EXPECT_EQ(upper.high, kOpenBound);
  EXPECT_EQ(upper.low, kOpenBound);
  EXPECT_EQ(label.high, kOpenBound);
  EXPECT_EQ(label.low, kOpenBound);
}

// Checks which range a date falls into in each view mode. The person is born on 10 May 2004, and
// the age cases are counted from that day.
TEST(MediaTreeBounds, DateRangesByViewMode) {
  Library lib;
  CAgeEntry person;
  person.m_name = "Ann";
  person.m_birth.wYear = 2004;
  person.m_birth.wMonth = 5;
  person.m_birth.wDay = 10;
  // Some ranges end one tick before the next one starts, others at the last millisecond of a day;
  // the expected values keep the two apart.
  constexpr std::uint64_t kLastTick = 1;
  struct Case {
    int mode;
    bool person;
    std::uint64_t date, from, to;
  };
  // February ends on the 29th in 2004 and 2000 but on the 28th in 1900, since a century year is a
  // leap year only if divisible by 400. For the age view, 15 August 2004 lies in the month from 10
  // August to just before 10 September, and 20 June 2005 in the half year from 11 May to just
  // before 10 November. A date before the birth gets a range that starts at 0 and ends on 10 April
  // 2004.
  const Case cases[] = {
      {kViewModeDay, false, Ticks(2005, 6, 20, 13), Ticks(2005, 6, 20), Ticks(2005, 6, 20, 23, 59, 59, 999)},
      {kViewModeMonth, false, Ticks(2004, 2, 3), Ticks(2004, 2, 1), Ticks(2004, 2, 29, 23, 59, 59, 999)},
      {kViewModeMonth, false, Ticks(1900, 2, 3), Ticks(1900, 2, 1), Ticks(1900, 2, 28, 23, 59, 59, 999)},
      {kViewModeMonth, false, Ticks(2000, 2, 3), Ticks(2000, 2, 1), Ticks(2000, 2, 29, 23, 59, 59, 999)},
      // Age view: the birthday, half years in the second and third year,
      // years later, birthdays on their own.
      {kViewModeAge, true, Ticks(2004, 5, 10, 8), Ticks(2004, 5, 10), Ticks(2004, 5, 10, 23, 59, 59, 999)},
      {kViewModeAge, true, Ticks(2005, 6, 20), Ticks(2005, 5, 11), Ticks(2005, 11, 10) - kLastTick},
      {kViewModeAge, true, Ticks(2009, 5, 10), Ticks(2009, 5, 10), Ticks(2009, 5, 10, 23, 59, 59, 999)},
      {kViewModeAge, true, Ticks(2009, 5, 11), Ticks(2009, 5, 11), Ticks(2010, 5, 10) - kLastTick},
      {kViewModeAge, true, Ticks(2004, 8, 15), Ticks(2004, 8, 10), Ticks(2004, 9, 10) - kLastTick},
      {kViewModeAge, true, Ticks(2003, 1, 1), 0, Ticks(2004, 4, 10, 23, 59, 59, 999)},
      // Age view without a person groups by day.
      {kViewModeAge, false, Ticks(2005, 6, 20, 13), Ticks(2005, 6, 20), Ticks(2005, 6, 20, 23, 59, 59, 999)},
  };
  for (const Case& c : cases) {
    // Mode and person are set anew for each case, because all cases share one tree and would
    // otherwise inherit the settings of the case before.
    lib.tree.SetViewMode(c.mode);
    lib.tree.SetAgePerson(c.person ? &person : nullptr);
    CDateKey lower, upper;
    ASSERT_TRUE(lib.tree.DateRange(c.date, lower, upper));
    EXPECT_EQ(DateKeyValue(lower), c.from) << c.mode << " " << c.date;
    EXPECT_EQ(DateKeyValue(upper), c.to) << c.mode << " " << c.date;
  }
}

// Four media on three days give three children, whatever order they were added in: media 1 of 21
// June, then media 0 and 2 of 20 June, then media 3 of 2004.
TEST(MediaTreeGrouping, ByDayNewestFirstWithContiguousRuns) {
  Library lib;
  lib.Add("a.jpg", Date(2005, 6, 20, 9));
  lib.Add("b.jpg", Date(2005, 6, 21));
  lib.Add("c.jpg", Date(2005, 6, 20, 17));
  lib.Add("d.jpg", Date(2004, 1, 1));
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, kFieldTime, false);
  EXPECT_EQ(lib.tree.GetNode(0)->m_field, kFieldTime);
  const auto days = Children(lib.tree, 0);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(Media(lib.tree, days[0]), (std::vector<std::int32_t>{1}));
  // Only the number is checked here; which of the two comes first within the day is left open.
  EXPECT_EQ(Media(lib.tree, days[1]).size(), 2u);
  EXPECT_EQ(Media(lib.tree, days[2]), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(lib.tree.FindMediaNode(2), days[1]);
  EXPECT_TRUE(lib.tree.IsGroupedBy(&lib.tags, kFieldTime, -1));
  EXPECT_FALSE(lib.tree.IsGroupedBy(&lib.tags, kFieldResolution, -1));
  ExpectRunsConsistent(lib.tree);
}

// The longer side decides the class: 1000 by 3000 and 2900 by 10 both land in the class from 2900
// to 3599. The largest class comes first, so the order is 12000, then these two, then 100.
TEST(MediaTreeGrouping, BySizeClassAndOrientation) {
  Library lib;
  lib.Add("tall.jpg", Date(2005, 1, 1), 1000, 3000);
  lib.Add("small.jpg", Date(2005, 1, 1), 100, 60);
  lib.Add("huge.jpg", Date(2005, 1, 1), 12000, 9000);
  lib.Add("tall2.jpg", Date(2005, 1, 1), 2900, 10);
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, kFieldResolution, false);
  const auto sizes = Children(lib.tree, 0);
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(lib.tree.GetNode(sizes[0])->m_sizeLabel.high, kOpenBound);
  EXPECT_EQ(lib.tree.GetNode(sizes[1])->m_sizeLabel.high, 3200u);
  EXPECT_EQ(lib.tree.GetNode(sizes[1])->m_sizeLabel.low, 2400u);
  EXPECT_EQ(Media(lib.tree, sizes[1]).size(), 2u);
  EXPECT_EQ(Media(lib.tree, sizes[2]), (std::vector<std::int32_t>{1}));
  ExpectRunsConsistent(lib.tree);

  // Grouping the root again replaces the size children; nothing of the first grouping may remain.
  lib.tree.RegroupNode(0, &lib.tags, kFieldPortrait, false);
  const auto sides = Children(lib.tree, 0);
  ASSERT_EQ(sides.size(), 2u);
  EXPECT_EQ(Media(lib.tree, sides[0]), (std::vector<std::int32_t>{0}));  // portrait first
  // The other three are wider than high: 100 by 60, 12000 by 9000 and 2900 by 10.
  EXPECT_EQ(Media(lib.tree, sides[1]).size(), 3u);
  ExpectRunsConsistent(lib.tree);
}

// Covers a field with values inside values: media 0 and 4 are in France, 2 in Europe itself, 1 in
// Asia, and 3 has no value.
TEST(MediaTreeGrouping, ByNestedTagValues) {
  Library lib;
  const int location = lib.Field(kSlotLocation);
  const int france = lib.Value(location, "Europe/France");
  const int europe = lib.Value(location, "Europe");
  const int asia = lib.Value(location, "Asia");
  for (int i = 0; i < 5; ++i) lib.Add("m" + std::to_string(i) + ".jpg");
  lib.Set(0, location, france);
  lib.Set(1, location, asia);
  lib.Set(2, location, europe);
  lib.Set(4, location, france);
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, location, false);
  const auto top = Children(lib.tree, 0);
  // France gets no child of the root, as its media are first grouped under Europe.
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(lib.tree.GetNode(top[0])->m_value, asia);
  EXPECT_EQ(lib.tree.GetNode(top[1])->m_value, europe);
  EXPECT_EQ(lib.tree.GetNode(top[2])->m_value, kNoValue);  // media without a value
  EXPECT_EQ(Media(lib.tree, top[2]), (std::vector<std::int32_t>{3}));
  const auto inEurope = Children(lib.tree, top[1]);
  ASSERT_EQ(inEurope.size(), 1u);
  EXPECT_EQ(lib.tree.GetNode(inEurope[0])->m_value, france);
  // Two media of the same value keep the order they had before the grouping.
  EXPECT_EQ(Media(lib.tree, inEurope[0]), (std::vector<std::int32_t>{0, 4}));
  // With true, only media that no child holds are returned, so those of France are left out.
  EXPECT_EQ(Media(lib.tree, top[1], true), (std::vector<std::int32_t>{2}));  // Europe itself
  EXPECT_EQ(lib.tree.GetNodePathText(inEurope[0]), "Europe \\ France");
  // This holds because the France node has the same parent value as the value asked for.
  EXPECT_TRUE(lib.tree.IsGroupedBy(&lib.tags, location, france));
  ExpectRunsConsistent(lib.tree);

  // The album key names the deepest value of each field.
  const auto key = lib.tree.GetNodeKey(inEurope[0]);
  // Europe and France are two nodes but one field, so the key has a single entry; the field path
  // below counts them once for the same reason.
  ASSERT_EQ(key.size(), 1u);
  EXPECT_EQ(key[0].second, france);
  int fields[4];
  EXPECT_EQ(lib.tree.GetNodeFieldPath(inEurope[0], 4, fields), 1);
  EXPECT_EQ(fields[0], location);
}

// Follows media that arrive after the grouping: one without a value, one for an existing node and
// one whose node has to be made. Then a node is emptied and filled again.
TEST(MediaTreeGrouping, NewMediaFindTheirNodeOrStayInTheRoot) {
  Library lib;
  const int location = lib.Field(kSlotLocation);
  const int europe = lib.Value(location, "Europe");
  const int asia = lib.Value(location, "Asia");
  lib.Add("a.jpg");
  lib.Set(0, location, europe);
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, location, false);
  std::vector<int> madeVisible;
  // Set after the grouping, so that only nodes appearing through the placement are recorded.
  lib.tree.SetBecameVisibleCallback([&](int node) { madeVisible.push_back(node); });

  lib.Add("b.jpg");  // no Location: stays in the root
  lib.Add("c.jpg");
  lib.Set(2, location, europe);
  lib.Add("d.jpg");
  lib.Set(3, location, asia);  // no node yet: one is made
  // Takes the first new media and their number, here media 1 to 3.
  lib.tree.PlaceNewMedia(1, 3, false);
  EXPECT_EQ(lib.tree.FindMediaNode(1), 0);
  const int europeNode = lib.tree.FindMediaNode(0);
  EXPECT_EQ(lib.tree.FindMediaNode(2), europeNode);
  const int asiaNode = lib.tree.FindMediaNode(3);
  ASSERT_GT(asiaNode, 0);
  EXPECT_EQ(lib.tree.GetNode(asiaNode)->m_value, asia);
  // The Europe node was visible before, so gaining a media does not report it.
  EXPECT_EQ(madeVisible, (std::vector<int>{asiaNode}));
  // Media 1 is held by the root directly and not by a child for missing values, unlike in a full
  // grouping.
  EXPECT_EQ(Media(lib.tree, 0, true), (std::vector<std::int32_t>{1}));
  ExpectRunsConsistent(lib.tree);

  lib.tree.RemoveMedia(0);
  lib.tree.RemoveMedia(2);
  // An emptied node is kept, only without media and invisible. That is why media 0 can return to
  // the same node index further down.
  EXPECT_EQ(lib.tree.GetNode(europeNode)->m_count, 0);
  EXPECT_EQ(lib.tree.GetNode(europeNode)->m_visible, 0);
  EXPECT_EQ(lib.tree.GetMediaCount(), 2);
  ExpectRunsConsistent(lib.tree);
  // A media into an emptied node goes where that node's run belongs.
  lib.tree.PlaceNewMedia(0, 1, false);
  EXPECT_EQ(lib.tree.FindMediaNode(0), europeNode);
  ExpectRunsConsistent(lib.tree);
}

// Checks moves within one node and the insertion of marked media into another. Both have to leave
// the runs of all nodes consistent.
TEST(MediaTreeMedia, MoveAndInsertMarkedMedia) {
  Library lib;
  const int location = lib.Field(kSlotLocation);
  const int europe = lib.Value(location, "Europe");
  const int asia = lib.Value(location, "Asia");
  for (int i = 0; i < 5; ++i) lib.Add("m" + std::to_string(i) + ".jpg");
  for (int i = 0; i < 4; ++i) lib.Set(i, location, europe);
  lib.Set(4, location, asia);
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, location, false);
  const int europeNode = lib.tree.FindMediaNode(0);
  const int asiaNode = lib.tree.FindMediaNode(4);

  // The first media ends up directly behind the second, in whichever direction it moves: 0, 1, 2,
  // 3 becomes 1, 2, 0, 3, and moving 3 to 1 then gives 1, 3, 2, 0.
  lib.tree.MoveMedia(0, 2);
  EXPECT_EQ(Media(lib.tree, europeNode), (std::vector<std::int32_t>{1, 2, 0, 3}));
  lib.tree.MoveMedia(3, 1);
  EXPECT_EQ(Media(lib.tree, europeNode), (std::vector<std::int32_t>{1, 3, 2, 0}));
  lib.tree.MoveMedia(4, 1);  // other node: nothing
  EXPECT_EQ(Media(lib.tree, europeNode), (std::vector<std::int32_t>{1, 3, 2, 0}));
  ExpectRunsConsistent(lib.tree);

  // Marked media of the current node (the root) move into Asia and take
  // its value; they go in front of the given media.
  lib.table.SetMark(3, 1);
  lib.table.SetMark(0, 1);
  lib.tree.SelectNode(0);
  // The marks are found in run order, not by number. Asia's run comes first and Europe's is 1, 3,
  // 2, 0, so 3 is met before 0.
  EXPECT_EQ(lib.tree.FirstMarkedMedia(), 3);
  EXPECT_EQ(lib.tree.NextMarkedMedia(3), 0);
  EXPECT_EQ(lib.tree.InsertMedia(4, asiaNode), 1);
  EXPECT_EQ(Media(lib.tree, asiaNode), (std::vector<std::int32_t>{3, 0, 4}));
  // The move changes the tag table value as well; otherwise the next grouping would put the media
  // back under Europe.
  EXPECT_EQ(lib.table.GetFieldValue(3, location), asia);
  EXPECT_EQ(Media(lib.tree, europeNode), (std::vector<std::int32_t>{1, 2}));
  ExpectRunsConsistent(lib.tree);
  lib.tree.ClearMarks();
  EXPECT_EQ(lib.tree.FirstMarkedMedia(), -1);
  // With no marks left there is nothing to insert, and the result is 0.
  EXPECT_EQ(lib.tree.InsertMedia(-1, asiaNode), 0);
}

// Lets media 0 and 2 through and holds back media 1, so one of the three day nodes in the test
// below loses its only media.
class HideOdd : public IMediaFilter {
 public:
  bool Passes(const CTagTable*, const CMediaTable*, int media) const override { return media % 2 == 0; }
};

// Each media has a day of its own, so hiding a media hides its node. The filter and the hidden
// flag are checked one after the other, as they are counted differently.
TEST(MediaTreeMedia, VisibilityFollowsFilterAndHiddenMedia) {
  Library lib;
  lib.Add("a.jpg", Date(2005, 1, 1));
  lib.Add("b.jpg", Date(2005, 1, 2));
  lib.Add("c.jpg", Date(2005, 1, 3));
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, kFieldTime, false);
  std::vector<int> changed;
  lib.tree.SetTreeChangedCallback([&](int full) { changed.push_back(full); });
  const int second = lib.tree.FindMediaNode(1);
  // Selected first, to see that the selection falls back to the root once its node disappears.
  lib.tree.SelectNode(second);
  HideOdd filter;
  lib.tree.SetFilter(&filter);
  EXPECT_EQ(lib.tree.GetNode(second)->m_visible, 0);
  EXPECT_EQ(lib.tree.GetCurrentNode(), 0);  // no longer visible
  EXPECT_EQ(lib.tree.CountVisibleMedia(0, false), 2);
  // One call with 0 is expected for the filter change, not one for each node.
  EXPECT_EQ(changed, (std::vector<int>{0}));

  lib.table.SetHidden(2, true);
  // The hidden flag was set in the table, so the tree has to be told to look again.
  lib.tree.UpdateVisibility(false);
  EXPECT_EQ(lib.tree.GetNode(lib.tree.FindMediaNode(2))->m_visible, 0);
  // Of the three media, one is stopped by the filter, one is hidden and one is shown. The filtered
  // one does not count as hidden.
  EXPECT_EQ(lib.tree.CountHidden(0), 1);
  EXPECT_EQ(lib.tree.CountShown(0), 1);
  EXPECT_EQ(lib.tree.FirstVisibleMedia(lib.tree.FindMediaNode(2)), -1);
  // Passing true finds the hidden media that the plain search just above passes over.
  EXPECT_EQ(lib.tree.FirstMediaShowingHidden(lib.tree.FindMediaNode(2), true), 2);
  lib.tree.SetShowHidden(true);
  EXPECT_EQ(lib.tree.GetNode(lib.tree.FindMediaNode(2))->m_visible, 1);

  const auto groups = lib.tree.BuildGroupList(0);
  // The node of media 1 is still filtered out and missing from the list. Of the other two, media 2
  // has the later date and comes first.
  ASSERT_EQ(groups->GetCount(), 2);
  EXPECT_EQ(groups->GetAt(0)->m_count, 1);
  EXPECT_EQ(lib.tree.ElementMedia(groups->GetAt(0)->m_first), 2);
}

// Uses a tree of four nodes: the root, A with A/1 below it, and B. One walk gives children before
// their parent, the other a parent before its children.
TEST(MediaTreeNodes, WalksInPostOrderAndInOrder) {
  Library lib;
  const int location = lib.Field(kSlotLocation);
  const int a = lib.Value(location, "A");
  const int a1 = lib.Value(location, "A/1");
  const int b = lib.Value(location, "B");
  for (int i = 0; i < 3; ++i) lib.Add("m" + std::to_string(i) + ".jpg");
  lib.Set(0, location, a1);
  lib.Set(1, location, a);
  lib.Set(2, location, b);
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, location, false);
  const auto top = Children(lib.tree, 0);
  ASSERT_EQ(top.size(), 2u);
  const int nodeA1 = Children(lib.tree, top[0])[0];
  std::vector<int> post;
  for (int n = lib.tree.FirstLeaf(); n >= 0; n = lib.tree.NextNode(n)) post.push_back(n);
  // The root comes last, so a loop of this kind sees every node after all nodes below it.
  EXPECT_EQ(post, (std::vector<int>{nodeA1, top[0], top[1], 0}));
  std::vector<int> in{0};
  for (int n = lib.tree.NextInOrder(0); n >= 0; n = lib.tree.NextInOrder(n)) in.push_back(n);
  // Here siblings come last to first: B is visited before A, and A/1 follows its parent.
  EXPECT_EQ(in, (std::vector<int>{0, top[1], top[0], nodeA1}));
  EXPECT_TRUE(lib.tree.IsAncestor(top[0], nodeA1));
  EXPECT_FALSE(lib.tree.IsAncestor(top[1], nodeA1));
  EXPECT_EQ(lib.tree.GetDepth(nodeA1), 2);
  EXPECT_EQ(lib.tree.GetNode(9999), nullptr);

  // The node itself remains and only what is below it goes. The media of A/1 become A's own, which
  // gives two.
  lib.tree.DeleteNode(top[0]);
  EXPECT_EQ(lib.tree.GetNode(nodeA1), nullptr);
  EXPECT_EQ(Media(lib.tree, top[0], true).size(), 2u);
  ExpectRunsConsistent(lib.tree);
}

// Groups by two fields, captures the grouping, rebuilds the tree and applies it again. The replay
// must put the same media into the same nodes.
TEST(MediaTreeGrouping, CollectionsAndCapturedGroupingReplay) {
  Library lib;
  const int location = lib.Field(kSlotLocation);
  const int europe = lib.Value(location, "Europe");
  const int asia = lib.Value(location, "Asia");
  lib.Add("a.jpg", Date(2005, 1, 1), 3000, 2000);
  lib.Add("b.jpg", Date(2005, 1, 1), 100, 80);
  lib.Add("c.jpg", Date(2005, 1, 2), 100, 80);
  lib.Set(0, location, europe);
  lib.Set(1, location, europe);
  lib.Set(2, location, asia);
  lib.tree.Rebuild();

  CCollectionRecord collection;
  collection.m_tree = &lib.tree;
  collection.m_tags = &lib.tags;
  collection.m_levelCount = 2;
  collection.m_fields[0] = location;
  collection.m_fields[1] = kFieldResolution;
  ApplyCollection(collection);
  const auto top = Children(lib.tree, 0);
  ASSERT_EQ(top.size(), 2u);
  // The media sits in a size class node, so its parent is the Europe node. Europe holds sides of
  // 3000 and 100 and thus has two size classes.
  const int europeNode = lib.tree.GetNode(lib.tree.FindMediaNode(1))->m_parent;
  EXPECT_EQ(Children(lib.tree, europeNode).size(), 2u);
  ExpectRunsConsistent(lib.tree);

  CTreeGroupingState state;
  // Has to happen before Rebuild, which takes away the grouping to be captured.
  state.CaptureGrouping(lib.tree);
  EXPECT_EQ(state.GetRule(0)->m_depth, 0);
  EXPECT_EQ(state.GetRule(0)->m_childField, location);
  std::vector<std::vector<std::int32_t>> before;
  // The nodes are compared by their media in walking order, so the replay may use other node
  // indexes.
  for (int n = lib.tree.FirstLeaf(); n >= 0; n = lib.tree.NextNode(n)) before.push_back(Media(lib.tree, n));
  lib.tree.Rebuild();
  state.ApplyGrouping(lib.tree, &lib.tags);
  std::vector<std::vector<std::int32_t>> after;
  for (int n = lib.tree.FirstLeaf(); n >= 0; n = lib.tree.NextNode(n)) after.push_back(Media(lib.tree, n));
  EXPECT_EQ(before, after);
}

// The first birthday gets a node of its own, while 20 June 2005 falls into the half year that
// starts the day after.
TEST(MediaTreeNodes, AgeViewBirthdayNodes) {
  Library lib;
  lib.Add("birthday.jpg", Date(2005, 5, 10));
  lib.Add("later.jpg", Date(2005, 6, 20));
  lib.tree.Rebuild();
  CAgeEntry person;
  person.m_birth.wYear = 2004;
  person.m_birth.wMonth = 5;
  person.m_birth.wDay = 10;
  // Person and mode have to be set before the grouping, since the ranges are fixed when the nodes
  // are made.
  lib.tree.SetAgePerson(&person);
  lib.tree.SetViewMode(kViewModeAge);
  lib.tree.RegroupNode(0, &lib.tags, kFieldTime, false);
  EXPECT_TRUE(lib.tree.IsBirthdayNode(lib.tree.FindMediaNode(0)));
  EXPECT_FALSE(lib.tree.IsBirthdayNode(lib.tree.FindMediaNode(1)));
  EXPECT_NE(lib.tree.FindMediaNode(0), lib.tree.FindMediaNode(1));
  lib.tree.SetViewMode(7);  // ignored
  EXPECT_EQ(lib.tree.GetViewMode(), kViewModeAge);
}

// After a reset the root still exists but is empty, and the current album is 0 even though -1 was
// set before.
TEST(MediaTreeNodes, ResetKeepsTheCollectionAndTellsTheView) {
  Library lib;
  lib.Add("a.jpg");
  lib.tree.Rebuild();
  lib.tree.SetCurrentAlbum(-1);
  // Starts at a value the callback is not expected to pass, so a missing call would show.
  int told = -1;
  lib.tree.SetTreeChangedCallback([&](int full) { told = full; });
  lib.tree.Reset(true);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(lib.tree.GetCurrentAlbum(), 0);
  EXPECT_EQ(lib.tree.GetMediaCount(), 0);
  EXPECT_EQ(lib.tree.GetNode(0)->m_count, 0);
  EXPECT_EQ(lib.tree.GetStoredValue(), -1);
}

// Goes through the orders SortChildren can choose, by text and by date, and ends with the
// regrouping by folder.
TEST(MediaTreeGrouping, SortChildrenByTextAndByDateAndRegroupByFolder) {
  Library lib;
  const int subject = lib.Field(kSlotSubject);
  const int zoo = lib.Value(subject, "zoo");
  const int beach = lib.Value(subject, "Beach");
  lib.Add("a.jpg", Date(2003, 1, 1));
  lib.Add("b.jpg", Date(2005, 1, 1));
  lib.Add("c.jpg", Date(2004, 1, 1));
  lib.Set(0, subject, zoo);
  lib.Set(1, subject, beach);
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, subject, false);
  // Reverse the children, then sort them back: by text without regard to
  // case, the child without a value last.
  std::vector<int> stamps;
  lib.tree.SetRegroupedCallback([&](std::int32_t stamp) { stamps.push_back(stamp); });
  auto top = Children(lib.tree, 0);
  ASSERT_EQ(top.size(), 3u);
  // Only the links are turned round, not the run. SortChildren reads each child's media through
  // its own start, so it can bring both back into step.
  lib.tree.GetNode(0)->m_firstChild = static_cast<std::uint16_t>(top[2]);
  lib.tree.GetNode(top[2])->m_nextSibling = static_cast<std::uint16_t>(top[1]);
  lib.tree.GetNode(top[1])->m_nextSibling = static_cast<std::uint16_t>(top[0]);
  lib.tree.GetNode(top[0])->m_nextSibling = kNoNode;
  // A number that is easy to recognise, to show that the callback is given the stamp of the sorted
  // node.
  lib.tree.GetNode(0)->m_stamp = 42;
  lib.tree.SortChildren(0);
  top = Children(lib.tree, 0);
  EXPECT_EQ(lib.tree.GetNode(top[0])->m_value, beach);
  EXPECT_EQ(lib.tree.GetNode(top[1])->m_value, zoo);
  EXPECT_EQ(lib.tree.GetNode(top[2])->m_value, kNoValue);
  EXPECT_EQ(stamps, (std::vector<int>{42}));
  ExpectRunsConsistent(lib.tree);

  // Film rolls in collection 0 follow the date of their first media, newest
  // first.
  const int roll = lib.Field(kSlotFilmRoll);
  lib.Set(0, roll, lib.Value(roll, "Roll A"));
  lib.Set(1, roll, lib.Value(roll, "Roll B"));
  lib.Set(2, roll, lib.Value(roll, "Roll C"));
  lib.tree.SetCurrentAlbum(0);
  lib.tree.RegroupNode(0, &lib.tags, roll, false);
  std::vector<std::int32_t> firsts;
  for (const int c : Children(lib.tree, 0)) firsts.push_back(Media(lib.tree, c)[0]);
  // The dates are 2005 for media 1, 2004 for media 2 and 2003 for media 0. By name, Roll A to Roll
  // C would have given 0, 1, 2.
  EXPECT_EQ(firsts, (std::vector<std::int32_t>{1, 2, 0}));
  ExpectRunsConsistent(lib.tree);

  // Regrouping by folder picks up values added since.
  const int folder = lib.Field(kSlotFolder);
  lib.Set(0, folder, lib.Value(folder, "photos"));
  lib.Set(1, folder, lib.Value(folder, "photos"));
  lib.Set(2, folder, lib.Value(folder, "photos"));
  lib.tree.RegroupNode(0, &lib.tags, folder, false);
  ASSERT_EQ(Children(lib.tree, 0).size(), 1u);
  // Changes the table only; the tree still shows media 2 in photos until it is regrouped.
  lib.Set(2, folder, lib.Value(folder, "photos/2004"));
  std::vector<int> told;
  lib.tree.SetTreeChangedCallback([&](int full) { told.push_back(full); });
  lib.tree.RegroupByFolder();
  // One call, because the root is grouped by folder and so is the only top; the photos node below
  // it is not regrouped on its own.
  EXPECT_EQ(told, (std::vector<int>{1}));
  const auto photos = Children(lib.tree, 0);
  ASSERT_EQ(photos.size(), 1u);
  const auto inPhotos = Children(lib.tree, photos[0]);
  ASSERT_EQ(inPhotos.size(), 1u);
  // Media 0 and 1 have the value photos itself and stay with that node, so the new child holds
  // media 2 alone.
  EXPECT_EQ(Media(lib.tree, inPhotos[0]), (std::vector<std::int32_t>{2}));
  // A folder's levels read as a path of this system.
  EXPECT_EQ(lib.tree.GetNodePathText(inPhotos[0]), "photos/2004");
  ExpectRunsConsistent(lib.tree);
}

}  // namespace
