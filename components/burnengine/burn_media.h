#pragma once
// The media the engine knows: MMC profiles, speed classes and listed
// speeds. The media's names, bits and default capacities, and the
// pseudo-drives of CORVALA_EXTRA_RECORDERS, are the drive layer's
// (platform/win/pseudo_drives.h), which the drive model shares.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/pseudo_drives.h"

// The medium of an MMC profile (0x09 CD-R, 0x1a DVD+RW, ...); none for
// profiles without a medium (no disc, unknown).
std::optional<BurnMedium> BurnMediumByProfile(int profile);

bool BurnMediumIsCd(std::uint32_t bit);
bool BurnMediumIsRewritable(std::uint32_t bit);
// The speed class of a medium: 0 CDs, 1 DVD-ROM/-RW, 2 DVD+RW/+R, 3 DVD-R,
// 4 DVD-RAM, 5 Blu-ray, 6 HD DVD.
int BurnMediumSpeedClass(std::uint32_t bit);
// kB/s of 1x for a speed class: 176 CD, 1385 DVD, 4496 Blu-ray.
int BurnKbPerX(int speedClass);
// The pseudo-drives' speeds of a speed class (x); empty: not supported.
std::vector<int> BurnPseudoSpeeds(int speedClass);
