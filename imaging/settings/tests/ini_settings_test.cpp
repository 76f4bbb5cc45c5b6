/*
 * Checks the typed ini helpers against a real file: values are written, the exact text is compared
 * where the format matters, and then they are read back. Each test gets its path from the fixture.
 * The table-driven colour and rectangle tests reuse one key, and a null text deletes it to give
 * the missing-key case. Outputs are often filled beforehand, to show whether a read replaces them
 * or leaves them alone.
 */
#include "imaging/settings/ini_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/test_support.h"

namespace {

std::string FileText(const std::string& path) {
  auto bytes = corvala::testing::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class IniSettingsTest : public ::testing::Test {
 protected:
  // Sets only the path; the file itself comes from a test's first write.
  void SetUp() override { file_ = (corvala::testing::MakeTempDir("ini") / "Settings.cfg").string(); }
  std::string file_;
};

TEST_F(IniSettingsTest, ColourTextIsRedGreenBlue) {
  // The colour holds red in the high byte: 0xFF, 0x80 and 0x00 are written as 255, 128 and 0.
  ASSERT_TRUE(IniWriteColor(file_, "Colors", "Back", 0x00FF8000));
  EXPECT_EQ(FileText(file_), "[Colors]\nBack=255,128,0\n");
  // Section and key names are matched without regard to case.
  EXPECT_EQ(IniReadColor(file_, "colors", "back", 0), 0x00FF8000u);

  const struct {
    const char* text;  // null: key missing
    DWORD expected;
  } cases[] = {
      {"1,2,3", 0x010203},          {" 10, 20 ,30", 0x0A141E},
      {"1,2,3,4", 0x010203},        // the third number stops at its comma
      {"1,2", 0xABCDEF},            // too few commas: the default
      {"", 0xABCDEF},               {"red", 0xABCDEF},
      {"a,b,c", 0x000000},          {nullptr, 0xABCDEF},
  };
  // The commas decide, not the digits: "a,b,c" has two and reads as three zeros, while "1,2" falls
  // back to the default. Spaces around numbers are skipped, so " 10, 20 ,30" gives 0x0A, 0x14 and
  // 0x1E.
  for (const auto& c : cases) {
    IniWriteString(file_, "Colors", "Test", c.text);
    EXPECT_EQ(IniReadColor(file_, "Colors", "Test", 0xABCDEF), c.expected) << (c.text ? c.text : "missing");
  }
}

TEST_F(IniSettingsTest, RectanglesReadAndWrite) {
  const RECT rect{-10, 20, 300, 4000};
  ASSERT_TRUE(IniWriteRect(file_, "Window", "Pos", &rect));
  EXPECT_EQ(FileText(file_), "[Window]\nPos=-10,20,300,4000\n");
  RECT back{1, 1, 1, 1};
  EXPECT_EQ(IniReadRect(file_, "Window", "Pos", &back), 1);
  EXPECT_EQ(back, rect);

  const struct {
    const char* text;
    RECT expected;
  } cases[] = {
      {"1,2,3,4", {1, 2, 3, 4}},
      {"1, 2, 3, 4", {1, 2, 3, 4}},
      {"1,2,3", {0, 0, 0, 0}},  // too few commas: the empty rectangle
      {"junk", {0, 0, 0, 0}},
      {nullptr, {0, 0, 0, 0}},  // missing
  };
  for (const auto& c : cases) {
    IniWriteString(file_, "Window", "Test", c.text);
    // The nines must vanish in every case. Bad or missing text still returns 1 and stores the
    // empty rectangle, so the result does not tell whether the key was there.
    RECT out{9, 9, 9, 9};
    EXPECT_EQ(IniReadRect(file_, "Window", "Test", &out), 1);
    EXPECT_EQ(out, c.expected) << (c.text ? c.text : "missing");
  }
  RECT out{};
  // Only null arguments give 0.
  EXPECT_EQ(IniReadRect(file_, nullptr, "Pos", &out), 0);
  EXPECT_EQ(IniReadRect(file_, "Window", nullptr, &out), 0);
  EXPECT_EQ(IniReadRect(file_, "Window", "Pos", nullptr), 0);
  EXPECT_EQ(IniWriteRect(file_, "Window", "Pos", nullptr), 0);
  EXPECT_EQ(IniWriteRect(file_, nullptr, "Pos", &rect), 0);
}

TEST_F(IniSettingsTest, StringsReportWhetherTheyDeliveredText) {
  IniWriteString(file_, "S", "Name", "value");
  IniWriteString(file_, "S", "Blank", "");
  // Longer than the read limit, so that the read cuts it to 259 characters.
  IniWriteString(file_, "S", "Long", std::string(300, 'x').c_str());
  const struct {
    const char* key;
    const char* def;
    int result;
    std::string expected;
  } cases[] = {
      {"Name", "d", 1, "value"},
      {"Missing", "def", 1, "def"},           // the default is delivered by the read
      {"Missing", nullptr, 0, ""},
      {"Blank", "fallback", 0, "fallback"},   // present but empty: the default copied
      {"Blank", nullptr, 0, ""},
      {"Long", "d", 1, std::string(259, 'x')},  // 260 characters with the terminator
  };
  for (const auto& c : cases) {
    // The old text is replaced even when the result is 0. For "Blank" with a default, the result
    // is 0 although the default was stored, so 0 does not mean that the output is empty.
    std::string out = "previous";
    EXPECT_EQ(IniReadString(file_, "S", c.key, c.def, out), c.result) << c.key;
    EXPECT_EQ(out, c.expected) << c.key;
  }
}

TEST_F(IniSettingsTest, IntegersFlagsAndDeletes) {
  ASSERT_TRUE(IniWriteInt(file_, "N", "Count", -12));
  ASSERT_TRUE(IniWriteBool(file_, "N", "On", true));
  ASSERT_TRUE(IniWriteBool(file_, "N", "Off", false));
  // Keys keep the order in which they were written, and flags are stored as 1 and 0.
  EXPECT_EQ(FileText(file_), "[N]\nCount=-12\nOn=1\nOff=0\n");
  EXPECT_EQ(IniReadInt(file_, "n", "count", 5), -12);
  EXPECT_EQ(IniReadInt(file_, "N", "Missing", 5), 5);
  EXPECT_TRUE(IniReadBool(file_, "N", "On", false));
  EXPECT_FALSE(IniReadBool(file_, "N", "Off", true));
  EXPECT_TRUE(IniReadBool(file_, "N", "Missing", true));

  // A null value deletes the key, and a null key, as below, deletes the whole section with its
  // heading, which leaves the file empty.
  ASSERT_TRUE(IniWriteString(file_, "N", "Count", nullptr));
  EXPECT_EQ(IniReadInt(file_, "N", "Count", 5), 5);
  ASSERT_TRUE(IniWriteString(file_, "N", nullptr, nullptr));
  EXPECT_EQ(FileText(file_), "");
}

TEST_F(IniSettingsTest, StructsRoundTripAndMissingKeysLeaveTheBuffer) {
  // Four bytes and four bytes leave no padding, so memcmp compares only real data. The values
  // include 0 and 0xFF to show that any byte survives being stored as text.
  struct Layout {
    std::int32_t a;
    std::uint8_t b[4];
  } in{0x01020304, {0xFF, 0, 0x80, 7}};
  ASSERT_TRUE(IniWriteStruct(file_, "Bin", "Layout", &in, sizeof in));
  Layout out{};
  EXPECT_TRUE(IniReadStruct(file_, "Bin", "Layout", &out, sizeof out));
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);

  Layout untouched{7, {7, 7, 7, 7}};
  EXPECT_FALSE(IniReadStruct(file_, "Bin", "Missing", &untouched, sizeof untouched));
  // The size must match exactly: asking for one byte less than was stored fails and leaves the
  // buffer alone.
  EXPECT_FALSE(IniReadStruct(file_, "Bin", "Layout", &untouched, sizeof untouched - 1));  // wrong size
  EXPECT_EQ(untouched.a, 7);
}

TEST_F(IniSettingsTest, MissingFileReadsDefaults) {
  const std::string missing = file_ + ".none";
  EXPECT_EQ(IniReadInt(missing, "S", "K", 3), 3);
  EXPECT_EQ(IniReadColor(missing, "S", "K", 0x123456), 0x123456u);
  std::string out;
  EXPECT_EQ(IniReadString(missing, "S", "K", "d", out), 1);
  EXPECT_EQ(out, "d");
}

TEST(IniCopyString, CopiesAndReturnsTheDestination) {
  std::string destination = "old";
  // The addresses are compared to show that the result is the destination itself, not a copy. A
  // null source empties it.
  EXPECT_EQ(&IniCopyString(destination, "/a/long/path.cfg"), &destination);
  EXPECT_EQ(destination, "/a/long/path.cfg");
  EXPECT_EQ(IniCopyString(destination, nullptr), "");
}

}  // namespace
