#pragma once
// The two DVD-Video navigation packets (PCI and DSI) of a NAV pack: their
// builders, the BCD elapsed-time format and the search for them in a pack.

#include <cstdint>

// What the builders fill in. Times are in 90 kHz units.
struct PsNavSource {
  std::uint64_t vobuStartPtm = 0;
  std::uint64_t vobuEndPtm = 0;
  std::uint64_t vobuSequenceEndPtm = 0;
  std::uint64_t elapsedTime = 0;
  std::uint32_t navPackLbn = 0;
  std::uint8_t frameRateCode = 0;  // 1 = 25 frames/s, 3 = 30, other = no frames
  std::uint64_t vobFirstVideoPtm = 0;
  std::uint64_t vobLastVideoPtm = 0;
  std::uint16_t vobId = 0;
  std::uint8_t cellId = 0;
  std::uint32_t navPackScr = 0;
  std::uint32_t vobuEndAddress = 0;
  std::uint32_t referenceEnds[3] = {0, 0, 0};
  std::uint32_t referenceCount = 0;
  std::uint32_t audioSyncOffsets[8] = {};
  std::uint32_t audioSyncCount = 0;
  const std::uint32_t* searchEntries = nullptr;  // VOBU search entries, or none
  std::uint32_t searchCount = 0;
};

inline constexpr int kPsPciSize = 979;
inline constexpr int kPsDsiSize = 1017;
inline constexpr int kPsVobuSearchEntries = 42;

// The 4-byte BCD elapsed time (hours, minutes, seconds, rate code and frames).
void PsWriteBcdTime(std::uint8_t* out, std::uint64_t time90k, int frameRateCode);
// PCI payload after substream id 0: 979, or 0 for a null argument.
int PsBuildPci(std::uint8_t* out, const PsNavSource* source);
// DSI payload after substream id 1: 1017, or 0 for a null argument.
int PsBuildDsi(std::uint8_t* out, const PsNavSource* source);

// The PCI (wantPci) or DSI packet of a NAV pack, its first packet being
// private stream 2; nullptr when the pack holds none within [pack, end).
const std::uint8_t* PsFindNavPacket(const std::uint8_t* pack, const std::uint8_t* end, bool wantPci);
// The VOBU search information of the pack's DSI (its 42 entries lying
// inside the pack); nullptr else.
std::uint8_t* PsFindDsiSearchInfo(std::uint8_t* pack, int length);
// Writes the low 32 bits as the DSI's NAV pack SCR of a 2,048-byte pack;
// nonzero on success.
int PsSetDsiScr(std::uint8_t* pack, std::uint64_t value);
// Up to 42 search entries written to / read from a DSI search area.
void PsPutVobuSri(std::uint8_t* area, const std::uint32_t* entries, int count);
void PsGetVobuSri(const std::uint8_t* area, std::uint32_t* entries, int count);
