// Duration texts and the string splitters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/settings/duration_format.h"
#include "imaging/settings/text_split.h"

namespace {

// Copies a list into a vector for comparison. GetUpper is used as a count, not as the last index.
// A null list gives an empty vector, and null entries are skipped.
std::vector<std::string> Items(const CStringList* list) {
  std::vector<std::string> out;
  for (int i = 0; list && i < list->GetUpper(); ++i) {
    if (const std::string* item = list->GetAt(i)) out.push_back(*item);
  }
  return out;
}

// Any started second counts in full: 3,661,500 ms becomes 3662 seconds, or 1 hour, 1 minute and 2
// seconds. The short form shows only the minutes within the hour, so it gives 01:02.
TEST(DurationFormat, RoundsUpToWholeSeconds) {
  const struct {
    std::uint64_t ms;
    const char* shortForm;
    const char* longForm;
  } cases[] = {
      {0, "00:00", "00:00:00"},
      {1, "00:01", "00:00:01"},
      {1000, "00:01", "00:00:01"},
      {1001, "00:02", "00:00:02"},
      {59'001, "01:00", "00:01:00"},
      {3'599'000, "59:59", "00:59:59"},
      {3'600'000, "00:00", "01:00:00"},  // the short form hides the hours
      {3'661'500, "01:02", "01:01:02"},
      {360'000'000, "00:00", "100:00:00"},
      {0xFFFFFFFFull, "02:48", "1193:02:48"},  // no 32-bit wrap near 2^32 ms
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDurationMs(c.ms, true), c.shortForm) << c.ms;
    EXPECT_EQ(FormatDurationMs(c.ms, false), c.longForm) << c.ms;
  }
  std::uint64_t hours = 0;
  std::uint32_t minutes = 0;
  std::uint32_t seconds = 0;
  SplitDurationMs(3'661'500, &hours, &minutes, &seconds);
  EXPECT_EQ(hours, 1u);
  EXPECT_EQ(minutes, 1u);
  EXPECT_EQ(seconds, 2u);
}

// A text with n separators always gives n + 1 pieces, even when it is empty. The case with 11
// pieces goes beyond the initial capacity of 8 and makes the list grow.
TEST(SplitString, KeepsEmptyPieces) {
  const struct {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a,,b,", {"a", "", "b", ""}},
      {"", {""}},
      {",", {"", ""}},
      {"no separator", {"no separator"}},
      {"1,2,3,4,5,6,7,8,9,10,11", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
  };
  for (const auto& c : cases) {
    auto list = SplitString(c.text, ',');
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Items(list.get()), c.pieces) << c.text;
  }
  EXPECT_EQ(SplitString("x", ',')->GetCapacity(), 8);
}

// One quote mark anywhere switches to phrases, and words outside quotes are then ignored, even if
// the mark has no partner. Otherwise words need at least 4 characters: the three-letter accented
// word is dropped although it takes 5 bytes.
TEST(SplitSearchWords, QuotedPhrasesOrLongWords) {
  const struct {
    const char* query;
    std::vector<std::string> words;
  } cases[] = {
      {"the quick fox", {"quick"}},
      {"beach \"summer holiday\" 2004", {"summer holiday"}},
      {"\"one\" and \"two words\"", {"one", "two words"}},
      {"\"closed\" \"unpaired", {"closed"}},
      {"\"\"", {""}},
      {"\"", {}},
      {"  spaced   words  here ", {"spaced", "words", "here"}},
      {"\xC3\xA9t\xC3\xA9 caf\xC3\xA9s", {"caf\xC3\xA9s"}},  // characters, not bytes
      {"", {}},
  };
  for (const auto& c : cases) {
    auto list = SplitSearchWords(c.query);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Items(list.get()), c.words) << c.query;
  }
}

}  // namespace
