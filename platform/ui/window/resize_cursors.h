#pragma once
// The diagonal resize cursors and the move cursor of the window layer's
// SetCursor (the other cursor ids are in messages.h).

constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEALL = 32646;
