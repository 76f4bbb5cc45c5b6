// The path shortener: long folder chains lose their leading folders behind
// the root and "...", long names are cut with "...", paths that would lose
// too little stay whole, and a cut never splits a UTF-8 character.

#include <gtest/gtest.h>

#include <string>

#include "burning/manager/dialogs/path_ellipsis.h"

namespace {

std::string Repeat(char ch, std::size_t count) { return std::string(count, ch); }

TEST(PathEllipsisTest, ShortensAsTheRulesSay) {
  // 120 bytes: eleven folders of nine letters and a short name.
  std::string longPath;
  // Each round adds ten bytes, a separator and nine equal letters, for the letters a to k, so an
  // expected result shows by its letters which folders were kept.
  for (char ch = 'a'; ch < 'a' + 11; ++ch) longPath += "/" + Repeat(ch, 9);
  longPath += "/track.mp3";  // 110 + 10
  ASSERT_EQ(longPath.size(), 120u);
  const std::string longName = Repeat('n', 50) + ".wav";
  struct Case {
    const char* what;
    std::string path;
    std::size_t limit;
    bool nameOnly;
    std::string expected;
  };
  // In the first row the result is 44 bytes; a fourth folder would add ten and pass 50. The drive
  // row with the long name lands exactly on the limit: 7 bytes of "D:\...\", 40 of the name and 3
  // dots. The row "just over the limit" starts from 51 bytes.
  const Case cases[] = {
      {"the last folders that fit in 43 behind the root", longPath, 50, false,
       "/.../" + Repeat('i', 9) + "/" + Repeat('j', 9) + "/" + Repeat('k', 9) + "/track.mp3"},
      {"a drive keeps its drive and colon", "C:\\" + Repeat('a', 40) + "\\" + Repeat('b', 30) + "\\name.mp3", 50,
       false, "C:\\...\\" + Repeat('b', 30) + "\\name.mp3"},
      {"a long name: root, marker, 40 bytes and dots", "/music/" + longName, 50, false,
       "/.../" + Repeat('n', 40) + "..."},
      {"a long name of a drive path", "D:\\x\\" + longName, 50, false, "D:\\...\\" + Repeat('n', 40) + "..."},
      {"a long name alone when asked", "/music/" + longName, 50, true, Repeat('n', 40) + "..."},
      {"just over the limit: whole folders go", "/ab/" + Repeat('c', 41) + "/x.mp3", 50, false,
       "/.../x.mp3"},
      {"a path that fits stays whole", "/music/a.mp3", 50, false, "/music/a.mp3"},
      {"a bare name that fits", "a.mp3", 50, false, "a.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shortened = CPathEllipsis(c.path).Shorten(c.limit, c.nameOnly);
    EXPECT_EQ(shortened, c.expected);
  }
}

TEST(PathEllipsisTest, EveryShortenedPathFitsTheLimit) {
  // Up to five folders give at most 49 bytes and may stay whole. Six give 57, so from there on an
  // unchanged path fails in the else branch.
  for (std::size_t folders = 1; folders < 30; ++folders) {
    std::string path;
    for (std::size_t i = 0; i < folders; ++i) path += "/folder" + std::to_string(i);
    path += "/song.mp3";
    const std::string shortened = CPathEllipsis(path).Shorten(50, false);
    if (shortened != path) {
      EXPECT_LE(shortened.size(), 50u) << path;
      // Searching backwards from position 0 can only match at the start, so this is a prefix test.
      EXPECT_EQ(shortened.rfind("/.../", 0), 0u) << shortened;
      EXPECT_EQ(shortened.substr(shortened.size() - 9), "/song.mp3");
    } else {
      EXPECT_LE(path.size(), 50u) << path;
    }
  }
}

TEST(PathEllipsisTest, NeverCutsInsideAUtf8Character) {
  // "é" is two bytes: the 40-byte cut would fall inside the twentieth one.
  std::string name = "x";
  // The single "x" shifts the two-byte letters: after nineteen of them 39 bytes are used, and byte
  // 40 would be the first half of the twentieth.
  for (int i = 0; i < 30; ++i) name += "\xC3\xA9";
  const std::string shortened = CPathEllipsis("/m/" + name).Shorten(50, true);
  EXPECT_EQ(shortened, "x" + [] {
    std::string accents;
    for (int i = 0; i < 19; ++i) accents += "\xC3\xA9";
    return accents;
  }() + "...");
}

TEST(PathEllipsisTest, NameIsWhatFollowsTheLastSeparator) {
  EXPECT_EQ(CPathEllipsis("/a/b/c.mp3").GetName(), "c.mp3");
  EXPECT_EQ(CPathEllipsis("C:\\a\\c.mp3").GetName(), "c.mp3");
  EXPECT_EQ(CPathEllipsis("c.mp3").GetName(), "c.mp3");
}

}  // namespace
