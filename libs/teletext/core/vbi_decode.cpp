// The teletext side of the VBI decoder: life, packets, station records.
// The intake of buffers is in vbi_intake.cpp.

#include "libs/teletext/core/vbi_decode.h"

#include <cstring>
#include <new>
#include <string>

#include "libs/teletext/core/hamming.h"
#include "libs/teletext/core/ttx_settings.h"

namespace {

// Last row of a magazine whose page is closed: no row is above it.
constexpr int kRowsClosed = 30;

// A nibble that failed its Hamming check counts as 0 where the control
// bits are read.
BYTE NibbleOrZero(BYTE byte) {
  const BYTE nibble = Hamming84(byte);
  return nibble == 0xFF ? 0 : nibble;
}

bool IsHexDigit(BYTE c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

// The destructor runs Done, which uses the clock again, so the clock must outlive the decoder.
// Until the first readable header each magazine has page -1, which means that no page is open.
CVBIDecode::CVBIDecode(IStationPart& station, IClockPart& clock, IGuideSink& guide)
    : m_station(station), m_clock(clock), m_guide(guide) {
  for (int m = 0; m < 8; ++m) {
    m_pages[m] = tTextpage{};
    m_pages[m].magazine = m + 1;
    m_pages[m].page = -1;
    m_lastRow[m] = kRowsClosed;
  }
}

CVBIDecode::~CVBIDecode() { Done(); }

HRESULT CVBIDecode::Init(VBIDATA_EVENT_CALLBACK callback) {
  // A second call keeps the first callback; a new one takes effect only after Done.
  if (m_bInitialized) return S_OK;
  m_callback = callback;
  m_clock.SYNCH_Start();
  std::unique_ptr<tPacket830Block> block(new (std::nothrow) tPacket830Block{});
  for (int m = 0; m < 8; ++m) {
    m_pageBuffers[m].reset(new (std::nothrow) BYTE[kTextpageDataBytes]());
  }
  // The allocations do not throw, so they are checked together here. On failure all buffers are
  // freed and the clock is stopped again, which leaves the decoder as uninitialized as before.
  // S_FALSE passes the SUCCEEDED macro, so callers must compare with S_OK.
  for (int m = 0; m < 8; ++m) {
    if (!m_pageBuffers[m] || !block) {
      ReportError(10, "CVBIDecode::Init: no memory for the page buffers");
      for (int k = 0; k < 8; ++k) m_pageBuffers[k].reset();
      m_clock.SYNCH_Stop();
      return S_FALSE;
    }
  }
  // The page records only borrow these pointers; m_pageBuffers owns the memory.
  for (int m = 0; m < 8; ++m) m_pages[m].data = m_pageBuffers[m].get();
  m_block830 = std::move(block);
  // Without a channel table stations are known by their header names only;
  // that is no failure of the decoder.
  const std::string folder = TeletextModuleFolder();
  m_station.LoadChannels(folder.c_str(), nullptr, nullptr, nullptr);
  m_bInitialized = true;
  return S_OK;
}

HRESULT CVBIDecode::Done() {
  if (!m_bInitialized) return S_OK;
  m_clock.SYNCH_Stop();
  m_bInitialized = false;
  for (int m = 0; m < 8; ++m) {
    // The record lets go of the buffer before it is freed. The null pointer also makes
    // DecodePacket skip its copying and its page-done event.
    m_pages[m].data = nullptr;
    m_pageBuffers[m].reset();
  }
  m_block830.reset();
  return S_OK;
}

HRESULT CVBIDecode::ResetDecoder() {
  // Sent first, so the receiver is told while the page buffers still hold their contents.
  SendEvent(VBIDATA_EVENT_RESET, 0, 0, 0);
  m_clock.SYNCH_AbortSearch();
  ClearPageBuffers();
  return S_OK;
}

HRESULT CVBIDecode::ChannelChanged(bool final) {
  m_settle = final ? 1 : 5;
  // With the record emptied, GetStatus no longer returns the name of the former station.
  m_stationRecord = tVTS_TSP_STATION{};
  m_station.ResetChannel(final);
  return S_OK;
}

void CVBIDecode::ClearPageBuffers() {
  for (int m = 0; m < 8; ++m) {
    if (m_pages[m].data) std::memset(m_pages[m].data, 0, kTextpageDataBytes);
    // The page a magazine had open belongs to the channel before: it is
    // closed, so the next header does not report it as finished.
    m_pages[m].page = -1;
    m_pages[m].rowMask = 0;
    m_lastRow[m] = kRowsClosed;
  }
  m_bTeletextSeen = false;
  m_bGuidePageSeen = false;
}

HRESULT CVBIDecode::GetStatus(tVTS_TSP_STATION* record) {
  if (!record) return E_INVALIDARG;
  *record = m_stationRecord;
  // The copy supplies the name from the last record sent, while the CNIs and the channel id are
  // asked for afresh. The seen flags are added to those already in the copy.
  for (int source = 0; source < 4; ++source) record->cni[source] = m_station.GetCNI(source);
  record->channelId = m_station.GetChannelId();
  if (m_bVpsSeen) record->flags |= kStationVpsSeen;
  if (m_bTeletextSeen) record->flags |= kStationTeletextSeen;
  if (m_bGuidePageSeen) record->flags |= kStationGuidePageSeen;
  return S_OK;
}

HRESULT CVBIDecode::SendStationRecord() {
  tVTS_TSP_STATION record{};
  GetStatus(&record);
  // The name goes into its own 20 bytes; channel id and flags stay.
  std::memset(record.name, 0, sizeof record.name);
  // The work is done on a local record: when the station part knows no channel id, m_stationRecord
  // stays as it was and nothing is sent.
  const WORD channelId = m_station.GetStationName(record.name, static_cast<int>(sizeof record.name));
  record.name[sizeof record.name - 1] = 0;
  if (channelId == 0) return E_FAIL;
  m_guide.SetIdentifier(channelId);
  m_stationRecord = record;
  // The event carries a pointer to the member, not to the local, so it stays valid after this call
  // but shows the next station once that is sent. The guide has its identifier before the event
  // goes out.
  SendEvent(VBIDATA_EVENT_STATION, 0, reinterpret_cast<std::uintptr_t>(&m_stationRecord), sizeof m_stationRecord);
  return S_OK;
}

HRESULT CVBIDecode::ReportCNI(int source, WORD value) {
  const HRESULT accepted = m_station.AcceptCNI(source, value);
  // A negative answer means the value was not taken; 1 makes the station known to the host at
  // once. Both return S_FALSE, and the other answers S_OK.
  if (accepted < 0) return S_FALSE;
  if (accepted == 1) {
    SendStationRecord();
    return S_FALSE;
  }
  return S_OK;
}

HRESULT CVBIDecode::SendEvent(DWORD eventId, std::uintptr_t first, std::uintptr_t second, LONG third) {
  if (!m_callback) return E_FAIL;
  // The channel id is asked for at the moment of sending, so it is the station part's current one.
  return m_callback(eventId, m_station.GetChannelId(), first, second, third);
}

HRESULT CVBIDecode::ReportError(WORD /*code*/, const char* /*text*/) { return S_OK; }

const tTextpage* CVBIDecode::MagazineRecord(int magazine) const {
  // The pointer leads to the live record, which the next packet of that magazine may change. A
  // number outside 1 to 8 gives null.
  return magazine >= 1 && magazine <= 8 ? &m_pages[magazine - 1] : nullptr;
}

HRESULT CVBIDecode::DecodePacket(const BYTE* packet) {
  const BYTE address0 = Hamming84(packet[0]);
  const BYTE address1 = Hamming84(packet[1]);
  if (address0 == 0xFF || address1 == 0xFF) return S_FALSE;
  m_bTeletextSeen = true;
  // The low three bits are the magazine, with 0 sent for 8, and the upper five the row. Nibbles
  // 0xA and 0xD give 10 + 208 = 218, which is row 27 of magazine 2.
  const int address = address0 + 16 * address1;
  const int row = address >> 3;
  const int magazine = (address & 7) == 0 ? 8 : (address & 7);
  tTextpage& page = m_pages[magazine - 1];
  int& lastRow = m_lastRow[magazine - 1];
  const BYTE* data = packet + 2;

  if (row == 0) {
    // A new header ends the magazine's previous page. Each stored row sets bit 1 or higher, so a
    // mask above 1 tells that there is more than the header. The buffer is cleared right after the
    // event, so the receiver must copy it during the call.
    if (page.data && page.page != -1 && page.rowMask > 1) {
      SendEvent(VBIDATA_EVENT_PAGE_DONE, reinterpret_cast<std::uintptr_t>(&page),
                reinterpret_cast<std::uintptr_t>(page.data), kTextpageDataBytes);
    }
    if (page.data) std::memset(page.data, 0, kTextpageDataBytes);
    std::memset(page.flofLinks, 0, sizeof page.flofLinks);
    page.linkDesignation = 0;
    page.linkControl = 0;
    page.keyMap = 0;

    const BYTE units = Hamming84(data[0]);
    const BYTE tens = Hamming84(data[1]);
    if (units == 0xFF || tens == 0xFF) {
      // Without a page number the rows that follow cannot be assigned, so the magazine stays
      // closed until its next readable header.
      lastRow = kRowsClosed;
      page.page = -1;
      page.rowMask = 0;
      return S_FALSE;
    }
    const BYTE s1 = Hamming84(data[2]);
    const BYTE s2c4 = Hamming84(data[3]);
    const BYTE s3 = Hamming84(data[4]);
    const BYTE s4c5c6 = Hamming84(data[5]);
    const BYTE c4 = s2c4 == 0xFF ? 0 : (s2c4 >> 3) & 1;
    const BYTE c5c6 = s4c5c6 == 0xFF ? 0 : (s4c5c6 >> 2) & 3;
    const BYTE c7to10 = NibbleOrZero(data[6]);
    const BYTE c11to14 = Hamming84(data[7]);
    const BYTE c11 = c11to14 == 0xFF ? 0 : c11to14 & 1;
    // Control bit Cn lands in bit n - 2: C4 in bit 2 up to C11 in bit 9. C4 and C11 alone give
    // 0x204.
    page.controlBits = static_cast<WORD>((c4 << 2) | (c5c6 << 3) | (c7to10 << 5) | (c11 << 9));
    if (c11to14 == 0xFF) {
      page.nationalOption = 1;
    } else {
      // C12 to C14 are put in reverse order, C12 becoming the highest bit: a nibble of 2 gives
      // option 4, a nibble of 8 gives 1.
      page.nationalOption = ((c11to14 >> 1) & 1) * 4 + ((c11to14 >> 2) & 1) * 2 + ((c11to14 >> 3) & 1);
    }
    page.magazine = magazine;
    // The page byte keeps its digits in hexadecimal: tens 1 and units 0 give 0x10, not 10.
    page.page = tens * 16 + units;
    // Subcode nibbles are taken as they come, unreadable ones included.
    page.subcode = s1 + 16 * (s2c4 & 7) + 256 * s3 + 4096 * (s4c5c6 & 3);
    lastRow = 0;
    // The buffer was zeroed above, so with C4 set the rows that are not sent count as blank rows
    // of this page, not as missing ones.
    page.rowMask = c4 ? kRowMaskAll : kRowMaskOpened;
    if (page.data) std::memcpy(page.data, data, kTextpageColumns);
    // Page bytes with a digit above 9 are decoded like others but raise no header event.
    if (tens < 10 && units < 10) SendEvent(VBIDATA_EVENT_HEADER, reinterpret_cast<std::uintptr_t>(&page), 0, 0);
    if (m_station.CheckHeader(data) == S_OK) SendStationRecord();
  }

  // The selector holds the page byte in bits 0-7 and the magazine in bits 8-11: 0x301 is page byte
  // 0x01 of magazine 3. Guide rows go to the guide and not into the page buffer. A closed magazine
  // cannot match, since -1 is outside the byte's range.
  if (page.page == static_cast<int>(m_guideSelector & 0xFF)) {
    m_bGuidePageSeen = true;
    if (magazine == static_cast<int>((m_guideSelector >> 8) & 0x0F)) {
      m_guide.PutRow(data, magazine, page.page, row, page.subcode);
    }
  } else if (page.data && row > 0 && row < kTextpageRows && row > lastRow) {
    std::memcpy(page.data + row * kTextpageColumns, data, kTextpageColumns);
    lastRow = row;
    page.rowMask |= 1u << row;
    return S_OK;
  }

  if (page.page == -1) return S_FALSE;
  switch (row) {
    case 27:
      SendEvent(VBIDATA_EVENT_PACKET27, reinterpret_cast<std::uintptr_t>(&page),
                reinterpret_cast<std::uintptr_t>(packet), kPacketBytes);
      return S_FALSE;
    case 26:
      // The 13 triplets of three bytes start behind the designation byte, the last at bytes 39 to
      // 41. A field of 0 is not reported.
      for (int triplet = 0; triplet < 13; ++triplet) {
        const BYTE* t = packet + 3 + 3 * triplet;
        const WORD value = Hamming2418Field(t[0], t[1], t[2], 8);
        if (value != 0) ReportCNI(kCniPacketX26, value);
      }
      return S_FALSE;
    case 30:
      DecodePacket830(packet);
      return S_OK;
    default:
      return S_FALSE;
  }
}

HRESULT CVBIDecode::DecodePacket830(const BYTE* packet) {
  if (!m_block830) return E_FAIL;
  tPacket830Block& block = *m_block830;
  // Each packet starts from an empty block, so fields of one format never linger beside those of
  // the other.
  block = tPacket830Block{};
  const BYTE designation = Hamming84(packet[2]);
  if (designation != 0 && designation != 2) return E_FAIL;
  block.format = designation;

  // The initial page, as the header's page address: units, tens, S1,
  // S2 with M1 in bit 3, S3, S4 with M2 and M3 in bits 2-3.
  const BYTE units = Hamming84(packet[3]) & 0x0F;
  const BYTE tens = Hamming84(packet[4]) & 0x0F;
  const BYTE s1 = Hamming84(packet[5]) & 0x0F;
  const BYTE s2m1 = Hamming84(packet[6]) & 0x0F;
  const BYTE s3 = Hamming84(packet[7]) & 0x0F;
  const BYTE s4m23 = Hamming84(packet[8]) & 0x0F;
  const DWORD magazine = ((s2m1 >> 3) & 1) | (((s4m23 >> 2) & 3) << 1);
  // The magazine takes the low three bits and the page byte the bits above: magazine 1 with page
  // byte 0x10 gives 0x81.
  block.initialPage = magazine | (static_cast<DWORD>(tens * 16 + units) << 3);
  block.initialSubcode = static_cast<WORD>(s1 | ((s2m1 & 7) << 4) | (s3 << 8) | ((s4m23 & 3) << 12));
  for (int i = 0; i < 20; ++i) block.statusDisplay[i] = static_cast<char>(packet[22 + i] & 0x7F);

  if (designation == 0) {
    block.networkId = static_cast<WORD>(packet[9] | (packet[10] << 8));
    // The sign is negative only with a non-zero offset in bits 1-5; an offset of zero counts as
    // positive.
    block.timeOffsetSign = ((packet[11] & 0x40) != 0 && (packet[11] & 0x3E) != 0) ? -1 : 1;
    // Every digit of the date and the time is sent plus 1.
    auto digit = [](unsigned nibble) { return (nibble - 1) & 0x0F; };
    const BYTE* mjd = packet + 12;
    // The five digits are the low nibble of the first byte and both nibbles of the next two: 0x06
    // 0x12 0x34 gives 50123.
    block.mjd = digit(mjd[0] & 0x0F) * 10000 + digit(mjd[1] >> 4) * 1000 + digit(mjd[1] & 0x0F) * 100 +
                digit(mjd[2] >> 4) * 10 + digit(mjd[2] & 0x0F);
    block.utcHour = static_cast<BYTE>(digit(packet[15] >> 4) * 10 + digit(packet[15] & 0x0F));
    block.utcMinute = static_cast<BYTE>(digit(packet[16] >> 4) * 10 + digit(packet[16] & 0x0F));
    block.utcSecond = static_cast<BYTE>(digit(packet[17] >> 4) * 10 + digit(packet[17] & 0x0F));
    for (int i = 0; i < 4; ++i) block.text18[i] = static_cast<char>(packet[18 + i] & 0x7F);
    ReportCNI(kCniPacket830Format1, block.networkId);
  } else {
    BYTE n[22] = {};  // n[9] .. n[21]
    // The array keeps the packet's byte positions, so n[11] comes from packet[11].
    for (int i = 9; i <= 21; ++i) n[i] = Hamming84Reversed(packet[i]) & 0x0F;
    DWORD j = 0;  // N12 (highest) ... N19
    // Eight nibbles fill the 32 bits exactly, N12 in bits 28-31 and N19 in bits 0-3. The shifts
    // below rely on this.
    for (int i = 12; i <= 19; ++i) j = (j << 4) | n[i];
    DWORD label = ((n[9] >> 2) & 3) | (((n[9] >> 1) & 1) << 2) | ((n[9] & 1) << 3);
    label |= ((n[10] >> 2) & 3) << 4;
    label |= ((n[10] >> 1) & 1) << 6;
    label |= ((j >> 25) & 0x1F) << 7;   // day
    label |= ((j >> 21) & 0x0F) << 12;  // month
    label |= ((j >> 16) & 0x1F) << 16;  // hour
    // The date and time fields are moved from J in their own order; the minute, J bits 10-15, is
    // the label's top field. Minute 45 adds 0x5A00000.
    label |= ((j >> 10) & 0x3F) << 21;  // minute
    block.pdcLabel = label;
    // Country in bits 12-15, then the network code; J bits 30-31 are
    // bits 6-7 of the CNI, as in the VPS line.
    block.cni = static_cast<WORD>(n[11] * 4096 + ((j >> 6) & 0x0F) * 256 + ((j >> 30) & 3) * 64 + (j & 0x3F));
    block.programmeType = static_cast<WORD>(n[20] * 16 + n[21]);
    ReportCNI(kCniPacket830Format2, block.cni);
  }
  // Comes after ReportCNI, so a station recognized by this packet has already been passed to the
  // guide. The block is reused for the next packet.
  m_guide.Notify(kGuidePacket830Notice, &block);
  return S_OK;
}

HRESULT CVBIDecode::BlankPageNumber(BYTE* row, BYTE column, bool decimalOnly) {
  // Three columns must fit into the row; otherwise it is left alone.
  if (!row || column + 3 > kTextpageColumns) return S_OK;
  BYTE c[3];
  for (int i = 0; i < 3; ++i) c[i] = row[column + i] & 0x7F;
  // The mask 0x5F drops parity and case, so "top" matches as well.
  const bool top = (c[0] & 0x5F) == 'T' && (c[1] & 0x5F) == 'O' && (c[2] & 0x5F) == 'P';
  bool number = true;
  for (BYTE digit : c) {
    if (decimalOnly ? !(digit >= '0' && digit <= '9') : !IsHexDigit(digit)) number = false;
  }
  if (!top && !number) return S_OK;
  for (int i = 0; i < 3; ++i) row[column + i] = ' ';
  // A capital P goes too if a blank or a control code stands before it: " P123" becomes all
  // blanks, while "UP123" keeps its P.
  if (column >= 2 && (row[column - 1] & 0x7F) == 'P' && (row[column - 2] & 0x7F) <= ' ') row[column - 1] = ' ';
  return S_OK;
}
