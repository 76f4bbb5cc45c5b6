/*
 * Builds 2,048-byte DVD packs from fixed header bytes, classifies packs by their start codes and
 * rewrites the position fields of NAV packs in place. The packet walks build on one another:
 * IsPackStart comes first, then FirstPacketAfterHeaders finds the packet that IsNavPack and
 * IsScrambledPack inspect. The pack functions take no length, so callers must pass a pointer to a
 * whole pack.
 */
#include "dvdformat/packs/dvd_packs.h"

#include <cstring>

#include "dvdformat/ifo/ifo_bytes.h"
#include "dvdformat/streams/ps_fields.h"

namespace {

constexpr std::uint8_t kPackHeader[14] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                          0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
constexpr std::uint8_t kSystemHeader[24] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x00, 0xE1, 0x7F,
                                            0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
// A packet length leaves out the 6 bytes up to and including itself, so the two packets tile the
// pack: 38 + 6 + 0x03D4 (980) = 1,024, where the DSI starts, and 1,024 + 6 + 0x03FA (1,018) =
// 2,048.
constexpr std::uint8_t kPciStart[7] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x00};
constexpr std::uint8_t kDsiStart[7] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA, 0x01};

}  // namespace

void FillPaddingPack(std::uint8_t* pack) {
  std::memcpy(pack, kPackHeader, sizeof kPackHeader);
  // 0x07EC is 2,028, so 14 + 6 + 2,028 fills the 2,048 bytes exactly.
  const std::uint8_t padding[6] = {0x00, 0x00, 0x01, 0xBE, 0x07, 0xEC};
  std::memcpy(pack + 14, padding, sizeof padding);
  std::memset(pack + 20, 0xFF, kDvdSector - 20);
}

void FillNavPackImage(std::uint8_t* pack) {
  std::memset(pack, 0, kDvdSector);
  std::memcpy(pack, kPackHeader, sizeof kPackHeader);
  std::memcpy(pack + 14, kSystemHeader, sizeof kSystemHeader);
  std::memcpy(pack + 38, kPciStart, sizeof kPciStart);
  std::memcpy(pack + 1024, kDsiStart, sizeof kDsiStart);
}

bool IsPackStart(const std::uint8_t* pack) {
  return pack[0] == 0x00 && pack[1] == 0x00 && pack[2] == 0x01 && pack[3] == 0xBA;
}

const std::uint8_t* FirstPacketAfterHeaders(const std::uint8_t* pack, bool skipSystemHeader) {
  // The low 3 bits of byte 13 count the stuffing bytes, so the first MPEG-2 packet starts at 14 to
  // 21.
  std::size_t at = (pack[4] & 0xC0) == 0x40 ? 14u + (pack[13] & 7u) : 12u;
  if (skipSystemHeader && at + 6 <= kDvdSector && pack[at] == 0 && pack[at + 1] == 0 && pack[at + 2] == 1 &&
      pack[at + 3] == 0xBB) {
    at += static_cast<std::size_t>(PsPesPacketSize(pack + at));
  }
  // Seven bytes must remain because IsNavPack reads the sub-id at packet[6].
  return at + 7 <= kDvdSector ? pack + at : nullptr;
}

bool IsNavPack(const std::uint8_t* pack) {
  if (!IsPackStart(pack)) return false;
  const std::uint8_t* packet = FirstPacketAfterHeaders(pack, true);
  if (packet == nullptr || packet[0] != 0 || packet[1] != 0 || packet[2] != 1 || packet[3] != 0xBF) return false;
  const std::uint8_t id = packet[6];
  return id == 0x00 || id == 0x02 || id == 0x04 || id == 0x08 || id == 0x50;
}

bool IsFullNavPack(const std::uint8_t* pack) {
  // Six bytes are compared, start code and length, so the sub-id after them may differ.
  return IsPackStart(pack) && std::memcmp(pack + 38, kPciStart, 6) == 0 && std::memcmp(pack + 1024, kDsiStart, 6) == 0;
}

bool StartsVobu(const std::uint8_t* pack) { return IsPackStart(pack) && std::memcmp(pack + 38, kPciStart, 6) == 0; }

std::uint32_t NavVobuEnd(const std::uint8_t* pack) { return IfoGet32(pack + kDsiVobuEnd); }

void RenumberNavPacks(std::uint32_t relativeSector, std::uint16_t vobId, std::uint8_t cellId, std::size_t bytes,
                      std::uint8_t* buffer) {
  // A partial pack at the end is left alone. k counts non-NAV packs too, so a NAV pack third in
  // the buffer gets relativeSector + 2.
  for (std::size_t k = 0; (k + 1) * kDvdSector <= bytes; ++k) {
    std::uint8_t* pack = buffer + k * kDvdSector;
    if (!IsNavPack(pack)) continue;
    const std::uint32_t lbn = relativeSector + static_cast<std::uint32_t>(k);
    IfoPut32(pack + kPciNavPackLbn, lbn);
    IfoPut32(pack + kDsiNavPackLbn, lbn);
    IfoPut16(pack + kDsiVobId, vobId);
    pack[kDsiCellId] = cellId;
  }
}

bool IsScrambledPack(const std::uint8_t* pack) {
  if (!IsPackStart(pack)) return false;
  const std::uint8_t* packet = FirstPacketAfterHeaders(pack, true);
  const std::uint8_t* end = pack + kDvdSector;
  while (packet != nullptr && end - packet >= 9 && packet[0] == 0 && packet[1] == 0 && packet[2] == 1) {
    const std::uint8_t id = packet[3];
    const bool pes = id == 0xBD || (id >= 0xC0 && id <= 0xEF);
    // Top bits 10 mark an MPEG-2 PES header; in that form the 0x30 bits are the scrambling
    // control.
    if (pes && (packet[6] & 0xC0) == 0x80 && (packet[6] & 0x30) != 0) return true;
    packet = PsNextPacket(packet, end);
  }
  return false;
}
