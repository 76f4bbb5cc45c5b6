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

// ---- the sink a VBI decoder filter feeds ------------------------------------------------------
struct IMediaSample;

// What a VBI decoder filter calls for every sample and for its notices. The
// teletext library's data-process classes put this first in their layout,
// so a pointer to one of them is directly usable as this pointer.
class CVBIDecodeInterface {
 public:
  virtual ~CVBIDecodeInterface() = default;
  // One VBI sample. 0: taken; 1: declined (the filter decodes it itself);
  // anything else: failed (the filter decodes it as well).
  virtual long VBICallback(unsigned char* data, long length, IMediaSample* sample) = 0;
  // One decoder notice (the VBIDATA_EVENT family): id, channel id, p, q, n.
  virtual long VBIDataCallback(unsigned long eventId, unsigned short channelId, void* p, void* q,
                               int n) = 0;
  virtual long VBIGetVtsStation(tVTS_TSP_STATION* station) = 0;
  virtual long VBIChannelChanged() = 0;
  virtual long EPG_Process(unsigned short a, unsigned long recordKind, void* record) = 0;
};

// Notices a VBI decoder filter forwards to its sink besides the decoder's own.
constexpr DWORD VBIDATA_EVENT_VBI_FORMAT = 0x23035F15;         // 0, 44-byte tVbiFormat, 44
constexpr DWORD VBIDATA_EVENT_RENDER_CALLBACKS = 0x23035F16;   // renderer callback pair

// ---- programme guide records -------------------------------------------------------------------
// The records of the teletext programme guide (page 1DF), as the guide's
// block decoder hands them to the guide database and as the database
// hands them to the guide windows and to hosts. In memory the references
// are real pointers; the guide's block file and its flat forms write each
// record field by field at the offsets noted (100, 84 and 88 bytes), a
// reference as 1 when its text or table is present and 0 otherwise, and a
// reader never takes those slots for addresses.
//
// Texts are 8-bit: the decoder's national mapping gives code page 1252
// (Ä Ö Ü ä ö ü ß as 0xC4 0xD6 0xDC 0xE4 0xF6 0xFC 0xDF); their lengths are
// single bytes of the format, so they stay 8-bit in the records and the
// file and are turned into UTF-8 where they are drawn.

// A packed guide time: bits 31-16 the Modified Julian Date, bits 15-8 the
// hour and bits 7-0 the minute, both as two BCD digits. A time of day
// alone is the low 16 bits.
constexpr DWORD PackGuideTime(DWORD mjd, BYTE hourBcd, BYTE minuteBcd) {
  return (mjd << 16) | (static_cast<DWORD>(hourBcd) << 8) | minuteBcd;
}

constexpr std::size_t kGuideTextChars = 64;  // 63 characters and a NUL

// One network of the application information (file form 84 bytes).
struct tAINetwork {
  DWORD cni;              // 0: 16 bits used
  BYTE localTimeOffset;   // 4
  BYTE days;              // 5: days covered, 5 bits
  BYTE nameLength;        // 6: 5 bits
  BYTE alphabet;          // 7: 7 bits
  WORD firstBlock;        // 8
  WORD lastBlock;         // 10
  WORD secondLastBlock;   // 12
  WORD addInfo;           // 14: 11 bits; the length of `text` when it is set
  char name[kGuideTextChars];  // 16: upper case, NUL-terminated
  char* text;             // 80: an optional text; never filled by the decoder
};
static_assert(offsetof(tAINetwork, firstBlock) == 8);
static_assert(offsetof(tAINetwork, addInfo) == 14);
static_assert(offsetof(tAINetwork, name) == 16);
static_assert(offsetof(tAINetwork, text) == 80);

// The application information (file form 100 bytes).
struct tAI {
  BYTE reserved0[8];       // 0
  BYTE version;            // 8: 6 bits
  BYTE version2;           // 9: 6 bits
  WORD counters[6];        // 10-21
  BYTE networkCount;       // 22
  BYTE thisNetwork;        // 23: the network that sends the guide
  BYTE serviceNameLength;  // 24: 5 bits
  BYTE reserved25[7];      // 25-31
  tAINetwork* networks;    // 32: `networkCount` entries
  char serviceName[kGuideTextChars];  // 36 in the file form (40 in memory)
};
static_assert(offsetof(tAI, counters) == 10);
static_assert(offsetof(tAI, networkCount) == 22);
static_assert(offsetof(tAI, serviceNameLength) == 24);
static_assert(offsetof(tAI, networks) == 32);

// Flags of a programme (`tPI::flags`).
constexpr DWORD kPINetworkByCni = 0x80000000u;  // `cni` names the network, not `network`

