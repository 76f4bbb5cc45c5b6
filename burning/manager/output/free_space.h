#pragma once
// The free space of the next disc as the disc task panel and the write
// pages show it: the project's size against the chosen disc type (and the
// disc in the recorder), the free-space text, and the figures of the space
// bar. For a data project larger than one disc the project is spread over
// discs of the type's capacity and the bar shows one segment per disc.
//
// Plain C++ apart from feeding the bar; UI thread only.

#include <cstdint>
#include <string>

#include "burning/burn_services.h"

class CSpaceBar;

// Above this many sectors the DVD types count decimal megabytes.
inline constexpr std::int64_t kDvdMegabyteSectors = 378880;
// Disc type rows the type lists offer (the Blu-ray rows 6 and 7 never).
inline constexpr int kDiscTypeRowsInUse = 6;
inline constexpr unsigned kFreeMinutesTextId = 13146;    // "Free space : %d:%02dm:s"
inline constexpr unsigned kFreeMegabytesTextId = 13147;  // "Free space : %5.1fMB"

struct FreeSpace {
  std::string text;            // the free-space text
  int usedSize = 0;            // project size in the bar's unit (MB or minutes)
  int capacity = 0;            // the bar's capacity in the same unit
  unsigned discCount = 1;      // discs the project needs
  int discCapacity = 0;        // capacity of each disc when discCount >= 2
  bool overburn = false;       // the bar shows the overflow and the marker
  float lastDiscSize = 0;      // size falling on the last disc (data projects)
};

// The minutes of a disc type (80 for an index outside the table).
int DiscTypeMinutes(int typeIndex);
// The capacity in MB of a disc type (703 for an index outside the rows in use).
std::uint32_t DiscTypeCapacityMb(int typeIndex);
bool IsAudioDiscKind(int kind);

// The free space of `project` on discs of type `typeIndex` (0-5); `disc` is
// the disc in the current recorder, null without one. For a data project
// the project's disc capacity is set to the type's and its spanning is
// asked for the disc count.
FreeSpace ComputeFreeSpace(IBurnProject& project, const DiscInfo* disc, int typeIndex);

// Hands the figures to the bar (overburn before the capacity, which reads
// it) and the texts last, which repaints it.
void ShowFreeSpace(CSpaceBar& bar, const FreeSpace& space);
