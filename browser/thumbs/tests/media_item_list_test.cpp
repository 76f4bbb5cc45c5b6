// The item list's ids put in a sort's sequence within their groups.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "testing/test_support.h"

namespace {

// Each row builds a fresh list, splits it into groups by item counts, applies an order and reads
// the ids back. ArrangeInGroups may move an id within its group but never into another one.
TEST(MediaItemListArrangeTest, EachGroupTakesTheOrdersSequenceAndKeepsItsIds) {
  struct Row {
    const char* what;
    std::vector<std::int32_t> ids;
    std::vector<int> groups;  // item counts; none: no group list
    std::vector<std::int32_t> order;
    std::vector<std::int32_t> expected;
  };
  // In the two groups case the counts 3 and 2 split the ids into 5 3 9 and 1 7. The order 9 7 5 3
  // 1 then gives 9 5 3 and 7 1, so 7 stays behind 3 although the order puts it second.
  const Row rows[] = {
      {"no groups", {5, 3, 9, 1}, {}, {1, 3, 5, 9}, {1, 3, 5, 9}},
      {"two groups", {5, 3, 9, 1, 7}, {3, 2}, {9, 7, 5, 3, 1}, {9, 5, 3, 7, 1}},
      {"ids the order lacks end their group", {5, 3, 9, 1, 7}, {3, 2}, {1, 3}, {3, 5, 9, 1, 7}},
      {"ids only the order has are left out", {4, 2}, {2}, {8, 2, 6, 4}, {2, 4}},
      {"ids the groups do not cover form a run", {5, 3, 9, 1}, {2}, {1, 9, 3, 5}, {3, 5, 1, 9}},
      {"groups longer than the list", {2, 1}, {1, 5}, {1, 2}, {2, 1}},
  };
  const std::string path = (corvala::testing::MakeTempDir("item_list_arrange") / "layout.cfg").string();
  CThumbnailLayout layout(path, "thumbnail", 0);
  for (const Row& row : rows) {
    CMediaItemList list(layout, nullptr);
    std::unique_ptr<CGroupList> groups;
    if (!row.groups.empty()) {
      groups = std::make_unique<CGroupList>(4, true);
      for (std::size_t g = 0; g < row.groups.size(); ++g) {
        auto record = std::make_unique<CGroupRecord>();
        record->m_node = static_cast<std::int32_t>(g);
        record->m_count = row.groups[g];
        groups->SetAtGrow(record.release(), -1);
      }
    }
    // The raw pointer is taken before the move empties the unique_ptr, so the last check can tell
    // that arranging kept the same group list object.
    const CGroupList* kept = groups.get();
    list.SetIds(row.ids, std::move(groups));
    list.ArrangeInGroups(row.order);
    std::vector<std::int32_t> shown;
    for (int i = 0; i < list.GetCount(); ++i) shown.push_back(list.GetAt(i));
    EXPECT_EQ(shown, row.expected) << row.what;
    EXPECT_EQ(list.GetGroupList(), kept) << row.what;
  }
}

}  // namespace
