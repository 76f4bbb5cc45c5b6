#pragma once
// The teletext records that cross between the teletext library, the VBI
// decoder filter and their hosts: the page record `tTextpage`, the station
// record `tVTS_TSP_STATION`, the VBI sample format `tVbiFormat` and the
// ids of the decoder's events with the callback that carries them.
//
// A page number is the magazine times 256 plus the BCD page byte (tens in
// bits 4-7, units in bits 0-3): 0x100-0x899 are the display pages.

#include <cstddef>
#include <cstdint>

#include "platform/win/types.h"

// ---- page record -------------------------------------------------------------------------------
constexpr int kTextpageRows = 25;
constexpr int kTextpageColumns = 40;
constexpr int kTextpageDataBytes = kTextpageRows * kTextpageColumns;  // 1,000
constexpr int kTextpageLinkEntries = kTextpageDataBytes;             // 1,000 16-bit entries

// Row masks with a fixed meaning: rows 0 and 24 (a page just opened), all
// 25 rows (the header carried C4, erase page), and the least mask of a
// complete page (rows 0-23).
constexpr DWORD kRowMaskOpened = 0x1000001;
constexpr DWORD kRowMaskAll = 0x1FFFFFF;
constexpr DWORD kRowMaskComplete = 0xFFFFFF;

// Control bits of the header (`controlBits`): Cn in bit n - 2.
constexpr WORD kControlErasePage = 1u << 2;      // C4
constexpr WORD kControlNewsflash = 1u << 3;      // C5
constexpr WORD kControlSubtitle = 1u << 4;       // C6
constexpr WORD kControlSuppressHeader = 1u << 5; // C7
constexpr WORD kControlUpdate = 1u << 6;         // C8
constexpr WORD kControlInterrupted = 1u << 7;    // C9
constexpr WORD kControlInhibit = 1u << 8;        // C10
constexpr WORD kControlSerial = 1u << 9;         // C11

// A cell link (`cellLinks`): 0x4000 | X, X a page number from 0x100, 1 the
// next-page and 2 the previous-page command; 0 no link.
constexpr WORD kCellLink = 0x4000;

// The page record. In memory `data` and `cellLinks` are real pointers; the
// 68-byte file form (WriteTextpageFileForm) is written field by field with
// the same offsets and zeros in place of the two references, which a
// reader never takes for addresses.
struct tTextpage {
  std::int32_t magazine;        // 1-8 (the page store also keeps 9)
  std::int32_t page;            // page byte; -1 while no valid page is open
  std::int32_t subcode;         // S4 << 12 | S3 << 8 | S2 << 4 | S1
  std::int32_t maxSubpage;      // highest subpage stored for this page
  std::int32_t nationalOption;  // C12 * 4 + C13 * 2 + C14; 1 when unreadable
  std::int32_t flofLinks[6];    // X/27/0 links as page numbers, 0 none
  std::int32_t linkDesignation; // designation code of the last X/27
  std::int32_t linkControl;     // link control nibble of X/27/0
  WORD keyMap;                  // link index per coloured key, a nibble each
  WORD controlBits;             // C4-C11 in bits 2-9
  DWORD rowMask;                // bit r: row r holds received data
  BYTE* data;                   // 25 x 40 cells, parity bits as received
  WORD* cellLinks;              // 1,000 link entries, or none
};

static_assert(offsetof(tTextpage, flofLinks) == 20);
static_assert(offsetof(tTextpage, keyMap) == 52);
static_assert(offsetof(tTextpage, rowMask) == 56);

constexpr std::size_t kTextpageFileBytes = 68;

// The 68-byte file form of a page record, little-endian; bytes 60-67 (the
// two references) are zero.
inline void WriteTextpageFileForm(const tTextpage& page, BYTE out[kTextpageFileBytes]) {
  auto put32 = [out](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
  };
  auto put16 = [out](std::size_t at, std::uint16_t value) {
    out[at] = static_cast<BYTE>(value);
    out[at + 1] = static_cast<BYTE>(value >> 8);
  };
  put32(0, static_cast<std::uint32_t>(page.magazine));
  put32(4, static_cast<std::uint32_t>(page.page));
  put32(8, static_cast<std::uint32_t>(page.subcode));
  put32(12, static_cast<std::uint32_t>(page.maxSubpage));
  put32(16, static_cast<std::uint32_t>(page.nationalOption));
  for (std::size_t i = 0; i < 6; ++i) put32(20 + 4 * i, static_cast<std::uint32_t>(page.flofLinks[i]));
  put32(44, static_cast<std::uint32_t>(page.linkDesignation));
  put32(48, static_cast<std::uint32_t>(page.linkControl));
  put16(52, page.keyMap);
  put16(54, page.controlBits);
  put32(56, page.rowMask);
  put32(60, 0);
  put32(64, 0);
}

