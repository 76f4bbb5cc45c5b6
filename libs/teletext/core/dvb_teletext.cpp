/*
 * Turns single transport packets into whole teletext PES packets. DecodeTS gathers payloads in one
 * entry per PID; a finished PES leaves through HandOver and DecodePS to PESComplete, a finished
 * section goes through DispatchSection to its table parser. The section path opens the PES path: a
 * PAT must list the PMT's PID before ParsePMT accepts it, and SetPID must have selected that PID
 * before the PMT can set m_teletextPid. Until then DecodePS refuses every PES.
 */
#include "libs/teletext/core/dvb_teletext.h"

#include <algorithm>
#include <cstring>

#include "libs/teletext/core/ttx_settings.h"

namespace {

constexpr BYTE kSyncByte = 0x47;
constexpr BYTE kPrivateStream1 = 0xBD;
constexpr BYTE kStreamTypePrivatePes = 0x06;
constexpr BYTE kStreamIdentifierTag = 0x52;
constexpr BYTE kTeletextComponentTag = 3;
constexpr std::size_t kDescriptorWindow = 128;
constexpr std::size_t kPesHeaderBytes = 6;

bool StartsWithPrefix(const BYTE* data, std::size_t length) {
  return length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1;
}

DWORD Pid13(const BYTE* at) { return static_cast<DWORD>(((at[0] & 0x1F) << 8) | at[1]); }
// The low 12 bits of two big-endian bytes; the upper four bits belong to other fields. Bytes B0 17
// give 0x017, that is 23.
std::size_t Length12(const BYTE* at) { return static_cast<std::size_t>(((at[0] & 0x0F) << 8) | at[1]); }

}  // namespace

CDVBTeletextDecoder::CDVBTeletextDecoder() = default;

CDVBTeletextDecoder::~CDVBTeletextDecoder() { ResetStream(0); }

HRESULT CDVBTeletextDecoder::PESComplete(const BYTE*, std::size_t) { return E_NOTIMPL; }
HRESULT CDVBTeletextDecoder::ParseSDT(const BYTE*, std::size_t) { return E_NOTIMPL; }
HRESULT CDVBTeletextDecoder::ParseEIT(const BYTE*, std::size_t) { return E_NOTIMPL; }

// With both flags off, DecodeTS ignores the PID's packets until one with the unit start bit
// arrives. The buffer stays so that the next collection needs no new allocation.
void CDVBTeletextDecoder::ClearEntry(SPidEntry& entry) {
  entry.collected = 0;
  entry.expected = 0;
  entry.carriesPes = false;
  entry.carriesSections = false;
}

// Neither form touches m_selectedPmtPid or m_teletextPid, so the selection outlives a reset of the
// stream.
HRESULT CDVBTeletextDecoder::ResetStream(WORD index) {
  if (index > 0) {
    if (index < m_pidCount) ClearEntry(m_entries[index]);
    return S_OK;
  }
  for (SPidEntry& entry : m_entries) entry = SPidEntry{};
  m_pidCount = 0;
  m_programs.reset();
  m_programCount = 0;
  return S_OK;
}

HRESULT CDVBTeletextDecoder::ResetAll() { return ResetStream(0); }

// Entries are handed out in order of first appearance and given back only by a full reset. Once
// 256 PIDs are known, a packet on a further one makes DecodeTS fail, while the known ones go on
// working.
CDVBTeletextDecoder::SPidEntry* CDVBTeletextDecoder::FindEntry(DWORD pid) {
  for (std::size_t i = 0; i < m_pidCount; ++i) {
    if (m_entries[i].pid == pid) return &m_entries[i];
  }
  if (m_pidCount == kMaxPids) return nullptr;
  SPidEntry& entry = m_entries[m_pidCount++];
  entry.pid = pid;
  return &entry;
}

