/*
 * Runs a table of titles, widths and average character widths through CutTitleToWidth, including
 * multi-byte characters, a width too small for any character and a zero average.
 */
#include "internet/panes/title_cut.h"

#include <gtest/gtest.h>

namespace {

TEST(TitleCutTest, TitlesAreCutBetweenCharactersAndNeverBelowNone) {
  struct Case {
    const char* title;
    int width;
    int average;
    const char* shown;
  } cases[] = {
      {"A long page title", 60, 6, "A long ..."},            // 10 - 3 characters
      {"Caf\xC3\xA9 \xC3\xA9t\xC3\xA9 summer", 42, 6, "Caf\xC3\xA9...", },  // 4 characters, the last two bytes
      {"Narrow", 12, 6, "..."},                             // 2 - 3: none
      {"Zero average", 100, 0, "..."},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 30, 6, "\xE6\x97\xA5\xE6\x9C\xAC..."},
  };
  // The title is added to a failure's message to tell which row broke.
  for (const Case& c : cases) EXPECT_EQ(CutTitleToWidth(c.title, c.width, c.average), c.shown) << c.title;
}

}  // namespace
