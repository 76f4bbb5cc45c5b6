// Sort orders: field-value order of tag values, the date order, the sorted
// string set and the media sort predicates.

#include <gtest/gtest.h>

#include <set>

#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/sort_orders.h"
#include "library/storage/sort_predicates.h"
#include "library/storage/tag_table.h"

namespace {

class FakeLibrary : public ILibrarySortServices {
 public:
  explicit FakeLibrary(const CMediaTable* table) : m_table(table) {}
  const CMediaTable* GetSortMediaTable() const override { return m_table; }
  int CompareFaceCount(int a, int b) const override { return m_faces.at(a) - m_faces.at(b); }
  bool GetFieldText(int media, int, std::string& text) const override {
    auto found = m_texts.find(media);
    if (found == m_texts.end()) return false;
    text = found->second;
    return true;
  }
  const CMediaTable* m_table;
  std::map<int, int> m_faces;
  std::map<int, std::string> m_texts;
};

std::vector<std::string> Names(CValueOrderMap& map, const CTagTable& tags, int field) {
  std::vector<std::string> names;
  std::int32_t key = 0;
  for (std::int32_t item = map.First(&key); item != -1; item = map.Next(&key)) {
    names.push_back(*tags.GetTagValueName(field, key));
  }
  return names;
}

class SortOrders : public ::testing::Test {
 protected:
  void SetUp() override { CreateDefaultFields(m_tags); }
  void TearDown() override {
    SetGroupSortField(nullptr, -1);
    SetSortLibrary(nullptr);
  }
  CTagTable m_tags{"/nowhere/Tag.tab"};
};

TEST_F(SortOrders, GroupingByFieldValues) {
  struct Case {
    int field;
    std::vector<const char*> insert;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {kSlotYear, {"2003", "2001", "2004", "2002"}, {"2004", "2003", "2002", "2001"}},
      {kSlotLocation, {"United States", "Europe"}, {"Europe", "United States"}},
      {kSlotRating, {"Good", "Excellent", "Very Good"}, {"Excellent", "Very Good", "Good"}},
  };
  m_tags.AddTagValue(kSlotYear, -1, -1, "2004");
  for (const auto& c : cases) {
    SetGroupSortField(&m_tags, c.field);
    CValueOrderMap map;
    for (const char* name : c.insert) map.Insert(m_tags.FindTagValue(c.field, name, -1), 1);
    EXPECT_EQ(Names(map, m_tags, c.field), c.expected);
  }
  // A key without a name sorts after the named ones.
  SetGroupSortField(&m_tags, kSlotLocation);
  CValueOrderMap map;
  map.Insert(999, 7);
  map.Insert(m_tags.FindTagValue(kSlotLocation, "Europe", -1), 8);
  EXPECT_EQ(map.First(), 8);
  EXPECT_EQ(map.Next(), 7);
  EXPECT_EQ(map.Next(), -1);
}

TEST_F(SortOrders, AutoCategorizeOrdersByValueThenFaceCount) {
  CMediaTable table("/nowhere/Media.hmd", nullptr);
  m_tags.SetMediaTable(&table);
  table.RebuildColumns(m_tags);
  for (int i = 0; i < 3; ++i) table.AddRecord(0, CMediaFileInfo("/m" + std::to_string(i)), nullptr);
  const int fields[] = {kSlotAutoCategorize};
  const std::uint16_t group[] = {1}, single[] = {0};
  table.SetValues(0, 1, fields, group);
  table.SetValues(1, 1, fields, group);
  table.SetValues(2, 1, fields, single);
  FakeLibrary library(&table);
  library.m_faces = {{0, 5}, {1, 2}, {2, 9}};
  SetSortLibrary(&library);
  SetGroupSortField(&m_tags, kSlotAutoCategorize);
  CValueOrderMap map;
  for (int i = 0; i < 3; ++i) map.Insert(i, 100 + i);
  EXPECT_EQ(map.First(), 102);
  EXPECT_EQ(map.Next(), 101);
  EXPECT_EQ(map.Next(), 100);
}

TEST_F(SortOrders, OtherOrders) {
  CDateOrderMap dates;
  const FILETIME y2001 = FileTimeFromUInt64(126227808000000000ull);
  const FILETIME y2005 = FileTimeFromUInt64(127476864000000000ull);
  dates.Insert({y2001.dwLowDateTime, y2001.dwHighDateTime}, 1);
  dates.Insert({y2005.dwLowDateTime, y2005.dwHighDateTime}, 5);
  dates.Insert({y2005.dwLowDateTime, y2005.dwHighDateTime}, 6);  // after the equal key
  EXPECT_EQ(dates.First(), 5);
  EXPECT_EQ(dates.Next(), 6);
  EXPECT_EQ(dates.Next(), 1);

  CTextOrderMap texts;
  texts.Insert("beta", 2);
  texts.Insert("Alpha", 1);
  std::string key;
  EXPECT_EQ(texts.First(&key), 1);
  EXPECT_EQ(key, "Alpha");

  CNumberOrderMap numbers;
  numbers.Insert(3, 3);
  numbers.Insert(-4, -4);
  EXPECT_EQ(numbers.First(), -4);

  CSortedStringSet set;
  set.Insert("Trip");
  set.Insert("trip");
  set.Insert("apple");
  ASSERT_EQ(set.GetCount(), 2u);
  EXPECT_EQ(*set.First(), "apple");
  EXPECT_EQ(*set.Next(), "Trip");
  EXPECT_EQ(set.Next(), nullptr);
}

TEST_F(SortOrders, MediaPredicates) {
  CMediaTable table("/nowhere/Media.hmd", nullptr);
  CMediaFileInfo a("C:\\x\\b.jpg"), b("/y/A.jpg");
  a.m_size = 10;
  b.m_size = 20;
  a.m_width = 100;
  a.m_height = 50;
  b.m_width = 100;
  b.m_height = 40;
  a.m_time = FileTimeFromUInt64(2);
  b.m_time = FileTimeFromUInt64(1);
  const int ia = table.AddRecord(0, a, nullptr), ib = table.AddRecord(0, b, nullptr);
  auto check = [&](auto make, bool aFirst) {
    auto pa = make(ia);
    auto pb = make(ib);
    EXPECT_EQ(pa->Before(*pb), aFirst);
    EXPECT_EQ(pb->Before(*pa), !aFirst);
  };
  check([&](int i) { return std::make_unique<CSortByName>(&table, i); }, false);
  check([&](int i) { return std::make_unique<CSortBySize>(&table, i); }, true);
  check([&](int i) { return std::make_unique<CSortByTime>(&table, i); }, false);
  check([&](int i) { return std::make_unique<CSortByResolution>(&table, i); }, false);
  FakeLibrary library(&table);
  library.m_texts = {{ib, "zed"}};
  CSortByFieldText withText(&table, ib, &library, 3), without(&table, ia, &library, 3);
  EXPECT_TRUE(withText.Before(without));
  EXPECT_FALSE(without.Before(withText));
  // A missing record answers false either way.
  CSortBySize missing(&table, 50), present(&table, ia);
  EXPECT_FALSE(missing.Before(present));
  EXPECT_FALSE(present.Before(missing));
  // The views' multiset of owned predicates.
  std::multiset<std::unique_ptr<CMediaSortPredicate>, CMediaSortPredicateLess> sorted;
  sorted.insert(std::make_unique<CSortBySize>(&table, ib));
  sorted.insert(std::make_unique<CSortBySize>(&table, ia));
  EXPECT_EQ((*sorted.begin())->GetIndex(), ia);
}

}  // namespace