bool CDVBTeletextDecoder::Append(SPidEntry& entry, const BYTE* data, std::size_t count) {
  // Comparing with the room left, not with a sum, cannot wrap, because collected never exceeds
  // kCollectBytes.
  if (count > kCollectBytes - entry.collected) {
    TtxTrace("DVB: PID 0x%X collected more than %zu bytes", static_cast<unsigned>(entry.pid), kCollectBytes);
    ClearEntry(entry);
    return false;
  }
  if (count == 0) return true;
  if (!entry.buffer) entry.buffer = std::make_unique_for_overwrite<BYTE[]>(kCollectBytes);
  std::memcpy(entry.buffer.get() + entry.collected, data, count);
  entry.collected += static_cast<DWORD>(count);
  return true;
}

void CDVBTeletextDecoder::HandOver(SPidEntry& entry) {
  if (entry.collected > 0) DecodePS(entry.buffer.get(), entry.collected, entry.pid);
  ClearEntry(entry);
}

HRESULT CDVBTeletextDecoder::DecodeTS(const BYTE* packet, std::size_t length) {
  if (!packet || length != kTsPacketBytes || packet[0] != kSyncByte || (packet[1] & 0x80)) return E_FAIL;
  const DWORD pid = Pid13(packet + 1);
  // Null packets and those with the upper scrambling bit set are skipped as success, before they
  // can take up an entry.
  if (pid == kNullPid || (packet[3] & 0x80)) return S_OK;
  const DWORD counter = packet[3] & 0x0F;
  std::size_t payload = 4;
  if (packet[3] & 0x20) {
    // The adaptation field's length byte and its bytes must lie within the
    // packet.
    payload = 5 + static_cast<std::size_t>(packet[4]);
    // A payload offset of exactly 188 passes: an adaptation field of 183 bytes fills the packet
    // and leaves a size of 0. Anything larger would make the subtraction below wrap.
    if (payload > kTsPacketBytes) return E_FAIL;
  }
  const BYTE* data = packet + payload;
  std::size_t size = kTsPacketBytes - payload;

  SPidEntry* entry = FindEntry(pid);
  if (!entry) return E_FAIL;
  // The first packet of a PES on another PID still gets collected, since the flag is not yet set
  // then. Its later packets stop here, unless a PMT names the PID as the teletext one.
  if (entry->carriesPes && pid != m_teletextPid) return S_OK;

  // The counter means something only during a collection; a fresh entry's lastCounter is just 0.
  // It wraps at 16, so 15 is followed by 0, while 5 followed by 7 shows a loss.
  if (entry->carriesPes || entry->carriesSections) {
    if (counter == entry->lastCounter) return S_OK;  // a repeated packet
    if (counter != ((entry->lastCounter + 1) & 0x0F)) {
      // Packets were lost: what was collected goes over as it is (the
      // teletext decoder drops incomplete data units).
      if (entry->carriesPes) {
        HandOver(*entry);
      } else {
        ClearEntry(*entry);
      }
    }
  }
  entry->lastCounter = counter;

  const bool unitStart = (packet[1] & 0x40) != 0;
  if (unitStart) {
    if (entry->carriesSections) {
      // The pointer field counts the bytes that still belong to the
      // section being collected; it must lie within the payload.
      if (size < 1 || static_cast<std::size_t>(data[0]) > size - 1) return E_FAIL;
      if (!Append(*entry, data + 1, data[0])) return E_FAIL;
      // A section is parsed only when the next one starts on its PID, so a table takes effect one
      // unit start late. The parser's result is dropped, so that a table not read here does not
      // stop the new section from being collected.
      DispatchSection(entry->buffer.get(), entry->collected, pid);
      ClearEntry(*entry);
    } else if (entry->carriesPes) {
      const std::size_t announced = entry->expected + kPesHeaderBytes;
      if (entry->expected != 0 && entry->collected < announced) {
        const std::size_t missing = announced - entry->collected;
        if (missing > size) {
          ClearEntry(*entry);
          return E_FAIL;
        }
        if (!Append(*entry, data, missing)) return E_FAIL;
      }
      // A PES without an announced length ends where the next one starts.
      HandOver(*entry);
    }
    if (StartsWithPrefix(data, size)) {
      // Only private stream 1 (which carries teletext) is followed.
      if (size < kPesHeaderBytes || data[3] != kPrivateStream1) return S_OK;
      entry->carriesPes = true;
      entry->expected = static_cast<DWORD>((data[4] << 8) | data[5]);
    } else {
      if (size < 1 || static_cast<std::size_t>(data[0]) > size - 1) return E_FAIL;
      entry->carriesSections = true;
      // Skips the pointer field and the tail of the earlier section: a pointer of 5 drops 6 bytes,
      // and the new section's table id comes first in the buffer.
      const std::size_t skip = 1 + static_cast<std::size_t>(data[0]);
      data += skip;
      size -= skip;
    }
  } else if (!entry->carriesPes && !entry->carriesSections) {
    // The middle of a unit whose start was not seen, or was dropped after a loss; there is nothing
    // to attach it to.
    return S_OK;
  }

  // No section length is checked while collecting, so the buffer may end in stuffing; the parsers
  // go by the length field in the section.
  if (entry->carriesSections) return Append(*entry, data, size) ? S_OK : E_FAIL;

  // PES: at most the bytes still missing, everything when no length was
  // announced.
  std::size_t take = size;
  if (entry->expected != 0) {
    const std::size_t announced = entry->expected + kPesHeaderBytes;
    // An announced length of 400 makes 406 bytes with the header: payloads of 184 and 184 are
    // taken whole, then 38 of the third, and the PES is handed over at once below, without waiting
    // for the next start.
    take = std::min(size, announced > entry->collected ? announced - entry->collected : 0);
  }
  if (!Append(*entry, data, take)) return E_FAIL;
  if (entry->expected != 0 && entry->collected >= entry->expected + kPesHeaderBytes) HandOver(*entry);
  return S_OK;
}

