#pragma once
// The disc sizes a disc task can write to and the process-wide disc type
// choice that the task panel and the write pages' output control share, so
// that a size chosen in one place is found in the other.
//
// Plain C++; UI thread only.

#include <cstdint>
#include <string>

struct DiscSizeRow {
  std::uint32_t capacityMb;
  unsigned sizeTextId;   // "185 MB" ...
  int audioMinutes;
  unsigned comboTextId;  // "21 Min (185 MB)" ... "DVD 4.7GB" ...
};

inline constexpr int kDiscSizeRows = 8;
// The task panel's type list offers rows 0-5; the write pages may offer
// the Blu-ray rows 6-7.
inline constexpr int kPanelDiscSizeRows = 6;
inline constexpr int kCdDiscSizeRows = 4;
inline constexpr int kDiscTypeDvd = 4;
inline constexpr int kDiscTypeDvdDoubleLayer = 5;
inline constexpr int kDiscType80Min = 3;

inline constexpr DiscSizeRow DiscSizeTable[kDiscSizeRows] = {
    {185, 13057, 21, 13063},  {210, 13058, 24, 13064},  {650, 13059, 74, 13065},    {703, 13060, 80, 13066},
    {4700, 13061, 80, 13067}, {8500, 13062, 80, 13068}, {23000, 13198, 80, 13200}, {25000, 13199, 80, 13201},
};

// The chosen disc type (row of the table) and the number of types offered.
struct DiscTypeChoiceState {
  int index = kDiscType80Min;
  int count = kCdDiscSizeRows;
};

// The process-wide choice.
DiscTypeChoiceState& DiscTypeChoice();

// The speed text of the last prepared burn ("8x ", "2.4x ").
std::string& SelectedSpeedText();
// True while the burning status dialog runs a burn.
bool& BurnRunning();

// The row of a CD's capacity in MB: up to 209 row 0, below 650 row 1,
// above 701 row 3, else row 2.
int CapacityIndexFromMB(std::uint32_t megabytes);
