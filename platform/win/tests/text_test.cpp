/*
 * Checks the text helpers: conversion between UTF-8 and UTF-16, stepping and cutting by character,
 * comparison and folding of case, hexadecimal digits and the filling of placeholders. Most tests
 * run a table of inputs and expected results and print the failing case. One feeds random bytes
 * through the conversions and holds NextUtf8Char to the same division into characters. Bad input
 * is part of the contract: conversion replaces it, while comparison and lower-casing keep the
 * bytes apart as they are.
 */
#include "platform/win/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

const std::u16string kFFFD = u"\xFFFD";

struct Utf8Case {
  const char* label;
  // A hexadecimal escape takes in every hexadecimal digit after it, so literals are split before
  // letters such as b: "\xBF" "b" is two bytes.
  std::string input;
  std::u16string expected;
};

// E2 82 is a proper start that merely lacks its last byte, so both bytes become one replacement.
// E0 may not be followed by 80, so in E0 80 AF the first byte stands alone and the other two are
// strays, which makes three.
TEST(WinUtf8ToUtf16, IllFormedSequencesBecomeReplacementCharacters) {
  // Each maximal ill-formed start counts as one character.
  const Utf8Case cases[] = {
      {"lone continuation byte", "\x80", kFFFD},
      {"continuation between letters", "a\xBF" "b", u"a\xFFFD" u"b"},
      {"overlong slash (2 bytes)", "\xC0\xAF", kFFFD + kFFFD},
      {"overlong C1", "\xC1\xBF", kFFFD + kFFFD},
      {"overlong 3 bytes", "\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},
      {"overlong 4 bytes", "\xF0\x80\x80\xAF", kFFFD + kFFFD + kFFFD + kFFFD},
      {"high surrogate in UTF-8", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
      {"low surrogate in UTF-8", "\xED\xBF\xBF", kFFFD + kFFFD + kFFFD},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
      {"F5 lead", "\xF5\x80", kFFFD + kFFFD},
      {"FE FF", "\xFE\xFF", kFFFD + kFFFD},
      {"truncated 2-byte at end", "x\xC2", u"x\xFFFD"},
      {"truncated 3-byte at end", "\xE2\x82", kFFFD},
      {"truncated 3-byte before letter", "\xE2\x82x", u"\xFFFDx"},
      {"truncated 4-byte at end", "\xF0\x9F\x98", kFFFD},
      {"lead followed by lead", "\xC2\xC2\xA9", u"\xFFFD\x00A9"},
      {"valid then stray continuation", "\xE2\x82\xAC\x80", u"\x20AC\xFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << c.label;
    EXPECT_FALSE(IsValidUtf8(c.input)) << c.label;
  }
  // The length is given because a string built from the bare literal would end at the zero byte.
  EXPECT_EQ(Utf8ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

// In D800 D800 DC00 the first unit is not followed by a low surrogate and is replaced. The second
// pairs with DC00 to U+10000, which is F0 90 80 80 in UTF-8.
TEST(WinUtf16ToUtf8, UnpairedSurrogatesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    const char* label;
    std::u16string input;
    std::string expected;
  } cases[] = {
      {"lone high", u"\xD800", r},
      {"lone low", u"\xDC00", r},
      {"high between letters", u"a\xD800" u"b", "a" + r + "b"},
      {"high at end", u"x\xDBFF", "x" + r},
      {"high then pair", u"\xD800\xD800\xDC00", r + "\xF0\x90\x80\x80"},
      {"reversed pair", u"\xDC00\xD800", r + r},
      {"two lows", u"\xDFFF\xDFFF", r + r},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.input), c.expected) << c.label;
}

TEST(WinTextConversion, ValidTextRoundTrips) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"Corvala 1.0", u"Corvala 1.0"},
      {"Gr\xC3\xBC\xC3\x9F" "e", u"Gr\x00FC\x00DF" u"e"},
      {"\xE2\x82\xAC 5", u"\x20AC 5"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\x65E5\x672C"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},              // U+1F600
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},              // U+10FFFF
      {"\xF0\x90\x80\x80z", u"\xD800\xDC00z"},            // U+10000
      {"\xEF\xBF\xBD", u"\xFFFD"},                        // a real replacement character
      {"\xED\x9F\xBF\xEE\x80\x80", u"\xD7FF\xE000"},      // around the surrogate block
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(IsValidUtf8(c.utf8));
    // For U+1F600, taking off 0x10000 leaves 0xF600. Its upper ten bits, 0x3D, give D83D and its
    // lower ten, 0x200, give DE00.
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(WinTextConversion, ArbitraryBytesAlwaysGiveWellFormedText) {
  // A fixed seed, so that a failure comes back in the next run.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> length(0, 12);
  // Drawn as int and cast later, because the standard distribution is not defined for char types.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 5000; ++i) {
    std::string bytes;
    for (int n = length(random); n > 0; --n) bytes.push_back(static_cast<char>(byte(random)));
    std::string back = Utf16ToUtf8(Utf8ToUtf16(bytes));
    ASSERT_TRUE(IsValidUtf8(back));
    // Well-formed input must come back byte for byte; other input is only required to turn into
    // valid text.
    if (IsValidUtf8(bytes)) {
      ASSERT_EQ(back, bytes);
    }
    // Every step of NextUtf8Char lands on the start of what DecodeUtf8 reads.
    std::size_t pos = 0;
    std::size_t steps = 0;
    while (pos < bytes.size()) {
      std::size_t next = NextUtf8Char(bytes, pos);
      // Moving forward on every step also guarantees that this loop ends.
      ASSERT_GT(next, pos);
      ASSERT_LE(next, bytes.size());
      pos = next;
      ++steps;
    }
    // ... and counts the characters of the conversion (a pair is one).
    std::u16string utf16 = Utf8ToUtf16(bytes);
    std::size_t characters = 0;
    // Counts all units but low surrogates. After the conversion those occur only as the second
    // half of a pair, so D83D DE00 counts once.
    for (char16_t u : utf16) characters += !(u >= 0xDC00 && u <= 0xDFFF);
    ASSERT_EQ(steps, characters);
  }
}

TEST(WinTextConversion, NextCharacterNeverSplitsASequence) {
  const std::string text = "a\xE2\x82\xAC" "b\xF0\x9F\x98\x80";
  std::size_t pos = 0;
  std::vector<std::size_t> starts;
  while (pos < text.size()) {
    starts.push_back(pos);
    pos = NextUtf8Char(text, pos);
  }
  // The euro sign fills bytes 1 to 3 and the last character bytes 5 to 8, so no start lies inside
  // either.
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 1, 4, 5}));
  // At the end of the text the position stays, and does not run past it.
  EXPECT_EQ(NextUtf8Char(text, text.size()), text.size());
}

