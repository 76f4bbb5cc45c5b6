// The intake of the VBI decoder: telling the shapes of buffers apart,
// walking PES packets, data units and sliced records, raw lines through
// the clock's slicer, and the VPS line. Every shape is read within the
// size it came with.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "libs/teletext/core/hamming.h"
#include "libs/teletext/core/vbi_decode.h"

namespace {

// VPS bytes 3-15 as they follow the flag byte of a sliced record.
constexpr std::size_t kVpsBytes = 13;
// A raw line must reach past the samples the VPS level is measured on.
constexpr std::size_t kVpsLevelFirst = 120;
constexpr std::size_t kVpsLevelLast = 449;
constexpr std::size_t kVpsSearchFirst = 50;
constexpr std::size_t kVpsSearchEnd = 350;

bool IsTeletextUnit(BYTE id) { return id == 0x02 || id == 0x03 || id == 0x40 || id == 0xC1; }
bool IsKnownUnit(BYTE id) { return IsTeletextUnit(id) || id == 0xC0 || id == 0xC3; }

// A sliced record carries VPS when nothing follows its 13 VPS bytes; a
// teletext packet never ends in 29 zero bytes (its characters have odd
// parity, its Hamming bytes are never 0).
bool IsVpsRecord(const BYTE* record) {
  const BYTE* tail = record + 1 + kVpsBytes;
  return std::all_of(tail, record + kSlicedRecordBytes, [](BYTE b) { return b == 0; });
}

// The line count guessed from the size of a raw buffer without a known
// format; 0 when the size fits no layout.
std::size_t GuessLines(std::size_t size) {
  switch (size) {
    case 65536: return 32;
    case 38000: return 19;
    case 36000: return 18;
    case 27200: return 17;
    case 25920: return 18;
    case 24480: return 17;
    case 18432: return 12;
    default: break;
  }
  for (std::size_t length : {std::size_t{1600}, std::size_t{1440}, std::size_t{2048}, std::size_t{2000}}) {
    if (size % length == 0) return size / length;
  }
  if (size % 16 == 0) return 16;
  if (size % 18 == 0) return 18;
  return 0;
}

}  // namespace

HRESULT CVBIDecode::Decode(const BYTE* buffer, std::size_t size, BYTE kind) {
  if (kind == kVbiKindDataUnit) return DecodePES(buffer, size);
  return Decode_VBI(buffer, size);
}

HRESULT CVBIDecode::Decode_VBI(const BYTE* buffer, std::size_t size) {
  if (m_settle != 0) {
    if (--m_settle != 0) return S_OK;
    ResetDecoder();
  }
  if (!buffer) return S_FALSE;
  if (size >= 4 && buffer[0] == 0x00 && buffer[1] == 0x00 && buffer[2] == 0x01 && buffer[3] == 0xBD) {
    return DecodePES(buffer, size);
  }
  // The clock's format, then once more after the clock has derived one
  // from the host's VBI format.
  for (int pass = 0; pass < 2; ++pass) {
    const WORD lines = m_clock.Lines();
    const WORD samples = m_clock.SamplesPerLine();
    if (static_cast<std::size_t>(lines) * samples == size) return DecodeLines(buffer, lines, samples);
    if (lines == 1 && samples == 0) return DecodeSlicedRecords(buffer, size);
    if (pass == 1 || size > 0xFFFFFFFFu || m_clock.SYNCH_UpdateFromVbi(static_cast<DWORD>(size)) != S_OK) break;
  }
  const std::size_t lines = GuessLines(size);
  if (lines == 0 && size == kDataUnitBytes) return DecodeData(buffer, 1, size, kVbiKindDataUnit);
  if (lines == 0 || lines > 0xFFFF || size / lines > 0xFFFF) return DecodePES(buffer, size);
  const std::size_t samples = size / lines;
  m_clock.SYNCH_SetFormat(static_cast<WORD>(lines), static_cast<WORD>(samples), 0);
  return DecodeData(buffer, static_cast<WORD>(lines), samples, kVbiKindRawLines);
}

