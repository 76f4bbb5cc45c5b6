// The display names of themes and edge shapes.

#include <gtest/gtest.h>

#include <string>

#include "print/album/template_names.h"
#include "resources/strings/string_table.h"

namespace {

// Checks the table that maps the key names of templates to string ids, and the display names made
// from it. A key must match exactly, and a name that is not found is shown unchanged.
struct NameCase {
  const char* name;
  int found;
  int id;
  const char* shown;
};

TEST(TemplateNamesTest, LookupIsByteForByte) {
  const NameCase cases[] = {
      {"wed", 1, 17034, "Wed"},
      {"Wed", 0, 0, "Wed"},
      {"WED", 0, 0, "WED"},
      {"Baby And Kids", 1, 17019, "Baby and Kids"},
      {"baby and kids", 0, 0, "baby and kids"},
      {"Frame6", 1, 17053, "Frame6"},
      {"Heart", 1, 17041, "Heart"},
      {"My own template", 0, 0, "My own template"},
      {"", 0, 0, ""},
  };
  for (const NameCase& c : cases) {
    // Starts at 0, the id the table of cases expects after a miss.
    int id = 0;
    EXPECT_EQ(FindTemplateNameId(c.name, &id), c.found) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(TemplateDisplayName(c.name, [](int n) { return LoadResString(static_cast<UINT>(n)); }), c.shown)
        << c.name;
  }
}

TEST(TemplateNamesTest, EveryRowHasItsEnglishText) {
  const TemplateNameEntry* table = GetTemplateNameTable();
  for (int i = 0; i < kTemplateNameCount; ++i) {
    // The ids follow the row order without gaps, so a row inserted in the middle shifts the id
    // expected for each later row.
    EXPECT_EQ(table[i].stringId, 17019 + i);
    EXPECT_TRUE(FindResString(static_cast<UINT>(table[i].stringId)).has_value()) << table[i].keyName;
  }
  EXPECT_EQ(LoadResString(17026), "Art Album");
  EXPECT_EQ(LoadResString(17033), "The Setting Sun");
}

}  // namespace
