// Mediatree.tre: the stored form, loading it back and refusing damaged files.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "library/tree/tests/tree_test_support.h"

namespace {

using tree_test::Library;
using tree_test::Media;

// Reads from the path the tree itself uses, so the bytes are those of its last Save or of a test's
// own WriteBytes.
std::vector<std::uint8_t> FileBytes(const CMediaTree& tree) {
  return corvala::testing::ReadFileBytes(tree.GetPath());
}

// Truncates first, so a shorter damaged copy leaves no tail of the earlier file behind it.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites four bytes in place and keeps the size. The offset is not checked, so offset + 4 must
// lie within `bytes`.
void PutI32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  std::memcpy(bytes.data() + offset, &value, 2);
}

// Compares whole files with a stored fixture, so a change of field order, width or default value
// in the written form shows up here even when Save and Load still agree with each other.
TEST(MediaTreeFile, ThreeMediaWithoutGroupingSaveAsTheKnownFile) {
  Library lib;
  for (int i = 0; i < 3; ++i) lib.Add("p" + std::to_string(i) + ".jpg");
  lib.tree.Rebuild();
  ASSERT_TRUE(lib.tree.Save());
  EXPECT_EQ(FileBytes(lib.tree), corvala::testing::ReadFixture("three_media.tre"));

  // Saved into another folder under the fixed file name.
  const auto other = corvala::testing::MakeTempDir("treeother");
  ASSERT_TRUE(lib.tree.Save(other.string()));
  EXPECT_EQ(corvala::testing::ReadFileBytes(other / kMediaTreeFileName),
            corvala::testing::ReadFixture("three_media.tre"));
}

TEST(MediaTreeFile, KnownFileLoads) {
  Library lib;
  for (int i = 0; i < 3; ++i) lib.Add("p" + std::to_string(i) + ".jpg");
  // The tree is never rebuilt in this test, so the nodes checked below can only have come from the
  // planted file. The three media must be in the table first, because Load refuses a media count
  // that differs from it.
  WriteBytes(lib.tree.GetPath(), corvala::testing::ReadFixture("three_media.tre"));
  ASSERT_TRUE(lib.tree.Load());
  EXPECT_EQ(Media(lib.tree, 0), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(lib.tree.GetStoredValue(), -1);
  EXPECT_EQ(lib.tree.GetNode(0)->m_visible, 1);
  EXPECT_EQ(lib.tree.GetNode(0)->m_value24, -1);
  tree_test::ExpectRunsConsistent(lib.tree);
}

// Covers what the flat fixture lacks: nested nodes, date bounds and a changed view mode. The files
// a.jpg and c.jpg share 20 June and b.jpg is a day later, so three media give two day nodes.
TEST(MediaTreeFile, GroupedTreeWithBoundsRoundTrips) {
  Library lib;
  lib.Add("a.jpg", tree_test::Date(2005, 6, 20), 1000, 3000);
  lib.Add("b.jpg", tree_test::Date(2005, 6, 21), 640, 480);
  lib.Add("c.jpg", tree_test::Date(2005, 6, 20), 12000, 200);
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, kFieldTime, true);
  const std::vector<int> days = tree_test::Children(lib.tree, 0);
  ASSERT_EQ(days.size(), 2u);
  // Regroups one day only, so the stored tree has branches of unequal depth.
  lib.tree.RegroupNode(days[1], &lib.tags, kFieldResolution, false);
  lib.tree.SetViewMode(kViewModeMonth);
  ASSERT_TRUE(lib.tree.Save());
  const auto saved = FileBytes(lib.tree);

  // A second tree over the same table and path starts without the first one's nodes and has to get
  // them from the file.
  CMediaTree again(&lib.table, lib.tree.GetPath(), nullptr, &lib.tags);
  ASSERT_TRUE(again.Load());
  tree_test::ExpectRunsConsistent(again);
  EXPECT_EQ(again.GetViewMode(), kViewModeMonth);
  for (int i = 0; i < lib.tree.GetNodeSlotCount(); ++i) {
    const CTreeNode* a = lib.tree.GetNode(i);
    const CTreeNode* b = again.GetNode(i);
    // Slots can be empty, and an empty slot must stay empty at the same index, since the nodes
    // refer to each other by index. The ASSERT also stops the test before `b` is dereferenced as
    // null.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) continue;
    EXPECT_EQ(Media(lib.tree, i), Media(again, i));
    EXPECT_EQ(DateKeyValue(a->m_lower), DateKeyValue(b->m_lower));
    EXPECT_EQ(DateKeyValue(a->m_upper), DateKeyValue(b->m_upper));
    EXPECT_EQ(DateKeyValue(a->m_sizeLabel), DateKeyValue(b->m_sizeLabel));
  }
  // Saving the loaded tree again must give the same bytes, which also covers stored fields that
  // the loop above does not compare.
  ASSERT_TRUE(again.Save());
  EXPECT_EQ(FileBytes(again), saved);
}

