/*
 * Checks an array of pointers whose slots may be empty, and when it deletes what they point to.
 * Three numbers are followed throughout: the capacity, the upper bound one past the highest slot
 * stored to, and a count that rises with stores and falls with removals. Elements log their id on
 * deletion, so a test can tell exactly which ones died and when. The log is declared before the
 * arrays that use it, because it must outlive their destructors.
 */
#include "imaging/core/owned_ptr_array.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// An element that records its deletion.
struct Tracked {
  explicit Tracked(int id, std::vector<int>* deleted) : id(id), deleted(deleted) {}
  // Writes through the pointer, so the vector must still exist when the element dies.
  ~Tracked() { deleted->push_back(id); }
  int id;
  std::vector<int>* deleted;
};

using TrackedArray = COwnedPtrArray<Tracked>;

TEST(OwnedPtrArrayTest, GrowByIsThreeQuartersOfTheCapacityAtLeastTwo) {
  // Integer arithmetic rounds down: 5 * 3 / 4 = 3. A capacity of 1 would give 0, which the minimum
  // raises to 2; without it a small array could not grow.
  const std::pair<int, int> cases[] = {{1000, 750}, {16, 12}, {5, 3}, {4, 3}, {3, 2}, {2, 2}, {1, 2}, {0, 2}};
  for (const auto& [capacity, growBy] : cases) {
    TrackedArray array(capacity, true);
    EXPECT_EQ(array.GetCapacity(), capacity);
    EXPECT_EQ(array.GetGrowBy(), growBy) << capacity;
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetUpper(), 0);
  }
}

TEST(OwnedPtrArrayTest, StoresGrowTheCapacity) {
  std::vector<int> deleted;
  struct Case {
    int capacity;
    int index;
    int capacityAfter;
  };
  // The new capacity is the larger of index + 1 and capacity + grow-by. For capacity 0 and index 3
  // that is the larger of 4 and 2.
  const Case cases[] = {
      {1000, 5000, 5001},  // far past the end: exactly index + 1
      {1000, 1000, 1750},  // just past: capacity + grow-by
      {1000, 999, 1000},   // inside: unchanged
      {4, 4, 7},
      {0, 0, 2},
      {0, 3, 4},
  };
  for (const Case& c : cases) {
    TrackedArray array(c.capacity, true);
    EXPECT_EQ(array.SetAtGrow(new Tracked(c.index, &deleted), c.index), c.index);
    EXPECT_EQ(array.GetCapacity(), c.capacityAfter) << c.capacity << " at " << c.index;
    EXPECT_EQ(array.GetUpper(), c.index + 1);
    // One element is counted although the upper bound is index + 1: skipped slots raise the bound
    // but not the count.
    EXPECT_EQ(array.GetCount(), 1);
    ASSERT_NE(array.GetAt(c.index), nullptr);
    EXPECT_EQ(array.GetAt(c.index)->id, c.index);
    for (int i = 0; i < c.index; ++i) {
      // Slots that were skipped or newly added must read as null, or later searches and deletions
      // would follow garbage.
      ASSERT_EQ(array.GetAt(i), nullptr) << i;
    }
  }
  EXPECT_EQ(deleted.size(), std::size(cases));  // each array deleted its element
}

TEST(OwnedPtrArrayTest, NegativeIndexTakesTheFirstFreeSlot) {
  std::vector<int> deleted;
  TrackedArray array(4, true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(array.SetAtGrow(new Tracked(i, &deleted), -1), i);
  }
  // Deletes the element but leaves a hole: the count falls to 2 while the later slot stays in
  // place.
  array.ClearAt(1);
  EXPECT_EQ(deleted, (std::vector<int>{1}));
  EXPECT_EQ(array.GetCount(), 2);
  EXPECT_EQ(array.SetAtGrow(new Tracked(10, &deleted), -1), 1);  // reused
  EXPECT_EQ(array.GetUpper(), 3);
  // All slots below upper taken: the store lands at upper, which grows.
  EXPECT_EQ(array.SetAtGrow(new Tracked(11, &deleted), -5), 3);
  EXPECT_EQ(array.GetUpper(), 4);
  EXPECT_EQ(array.SetAtGrow(new Tracked(12, &deleted), -1), 4);  // and on past the capacity
  // Index 4 equals the old capacity of 4, so the array grows by 3.
  EXPECT_EQ(array.GetCapacity(), 7);
  // Three stores, one removal and three more stores make 5.
  EXPECT_EQ(array.GetCount(), 5);
}

