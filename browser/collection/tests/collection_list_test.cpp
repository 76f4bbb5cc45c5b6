// The collection model against recording fakes of the storyboard and the
// disc documents: additions by task and kind with and without sync, the
// document's refusal, removals, moves (with the storyboard following),
// renumbering past text clips and past items the storyboard refused, and
// the selection span.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/collection/collection_list.h"
#include "browser/collection/collection_manager.h"
#include "browser/collection/tests/collection_fakes.h"

namespace {

using collection_test::FakeContext;
using collection_test::FakeSettings;
using collection_test::FakeStory;

CCollectionItem Item(const std::string& path, int kind, int id = -1) {
  CCollectionItem item;
  item.SetPath(path);
  item.kind = kind;
  item.libraryId = id;
  return item;
}

std::vector<std::string> PathsOf(const CCollectionList& list) {
  std::vector<std::string> paths;
  for (int i = 0; i < list.GetCount(); ++i) paths.push_back(list.GetAt(i)->GetPath());
  return paths;
}

// An item without a clip shows up here as kNoStoryIndex, so the result has one entry per list
// item.
std::vector<int> StoryOf(const CCollectionList& list) {
  std::vector<int> indices;
  for (int i = 0; i < list.GetCount(); ++i) indices.push_back(list.GetAt(i)->storyIndex);
  return indices;
}

// The list is declared last because its constructor takes the addresses of context and settings;
// members are built in declaration order and destroyed in reverse, so both outlive it.
class CollectionListTest : public ::testing::Test {
 protected:
  CollectionListTest() : list(&context, &settings) {
    list.SetStoryProject(&story);
    story.videos["long.mp4"] = StoryVideoInfo{3000, 25};
    story.videos["still.mp4"] = StoryVideoInfo{3000, 0};
    // At 25 frames a second one frame lasts 1000 / 25 = 40 ms, so 39 ms is just too short for a
    // clip.
    story.videos["short.mp4"] = StoryVideoInfo{39, 25};
  }
  FakeContext context;
  FakeSettings settings;
  FakeStory story;
  CCollectionList list;
};

// Task type x kind x sync: what the list, the main track and the documents
// receive for one append.
TEST_F(CollectionListTest, AppendByTaskKindAndSync) {
  struct Case {
    int type;
    std::string path;
    int kind;
    // Governs the main track only: the last 195 row passes false and still expects its document
    // call.
    bool sync;
    int clips;                      // main-track elements after
    std::vector<std::string> hmat;  // HighMAT calls
    std::vector<std::string> mpv;   // MPV calls
  };
  const Case cases[] = {
      {36, "a.jpg", 0, true, 1, {}, {}},
      {36, "a.jpg", 0, false, 0, {}, {}},
      {36, "long.mp4", 1, true, 1, {}, {}},
      {36, "long.mp4", 3, true, 1, {}, {}},
      {36, "still.mp4", 1, true, 0, {}, {}},  // frame rate 0: no clip
      {36, "short.mp4", 1, true, 0, {}, {}},  // under one frame interval
      {36, "doc.pdf", 4, true, 0, {}, {}},
      {64, "a.jpg", 0, true, 0, {}, {}},
      {196, "a.jpg", 0, true, 0, {"add 3 a.jpg", "size 1 640x480"}, {}},
      {196, "v.wmv", 1, true, 0, {"add 4 v.wmv", "video 1 720x576 25 24"}, {}},
      {196, "d.txt", 4, true, 0, {}, {}},
      {195, "a.jpg", 0, true, 0, {}, {"add 0 a.jpg"}},
      {195, "v.mpg", 1, false, 0, {}, {"add 2 v.mpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.path + " sync " + std::to_string(c.sync));
    // A new context for each row restarts the document ids at 1 and keeps calls of earlier rows
    // out of the comparison.
    FakeContext ctx;
    ctx.type = c.type;
    FakeStory track;
    track.videos = story.videos;
    CCollectionList subject(&ctx, &settings);
    subject.SetStoryProject(&track);
    // The item joins the list even when the storyboard turns it down, so the result is 1 for the
    // still.mp4 and short.mp4 rows too.
    EXPECT_EQ(subject.Append(Item(c.path, c.kind), c.sync), 1);
    EXPECT_EQ(subject.GetCount(), 1);
    EXPECT_EQ(track.GetClipCount(), c.clips);
    EXPECT_EQ(ctx.highMat.calls, c.hmat);
    EXPECT_EQ(ctx.mpv.calls, c.mpv);
  }
}

TEST_F(CollectionListTest, PictureInDvdTaskTakesImageDurationAndCountBefore) {
  context.type = 36;
  // Changed after the fixture built the list, so the 7000 below shows that the duration is read
  // when the picture is appended.
  settings.duration = 7000;
  ASSERT_EQ(list.Append(Item("a.jpg", 0, 4), true), 1);
  ASSERT_EQ(list.Append(Item("b.jpg", 0, 5), true), 1);
  // An appended picture takes the clip count before its own clip as its index: 0 for the first, 1
  // for the second.
  EXPECT_EQ(StoryOf(list), (std::vector<int>{0, 1}));
  ASSERT_EQ(story.GetElements().size(), 2u);
  EXPECT_EQ(story.GetElements()[1].durationMs, 7000);
  EXPECT_EQ(story.GetElements()[1].libraryId, 5);
  EXPECT_EQ(story.GetElements()[1].kind, kStoryElementPicture);
}

TEST_F(CollectionListTest, DocumentRefusalLeavesEverythingUnchanged) {
  // The two tasks write to different documents, so both get the same refusal and each pass
  // exercises one of them.
  for (int type : {195, 196}) {
    FakeContext ctx;
    ctx.type = type;
    ctx.highMat.refuse["dup.jpg"] = true;
    ctx.mpv.refuse["dup.jpg"] = true;
    CCollectionList subject(&ctx, &settings);
    ASSERT_EQ(subject.Append(Item("a.jpg", 0), true), 1);
    EXPECT_EQ(subject.Append(Item("dup.jpg", 0), true), 0);
    // Inserting has to ask the document before it touches the list, just as appending does;
    // otherwise dup.jpg would stand in front of a.jpg.
    EXPECT_EQ(subject.InsertAt(Item("dup.jpg", 0), 0, true), 0);
    EXPECT_EQ(PathsOf(subject), (std::vector<std::string>{"a.jpg"}));
  }
}

TEST_F(CollectionListTest, InsertAtOutOfRangeAppendsAndMirrorsAtTheItemsClip) {
  context.type = 36;
  list.Append(Item("a.jpg", 0), true);
  list.Append(Item("c.jpg", 0), true);
  list.InsertAt(Item("d.jpg", 0), -1, true);
  // The list holds a, d and c by now, three items in all, so index 3 equals the count and means
  // the end, like -1 above.
  list.InsertAt(Item("e.jpg", 0), 3, true);
  // Position 1 holds c.jpg, whose clip is also 1, so the new clip goes in there and the clips of
  // c, d and e move up by one.
  list.InsertAt(Item("b.jpg", 0), 1, true);
  EXPECT_EQ(PathsOf(list), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
  EXPECT_EQ(story.Paths(), PathsOf(list));
  EXPECT_EQ(StoryOf(list), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(CollectionListTest, MoveReordersListAndStoryboard) {
  context.type = 36;
  for (const char* p : {"A", "B", "C", "D"}) list.Append(Item(p, 0), true);
  // The target is a position in the list before the move: B and D go in front of index 3, after
  // the unmoved A and C, which gives A, C, B, D.
  list.Move({1, 3}, 3, 3, true);
  EXPECT_EQ(PathsOf(list), (std::vector<std::string>{"A", "C", "B", "D"}));
  EXPECT_EQ(story.Paths(), PathsOf(list));
  EXPECT_EQ(StoryOf(list), (std::vector<int>{0, 1, 2, 3}));
  // Moving to the front and to the end.
  list.Move({2}, 0, 1, true);
  EXPECT_EQ(PathsOf(list), (std::vector<std::string>{"B", "A", "C", "D"}));
  // A target equal to the count is valid and means the end: B and A leave the front of B, A, C, D
  // and follow D in their old order.
  list.Move({0, 1}, 4, 2, true);
  EXPECT_EQ(PathsOf(list), (std::vector<std::string>{"C", "D", "B", "A"}));
  EXPECT_EQ(story.Paths(), PathsOf(list));
}

TEST_F(CollectionListTest, MovesThatChangeNothing) {
  for (const char* p : {"A", "B", "C"}) list.Append(Item(p, 0), false);
  list.Move({0, 1, 2}, 0, 3, true);  // every item
  // With three items, 3 is the highest valid target, as it means the end; 4 is rejected.
  list.Move({0}, 4, 1, true);        // target beyond the count
  list.Move({}, 1, 0, true);
  list.Move({2, 1}, 0, 2, true);  // not ascending
  EXPECT_EQ(PathsOf(list), (std::vector<std::string>{"A", "B", "C"}));
  // FakeStory logs deletes and moves, so an empty log shows that the rejected moves never got as
  // far as the storyboard.
  EXPECT_TRUE(story.calls.empty());
}

TEST_F(CollectionListTest, SecondListMovesWithoutStoryboard) {
  context.type = 36;
  // Shares the context with the fixture's list but gets no SetStoryProject call, so sync has no
  // track to act on even in task 36.
  CCollectionList second(&context, &settings);
  for (const char* p : {"A", "B", "C"}) second.Append(Item(p, 1), true);
  second.Move({0}, 3, 1, true);
  EXPECT_EQ(PathsOf(second), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(story.GetClipCount(), 0);
  EXPECT_TRUE(story.calls.empty());
}

TEST_F(CollectionListTest, SyncSkipsTextClips) {
  list.Append(Item("p", 0), false);
  list.Append(Item("v", 1), false);
  // Written straight into the track, past the list, so the items' indices are out of date until
  // the sync below.
  story.Elements() = {{kStoryElementPicture, "p"}, {kStoryElementText, "t"}, {kStoryElementVideo, "v"}};
  list.SyncFromStoryboard();
  // The text clip belongs to no item but still takes up position 1, so the video's index is 2.
  EXPECT_EQ(StoryOf(list), (std::vector<int>{0, 2}));
}

// A video the storyboard refused carries no story index: removing,
// moving and renumbering never touch another clip in its name.
TEST_F(CollectionListTest, RefusedVideoNeverStandsForAnotherClip) {
  context.type = 36;
  list.Append(Item("a.jpg", 0), true);
  list.Append(Item("still.mp4", 1), true);
  list.Append(Item("b.jpg", 0), true);
  // b.jpg is third in the list but second on the track, as the refused video took no clip.
  EXPECT_EQ(StoryOf(list), (std::vector<int>{0, kNoStoryIndex, 1}));
  // List position 1 is the refused video while clip 1 is b.jpg; using the list position as a clip
  // index here would delete the wrong clip.
  list.RemoveAt(1, true);
  EXPECT_EQ(story.Paths(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  list.InsertAt(Item("still.mp4", 1), 0, true);
  EXPECT_EQ(StoryOf(list), (std::vector<int>{kNoStoryIndex, 0, 1}));
  // Only the list changes: the moved item has no clip, so the track keeps its order.
  list.Move({0}, 3, 1, true);
  EXPECT_EQ(PathsOf(list), (std::vector<std::string>{"a.jpg", "b.jpg", "still.mp4"}));
  EXPECT_EQ(story.Paths(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(StoryOf(list), (std::vector<int>{0, 1, kNoStoryIndex}));
  // An impossible start value, so the check below proves that the call wrote the target.
  int target = -5;
  const std::vector<int> indices{1, 2};
  // Of items 1 and 2 only b.jpg has a clip, number 1. List position 3 is the end of the list,
  // which becomes 2, the end of the two-clip track.
  EXPECT_EQ(list.GetStoryIndices(&indices, 3, &target), (std::vector<int>{1}));
  EXPECT_EQ(target, 2);
}

TEST_F(CollectionListTest, RemoveAtMirrorsDocumentsAndStoryboard) {
  context.type = 196;
  list.Append(Item("a.jpg", 0), true);
  list.Append(Item("v.wmv", 1), true);
  list.RemoveAt(1, true);
  // Out of range, so it must do nothing: the last document call checked next is still the one for
  // v.wmv.
  list.RemoveAt(5, true);
  // Type 4 as for its addition, and id 2 because v.wmv was the second file this document accepted.
  EXPECT_EQ(context.highMat.calls.back(), "remove 4 2");
  context.type = 195;
  list.Append(Item("b.jpg", 0), true);
  // a.jpg from the previous task is still at 0, so b.jpg is at 1; its id is 1 because the MPV
  // document counts on its own.
  list.RemoveAt(1, true);
  EXPECT_EQ(context.mpv.calls.back(), "remove 0 1");
  context.type = 36;
  // Items left from the document tasks have no clips; starting with both sides empty makes list
  // positions and clip numbers agree.
  list.Clear();
  story.Clear();
  list.Append(Item("a.jpg", 0), true);
  list.Append(Item("b.jpg", 0), true);
  list.RemoveAt(0, true);
  EXPECT_EQ(story.calls.back(), "delete 0");
  // b.jpg moves down from clip 1 to clip 0 once the clip before it is gone.
  EXPECT_EQ(StoryOf(list), (std::vector<int>{0}));
}

TEST_F(CollectionListTest, SelectionSpan) {
  for (const char* p : {"A", "B", "C", "D", "E"}) list.Append(Item(p, 0), false);
  int first = -9;
  list.SetSelected(2, 1);
  // The result is the length of the span from the first to the last touched item, not a count of
  // selected ones; first receives its start.
  EXPECT_EQ(list.GetSelRange(&first), 1);
  EXPECT_EQ(first, 2);
  list.SetSelected(4, 0);  // widens for a deselection too
  // Items 2 to 4 make a span of 3, although only item 2 is selected.
  EXPECT_EQ(list.GetSelRange(&first), 3);
  list.SetSelected(0, 1);
  EXPECT_EQ(list.GetSelRange(&first), 5);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(list.GetSelRange(nullptr), 0);
  // Index -1 with 0 resets the span and clears the flags of the items, as the next checks show.
  list.SetSelected(-1, 0);
  EXPECT_EQ(list.GetSelRange(&first), 0);
  EXPECT_EQ(list.IsSelected(0) + list.IsSelected(2), 0);
  EXPECT_EQ(list.IsSelected(99), 0);

  // Removing the only selected item of a span at 0 leaves (-1, 0); one
  // further on leaves (first - 1, 1).
  list.SetSelected(0, 1);
  list.RemoveSelected(false);
  EXPECT_EQ(list.GetSelRange(&first), 0);
  EXPECT_EQ(first, -1);
  list.SetSelected(-1, 0);
  list.SetSelected(2, 1);
  // A is gone, so positions 2 and 3 are now D and E.
  list.SetSelected(3, 1);
  list.RemoveSelected(false);
  EXPECT_EQ(PathsOf(list), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(list.GetSelRange(&first), 1);
  // The span started at 2, so C at 1, the item before the removed block, becomes the selection.
  EXPECT_EQ(first, 1);
  // A span past the end removes nothing.
  list.SetSelected(-1, 0);
  list.SetSelected(5, 1);
  list.RemoveSelected(false);
  EXPECT_EQ(list.GetCount(), 2);

  list.SelectAll();
  EXPECT_EQ(list.GetSelRange(&first), 2);
  list.SetItemRect(0, 10, 20, 66, 55);
  // The stored rectangle lies inside the cell: left is 10 + 1, and bottom is 20 + 55 - 2 = 73.
  EXPECT_EQ(list.GetAt(0)->thumbRect.left, 11);
  EXPECT_EQ(list.GetAt(0)->thumbRect.bottom, 73);
}

TEST_F(CollectionListTest, LibraryIdsAndItemRecords) {
  // The first entry is the number of ids that follow, so an empty list gives a single 0.
  EXPECT_EQ(list.GetLibraryIds(), (std::vector<std::int32_t>{0}));
  list.Append(Item("a", 0, 7), false);
  list.Append(Item("b", 0, -1), false);
  EXPECT_EQ(list.GetLibraryIds(), (std::vector<std::int32_t>{2, 7, -1}));
  CCollectionItem item;
  EXPECT_EQ(item.libraryId, -1);
  EXPECT_EQ(item.kind, 255);
  item.storyIndex = 4;
  item.SetPath(std::string(300, 'x'));
  // Longer paths are cut to 259 characters without an error.
  EXPECT_EQ(item.GetPath().size(), 259u);
  item.Reset();
  // Reset empties the path but keeps the story index, so code that reuses an item must set the
  // index itself.
  EXPECT_EQ(item.storyIndex, 4);
  EXPECT_EQ(item.GetPath(), "");
}

// Takes its value at construction, so it can be handed to the manager as an owned object with a
// duration different from the 5000 ms fallback.
class FixedStorySettings : public IStorySettings {
 public:
  explicit FixedStorySettings(std::int64_t ms) : m_ms(ms) {}
  std::int64_t GetImageDuration() const override { return m_ms; }

 private:
  std::int64_t m_ms;
};

TEST(CollectionManagerTest, SettingsAndClear) {
  {
    // Without a project or settings: the in-memory main track, 5000 ms
    // pictures.
    FakeContext ctx;
    ctx.type = 36;
    CCollectionManager manager(&ctx, nullptr, nullptr);
    EXPECT_EQ(manager.GetSettings(), nullptr);
    // The test connects the list to the track itself; without that, Append would create no clip.
    manager.GetFirstList().SetStoryProject(&manager.GetStoryProject());
    manager.GetFirstList().Append(Item("a", 0), true);
    auto* memory = dynamic_cast<CMemoryStoryProject*>(&manager.GetStoryProject());
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(memory->GetElements().size(), 1u);
    EXPECT_EQ(memory->GetElements()[0].durationMs, 5000);
  }
  FakeContext ctx;
  ctx.type = 36;
  auto project = std::make_unique<CMemoryStoryProject>();
  // Taken before the move below empties the unique_ptr; the manager then owns the project, so this
  // pointer is good only while the manager lives.
  CMemoryStoryProject* given = project.get();
  CCollectionManager manager(&ctx, std::move(project), std::make_unique<FixedStorySettings>(3000));
  EXPECT_EQ(&manager.GetStoryProject(), given);
  ASSERT_NE(manager.GetSettings(), nullptr);
  EXPECT_EQ(manager.GetSettings()->GetImageDuration(), 3000);
  manager.GetFirstList().SetStoryProject(&manager.GetStoryProject());
  manager.GetFirstList().Append(Item("a", 0), true);
  manager.GetSecondList().Append(Item("v", 1), true);
  // Only the first list was connected to the track, so the second list's video adds no clip.
  EXPECT_EQ(manager.GetStoryProject().GetClipCount(), 1);
  ASSERT_EQ(given->GetElements().size(), 1u);
  EXPECT_EQ(given->GetElements()[0].durationMs, 3000);
  manager.Clear();
  EXPECT_EQ(manager.GetFirstList().GetCount() + manager.GetSecondList().GetCount(), 0);
  EXPECT_EQ(manager.GetStoryProject().GetClipCount(), 0);
}

}  // namespace