TEST(WinCompareNoCase, FoldsAsciiAndLatinLetters) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"", "", 0},
      {"abc", "ABC", 0},
      {"IMG_0001.JPG", "img_0001.jpg", 0},
      {"\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC", 0},     // ÄÖÜ / äöü
      {"\xC3\x80\xC3\x89\xC3\x8E\xC3\x98\xC3\x9E", "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB8\xC3\xBE", 0},
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x82\xC3\x93" "D\xC5\xB9", 0},  // Łódź / łÓDŹ
      {"\xC5\xB8", "\xC3\xBF", 0},                                       // Ÿ / ÿ
      {"\xC4\xB0", "i", 0},                                              // İ / i
      {"\xC4\xBD" "a", "\xC4\xBE" "A", 0},                               // Ľ / ľ (odd-even run)
      {"\xC5\x8A", "\xC5\x8B", 0},                                       // Ŋ / ŋ
      {"\xC3\x97", "\xC3\xB7", -1},  // × and ÷ are not a case pair
      {"I", "\xC4\xB1", -1},         // I and dotless ı differ
      {"Stra\xC3\x9F" "e", "STRASSE", 1},
      {"a", "B", -1},
      {"B", "a", 1},
      {"abc", "ABCD", -1},
      {"abcd", "ABC", 1},
      {"\xFF", "\xFF", 0},
      {"\xFF", "\xFE", 1},
      {"\xEF\xBF\xBD", "\xFF", -1},  // a bad byte is not the replacement character
      {"a\xC3", "A\xC4", -1},
  };
  for (const auto& c : cases) {
    int got = CompareNoCase(c.a, c.b);
    // Only the sign of the result is promised, so any positive number becomes 1 and any negative
    // one -1.
    int sign = (got > 0) - (got < 0);
    EXPECT_EQ(sign, c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    // Swapping the arguments must turn the sign around, which sorting relies on.
    EXPECT_EQ(-((CompareNoCase(c.b, c.a) > 0) - (CompareNoCase(c.b, c.a) < 0)), c.sign) << c.a;
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.sign == 0) << c.a;
  }
}