HRESULT CVBIDecode::DecodeData(const BYTE* buffer, WORD count, std::size_t size, BYTE kind) {
  if (m_busy.load(std::memory_order_acquire)) return S_OK;
  if (!buffer || !m_bInitialized) return S_FALSE;
  if (kind == kVbiKindGuideRecord) {
    // Magazine, page byte, packet number, a byte not read, the subcode
    // (low byte first), the 40 data bytes.
    if (size < kDataUnitBytes) return S_FALSE;
    m_guide.PutRow(buffer + 6, buffer[0], buffer[1], buffer[2], buffer[4] | (buffer[5] << 8));
    return S_OK;
  }
  if (kind == kVbiKindDataUnit) return DecodeDataUnit(buffer, size);
  if (size > 0xFFFF) return S_FALSE;
  if (m_busy.exchange(true, std::memory_order_acq_rel)) return S_OK;
  const HRESULT result = DecodeRawLines(buffer, count, size);
  m_busy.store(false, std::memory_order_release);
  return result;
}

HRESULT CVBIDecode::DecodeRawLines(const BYTE* buffer, WORD lines, std::size_t samples) {
  m_clock.SYNCH_SetFormat(lines, static_cast<WORD>(samples), 0);
  return DecodeLines(buffer, lines, samples);
}

HRESULT CVBIDecode::DecodeDataUnit(const BYTE* unit, std::size_t size) {
  if (size == 0) return S_FALSE;
  const BYTE id = unit[0];
  if (IsTeletextUnit(id)) {
    // The packet is sent with each byte's bits reversed; the caller's
    // buffer is read only.
    if (size < kDataUnitBytes) return S_FALSE;
    BYTE packet[kPacketBytes];
    ReverseBitOrder(unit + 4, packet, kPacketBytes);
    DecodePacket(packet);
    return S_OK;
  }
  if (id == 0xC0) {
    if (size < kDataUnitBytes) return S_FALSE;
    DecodePacket(unit + 4);
    return S_OK;
  }
  if (id == 0xC3) {
    // Field and line byte at 2, then the 13 VPS bytes.
    if (size < 2 + kVpsBytes) return S_FALSE;
    ProcessVPSData(unit + 2, 16);
    return S_OK;
  }
  return S_FALSE;
}

HRESULT CVBIDecode::DecodePES(const BYTE* buffer, std::size_t size) {
  if (!buffer || size == 0) return S_FALSE;
  if (size < 9) return E_FAIL;
  const std::size_t headerLength = buffer[8];
  if (size < 10 + headerLength) return E_FAIL;
  const BYTE dataIdentifier = buffer[9 + headerLength];
  if (dataIdentifier < 0x10 || dataIdentifier > 0x1F) return S_OK;
  // Units of 46 bytes whatever their id, stuffing included.
  for (std::size_t at = 10 + headerLength; size - at >= kDataUnitBytes; at += kDataUnitBytes) {
    if (IsKnownUnit(buffer[at])) DecodeData(buffer + at, 1, kDataUnitBytes, kVbiKindDataUnit);
  }
  return S_OK;
}

HRESULT CVBIDecode::DecodeSlicedRecords(const BYTE* buffer, std::size_t size) {
  if (!buffer) return S_FALSE;
  const std::size_t records = size / kSlicedRecordBytes;
  for (std::size_t i = 0; i < records; ++i) {
    const BYTE* record = buffer + i * kSlicedRecordBytes;
    if (record[0] == 0) continue;
    if (IsVpsRecord(record)) {
      ProcessVPSData(record, static_cast<int>(i));
    } else {
      DecodePacket(record + 1);
    }
  }
  return S_OK;
}

