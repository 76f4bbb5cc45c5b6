/*
 * Maps title styles to list rows and back, places text lines in a two-column grid, shortens UTF-8
 * text and loads or saves the tab's settings. The style tables serve both directions: the reverse
 * lookup picks a type from the style's range, then searches that type's table. A row is a position
 * in its table, so reordering entries changes the rows returned.
 */
#include "storyboard/tabs/title_tab_tables.h"

#include "imaging/settings/ini_settings.h"

namespace {

const std::vector<TitleStyleRow> kTitleOneLineRows = {
    {12269, 8},  {12270, 9},  {12271, 10}, {12272, 13}, {12273, 14}, {12274, 15}, {12275, 16}, {12276, 17},
    {12277, 7},  {12278, 0},  {12279, 11}, {12280, 12}, {12281, 1},  {12282, 2},  {12283, 3},  {12284, 4},
    {12285, 5},  {12286, 6},
};
const std::vector<TitleStyleRow> kTitleTwoLineRows = {
    {12287, 20}, {12288, 21}, {12289, 22}, {12290, 23}, {12291, 24}, {12292, 25}, {12293, 18}, {12294, 19},
};
const std::vector<TitleStyleRow> kTitleMultiLineRows = {
    {12295, 26}, {12296, 27}, {12297, 28}, {12298, 29}, {12299, 30},
    {12300, 31}, {12301, 32}, {12302, 33}, {12303, 34},
};
const std::vector<TitleStyleRow> kTitleNoRows;

}  // namespace

const std::vector<TitleStyleRow>& TitleEffectRows(int type) {
    switch (type) {
        case kTitleTypeOneLine: return kTitleOneLineRows;
        case kTitleTypeTwoLines: return kTitleTwoLineRows;
        case kTitleTypeMultiLine: return kTitleMultiLineRows;
        default: return kTitleNoRows;
    }
}

void TitleTypeAndRowOfStyle(int style, int* type, int* row) {
    int foundType = 0;
    // These ranges must agree with the tables: a style moved to another table without changing
    // them would come back as row 0.
    if (style >= 18 && style <= 25) foundType = 1;
    if (style >= 26 && style <= 34) foundType = 2;
    int foundRow = 0;
    if (style >= 0 && style <= 34) {
        const std::vector<TitleStyleRow>& rows = TitleEffectRows(foundType);
        // List order differs from style order, so the row has to be searched: style 0 is row 9 of
        // type 0, style 20 is row 0 of type 1.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].style == style) {
                foundRow = static_cast<int>(i);
                break;
            }
        }
    }
    if (type != nullptr) *type = foundType;
    if (row != nullptr) *row = foundRow;
}

bool TitleGridCellOfLine(int line, int* row, int* column) {
    if (line < 0 || line >= kTitleLineCount) return false;
    if (line == 0) {
        *row = 1;
        *column = 0;
    } else {
        *row = (line + 3) / 2;
        *column = (line + 3) % 2;
    }
    return true;
}

std::string CutTitleTabText(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // The byte at end is the first one dropped; if it continues a character, that whole character
    // goes. With a two-byte letter after "a" and a limit of 2, only "a" is left.
    std::size_t end = bytes;
    // Back to the first byte of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void TitleTabSettings::Read(const std::string& file) {
    // The fallbacks repeat the member initialisers in the header, so change both together.
    addTo = IniReadInt(file, kSection, "CurrAddToId", 2);
    type = IniReadInt(file, kSection, "CurrEffectType", 0);
    fontIndex = IniReadInt(file, kSection, "CurrFontId", 0);
    effectIndex = IniReadInt(file, kSection, "CurrEffectListId", 0);
    fontSize = IniReadInt(file, kSection, "FontSize", 26);
    textColour = IniReadColor(file, kSection, "TextColor", 0xFFFFFF);
    backColour = IniReadColor(file, kSection, "TextBackColor", 0xFF0000);
}

bool TitleTabSettings::Write(const std::string& file) const {
    bool ok = IniWriteInt(file, kSection, "CurrAddToId", addTo) != 0;
    // The write stands before "&& ok" so that one failed key does not keep the later ones from
    // being written.
    ok = IniWriteInt(file, kSection, "CurrEffectType", type) != 0 && ok;
    ok = IniWriteInt(file, kSection, "CurrFontId", fontIndex) != 0 && ok;
    ok = IniWriteInt(file, kSection, "CurrEffectListId", effectIndex) != 0 && ok;
    ok = IniWriteInt(file, kSection, "FontSize", fontSize) != 0 && ok;
    ok = IniWriteColor(file, kSection, "TextColor", textColour) != 0 && ok;
    ok = IniWriteColor(file, kSection, "TextBackColor", backColour) != 0 && ok;
    return ok;
}