// Age view is set but nobody's birth date is there to count from. The nodes must then still carry
// plain date bounds that Load accepts.
TEST(MediaTreeFile, DateNodesMadeInAgeViewWithoutPersonLoadAgain) {
  Library lib;
  lib.Add("a.jpg", tree_test::Date(2005, 6, 20));
  lib.Add("b.jpg", tree_test::Date(2006, 1, 2));
  lib.tree.Rebuild();
  lib.tree.SetViewMode(kViewModeAge);
  lib.tree.RegroupNode(0, &lib.tags, kFieldTime, false);
  ASSERT_EQ(lib.tree.GetNode(0)->m_childCount, 2);
  ASSERT_TRUE(lib.tree.Save());
  CMediaTree again(&lib.table, lib.tree.GetPath(), nullptr, &lib.tags);
  ASSERT_TRUE(again.Load());
  const CTreeNode* first = again.GetNode(tree_test::Children(again, 0)[0]);
  // The later date comes first. Its lower bound is midnight, as Ticks defaults to hour 0, although
  // the photo itself was taken at 12:00.
  EXPECT_EQ(DateKeyValue(first->m_lower), tree_test::Ticks(2006, 1, 2));
  EXPECT_EQ(Media(again, first->m_index), (std::vector<std::int32_t>{1}));
}

TEST(MediaTreeFile, SelectingANodeRewritesTheCurrentNodeInTheFile) {
  Library lib;
  lib.Add("a.jpg", tree_test::Date(2005, 6, 20));
  lib.Add("b.jpg", tree_test::Date(2006, 1, 2));
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, kFieldTime, false);
  ASSERT_TRUE(lib.tree.Save());
  auto before = FileBytes(lib.tree);
  // No Save follows, so any difference between the two reads was written by SelectNode itself.
  lib.tree.SelectNode(2);
  auto after = FileBytes(lib.tree);
  EXPECT_EQ(lib.tree.GetCurrentNode(), 2);
  ASSERT_EQ(before.size(), after.size());
  // The current node is the first 32-bit value of the file, so its low byte is 2. Copying the old
  // four bytes back then proves that nothing after them changed.
  EXPECT_EQ(after[0], 2);
  std::memcpy(after.data(), before.data(), 4);
  EXPECT_EQ(before, after);
}

