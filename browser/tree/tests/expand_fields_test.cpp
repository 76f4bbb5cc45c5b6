// The expand-field list: defaults, option.cfg taken only when it holds
// together, saving, and the promotion rule that keeps the node menu's quick
// entries in place.

#include "browser/tree/expand_fields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/tree/tests/browser_tree_test_support.h"
#include "imaging/settings/ini_settings.h"
#include "library/storage/tag_table.h"

namespace fs = std::filesystem;

namespace {

// Puts a CExpandFields list through loading, saving and promotion and compares the two triples it
// holds: the fields, and the orders that tie menu entries to them. The fixture takes the tag table
// of a real library, so the default fields are looked up by slot instead of being written as
// numbers. Each test gets an option.cfg path in a temporary folder, where no file exists until
// Write or Save makes one. Fields and Orders copy a list's state into vectors so that a whole
// triple is compared at once.
class ExpandFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_library.Get(), nullptr);
    m_tags = m_library.Get()->GetTagTable();
    m_path = (corvala::testing::MakeTempDir("expand") / "option.cfg").string();
    m_folderField = m_tags->GetFieldIndexBySlot(kSlotFolder);
    m_filmRoll = m_tags->GetFieldIndexBySlot(kSlotFilmRoll);
    m_people = m_tags->GetFieldIndexBySlot(kSlotPeople);
  }
  void Write(const std::string& body) { std::ofstream(m_path) << "[ExpandFields]\n" << body; }
  std::vector<int> Fields(const CExpandFields& list) const {
    return {list.GetField(0), list.GetField(1), list.GetField(2)};
  }
  // Number i is the position within Fields of the field that menu entry i shows.
  std::vector<int> Orders(const CExpandFields& list) const {
    return {list.GetOrder(0), list.GetOrder(1), list.GetOrder(2)};
  }

  browser_test::TreeLibrary m_library;
  CTagTable* m_tags = nullptr;
  std::string m_path;
  int m_folderField = -1, m_filmRoll = -1, m_people = -1;
};

TEST_F(ExpandFieldsTest, OptionFileIsTakenOnlyWhenItHoldsTogether) {
  const int location = m_tags->GetFieldIndexBySlot(kSlotLocation);
  const std::string good = "Field0=" + std::to_string(location) + "\nField1=267\nField2=" +
                           std::to_string(m_people) + "\n";
  struct Case {
    const char* what;
    std::string body;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"all six", good + "Order0=2\nOrder1=0\nOrder2=1\n", true},
      {"missing file", "", false},
      {"only index 0", "Field0=" + std::to_string(location) + "\nOrder0=0\n", false},
      {"an order repeated", good + "Order0=0\nOrder1=0\nOrder2=1\n", false},
      {"an order past Field[]", good + "Order0=0\nOrder1=1\nOrder2=3\n", false},
      {"a negative order", good + "Order0=-7\nOrder1=1\nOrder2=2\n", false},
      {"a field that does not exist", "Field0=200\nField1=267\nField2=5\nOrder0=0\nOrder1=1\nOrder2=2\n", false},
      {"a field twice", "Field0=5\nField1=5\nField2=6\nOrder0=0\nOrder1=1\nOrder2=2\n", false},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove(m_path, ignored);
    // The body is empty just for the missing file; nothing is written after the remove, so Load
    // meets no file at all.
    if (!c.body.empty() || std::string(c.what) != "missing file") Write(c.body);
    CExpandFields list(m_tags);
    EXPECT_EQ(list.Load(m_path, m_tags), c.taken) << c.what;
    if (c.taken) {
      EXPECT_EQ(Fields(list), (std::vector<int>{location, 267, m_people})) << c.what;
      EXPECT_EQ(Orders(list), (std::vector<int>{2, 0, 1})) << c.what;
    } else {
      // A refused file leaves no partial values behind: even its valid lines give way to the
      // defaults.
      EXPECT_EQ(Fields(list), (std::vector<int>{m_folderField, m_filmRoll, m_people})) << c.what;
      EXPECT_EQ(Orders(list), (std::vector<int>{0, 1, 2})) << c.what;
    }
  }
}

TEST_F(ExpandFieldsTest, SavedValuesReadBackAndAReadOnlyFileIsWritten) {
  CExpandFields list(m_tags);
  // Finds no file yet, but gives the list the path that Save uses below; the list at the end of
  // the test has not loaded and so cannot save.
  list.Load(m_path, m_tags);
  list.Promote(267);
  // Written after the load, so the list does not take it. One field alone is not a loadable file,
  // so the successful load below shows that Save replaced it.
  Write("Field0=1\n");
  fs::permissions(m_path, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(list.Save());
  CExpandFields again(m_tags);
  EXPECT_TRUE(again.Load(m_path, m_tags));
  EXPECT_EQ(Fields(again), Fields(list));
  EXPECT_EQ(Orders(again), Orders(list));
  EXPECT_FALSE(CExpandFields(m_tags).Save());  // no path
}

TEST_F(ExpandFieldsTest, PromotionKeepsTheMenuEntriesInPlace) {
  const int f = m_folderField, r = m_filmRoll, p = m_people;
  struct Case {
    std::vector<int> promotions;
    std::vector<int> fields;
    std::vector<int> orders;
  };
  // Each row starts from the defaults f, r, p with orders 0, 1, 2. Promoting 267 gives 267, f, r
  // and drops p, whose entry 2 now points at position 0. Promoting 259 next drops r, so entry 1
  // takes 259: the fields are 259, 267, f and the orders 2, 0, 1.
  const std::vector<Case> cases = {
      {{f}, {f, r, p}, {0, 1, 2}},           // at position 0: nothing changes
      {{r}, {r, f, p}, {1, 0, 2}},           // from position 1
      {{p}, {p, f, r}, {1, 2, 0}},           // from position 2
      {{267}, {267, f, r}, {1, 2, 0}},       // a fourth field drops the last
      {{267, 259}, {259, 267, f}, {2, 0, 1}},
      {{267, f}, {f, 267, r}, {0, 2, 1}},
  };
  for (const Case& c : cases) {
    CExpandFields list(m_tags);
    for (int field : c.promotions) list.Promote(field);
    EXPECT_EQ(Fields(list), c.fields);
    EXPECT_EQ(Orders(list), c.orders);
  }
  // The entry that showed the dropped field shows the new one; the others
  // keep theirs.
  CExpandFields list(m_tags);
  list.Promote(267);
  EXPECT_EQ(list.GetMenuField(0), f);
  EXPECT_EQ(list.GetMenuField(1), r);
  EXPECT_EQ(list.GetMenuField(2), 267);
}

}  // namespace