HRESULT CDVBTeletextDecoder::DecodePS(const BYTE* data, std::size_t length, DWORD pid) {
  if (!data || length == 0) return S_FALSE;
  if (!StartsWithPrefix(data, length)) return DispatchSection(data, length, pid);
  // A teletext PID of 0 means that none is known yet.
  if (m_teletextPid == 0 || pid != m_teletextPid) return E_FAIL;
  if (length < kPesHeaderBytes) return E_FAIL;
  // The packet as announced, but never more than the bytes given (an
  // incomplete packet after lost transport packets, or a length of 0).
  const std::size_t announced = static_cast<std::size_t>((data[4] << 8) | data[5]);
  const std::size_t handed = announced == 0 ? length : std::min(length, announced + kPesHeaderBytes);
  return PESComplete(data, handed);
}

HRESULT CDVBTeletextDecoder::DispatchSection(const BYTE* section, std::size_t length, DWORD pid) {
  if (!section || length == 0) return E_FAIL;
  const BYTE tableId = section[0];
  // On the fixed PIDs the PID alone picks the parser; on the others only table id 2, a PMT, is
  // accepted.
  if (pid <= kLastRealPid) {
    switch (pid) {
      case 0x00:
        return ParsePAT(section, length);
      case 0x10:
        return ParseNIT(section, length);
      case 0x11:
        return ParseSDT(section, length);
      case 0x12:
        return ParseEIT(section, length);
      default:
        return tableId == 0x02 ? ParsePMT(pid, section, length) : E_FAIL;
    }
  }
  if (tableId == 0x00) return ParsePAT(section, length);
  if (tableId == 0x02) return ParsePMT(pid, section, length);
  if (tableId == 0x40 || tableId == 0x41) return ParseNIT(section, length);
  if (tableId == 0x42 || tableId == 0x46) return ParseSDT(section, length);
  if (tableId >= 0x4E && tableId <= 0x6F) return ParseEIT(section, length);
  return E_FAIL;
}

