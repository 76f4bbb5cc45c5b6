#pragma once
// The teletext programme guide as a broadcaster sends it, for tests and
// benchmarks: blocks of the guide application (ETS 300 707: bundle
// inventory, application information, programme information) packed into
// the rows of page 1DF in the page format "clean" of ETS 300 708 (a
// Hamming 8/4 block pointer opening every row, blocks opened by a
// separator and a structure header of application id and size, fillers
// up to the next block start), then carried as teletext packets (made with
// libzvbi's vbi_ham8 and vbi_par8) in sliced frames.
//
// A block is its raw bytes: the Hamming-coded nibbles of its control part
// (low nibble of each byte first) followed by its texts with odd parity.
// `SEpgBlockParts` keeps the control bytes and the texts apart so that a
// test can change them before the block is finished.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "testing/teletext/teletext_stream.h"

// ---- blocks ------------------------------------------------------------------------------------
struct SEpgNetwork {
  unsigned cni = 0;          // 16 bits
  unsigned localTimeOffset = 0;  // 8 bits
  unsigned days = 0;         // 5 bits
  std::string name;          // up to 31 characters
  unsigned alphabet = 0;     // 7 bits
  unsigned firstBlock = 0;
  unsigned lastBlock = 0;
  unsigned secondLastBlock = 0;
  unsigned addInfo = 0;      // 11 bits
};

struct SEpgApplication {
  unsigned applicationId = 1;
  unsigned version = 0;      // 6 bits
  unsigned version2 = 0;     // 6 bits
  std::array<unsigned, 6> counters{};
  unsigned thisNetwork = 0;
  std::string serviceName;   // up to 31 characters
  std::vector<SEpgNetwork> networks;
};

struct SEpgProgramme {
  unsigned applicationId = 1;
  unsigned blockNumber = 0;  // 16 bits
  unsigned features = 0;     // 12 bits
  unsigned network = 0;
  unsigned mjd = 0;
  unsigned startHour = 0;    // numbers; sent as BCD
  unsigned startMinute = 0;
  unsigned stopHour = 0;
  unsigned stopMinute = 0;
  unsigned label = 0;        // 20 bits
  unsigned parentalRating = 0;   // 4 bits
  unsigned editorialRating = 0;  // 3 bits
  std::vector<unsigned> themes;  // up to 7
  std::vector<unsigned> sortCriteria;  // up to 7
  unsigned descriptors = 0;  // up to 63, sent as zeros
  bool backgroundReuse = false;
  unsigned backgroundRef = 0;
  std::string title;
  std::string shortInfo;
  unsigned longInfoCoding = 0;  // 0 and 1 carry a long information
  std::string longInfo;
  // Escape entries (three bytes each) sent before each text's length.
  unsigned titleEscapes = 0;
};

struct SEpgBundleEntry {
  unsigned applicationId = 0;
  unsigned value = 0;
};

// A block before it is finished: the control bytes from byte 5 on
// (bytes 0-4 are the structure header, checksum, block length and type,
// filled by FinishBlock) and the texts.
struct SEpgBlockParts {
  unsigned applicationId = 1;
  unsigned blockType = 0;
  std::vector<BYTE> control;  // from byte 5
  std::string texts;          // sent with odd parity after the control part
  unsigned flags = 0;         // the low two bits of byte 5 of the block
};

struct SEpgFinishOptions {
  std::optional<unsigned> blockLength;  // the block length field (else the control part's)
  std::optional<unsigned> size;         // the structure header's size (else the bytes that follow it)
  int checksumDelta = 0;                // added to the right checksum
};

SEpgBlockParts ApplicationParts(const SEpgApplication& ai);
SEpgBlockParts ProgrammeParts(const SEpgProgramme& pi);
// A bundle inventory (application 0): the checksum, then the entry count
// and two bytes per entry.
std::vector<BYTE> BundleInventoryBlock(const std::vector<SEpgBundleEntry>& entries, int checksumDelta = 0);

