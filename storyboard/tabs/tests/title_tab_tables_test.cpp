// The title tab's tables: the effect rows of each type and the way back
// from a style, the credits grid's line places, the cutting of loaded
// texts, and the TitleWndSetting section of the settings file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "storyboard/tabs/title_tab_tables.h"
#include "testing/test_support.h"

namespace {

TEST(TitleTabTables, RowsOfEachTypeAndTheWayBackFromAStyle) {
    EXPECT_EQ(TitleEffectRows(0).size(), 18u);
    EXPECT_EQ(TitleEffectRows(1).size(), 8u);
    EXPECT_EQ(TitleEffectRows(2).size(), 9u);
    EXPECT_TRUE(TitleEffectRows(3).empty());
    // Every row leads back to itself.
    for (int type = 0; type < kTitleTypeCount; ++type) {
        const auto& rows = TitleEffectRows(type);
        for (std::size_t row = 0; row < rows.size(); ++row) {
            int t = -1;
            int r = -1;
            TitleTypeAndRowOfStyle(rows[row].style, &t, &r);
            EXPECT_EQ(t, type) << rows[row].style;
            EXPECT_EQ(r, static_cast<int>(row)) << rows[row].style;
        }
    }
    struct Case {
        int style, type, row;
    };
    const Case cases[] = {
        {8, 0, 0},  {0, 0, 9},  {6, 0, 17}, {17, 0, 7}, {18, 1, 6}, {21, 1, 1}, {25, 1, 5},
        {26, 2, 0}, {30, 2, 4}, {34, 2, 8}, {35, 0, 0}, {36, 0, 0}, {-1, 0, 0}, {1000, 0, 0},
    };
    for (const Case& c : cases) {
        int type = -1;
        int row = -1;
        TitleTypeAndRowOfStyle(c.style, &type, &row);
        EXPECT_EQ(type, c.type) << c.style;
        EXPECT_EQ(row, c.row) << c.style;
    }
    EXPECT_EQ(TitleEffectRows(1)[1].nameId, 12288);
    EXPECT_EQ(TitleEffectRows(2)[4].style, 30);
}

TEST(TitleTabTables, GridLinesAndCells) {
    EXPECT_EQ(TitleGridLine(1, 0), 0);
    EXPECT_EQ(TitleGridLine(2, 0), 1);
    EXPECT_EQ(TitleGridLine(2, 1), 2);
    EXPECT_EQ(TitleGridLine(51, 1), 100);
    for (int line = 0; line < kTitleLineCount; ++line) {
        int row = -1;
        int column = -1;
        ASSERT_TRUE(TitleGridCellOfLine(line, &row, &column));
        EXPECT_GE(row, 1);
        EXPECT_LT(row, kTitleGridRows);
        EXPECT_EQ(TitleGridLine(row, column), line);
        if (line == 0) {
            EXPECT_EQ(column, 0);
        }
    }
    int row = 0;
    int column = 0;
    EXPECT_FALSE(TitleGridCellOfLine(-1, &row, &column));
    EXPECT_FALSE(TitleGridCellOfLine(101, &row, &column));
}

TEST(TitleTabTables, TextsAreCutOnCharacterBoundaries) {
    EXPECT_EQ(CutTitleTabText("short", 259), "short");
    EXPECT_EQ(CutTitleTabText("abcdef", 3), "abc");
    // "a" then e-acute (two bytes): a cut inside the character drops it.
    EXPECT_EQ(CutTitleTabText("a\xC3\xA9z", 2), "a");
    EXPECT_EQ(CutTitleTabText("a\xC3\xA9z", 3), "a\xC3\xA9");
    // A long line from a project file fits the tab's buffer.
    const std::string longLine(5000, 'x');
    EXPECT_EQ(CutTitleTabText(longLine, kTitleLineBytes).size(), kTitleLineBytes);
    EXPECT_EQ(CutTitleTabText(longLine, kTitleEditBytes).size(), kTitleEditBytes);
}

TEST(TitleTabTables, SettingsDefaultsAndRoundTrip) {
    const std::filesystem::path file = corvala::testing::TestRoot() / "title_settings.cfg";
    std::filesystem::remove(file);
    TitleTabSettings read;
    read.Read(file.string());
    EXPECT_EQ(read.addTo, 2);
    EXPECT_EQ(read.fontSize, 26);
    EXPECT_EQ(read.textColour, 0xFFFFFFu);
    // A missing background colour is blue as a COLORREF, written 255,0,0.
    EXPECT_EQ(read.backColour, 0xFF0000u);
    ASSERT_TRUE(read.Write(file.string()));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[TitleWndSetting]"), std::string::npos);
    EXPECT_NE(text.str().find("TextBackColor=255,0,0"), std::string::npos);
    EXPECT_NE(text.str().find("TextColor=255,255,255"), std::string::npos);

    TitleTabSettings written;
    written.addTo = 4;
    written.type = 2;
    written.fontIndex = 3;
    written.effectIndex = 5;
    written.fontSize = 72;
    written.textColour = 0x0080FF;  // orange as a COLORREF: stored blue, green, red
    written.backColour = 0x123456;
    ASSERT_TRUE(written.Write(file.string()));
    TitleTabSettings again;
    again.Read(file.string());
    EXPECT_EQ(again.addTo, 4);
    EXPECT_EQ(again.type, 2);
    EXPECT_EQ(again.fontIndex, 3);
    EXPECT_EQ(again.effectIndex, 5);
    EXPECT_EQ(again.fontSize, 72);
    EXPECT_EQ(again.textColour, 0x0080FFu);
    EXPECT_EQ(again.backColour, 0x123456u);
    std::ifstream in2(file);
    std::stringstream text2;
    text2 << in2.rdbuf();
    EXPECT_NE(text2.str().find("TextColor=0,128,255"), std::string::npos);
}

}  // namespace