HRESULT CDVBTeletextDecoder::ParsePAT(const BYTE* section, std::size_t length) {
  if (!section || length < 3) return E_FAIL;
  const std::size_t header = (section[1] & 0x80) ? 8 : 3;
  if (length < header) return E_FAIL;
  const std::size_t sectionLength = Length12(section + 1);
  // The section length counts from byte 3, so header - 3 further header bytes and 4 CRC bytes come
  // off it, together header + 1. With the long header a length of 17 gives (17 - 9) / 4 = 2
  // programmes.
  std::size_t entries = sectionLength > header + 1 ? (sectionLength - header - 1) / 4 : 0;
  // Only entries that lie within the data given.
  entries = std::min(entries, (length - header) / 4);
  entries = std::min(entries, kMaxPrograms);
  if (!m_programs) m_programs = std::make_unique<DWORD[]>(kMaxPrograms);
  // Each entry is a two-byte programme number, skipped here, and a two-byte PID. A new PAT
  // replaces the list, and one without entries empties it, after which ParsePMT refuses every PID.
  for (std::size_t i = 0; i < entries; ++i) m_programs[i] = Pid13(section + header + 4 * i + 2);
  m_programCount = entries;
  return S_OK;
}

HRESULT CDVBTeletextDecoder::ParsePMT(DWORD pid, const BYTE* section, std::size_t length) {
  if (!section) return E_FAIL;
  bool listed = false;
  for (std::size_t i = 0; i < m_programCount; ++i) listed = listed || m_programs[i] == pid;
  if (!listed) return E_FAIL;
  if (length < 12) return E_FAIL;
  const std::size_t sectionLength = Length12(section + 1);
  // 13 is the length of a PMT without streams: 9 bytes up to the end of the programme info length,
  // and 4 of CRC.
  if (sectionLength + 3 > length || sectionLength < 13) return E_FAIL;
  // The streams end before the CRC.
  const std::size_t end = 3 + sectionLength - 4;
  // Starts behind the programme's own descriptors. Each stream then takes 5 bytes plus its
  // descriptors, and one reaching past the end stops the walk but keeps what was found before it.
  std::size_t at = 12 + Length12(section + 10);
  DWORD found = 0;
  while (at + 5 <= end) {
    const BYTE streamType = section[at];
    const DWORD streamPid = Pid13(section + at + 1);
    const std::size_t infoLength = Length12(section + at + 3);
    const std::size_t infoStart = at + 5;
    if (infoStart + infoLength > end) break;
    if (streamType == kStreamTypePrivatePes) {
      // Only the first 128 descriptor bytes of a stream are searched; the step to the next stream
      // still uses the full infoLength.
      const std::size_t window = infoStart + std::min(infoLength, kDescriptorWindow);
      for (std::size_t d = infoStart; d + 2 <= window;) {
        const BYTE tag = section[d];
        const std::size_t descriptorLength = section[d + 1];
        if (d + 2 + descriptorLength > window) break;
        if (tag == kStreamIdentifierTag && descriptorLength >= 1 && section[d + 2] == kTeletextComponentTag) {
          found = streamPid;
        }
        d += 2 + descriptorLength;
      }
    }
    at = infoStart + infoLength;
  }
  // A PMT without a matching stream leaves the teletext PID found earlier in place.
  if (pid == m_selectedPmtPid && found != 0) m_teletextPid = found;
  return S_OK;
}

HRESULT CDVBTeletextDecoder::ParseNIT(const BYTE* section, std::size_t length) {
  if (!section || length <= 13) return E_FAIL;
  if (section[0] != 0x40 && section[0] != 0x41) return E_FAIL;
  if (Length12(section + 1) + 3 > length) return E_FAIL;
  return S_OK;
}

HRESULT CDVBTeletextDecoder::SetPID(DWORD pmtPid) {
  if (pmtPid != m_selectedPmtPid) {
    m_selectedPmtPid = pmtPid;
    // The old programme's teletext PID is not this one's.
    m_teletextPid = 0;
    PESComplete(nullptr, 0);
  }
  return S_OK;
}
