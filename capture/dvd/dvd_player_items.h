#pragma once
// What the DVD page and its full-screen bar share about the player
// control: the status items they read, the menus' item numbers, the speed
// table and its FF/FB cycles, the time text and the refused snapshot's
// message.

#include <string>

#include "platform/win/types.h"

// Status items of the control's GetStatus.
inline constexpr short kDvdItemPlayState = 3;
inline constexpr short kDvdItemChapter = 5;
inline constexpr short kDvdItemMenu = 7;
inline constexpr short kDvdItemPermitted = 8;
inline constexpr short kDvdItemTitle = 9;
inline constexpr short kDvdItemMute = 12;
inline constexpr short kDvdItemSpeed = 39;

// The chapter menu's items: 4001 + j for chapter j + 1.
inline constexpr UINT kDvdChapterMenuBase = 4000;
// The speed menu's items: 8000 + index into the speed table.
inline constexpr UINT kDvdSpeedMenuBase = 8000;
// The speed table, multiples of normal speed.
inline constexpr int kDvdSpeedTable[12] = {60, 20, 8, 4, 2, 1, -1, -2, -4, -8, -20, -60};

// The speed after FF or FB from the current one (thousandths of normal).
long DvdNextForwardSpeed(long current);
long DvdNextReverseSpeed(long current);
// "hh: mm: ss" of a time in seconds (negative counts as 0).
std::string FormatDvdTime(long seconds);

// The message of a snapshot the control refused (no picture yet, or the
// file could not be written into the folder): string 24498 with the folder.
std::string DvdSnapshotRefusedText(const std::string& folder);