// Each case damages a fresh copy of one good file in a single place, and Load has to refuse it
// without touching the tree already in memory.
TEST(MediaTreeFile, DamagedFilesAreRefusedAndLeaveTheTree) {
  Library lib;
  lib.Add("a.jpg", tree_test::Date(2005, 6, 20));
  lib.Add("b.jpg", tree_test::Date(2006, 1, 2));
  lib.Add("c.jpg", tree_test::Date(2006, 1, 2));
  lib.tree.Rebuild();
  lib.tree.RegroupNode(0, &lib.tags, kFieldTime, false);
  ASSERT_TRUE(lib.tree.Save());
  const auto good = FileBytes(lib.tree);
  // Layout: 5 header values, 3 indexes, node count at 32, records from 36:
  // root (84), then two Time nodes of 84 + 16 bytes.
  const std::size_t root = 36;
  const std::size_t child = root + 84;
  // The sum is 36 + 84 + 200 = 320 bytes. If the record layout changes, the test stops here
  // instead of damaging the wrong fields below.
  ASSERT_EQ(good.size(), child + 2 * 100);

  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  // Offsets follow the layout above. Cutting at 26 ends inside the second of the three indexes,
  // which fill bytes 20 to 31, and root + 50 = 86 ends inside the root's record. Within a record
  // the cases use 0 for the node's index, 2 for its parent, 4 for the next sibling, 6 for the
  // first child, 8 for the child count, 40 for the run head and 44 for the run count.
  const std::vector<Case> cases = {
      {"empty file", [](auto& b) { b.clear(); }},
      {"cut in the header", [](auto& b) { b.resize(10); }},
      {"cut in the media order", [](auto& b) { b.resize(26); }},
      {"cut in a record", [](auto& b) { b.resize(root + 50); }},
      {"cut in the bounds", [&](auto& b) { b.resize(b.size() - 4); }},
      {"negative current node", [](auto& b) { PutI32(b, 0, -1); }},
      {"media count differs from the table", [](auto& b) { PutI32(b, 16, 2); }},
      {"huge media count", [](auto& b) { PutI32(b, 16, 0x7FFFFFFF); }},
      {"negative media index", [](auto& b) { PutI32(b, 24, -5); }},
      {"no nodes", [](auto& b) { PutI32(b, 32, 0); }},
      {"more nodes than the data", [](auto& b) { PutI32(b, 32, 40000); }},
      {"node index 0xFFFF", [&](auto& b) { PutU16(b, child, 0xFFFF); }},
      {"node index taken twice", [&](auto& b) { PutU16(b, child, 0); }},
      {"run head below -1", [&](auto& b) { PutI32(b, child + 40, -2); }},
      {"run head not where the counts put it", [&](auto& b) { PutI32(b, child + 40, 0); }},
      {"child count larger than the list", [&](auto& b) { PutU16(b, root + 8, 3); }},
      {"child list running in a circle", [&](auto& b) { PutU16(b, child + 4, b[child]); }},
      {"child whose parent is another", [&](auto& b) { PutU16(b, child + 2, 2); }},
      {"child counts above the parent's", [&](auto& b) { PutI32(b, child + 44, 3); }},
      {"root count differs from the list", [&](auto& b) { PutI32(b, root + 44, 2); }},
      {"negative run count", [&](auto& b) { PutI32(b, child + 44, -1); }},
      {"first child missing", [&](auto& b) { PutU16(b, root + 6, 77); }},
  };
  for (const Case& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    WriteBytes(lib.tree.GetPath(), bytes);
    CMediaTree tree(&lib.table, lib.tree.GetPath(), nullptr, &lib.tags);
    // Gives the tree an ungrouped root over all three media. The file describes two children, so a
    // child count of 0 after the failed Load shows that nothing was taken over from it.
    tree.Rebuild();
    EXPECT_FALSE(tree.Load()) << c.name;
    EXPECT_EQ(tree.GetNode(0)->m_childCount, 0) << c.name;
    EXPECT_EQ(tree.GetMediaCount(), 3) << c.name;
  }
  // The undamaged bytes must load with the same setup, which ties the refusals above to the damage
  // alone.
  WriteBytes(lib.tree.GetPath(), good);
  CMediaTree tree(&lib.table, lib.tree.GetPath(), nullptr, &lib.tags);
  EXPECT_TRUE(tree.Load());
  CMediaTree noPath(&lib.table, "", nullptr, &lib.tags);
  EXPECT_FALSE(noPath.Load());
}

// Without Rebuild there is no node 0. Save still succeeds but writes just four 32-bit values, 16
// bytes, and Load does not accept such a file as a tree.
TEST(MediaTreeFile, TreeWithoutRootSavesOnlyTheHeader) {
  Library lib;
  ASSERT_TRUE(lib.tree.Save());
  EXPECT_EQ(FileBytes(lib.tree).size(), 16u);
  EXPECT_FALSE(lib.tree.Load());
}

}  // namespace