// ---- subtitle and newsflash pages ---------------------------------------------------------------
// The pages with C6 (subtitle) or C5 (newsflash) set that the page store
// has seen, as it hands them out: a record and two arrays, three blocks of
// the task allocator (platform/com/task_memory.h) that the receiver frees
// with CoTaskMemFree. An empty list has no array (null).
struct tSubtitlePage {
  std::int32_t pageNumber;      // magazine * 256 + page byte
  std::int32_t nationalOption;
  std::int32_t controlBits;     // C4-C11 in bits 2-9
};
static_assert(sizeof(tSubtitlePage) == 12);

struct tSubtitlePages {
  std::int32_t subtitleCount;
  tSubtitlePage* subtitles;
  std::int32_t newsflashCount;
  tSubtitlePage* newsflashes;
};

// ---- station record ----------------------------------------------------------------------------
// Flags of the station record.
constexpr DWORD kStationVpsSeen = 0x20000;
constexpr DWORD kStationTeletextSeen = 0x40000;
constexpr DWORD kStationGuidePageSeen = 0x80000;

// Indexes of the four CNI sources.
constexpr int kCniPacket830Format1 = 0;
constexpr int kCniPacket830Format2 = 1;
constexpr int kCniPacketX26 = 2;
constexpr int kCniVps = 3;

// The station record (40 bytes, the same layout in memory and on the wire).
struct tVTS_TSP_STATION {
  WORD cni[4];       // by source: 8/30 format 1, 8/30 format 2, X/26, VPS
  char name[20];     // zero-terminated
  DWORD channelId;
  DWORD flags;       // kStation*Seen
  BYTE reserved[4];
};
static_assert(sizeof(tVTS_TSP_STATION) == 40);
static_assert(offsetof(tVTS_TSP_STATION, name) == 8);
static_assert(offsetof(tVTS_TSP_STATION, channelId) == 28);
static_assert(offsetof(tVTS_TSP_STATION, flags) == 32);

// ---- VBI sample format -------------------------------------------------------------------------
// The format of raw VBI samples, laid out as the capture drivers' VBI info
// header (44 bytes). A V4L2 VBI device's format maps to it through
// VbiFormatFromV4l2 (libs/teletext/core/vbi_synch.h).
struct tVbiFormat {
  DWORD startLine;
  DWORD endLine;
  DWORD samplingFrequency;  // Hz
  DWORD minLineStartTime;
  DWORD maxLineStartTime;
  DWORD actualLineStartTime;
  DWORD actualLineEndTime;
  DWORD videoStandard;
  DWORD samplesPerLine;
  DWORD strideInBytes;
  DWORD bufferSize;
};
static_assert(sizeof(tVbiFormat) == 44);

// ---- decoder events ----------------------------------------------------------------------------
// Every event carries its id, the current channel id, two pointer-sized
// values (a record and a buffer, as addresses), and a count.
constexpr DWORD VBIDATA_EVENT_RESET = 0x02030801;      // 0, 0, 0
constexpr DWORD VBIDATA_EVENT_PAGE_DONE = 0x23035F10;  // tTextpage*, page data, 1000
constexpr DWORD VBIDATA_EVENT_STATION = 0x23035F12;    // 0, tVTS_TSP_STATION*, 40
constexpr DWORD VBIDATA_EVENT_HEADER = 0x23035F13;     // tTextpage*, 0, 0
constexpr DWORD VBIDATA_EVENT_PACKET27 = 0x23035F14;   // tTextpage*, 42-byte packet, 42
// Line-21 captions and XDS (NTSC decoder): the first value is 0.
constexpr DWORD VBIDATA_EVENT_CAPTION = 0x23035F80;           // 0, caption text, its length
constexpr DWORD VBIDATA_EVENT_XDS_NETWORK = 0x23035F90;       // 0, 512-byte XDS block, 512
constexpr DWORD VBIDATA_EVENT_XDS_CALLSIGN = 0x23035F91;      // 0, 512-byte XDS block, 512
constexpr DWORD VBIDATA_EVENT_XDS_TITLE = 0x23035F92;         // 0, 512-byte XDS block, 512
constexpr DWORD VBIDATA_EVENT_XDS_DESCRIPTION = 0x23035F93;   // 0, 512-byte XDS block, 512
constexpr DWORD VBIDATA_EVENT_XDS_ADVISORY = 0x23035F94;      // 0, 512-byte XDS block, 512

using VBIDATA_EVENT_CALLBACK = HRESULT (*)(DWORD eventId, WORD channelId, std::uintptr_t first,
                                           std::uintptr_t second, LONG third);