TEST(OwnedPtrArrayTest, StoreOverAnOccupiedSlotDeletesTheOldElement) {
  std::vector<int> deleted;
  TrackedArray array(2, false);  // even when the array does not own
  array.SetAtGrow(new Tracked(1, &deleted), 0);
  array.SetAtGrow(new Tracked(2, &deleted), 0);
  EXPECT_EQ(deleted, (std::vector<int>{1}));
  // Only one slot is occupied, so the count is not the number of live elements after a
  // replacement.
  EXPECT_EQ(array.GetCount(), 2);  // every store counts
  EXPECT_EQ(array.GetAt(0)->id, 2);

  // Storing the same pointer again keeps it alive.
  Tracked* same = array.GetAt(0);
  // Deleting the old element without comparing the pointers first would leave the slot dangling.
  array.SetAtGrow(same, 0);
  EXPECT_EQ(deleted, (std::vector<int>{1}));
  EXPECT_EQ(array.GetAt(0), same);
  array.ClearAt(0);  // not owning: not deleted
  EXPECT_EQ(deleted, (std::vector<int>{1}));
  // The array does not own it, so the test has to delete it.
  delete same;
}

TEST(OwnedPtrArrayTest, RemoveAllKeepsUpperAndStorage) {
  std::vector<int> deleted;
  TrackedArray array(8, true);
  for (int i : {0, 2, 6}) {
    array.SetAtGrow(new Tracked(i, &deleted), i);
  }
  EXPECT_EQ(array.GetUpper(), 7);
  array.RemoveAll();
  EXPECT_EQ(deleted.size(), 3u);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetUpper(), 7);
  EXPECT_EQ(array.GetCapacity(), 8);
  // The upper bound is still 7, but slot 0 is the first empty one and gets reused.
  EXPECT_EQ(array.SetAtGrow(new Tracked(9, &deleted), -1), 0);
  array.DeleteAll();
  EXPECT_EQ(deleted.size(), 4u);
  EXPECT_EQ(array.GetAt(0), nullptr);
}

TEST(OwnedPtrArrayTest, CompactingRemovalShiftsLaterSlotsDown) {
  std::vector<int> deleted;
  TrackedArray array(4, true);
  for (int i = 0; i < 4; ++i) {
    array.SetAtGrow(new Tracked(i, &deleted), -1);
  }
  // The slots go from 0, 1, 2, 3 to 0, 2, 3, null. The upper bound stays at 4, unlike the count.
  array.RemoveAt(1);
  EXPECT_EQ(deleted, (std::vector<int>{1}));
  EXPECT_EQ(array.GetCount(), 3);
  EXPECT_EQ(array.GetUpper(), 4);
  EXPECT_EQ(array.GetAt(0)->id, 0);
  EXPECT_EQ(array.GetAt(1)->id, 2);
  EXPECT_EQ(array.GetAt(2)->id, 3);
  EXPECT_EQ(array.GetAt(3), nullptr);
  array.RemoveAt(3);  // empty slot: nothing
  EXPECT_EQ(array.GetCount(), 3);

  // A count raised by stores over occupied slots never moves slots from
  // beyond the storage.
  TrackedArray overCounted(2, true);
  overCounted.SetAtGrow(new Tracked(20, &deleted), 0);
  overCounted.SetAtGrow(new Tracked(21, &deleted), 0);
  overCounted.SetAtGrow(new Tracked(22, &deleted), 1);
  EXPECT_EQ(overCounted.GetCount(), 3);
  // Three stores went into two slots. A shift that trusted the count of 3 would read slot 2, past
  // the capacity of 2.
  overCounted.RemoveAt(0);
  EXPECT_EQ(overCounted.GetAt(0)->id, 22);
}

TEST(OwnedPtrArrayTest, OwningArrayDeletesOnDestroyAndDestruction) {
  std::vector<int> deleted;
  {
    TrackedArray array(2, true);
    // Passing a unique_ptr hands ownership to the array.
    array.SetAtGrow(std::make_unique<Tracked>(1, &deleted), -1);
    array.SetAtGrow(std::make_unique<Tracked>(2, &deleted), 5);
    array.Destroy();
    EXPECT_EQ(deleted.size(), 2u);
    // Destroy deletes the elements but keeps the bound of 6 set by the store at index 5.
    EXPECT_EQ(array.GetUpper(), 6);
    EXPECT_EQ(array.GetAt(0), nullptr);
    array.SetAtGrow(new Tracked(3, &deleted), 0);  // usable again
  }
  EXPECT_EQ(deleted.size(), 3u);

  // A local object, so an array that deleted it would corrupt memory. It dies after the last check
  // and is not in the logged size.
  Tracked kept(4, &deleted);
  {
    TrackedArray borrowing(2, false);
    borrowing.SetAtGrow(&kept, -1);
  }
  EXPECT_EQ(deleted.size(), 3u);
}

// Memory from malloc must go back through free, never delete, so the array takes the way of
// deletion as a type.
struct FreeBlock {
  void operator()(char* block) const { std::free(block); }
};

TEST(OwnedPtrArrayTest, ElementKindDecidesTheDeletion) {
  COwnedPtrArray<char, FreeBlock> blocks(1, true);
  for (int i = 0; i < 5; ++i) {
    blocks.SetAtGrow(static_cast<char*>(std::malloc(16)), -1);
  }
  blocks.SetAtGrow(static_cast<char*>(std::malloc(8)), 2);  // frees the replaced block
  // Five stores plus the replacement; only five blocks are held.
  EXPECT_EQ(blocks.GetCount(), 6);
  // The sanitizer build checks that every block is freed exactly once.
}

}  // namespace