HRESULT CVBIDecode::DecodeLines(const BYTE* buffer, WORD lines, std::size_t bytesPerLine) {
  if (!buffer) return S_FALSE;
  const BYTE* line = buffer;
  for (WORD index = 0; index < lines; ++index, line += bytesPerLine) {
    if (m_settle != 0) continue;
    BYTE sliced[45];
    const HRESULT result = m_clock.SYNCH_SliceTeletext(line, sliced, bytesPerLine, 0);
    if (result == S_OK) {
      m_bTeletextSeen = true;
      DecodePacket(sliced + 3);
    } else if (result == S_FALSE) {
      DecodeVPSLine(line, bytesPerLine, index);
    } else {
      return result;
    }
  }
  return S_OK;
}

bool CVBIDecode::SliceByte(const BYTE* line, std::size_t length, DWORD& position, int offset, BYTE& byte) const {
  const DWORD step = m_clock.VpsStep();
  std::uint64_t at = position;
  BYTE value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const std::uint64_t index = at >> 16;
    if (index >= length) return false;
    // Bit 7 of (sample + offset) while the sum is a byte; beyond the
    // byte's range still 1 above the slicing level and 0 below it.
    if (line[index] + offset >= 128) value |= static_cast<BYTE>(1u << bit);
    at += step;
  }
  if (at > 0xFFFFFFFFu) return false;
  position = static_cast<DWORD>(at);
  byte = value;
  return true;
}

HRESULT CVBIDecode::DecodeVPSLine(const BYTE* line, std::size_t length, int index) {
  if (!line || length <= kVpsLevelLast) return S_FALSE;
  BYTE lowest = 255;
  BYTE highest = 0;
  for (std::size_t i = kVpsLevelFirst; i <= kVpsLevelLast; ++i) {
    lowest = std::min(lowest, line[i]);
    highest = std::max(highest, line[i]);
  }
  const int mid = (lowest + highest) / 2;
  const int offset = 128 - mid;
  // To the first peak after the line's first rise above the level.
  std::size_t at = kVpsSearchFirst;
  while (at < kVpsSearchEnd && line[at] < mid) ++at;
  while (at < kVpsSearchEnd && line[at + 1] >= line[at]) ++at;

  DWORD position = static_cast<DWORD>(at) << 16;
  for (BYTE expected : {BYTE{0x55}, BYTE{0x55}, BYTE{0x51}, BYTE{0x99}}) {
    BYTE byte = 0;
    if (!SliceByte(line, length, position, offset, byte) || byte != expected) return S_FALSE;
  }
  // Twelve biphase bytes into VPS bytes 3-14, most significant bit first:
  // each bit is a half-bit pair that must differ, the first half gives it.
  const std::uint64_t step = m_clock.VpsStep();
  BYTE vps[kVpsBytes] = {};
  std::uint64_t at16 = position;
  for (std::size_t n = 1; n <= 12; ++n) {
    BYTE byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const std::uint64_t first = at16 >> 16;
      const std::uint64_t second = (at16 + step) >> 16;
      if (second >= length) return S_FALSE;
      const BYTE a = line[first] + offset >= 128 ? 1 : 0;
      const BYTE b = line[second] + offset >= 128 ? 1 : 0;
      if (a == b) return S_OK;
      byte = static_cast<BYTE>((byte << 1) | a);
      at16 += 2 * step;
    }
    vps[n] = byte;
  }
  ProcessVPSData(vps, index);
  return S_OK;
}

HRESULT CVBIDecode::ProcessVPSData(const BYTE* data, int /*index*/) {
  WORD cni = static_cast<WORD>(((data[11] & 3) << 10) | ((data[12] & 0xC0) << 2) | (data[9] & 0xC0) | (data[12] & 0x3F));
  if (cni == 0 || cni == 0xFFF) return S_OK;
  m_bVpsSeen = true;
  if (cni == 0xDC3) cni = (data[3] & 0x20) ? 0xDC1 : 0xDC2;
  ReportCNI(kCniVps, cni);
  return S_OK;
}
