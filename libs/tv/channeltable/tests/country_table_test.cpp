// The country table: order, first match wins, names exactly as shipped.

#include <gtest/gtest.h>

#include <cstring>

#include "libs/tv/channeltable/country_table.h"

namespace {

// Each case looks its code up afresh and compares the whole name, so even the unclosed bracket
// after Montenegro is fixed by this list.
TEST(CountryTable, NamesByCode) {
  struct Case {
    std::int32_t code;
    const char* name;  // null: none
  };
  const Case cases[] = {
      {34, "Spain"},
      {95, "Burma (Union of Myanmar)"},
      {1001, "USA (HRC Cable)"},
      {860755, "China ShenZhen Area"},
      {809, "Dominian Republic"},
      {381, "Yugoslavia (Serbia and Montenegro"},
      {1, "United States"},
      {0, nullptr},
      {999, nullptr},
  };
  for (const Case& c : cases) {
    // The zeroed buffer lets the null cases show that a failed lookup leaves its first byte
    // untouched.
    char buffer[260] = {};
    const char* name = CountryNameOf(c.code, buffer);
    if (!c.name) {
      EXPECT_EQ(name, nullptr) << c.code;
      EXPECT_EQ(buffer[0], '\0');
    } else {
      ASSERT_NE(name, nullptr) << c.code;
      EXPECT_STREQ(name, c.name);
    }
  }
}

TEST(CountryTable, OrderAndTellingColumns) {
  // FindCountry gives a position, not a code: 93 stands at 0 and 263 at 209, while 210 is already
  // out of range for CountryAt.
  EXPECT_EQ(FindCountry(93), 0);
  EXPECT_EQ(FindCountry(263), 209);
  EXPECT_EQ(CountryAt(210), nullptr);
  EXPECT_EQ(CountryAt(-1), nullptr);
  EXPECT_EQ(CountryNameAt(0, nullptr), nullptr);
  const SCountryRecord* japan = CountryAt(FindCountry(81));
  EXPECT_EQ(japan->geoId, 122);
  EXPECT_EQ(japan->analogStandard, 0x2u);
  EXPECT_STREQ(japan->letters, "JPN");
  EXPECT_EQ(CountryAt(FindCountry(809))->geoId, -1);
  EXPECT_LT(FindCountry(34), static_cast<int>(kCountryCount));
  // Position plus one checks the order of neighbours: Sri Lanka must come straight after Spain.
  EXPECT_STREQ(CountryAt(FindCountry(34) + 1)->name, "Sri Lanka");
}

}  // namespace
