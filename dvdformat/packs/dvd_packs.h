#pragma once
// The 2,048-byte pack tests and images of the DVD-Video copy: padding
// packs that fill the layout where no data is, the NAV pack image read
// buffers start from, the NAV pack tests and the renumbering of the NAV
// packs a copy moves.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kDvdSector = 2048;

// NAV pack field offsets (big-endian) inside the 2,048-byte pack.
inline constexpr std::size_t kPciNavPackLbn = 45;
inline constexpr std::size_t kDsiNavPackLbn = 1035;
inline constexpr std::size_t kDsiVobuEnd = 1039;
inline constexpr std::size_t kDsiVobId = 1055;
inline constexpr std::size_t kDsiCellId = 1058;

// Pack header with SCR 0, mux rate 25,200, a padding packet of 2,028 0xFF.
void FillPaddingPack(std::uint8_t* pack);
// The pack header, the DVD system header, an empty PCI at 38 and DSI at
// 1,024, zero elsewhere.
void FillNavPackImage(std::uint8_t* pack);

bool IsPackStart(const std::uint8_t* pack);
// The first packet after the pack header (MPEG-2: 14 bytes plus stuffing,
// MPEG-1: 12) and, with `skipSystemHeader`, after a system header. Null when
// the headers do not lie inside the 2,048 bytes.
const std::uint8_t* FirstPacketAfterHeaders(const std::uint8_t* pack, bool skipSystemHeader);
// A pack whose first packet is private stream 2 with a PCI/DSI sub-id
// (0x00, 0x02, 0x04, 0x08 or 0x50).
bool IsNavPack(const std::uint8_t* pack);
// A pack with the PCI packet at 38 and the DSI packet at 1,024.
bool IsFullNavPack(const std::uint8_t* pack);
// A pack with the PCI packet at 38 (the DSI unchecked): where the
// transcoder cuts a buffer into VOBUs.
bool StartsVobu(const std::uint8_t* pack);

std::uint32_t NavVobuEnd(const std::uint8_t* pack);

// A pack whose packets after the headers carry MPEG-2 PES headers with
// scrambling bits set (a CSS-encrypted disc).
bool IsScrambledPack(const std::uint8_t* pack);

// Every NAV pack k of the whole packs in `bytes` gets nv_pck_lbn
// `relativeSector` + k and the DSI VOB and cell ids.
void RenumberNavPacks(std::uint32_t relativeSector, std::uint16_t vobId, std::uint8_t cellId, std::size_t bytes,
                      std::uint8_t* buffer);
