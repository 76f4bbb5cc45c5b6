#pragma once
// The title tab's tables and stored settings, without a window: the title
// effects of each title type (a name id and the style number handed to the
// title), the way back from a style to its type and row, the place of a
// text line in the credits grid, the section TitleWndSetting of the
// settings file, and the cutting of loaded texts to the tab's buffers.

#include <string>
#include <vector>

#include "platform/win/types.h"

struct TitleStyleRow {
    int nameId;
    int style;
};

// Title types: one line at the film's head, two lines, a multi-line tail.
inline constexpr int kTitleTypeOneLine = 0;
inline constexpr int kTitleTypeTwoLines = 1;
inline constexpr int kTitleTypeMultiLine = 2;
inline constexpr int kTitleTypeCount = 3;

// The rows of a type in the effect combo's order (18, 8 and 9 rows); empty
// for another type.
const std::vector<TitleStyleRow>& TitleEffectRows(int type);
// The type and row of a style: 0..17 type 0, 18..25 type 1, 26..34 type 2,
// the row whose style matches (row 0 when none does); any other style type
// 0, row 0.
void TitleTypeAndRowOfStyle(int style, int* type, int* row);

// The credits grid: 52 rows of 2 columns, row 0 hidden, row 1 one merged
// cell holding line 0, rows 2..51 lines 1..100.
inline constexpr int kTitleGridRows = 52;
inline constexpr int kTitleGridColumns = 2;
inline constexpr int kTitleLineCount = 101;
// The line of a cell: row 1 (one merged cell) is line 0; below it
// line = 2 x row + column - 3.
inline int TitleGridLine(int row, int column) { return row == 1 ? 0 : 2 * row + column - 3; }
// The cell of a line 0..100; false for another line.
bool TitleGridCellOfLine(int line, int* row, int* column);

// The text limits: line edits 1024 characters, grid cells 100, lines of
// the multi-line type 259 bytes.
inline constexpr int kTitleEditLimit = 1024;
inline constexpr int kTitleCellLimit = 100;
inline constexpr std::size_t kTitleLineBytes = 259;
inline constexpr std::size_t kTitleEditBytes = 1023;
// The text cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string CutTitleTabText(const std::string& text, std::size_t bytes);

// The stored part of the tab's state (section TitleWndSetting).
struct TitleTabSettings {
    static constexpr const char* kSection = "TitleWndSetting";
    int addTo = 2;
    int type = 0;
    int fontIndex = 0;
    int effectIndex = 0;
    int fontSize = 26;
    COLORREF textColour = 0xFFFFFF;
    COLORREF backColour = 0xFF0000;

    // Missing keys keep their defaults.
    void Read(const std::string& file);
    // True when every key was written.
    bool Write(const std::string& file) const;
};