// The programme information (file form 88 bytes).
struct tPI {
  WORD blockNumber;       // 0
  WORD featureFlags;      // 2: 12 bits
  BYTE network;           // 4: index into the network table
  BYTE reserved5[3];      // 5-7
  DWORD start;            // 8: packed guide time
  WORD stop;              // 12: BCD hour << 8 | BCD minute
  BYTE reserved14[6];     // 14-19
  DWORD label;            // 20: programme identification label, 20 bits
  BYTE parentalRating;    // 24: 4 bits
  BYTE editorialRating;   // 25: 3 bits
  BYTE themeCount;        // 26: 3 bits
  BYTE sortCount;         // 27: 3 bits
  BYTE descriptorCount;   // 28: 6 bits
  BYTE backgroundReuse;   // 29: 1 bit
  BYTE reserved30;        // 30
  BYTE titleLength;       // 31
  WORD backgroundRef;     // 32: only with `backgroundReuse`
  BYTE reserved34;        // 34
  BYTE shortInfoLength;   // 35
  BYTE longInfoCoding;    // 36: 3 bits
  BYTE reserved37[2];     // 37-38
  BYTE longInfoLength;    // 39
  BYTE reserved40[9];     // 40-48
  BYTE themes[4];         // 49-52
  BYTE sortCriteria[4];   // 53-56
  BYTE reserved57[3];     // 57-59
  DWORD cni;              // 60: with kPINetworkByCni
  DWORD flags;            // 64
  void* reserved68;       // 68: always null
  char* title;            // 72
  char* info;             // 76: the programme chain's information text
  char* shortInfo;        // 80
  char* longInfo;         // 84
};
static_assert(offsetof(tPI, start) == 8);
static_assert(offsetof(tPI, stop) == 12);
static_assert(offsetof(tPI, label) == 20);
static_assert(offsetof(tPI, titleLength) == 31);
static_assert(offsetof(tPI, backgroundRef) == 32);
static_assert(offsetof(tPI, shortInfoLength) == 35);
static_assert(offsetof(tPI, longInfoLength) == 39);
static_assert(offsetof(tPI, themes) == 49);
static_assert(offsetof(tPI, sortCriteria) == 53);
static_assert(offsetof(tPI, cni) == 60);
static_assert(offsetof(tPI, flags) == 64);

// Display flags of a programme (`tProgramming::displayFlags`).
constexpr DWORD kProgBeginsBefore = 0x1;     // begins before the shown range
constexpr DWORD kProgEndsAfter = 0x2;        // ends after the shown range
constexpr DWORD kProgStereo = 0x10;          // "ST"
constexpr DWORD kProgTwoChannel = 0x20;      // "DT"
constexpr DWORD kProgSurround = 0x40;        // "SU"
constexpr DWORD kProgWideScreen = 0x80;      // "WS"
constexpr DWORD kProgPalPlus = 0x100;        // "P+"
constexpr DWORD kProgDigital = 0x200;        // "DI"
constexpr DWORD kProgEncrypted = 0x400;      // "VS"
constexpr DWORD kProgLive = 0x800;           // "LV"
constexpr DWORD kProgRepeat = 0x1000;        // "WH"
constexpr DWORD kProgSubtitles = 0x2000;     // "UT"
constexpr DWORD kProgKeptOnRefill = 0x0FF00000;  // bits 20-27 survive a refill
constexpr DWORD kProgFilled = 0x8000000;     // the node has been filled once
constexpr DWORD kProgPressed = 0x10000000;   // the programme's cell is being pressed

// The data of one programme of a network's chain. Strings and the copy of
// the source record are owned by the chain's node.
struct tProgramming {
  RECT* cell;              // screen rectangle of the programme's cell, or null
  DWORD networkIndex;      // written when the guide is saved
  DWORD start;             // packed guide time
  WORD stop;               // time of day
  DWORD displayFlags;      // kProg*
  WORD firstTheme;
  BYTE minimumAge;
  DWORD titleLength;
  DWORD shortInfoLength;
  DWORD longInfoLength;
  char* title;
  char* shortInfo;
  char* longInfo;
  char* tooltip;           // cached by the programme's button
  char* info;              // the title with its marks: "Title (ST,WS,16+)"
  tPI* pi;                 // the source record, its texts pointing at the above
};

// Record codes of the guide: what the block decoder notifies and what the
// guide database takes.
constexpr DWORD kGuideBundleInventory = 0x100;
constexpr DWORD kGuideApplicationInfo = 0x101;   // tAI
constexpr DWORD kGuideProgrammeInfo = 0x102;     // tPI
constexpr DWORD kGuideStationTime = 0x180;       // the 64-byte packet 8/30 block
constexpr DWORD kGuideShortTime = 0x183;         // MJD (bytes 0-1), minute (5), hour (6)
constexpr DWORD kGuideSerialisedAI = 0x23035F60;
constexpr DWORD kGuideSerialisedPI = 0x23035F61;
