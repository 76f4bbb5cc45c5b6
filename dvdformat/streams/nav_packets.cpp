/*
 * Builds the PCI and DSI payloads from a PsNavSource, and finds or patches them in finished packs.
 * The builders clear a fixed-size area and write big-endian fields at fixed offsets, so anything
 * not set stays zero. PsFindDsiSearchInfo and PsSetDsiScr both start from PsFindNavPacket, which
 * steps through a pack with PsNextPacket. Their offsets are 7 higher than the builders' because
 * they count from the packet's start code, not from the payload.
 */
#include "dvdformat/streams/nav_packets.h"

#include <cstring>

#include "dvdformat/streams/ps_fields.h"

namespace {

void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t Get32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Keeps two decimal digits: 47 becomes 0x47, and 123 becomes 0x23.
std::uint8_t Bcd(std::uint64_t v) { return static_cast<std::uint8_t>((((v / 10) % 10) << 4) | (v % 10)); }

bool IsStartCode(const std::uint8_t* p, std::uint8_t id) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == id; }

}  // namespace

void PsWriteBcdTime(std::uint8_t* out, std::uint64_t t, int code) {
  // Whole milliseconds give hours, minutes and seconds; frames come from the ticks left in the
  // second. 5,535,000 ticks (61.5 s) at code 1 leave 45,000 ticks, or 12 frames, and the bytes 00
  // 01 01 52.
  const std::uint64_t ms = t / 90;
  out[0] = Bcd(ms / 3600000);
  out[1] = Bcd((ms / 60000) % 60);
  out[2] = Bcd((ms / 1000) % 60);
  std::uint64_t frames = 0;
  // At most 29 frames for code 3 and 24 for code 1, so the tens digit fits its two bits.
  if (code == 3) frames = (t % 90000) / 3003;
  else if (code == 1) frames = (t % 90000) / 3600;
  out[3] = static_cast<std::uint8_t>(((code & 3) << 6) | (((frames / 10) & 3) << 4) | (frames % 10));
}

int PsBuildPci(std::uint8_t* out, const PsNavSource* s) {
  if (out == nullptr || s == nullptr) return 0;
  // The caller's area must hold all 979 bytes.
  std::memset(out, 0, kPsPciSize);
  Put32(out + 0, s->navPackLbn);
  // Only the low 32 bits of each time are stored.
  Put32(out + 12, static_cast<std::uint32_t>(s->vobuStartPtm));
  Put32(out + 16, static_cast<std::uint32_t>(s->vobuEndPtm));
  Put32(out + 20, static_cast<std::uint32_t>(s->vobuSequenceEndPtm));
  PsWriteBcdTime(out + 24, s->elapsedTime, s->frameRateCode);
  out[960] = 1;
  return kPsPciSize;
}

int PsBuildDsi(std::uint8_t* out, const PsNavSource* s) {
  if (out == nullptr || s == nullptr) return 0;
  std::memset(out, 0, kPsDsiSize);
  Put32(out + 0, s->navPackScr);
  Put32(out + 4, s->navPackLbn);
  Put32(out + 8, s->vobuEndAddress);
  for (std::uint32_t i = 0; i < 3 && i < s->referenceCount; ++i) Put32(out + 12 + 4 * i, s->referenceEnds[i]);
  out[24] = static_cast<std::uint8_t>(s->vobId >> 8);
  out[25] = static_cast<std::uint8_t>(s->vobId);
  out[27] = s->cellId;
  PsWriteBcdTime(out + 28, s->elapsedTime, s->frameRateCode);
  Put32(out + 44, static_cast<std::uint32_t>(s->vobFirstVideoPtm));
  Put32(out + 48, static_cast<std::uint32_t>(s->vobLastVideoPtm));
  // Every slot is written, with 0x3FFFFFFF where no entry is given. The 42 entries end at 402,
  // where the audio offsets begin.
  for (int i = 0; i < kPsVobuSearchEntries; ++i) {
    const bool given = s->searchEntries != nullptr && static_cast<std::uint32_t>(i) < s->searchCount;
    Put32(out + 234 + 4 * i, given ? s->searchEntries[i] : 0x3FFFFFFFu);
  }
  for (std::uint32_t i = 0; i < 8 && i < s->audioSyncCount; ++i) {
    out[402 + 2 * i] = static_cast<std::uint8_t>(s->audioSyncOffsets[i] >> 8);
    out[403 + 2 * i] = static_cast<std::uint8_t>(s->audioSyncOffsets[i]);
  }
  return kPsDsiSize;
}

const std::uint8_t* PsFindNavPacket(const std::uint8_t* pack, const std::uint8_t* end, bool wantPci) {
  if (pack == nullptr || end == nullptr || end - pack < 14 || !IsStartCode(pack, 0xBA)) return nullptr;
  // Top bits 01 in byte 4 mark an MPEG-2 pack header: 14 bytes plus the stuffing counted in byte
  // 13, so 0xFB there gives 17. Otherwise it is the 12-byte MPEG-1 header.
  const std::uint8_t* p = pack + ((pack[4] & 0xC0) == 0x40 ? 14 + (pack[13] & 7) : 12);
  if (end - p >= 6 && IsStartCode(p, 0xBB)) p = PsNextPacket(p, end);
  if (p == nullptr || end - p < 7 || !IsStartCode(p, 0xBF)) return nullptr;
  const std::uint8_t want = wantPci ? 0 : 1;
  while (p != nullptr && end - p >= 7 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
    // A packet running past the end stops the search even if it is the wanted one, so a returned
    // packet lies wholly inside.
    const std::uint8_t* next = PsNextPacket(p, end);
    if (next == nullptr) return nullptr;
    if (p[3] == 0xBF && p[6] == want) return p;
    p = next;
  }
  return nullptr;
}

std::uint8_t* PsFindDsiSearchInfo(std::uint8_t* pack, int length) {
  if (pack == nullptr || length <= 0) return nullptr;
  const std::uint8_t* dsi = PsFindNavPacket(pack, pack + length, false);
  if (dsi == nullptr) return nullptr;
  // Six header bytes, the substream id and 234 payload bytes. Going through an offset gives back a
  // writable pointer.
  const long offset = (dsi - pack) + 241;
  if (offset + 4 * kPsVobuSearchEntries > length) return nullptr;
  return pack + offset;
}

int PsSetDsiScr(std::uint8_t* pack, std::uint64_t value) {
  if (pack == nullptr) return 0;
  // There is no length argument: the pack must have 2,048 readable bytes.
  const std::uint8_t* dsi = PsFindNavPacket(pack, pack + 2048, false);
  if (dsi == nullptr || (dsi - pack) + 11 > 2048) return 0;
  Put32(pack + (dsi - pack) + 7, static_cast<std::uint32_t>(value));
  return 1;
}

void PsPutVobuSri(std::uint8_t* area, const std::uint32_t* entries, int count) {
  // The cap keeps a larger count from running past the table.
  for (int i = 0; i < count && i < kPsVobuSearchEntries; ++i) Put32(area + 4 * i, entries[i]);
}

void PsGetVobuSri(const std::uint8_t* area, std::uint32_t* entries, int count) {
  for (int i = 0; i < count && i < kPsVobuSearchEntries; ++i) entries[i] = Get32(area + 4 * i);
}
