/*
 * Types key strings into a CNumberEntry and checks what the digits return, the entered value and
 * the digit count. A digit returns -1 until the count reaches the limit, and from then on the
 * finished value; an entry without digits reads -1. The helper turns a string into calls, so a
 * table row reads like typing.
 */
#include "capture/dvd/number_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Types the keys ('0'-'9', '.' the point, anything else a refused digit)
// and gives what each AddDigit returned.
std::vector<int> TypeKeys(CNumberEntry& entry, const std::string& keys) {
  std::vector<int> results;
  for (const char key : keys) {
    if (key == '.') {
      entry.AddPoint();
    } else {
      // The value 10 stands for a digit that must be refused. A point adds no result, so "5.3"
      // yields two returns.
      results.push_back(entry.AddDigit(key >= '0' && key <= '9' ? key - '0' : 10));
    }
  }
  return results;
}

TEST(NumberEntryTest, TypedKeysGiveTheEnteredValue) {
  struct Case {
    int limit;
    std::string keys;
    std::vector<int> returns;
    int value;
    int count;
  };
  // After a point the value is in hundredths: "5.3" is 5 x 100 + 30 = 530. In "5.034" the 4 is
  // counted, giving four digits, but the value stays 503.
  const std::vector<Case> cases = {
      {3, "", {}, -1, 0},
      {3, "12", {-1, -1}, 12, 2},
      {3, "123", {-1, -1, 123}, 123, 3},
      {3, "1234", {-1, -1, 123, 123}, 123, 3},
      {3, "5.3", {-1, -1}, 530, 2},
      {4, "5.03", {-1, -1, -1}, 503, 3},
      {5, "5.034", {-1, -1, -1, -1}, 503, 4},
      {3, "x", {-1}, -1, 0},
      {1, "7", {7}, 7, 1},
      {0, "7", {-1}, -1, 0},
      {9, "999999999", {-1, -1, -1, -1, -1, -1, -1, -1, 999999999}, 999999999, 9},
  };
  for (const auto& c : cases) {
    CNumberEntry entry;
    ASSERT_TRUE(entry.SetMaxDigits(c.limit));
    EXPECT_EQ(TypeKeys(entry, c.keys), c.returns) << c.keys;
    EXPECT_EQ(entry.GetEnteredValue(), c.value) << c.keys;
    EXPECT_EQ(entry.GetDigitCount(), c.count) << c.keys;
  }
}

TEST(NumberEntryTest, LimitsAndReset) {
  CNumberEntry entry;
  EXPECT_EQ(entry.GetMaxDigits(), 3);
  EXPECT_FALSE(entry.SetMaxDigits(10));
  EXPECT_FALSE(entry.SetMaxDigits(-1));
  EXPECT_EQ(entry.GetMaxDigits(), 3);
  TypeKeys(entry, "4.2");
  EXPECT_EQ(entry.GetEnteredValue(), 420);
  entry.Reset();
  EXPECT_EQ(entry.GetEnteredValue(), -1);
  EXPECT_EQ(entry.GetDigitCount(), 0);
  // Reading 42 here, after "4.2" gave 420, shows that Reset also forgets the point.
  TypeKeys(entry, "42");
  EXPECT_EQ(entry.GetEnteredValue(), 42);
}

}  // namespace
