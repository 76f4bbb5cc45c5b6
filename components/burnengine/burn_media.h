#pragma once
// The media the engine knows: names, bits, MMC profiles, default
// capacities, speed classes and listed speeds; and the pseudo-drives of
// CORVALA_EXTRA_RECORDERS ("CD-R=/p/a.img;DVD+RW:20000=/p/b.img;
// CD-R=image:/p/c.cue;DVD+R=imagewriter:/p/out").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BurnMedium {
  const char* name;          // "CD-R", "DVD+RW", "DVD+R DL", ...
  std::uint32_t bit;         // the medium's DiscMediaType bit
  int layers;                // 2 for double-layer media
  std::int32_t capacity;     // default capacity in 2048-byte sectors
};

// The medium of a name (case-insensitive); none when unknown.
std::optional<BurnMedium> BurnMediumByName(const std::string& name);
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

// What a pseudo-drive is, from the kind before its path: none a libburn
// stdio: drive on the file; "image:" a read-only disc, the cue/bin (or
// other libcdio image) or ISO file at the path; "imagewriter:" the image
// recorder under a letter, writing each disc into the folder at the path.
enum class PseudoRecorderKind { kStdio, kImage, kImageWriter };

struct PseudoRecorderSpec {
  BurnMedium medium;
  std::int32_t capacity = 0;  // 2048-byte sectors
  std::string path;
  PseudoRecorderKind kind = PseudoRecorderKind::kStdio;
};

// The entries of the variable's text; a malformed entry is skipped with a
// trace line on stderr.
std::vector<PseudoRecorderSpec> ParsePseudoRecorders(const std::string& text);
// ParsePseudoRecorders of CORVALA_EXTRA_RECORDERS (empty when unset); a
// value "@FILE" names a file holding the list (entries also one a line),
// read again at every call.
std::vector<PseudoRecorderSpec> PseudoRecordersOfEnvironment();