// The raw bytes of a block: structure header, checksum, block length and
// type, the control bytes (every nibble Hamming 8/4 coded), then the texts
// with odd parity.
std::vector<BYTE> FinishBlock(const SEpgBlockParts& parts, const SEpgFinishOptions& options = {});
std::vector<BYTE> ApplicationBlock(const SEpgApplication& ai);
std::vector<BYTE> ProgrammeBlock(const SEpgProgramme& pi);

// ---- pages -------------------------------------------------------------------------------------
using EpgRow = std::array<BYTE, 40>;

struct SEpgPage {
  int subcode = 0;            // CI in S1, rows in S2 and S4, stream in S3
  std::vector<EpgRow> rows;   // rows 1 ... n
};

struct SEpgPageOptions {
  int stream = 0;             // 0 or 1 (S3); 2 and more for tests
  int rowsPerPage = 20;       // 1-24 (25-31 for tests)
  int firstContinuity = 0;
  // A block starts at the next block position after the one before
  // (the standard's packing); with `blockGap` more fillers go between.
  int blockGap = 0;
};

// Packs blocks one after another into pages of one stream: a separator
// opens every block at a block position (1 + 3k), fillers (Hamming 3) run
// up to the next one, and every row's first byte points at the first
// block that starts in it (13 when none does). The last page is filled up
// with fillers.
std::vector<SEpgPage> PackGuidePages(const std::vector<std::vector<BYTE>>& blocks, const SEpgPageOptions& options);

// The page's subcode: continuity index, row count, stream.
int GuideSubcode(int continuity, int rows, int stream);

// The packets of a page of the guide (header, then rows 1 ... n as raw
// bytes) on `magazine` and page byte `page` (0xDF).
std::vector<TtxPacket> GuidePagePackets(const SEpgPage& page, int magazine = 1, int pageByte = 0xDF);
// A header alone that closes the page sent before it (a page of no rows).
TtxPacket GuideClosingHeader(int subcode, int magazine = 1, int pageByte = 0xDF);
// A row packet with 40 raw data bytes.
TtxPacket GuideRowPacket(int magazine, int row, const EpgRow& data);

// Packets in sliced frames of `linesPerFrame` lines (16 a field, lines
// 7-22 and 320-335; 32 a frame).
std::vector<SlicedFrame> GuideFrames(const std::vector<TtxPacket>& packets, unsigned linesPerFrame = 32);

// ---- a guide ---------------------------------------------------------------------------------------
// A guide of `networks` networks and `programmes` programmes (spread over
// the networks, one hour each from 06:00 of `mjd`, with titles, short and
// some long information), as the blocks a broadcaster sends: the AI first,
// then the programmes.
struct SEpgGuide {
  SEpgApplication ai;
  std::vector<SEpgProgramme> programmes;
};
SEpgGuide MakeGuide(int networks, int programmes, unsigned mjd);
std::vector<std::vector<BYTE>> GuideBlocks(const SEpgGuide& guide);
// All blocks as the packets of page 1DF (pages of 23 rows on stream 0),
// with a closing header, and before them page 8FF's header and a packet
// 8/30 format 1 with the time given (`mjd`, hour, minute; neither when
// `withTime` is false).
std::vector<TtxPacket> GuidePackets(const std::vector<std::vector<BYTE>>& blocks, bool withTime = false,
                                    unsigned mjd = 0, int hour = 0, int minute = 0);

// The guide page's rows among libzvbi-sliced lines, in order: packets of
// page `pageByte` of magazine `magazine` from each header of that page to
// the next header of the magazine (row number and 40 data bytes).
struct SGuideRow {
  int row;
  EpgRow data;
  bool operator==(const SGuideRow&) const = default;
};
std::vector<SGuideRow> GuideRowsOf(const std::vector<SlicedFrame>& frames, int magazine = 1, int pageByte = 0xDF);