TEST(WinTextConversion, CutNeverSplitsASequence) {
  const std::string text = "a\xE2\x82\xAC" "b";  // a, the euro sign (3 bytes), b
  const struct {
    std::size_t limit;
    const char* cut;
  } cases[] = {{0, ""}, {1, "a"}, {2, "a"}, {3, "a"}, {4, "a\xE2\x82\xAC"}, {5, text.c_str()}, {9, text.c_str()}};
  // Limits 2 and 3 fall inside the euro sign, so it is dropped whole. With 4 it just fits, and a
  // limit beyond the size gives the full text.
  for (const auto& c : cases) EXPECT_EQ(CutUtf8(text, c.limit), c.cut) << c.limit;
}

TEST(WinCaseHelpers, AsciiEqualityFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EqualsNoCaseAscii("", ""));
  EXPECT_TRUE(EqualsNoCaseAscii("Url", "uRL"));
  EXPECT_TRUE(EqualsNoCaseAscii("a-1_Z", "A-1_z"));
  EXPECT_FALSE(EqualsNoCaseAscii("url", "urls"));
  EXPECT_FALSE(EqualsNoCaseAscii("\xC3\x84", "\xC3\xA4"));  // Ä / ä: not ASCII
  // "@" is 0x40 and "`" is 0x60, apart by the same 0x20 as a capital and its small letter. Folding
  // that bit without a range check would make them equal.
  EXPECT_FALSE(EqualsNoCaseAscii("@", "`"));                 // neighbours of the letters
  EXPECT_FALSE(EqualsNoCaseAscii("[", "{"));
}

TEST(WinDigits, HexDigitValues) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  // Mostly the direct neighbours of the three digit ranges, where a bound that is off by one would
  // show.
  for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(HexDigitValue(c), -1) << int{c};
}

TEST(WinCaseHelpers, LowerAndUpper) {
  // The last two bytes are a capital Ä, which the ASCII version leaves alone; ToLower below folds
  // it and passes the bad byte FF through.
  EXPECT_EQ(ToLowerAscii("MiXeD 09_Z\xC3\x84"), "mixed 09_z\xC3\x84");
  EXPECT_EQ(ToUpperAscii("MiXeD 09_z\xC3\xA4"), "MIXED 09_Z\xC3\xA4");
  EXPECT_EQ(ToLower("\xC3\x84pfel \xC5\xBD" "ABA \xFF"), "\xC3\xA4pfel \xC5\xBE" "aba \xFF");
  // Runs up to U+017F, the end of the Latin Extended-A block. Lower-casing twice must change
  // nothing more, so no letter may map to one that is folded further.
  for (char32_t c = 0; c < 0x180; ++c) {
    char32_t lower = ToLowerChar(c);
    EXPECT_EQ(ToLowerChar(lower), lower) << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(ToLowerChar(0x391), 0x391u);  // outside the folded blocks: unchanged
}

}  // namespace

TEST(WinPlaceholders, EachPlaceholderTakesTheNextValueInOrder) {
  struct Case {
    std::string_view format;
    std::initializer_list<std::string_view> values;
    std::string expected;
  };
  const Case cases[] = {
      {"The file \"%s\" does not exist!", {"Ünïcode 写真.jpg"}, "The file \"Ünïcode 写真.jpg\" does not exist!"},
      {"%s of %s", {"3", "5"}, "3 of 5"},
      {"no placeholder", {"unused"}, "no placeholder"},
      {"%s and %s", {"one"}, "one and "},   // a placeholder without a value leaves nothing
      {"100%s", {"%s"}, "100%s"},            // a value's own "%s" is not filled again
      {"%d stays", {"x"}, "%d stays"},
  };
  // If the filled text were searched again, the "%s" put into "100%s" would be found with no value
  // left, and the result would shrink to "100".
  for (const Case& c : cases) EXPECT_EQ(FillPlaceholders(c.format, c.values), c.expected) << c.format;
}
