/*
 * Maps an MMC profile to a medium by way of its name, and a medium's bit to its speed class, whose
 * 1x rate and pseudo-drive speeds follow. The functions keep no state and chain by value: bit
 * 0x4000 gives class 5, thus 4496 kB/s per x and speeds 2 and 4, or 8992 and 17984 kB/s.
 */
#include "components/burnengine/burn_media.h"

namespace {

struct ProfileMedium {
  int profile;
  const char* name;
};
// Several profiles share a name, as 0x13 and 0x14 do, so the way back from a name to one profile
// is not unique.
constexpr ProfileMedium kProfiles[] = {
    {0x08, "CD-ROM"},   {0x09, "CD-R"},     {0x0a, "CD-RW"},    {0x10, "DVD-ROM"},  {0x11, "DVD-R"},
    {0x12, "DVD-RAM"},  {0x13, "DVD-RW"},   {0x14, "DVD-RW"},   {0x15, "DVD-R DL"}, {0x16, "DVD-R DL"},
    {0x1a, "DVD+RW"},   {0x1b, "DVD+R"},    {0x2b, "DVD+R DL"}, {0x40, "BD-ROM"},   {0x41, "BD-R"},
    {0x42, "BD-R"},     {0x43, "BD-RW"},    {0x50, "HDDVD-ROM"}, {0x51, "HDDVD-R"}, {0x52, "HDDVD-RAM"},
    {0x53, "HDDVD-RW"},
};

}  // namespace

std::optional<BurnMedium> BurnMediumByProfile(int profile) {
  for (const ProfileMedium& entry : kProfiles) {
    if (entry.profile == profile) return BurnMediumByName(entry.name);
  }
  return std::nullopt;
}

bool BurnMediumIsCd(std::uint32_t bit) { return bit == 0x1 || bit == 0x2 || bit == 0x4; }

bool BurnMediumIsRewritable(std::uint32_t bit) {
  return bit == 0x4 || bit == 0x20 || bit == 0x40 || bit == 0x80 || bit == 0x200 || bit == 0x4000 ||
         bit == 0x20000;
}

int BurnMediumSpeedClass(std::uint32_t bit) {
  switch (bit) {
    case 0x8:
    case 0x20: return 1;
    case 0x40:
    case 0x100: return 2;
    case 0x10: return 3;
    case 0x80:
    case 0x200: return 4;
    case 0x1000:
    case 0x2000:
    case 0x4000: return 5;
    case 0x8000:
    case 0x10000:
    case 0x20000: return 6;
    // Bits not listed above fall in with the CDs.
    default: return 0;
  }
}

int BurnKbPerX(int speedClass) {
  if (speedClass == 0) return 176;
  if (speedClass == 5) return 4496;
  return 1385;
}

std::vector<int> BurnPseudoSpeeds(int speedClass) {
  switch (speedClass) {
    case 0: return {4, 8, 16, 24};
    case 1:
    case 2:
    case 3: return {3, 4, 8};
    case 5: return {2, 4};
    default: return {};  // DVD-RAM and HD DVD: not supported
  }
}
