#include <gtest/gtest.h>

#include <string>

#include "resources/strings/string_table.h"

namespace {

// Texts other parts of the program show exactly as written here.
struct QuotedText {
  UINT id;
  const char* text;
};

constexpr QuotedText kQuoted[] = {
    {57344, "Corvala"},
    {10100, "Duration"},
    {11007, "Show All Media"},
    {11008, "Show Photos"},
    {11009, "Show Videos"},
    {11010, "Show Music"},
    {11011, "Min"},
    {11012, "Sec"},
    {12260, "Show Documents"},
    {12000, "An application interface error has occurred, please re-install the application!"},
    {12001, "Fatal error has occurred in media library, please re-install the application!"},
    {12122, "Importing"},
    {12123, "The following files cannot be opened:"},
    {12125, "Please install DirectX 9.0 or higher."},
    {12436, "Stop"},
    {12437, "Scanning..."},
    {12438, "Scanning %d files"},
    {12439, "Total Media : %d files"},
    {13009, "Music"},
    {13010, "Picture"},
    {13011, "Video"},
    {13013, "Document"},
    {15031, "\"Load Xml File Unsuccess!\""},
    {24475,
     "Tervel RodEdu Reriro cannot run in current display mode, please adjust your display mode to true color."},
};

TEST(StringTable, QuotedTextsAreExact) {
  for (const QuotedText& row : kQuoted) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(LoadResString(row.id), row.text);
    ASSERT_TRUE(FindResString(row.id).has_value());
    EXPECT_EQ(*FindResString(row.id), row.text);
  }
  // The start-up failure notice has a text of its own.
  EXPECT_FALSE(LoadResString(100).empty());
}

TEST(StringTable, MissingIdsGiveNothing) {
  for (UINT id : {0u, 1u, 99u, 101u, 13012u, 57345u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(FindResString(id).has_value());
    EXPECT_EQ(LoadResString(id), "");
    std::string kept = "kept";
    EXPECT_FALSE(LoadResStringInto(id, &kept));
    EXPECT_EQ(kept, "kept");
  }
}

TEST(StringTable, LoaderFormFillsTheText) {
  std::string text = "old";
  EXPECT_TRUE(LoadResStringInto(13010, &text));
  EXPECT_EQ(text, "Picture");
  EXPECT_TRUE(LoadResStringInto(13010, nullptr));
  EXPECT_GE(ResStringCount(), std::size(kQuoted) + 1);
}

}  // namespace
