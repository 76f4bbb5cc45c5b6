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
    {12269, "Static title at bottom"},
    {12287, "Fade in "},
    {12293, "Sports mark card at top"},
    {12303, "Roll to top with video moving to left"},
    {12201, "Go to Top"},
    {12207, "Mute"},
    {12308, "Play"},
    {12312, "Preview"},
    {11002, "Acquiring"},
    {11003, "Outputting"},
    {24416, "Pause"},
    {12748, "There exists one or more video or text clips ,transistion can't be added!"},
    {12749, "There exists one or more video clips and too short clips ,transition can't be added!"},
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
  for (UINT id : {0u, 1u, 99u, 101u, 13999u, 57345u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(FindResString(id).has_value());
    EXPECT_EQ(LoadResString(id), "");
    std::string kept = "kept";
    EXPECT_FALSE(LoadResStringInto(id, &kept));
    EXPECT_EQ(kept, "kept");
  }
}

TEST(StringTable, EveryEffectAndTransitionTypeHasItsName) {
  // The effect list offers types 0..22 by 24200 + type, the transition list
  // types 0..58 by 24300 + type; no name follows either range.
  for (UINT id = 24200; id <= 24222; ++id) EXPECT_FALSE(LoadResString(id).empty()) << id;
  for (UINT id = 24300; id <= 24358; ++id) EXPECT_FALSE(LoadResString(id).empty()) << id;
  // The id after the last effect name is the disc write's caption, not a
  // name (the effect list offers its types by count).
  EXPECT_EQ(LoadResString(24223), "Init Title...");
  // The id after the last transition name is the strip's message, not a
  // name.
  EXPECT_EQ(LoadResString(24359), "One or more clips are too short, transition cannot be added to the position.");
  const QuotedText names[] = {{24200, "Run In"},        {24206, "water wave "},   {24208, "Plasma"},
                              {24222, "Sharpen"},       {24300, "Wipe Wide Up"},  {24320, "Fade"},
                              {24335, "Spin Direct"},   {24349, "Diagonal From Left and Bottom"},
                              {24358, "Lens From Top And Bottom"}};
  for (const QuotedText& row : names) EXPECT_EQ(LoadResString(row.id), row.text) << row.id;
}

TEST(StringTable, LoaderFormFillsTheText) {
  std::string text = "old";
  EXPECT_TRUE(LoadResStringInto(13010, &text));
  EXPECT_EQ(text, "Picture");
  EXPECT_TRUE(LoadResStringInto(13010, nullptr));
  EXPECT_GE(ResStringCount(), std::size(kQuoted) + 1);
}

}  // namespace
