/*
 * Turns a project's sector count into the free-space text and the figures the space bar draws.
 * Audio kinds are counted in minutes at 75 sectors a second, other kinds in whole megabytes, so
 * one FreeSpace holds figures of a single unit. ComputeFreeSpace changes the project as well for a
 * data project without an imported session: it sets the disc capacity and runs the split.
 * ShowFreeSpace then passes the finished struct to the bar.
 */
#include "burning/manager/output/free_space.h"

#include <algorithm>
#include <cstdio>

#include "burning/disc_size_table.h"
#include "burning/space_bar.h"
#include "resources/strings/string_table.h"

namespace {

constexpr int kDefaultMinutes = 80;

template <class... Args>
std::string FormatText(unsigned id, Args... args) {
  const std::string format = LoadResString(id);
  char text[128] = {};
  // The arguments must match the format in the string table, which is why the callers cast to int
  // or double. Longer text is cut at 127 characters.
  std::snprintf(text, sizeof(text), format.c_str(), args...);
  return text;
}

FreeSpace AudioFreeSpace(std::int64_t frames, int typeIndex) {
  FreeSpace space;
  const std::int64_t seconds = std::max<std::int64_t>(frames, 0) / 75;
  const std::int64_t minutes = seconds / 60;
  const int rest = static_cast<int>(seconds % 60);
  const int discMinutes = DiscTypeMinutes(typeIndex);
  // One minute is set aside so the seconds can count down from 60. With 10:15 used of 80 minutes
  // this gives 69 and 45; with 10:00 it gives 69 and 60, which is carried to 70:00 below. A full
  // disc gives -1 and shows 0:00.
  std::int64_t freeMinutes = discMinutes - minutes - 1;
  int freeSeconds = 60 - rest;
  if (freeMinutes < 0) {
    freeMinutes = 0;
    freeSeconds = 0;
  } else if (freeSeconds == 60) {
    ++freeMinutes;
    freeSeconds = 0;
  }
  space.text = FormatText(kFreeMinutesTextId, static_cast<int>(freeMinutes), freeSeconds);
  space.usedSize = static_cast<int>(minutes);
  space.overburn = true;
  space.capacity = discMinutes;
  return space;
}

}  // namespace

int DiscTypeMinutes(int typeIndex) {
  return typeIndex >= 0 && typeIndex < kDiscSizeRows ? DiscSizeTable[typeIndex].audioMinutes : kDefaultMinutes;
}

// The range is narrower than in DiscTypeMinutes: row 6 has minutes of its own but gets the
// capacity of the 80-minute row here.
std::uint32_t DiscTypeCapacityMb(int typeIndex) {
  return typeIndex >= 0 && typeIndex < kDiscTypeRowsInUse ? DiscSizeTable[typeIndex].capacityMb
                                                      : DiscSizeTable[kDiscType80Min].capacityMb;
}

bool IsAudioDiscKind(int kind) {
  return kind == kBurnKindAudioCd || kind == kBurnKindMixedMode || kind == kBurnKindEnhancedCd;
}

FreeSpace ComputeFreeSpace(IBurnProject& project, const DiscInfo* disc, int typeIndex) {
  const int kind = project.GetKind();
  const std::int64_t size = std::max<std::int64_t>(project.GetSizeInSectors(), 0);
  if (IsAudioDiscKind(kind)) return AudioFreeSpace(size, typeIndex);

  FreeSpace space;
  const bool imported = project.GetImportedSession() != 0;
  std::int64_t sectors = size;
  if (imported && disc) sectors += disc->usedSectors;
  const bool dvdType = typeIndex == kDiscTypeDvd || typeIndex == kDiscTypeDvdDoubleLayer;
  // Whole megabytes, as the bar and the spanning count them.
  const double megabytes = static_cast<double>(dvdType && sectors > kDvdMegabyteSectors ? sectors * 2000 / 1000000
                                                                                        : sectors * 2048 / 1048576);
  space.usedSize = static_cast<int>(megabytes);
  const double typeCapacity = DiscTypeCapacityMb(typeIndex);

  if (kind != kBurnKindData) {
    space.text = FormatText(kFreeMegabytesTextId, std::max(typeCapacity - megabytes, 0.0));
    space.overburn = true;
    space.capacity = static_cast<int>(typeCapacity);
    return space;
  }

  // The disc in the recorder decides the capacity, unless the discs the
  // project needs would leave more free than the chosen type holds.
  const std::uint32_t reported = disc ? disc->capacitySectors * 2 / 1024 : 0;
  double capacity = reported > 0 ? reported : typeCapacity;
  const double discs = static_cast<double>(static_cast<std::int64_t>(megabytes / capacity) + 1);
  // With 100 MB on a disc reporting 4000 MB and a type of 703 MB, 3900 MB would stay free, more
  // than the type holds, so 703 is used.
  if (typeCapacity < capacity * discs - megabytes) capacity = typeCapacity;

  float freeMb = static_cast<float>(capacity - megabytes);
  int count = 1;
  if (imported) {
    freeMb = static_cast<float>(capacity - megabytes);
  } else {
    project.SetDiscCapacity(static_cast<std::uint32_t>(typeCapacity));
    // A split result below 1 counts as one disc, which keeps the capacity below from becoming zero
    // or negative.
    count = std::max(project.SplitAcrossDiscs(static_cast<std::uint32_t>(capacity), &freeMb), 1);
  }
  space.lastDiscSize = static_cast<float>(capacity) - freeMb;
  space.text = FormatText(kFreeMegabytesTextId, static_cast<double>(std::max(freeMb, 0.0f)));
  space.overburn = false;
  if (count >= 2) {
    space.discCount = static_cast<unsigned>(count);
    space.discCapacity = static_cast<int>(capacity);
    space.capacity = static_cast<int>(capacity) * count;
  } else {
    space.capacity = static_cast<int>(capacity);
  }
  return space;
}

void ShowFreeSpace(CSpaceBar& bar, const FreeSpace& space) {
  bar.SetUsedSize(space.usedSize);
  bar.SetDiscCount(space.discCount);
  bar.SetDiscCapacity(space.discCapacity);
  bar.SetOverburn(space.overburn);
  bar.SetCapacity(space.capacity);
  bar.SetTexts("", space.text, space.lastDiscSize);
}
