#pragma once
// Teletext and VPS made with libzvbi's encoders (vbi_ham8, vbi_par8,
// vbi_ham24p, vbi_encode_vps_cni), carried as libzvbi's sliced lines and
// turned into the shapes the VBI decoder takes: 43-byte sliced records,
// DVB data units (vbi_dvb_multiplex_sliced) and DVB PES packets
// (vbi_dvb_pes_mux_new). CZvbiReference decodes the same lines with
// libzvbi's own decoder (vbi_decode), for comparison.

#include <libzvbi.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "idl/teletext.h"
#include "platform/win/types.h"

using TtxPacket = std::array<BYTE, 42>;
using VpsBytes = std::array<BYTE, 13>;
// The lines of one frame in line order (first field 7-22, second field
// 320-335; VPS on line 16).
using SlicedFrame = std::vector<vbi_sliced>;

// ---- packets -----------------------------------------------------------------------------------
struct SHeaderFields {
  int magazine = 1;  // 1-8
  int page = 0;      // page byte, hexadecimal digits allowed
  int subcode = 0;   // S4 << 12 | S3 << 8 | S2 << 4 | S1
  WORD control = 0;  // C4-C11 in bits 2-9 (kControl*)
  int national = 0;  // C12 * 4 + C13 * 2 + C14
  std::string text;  // the 32 header characters (padded with spaces)
};
TtxPacket MakeHeader(const SHeaderFields& fields);
// A display row (1-24) of 40 characters (padded with spaces), odd parity.
TtxPacket MakeRow(int magazine, int row, std::string_view text);
// The packet address alone (magazine, packet number).
void PutAddress(TtxPacket& packet, int magazine, int row);
// Packet X/26 with designation 0 and 13 triplets of 18 data bits (D1 in
// bit 0).
TtxPacket MakeX26(int magazine, const std::array<unsigned, 13>& triplets);
// Packet X/27/0: six links given as page numbers (magazine * 256 + page
// byte, magazine bits sent relative to `magazine`) with subcode 0x3F7F,
// and the link control nibble.
TtxPacket MakeX27Links(int magazine, const std::array<int, 6>& links, int linkControl);

struct S8301Fields {
  int initialPage = 0x100;  // magazine * 256 + page byte
  int initialSubcode = 0;
  WORD networkId = 0;       // bytes 9 and 10 as sent, low byte first
  BYTE offsetByte = 0;      // byte 11: bit 6 sign, bits 1-5 half hours
  unsigned mjd = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::string text4;        // bytes 18-21
  std::string status;       // bytes 22-41
};
TtxPacket MakePacket830Format1(const S8301Fields& fields, int designation = 0);

struct S8302Fields {
  int initialPage = 0x100;
  int initialSubcode = 0;
  int lci = 0;
  int luf = 0;
  int prf = 0;
  int pcs = 0;
  int mi = 0;
  unsigned cni = 0;  // 16 bits
  int day = 1;
  int month = 1;
  int hour = 0;
  int minute = 0;
  int pty = 0;
  std::string status;
};
TtxPacket MakePacket830Format2(const S8302Fields& fields, int designation = 2);

// VPS bytes 3-15 carrying a CNI; `byte5` is VPS byte 5 (bit 5 tells ARD
// from ZDF for CNI 0xDC3).
VpsBytes MakeVps(unsigned cni, BYTE byte5 = 0);

vbi_sliced TeletextLine(const TtxPacket& packet, unsigned line);
vbi_sliced VpsLine(const VpsBytes& vps);

// ---- shapes ------------------------------------------------------------------------------------
// A 43-byte record per line: flag byte 1, then the 42 packet bytes or the
// 13 VPS bytes (zeros after them).
std::vector<BYTE> SlicedRecords(const SlicedFrame& frame);
// Each frame's records as a capture hands them over, a buffer per field:
// the first 16 lines, then the rest when there are more.
std::vector<std::vector<BYTE>> SlicedFieldBuffers(const std::vector<SlicedFrame>& frames);
// One 46-byte data unit per line (data_identifier 0x10 form).
std::vector<std::vector<BYTE>> DataUnits(const SlicedFrame& frame);
// One PES packet per frame from libzvbi's PES multiplexer.
std::vector<std::vector<BYTE>> PesPackets(const std::vector<SlicedFrame>& frames);

// ---- streams -----------------------------------------------------------------------------------
// What the test stream carries, for the checks.
struct STestStreamFacts {
  unsigned vpsCni = 0;
  S8301Fields format1;
  S8302Fields format2;
  TtxPacket format1Packet{};
  TtxPacket format2Packet{};
  TtxPacket x27Packet{};
  unsigned x26Triplet = 0;  // the data bits of the CNI triplet
};
// Four magazines (1, 2, 3, 8): pages with subcode 0 and subcodes 1-3,
// headers with C4, C5 and C6, page 8FF, page DF in magazines 1 and 2,
// X/26 with a CNI triplet, X/27/0, 8/30 formats 1 and 2, VPS in every
// frame; the carousel twice, then a closing header in each magazine.
std::vector<SlicedFrame> MakeTestStream(STestStreamFacts* facts);

// `seconds` of teletext, 16 lines a field and 25 frames a second: a
// carousel of 100 pages over eight magazines, every fifth page with four
// subpages. With `vpsCni` (not 0) the first field carries 15 teletext
// lines and VPS on line 16.
std::vector<SlicedFrame> MakeCarouselStream(int seconds, unsigned vpsCni = 0);

// What the navigation stream carries, for the checks.
struct SNavigationStreamFacts {
  unsigned vpsCni = 0;
  // The AIT's entries in the order sent (page number, title as sent); the
  // last one names a page listed before.
  std::vector<std::pair<int, std::string>> aitEntries;
  int flofPage = 0;            // the page with packet X/27/0 and a coloured row 24
  std::array<int, 6> flofLinks{};
  int subpagedPage = 0;        // subcodes 1-3, one per cycle
  int partialPage = 0;         // all rows in the first cycle, rows 1-3 after
  int subtitlePage = 0;        // C6, sent twice a cycle
  int newsflashPage = 0;       // C5 and C6
  std::vector<int> pages;      // every display page sent (subpaged page once)
  int cycles = 0;
};
// The header clock ("12:00:SS") of cycle `cycle`: columns 32-39 of row 0.
std::string NavigationStreamClock(int cycle);
// The text of row `row` of a page of the navigation stream in cycle
// `cycle` (the partial page's rows 1-3 change after the first cycle).
std::string NavigationRowText(int pageNumber, int row, int cycle);
// `cycles` carousels of eight magazines with TOP (a BTT on page 1F0 naming
// an AIT on 1F2), FLOF links, subtitle and newsflash pages, a page with
// subpages and a page sent whole once and then in part; VPS in every frame
// carries `vpsCni`; every header shows the clock of its cycle. Closing
// headers end the last pages of each magazine.
std::vector<SlicedFrame> MakeNavigationStream(int cycles, unsigned vpsCni, SNavigationStreamFacts* facts);

// `seconds` of teletext carrying all 800 display pages 100-899 in turn,
// every tenth with subcodes 1-4 (one per transmission), 23 rows each;
// 32 lines a frame, no VPS. The headers show a clock.
std::vector<SlicedFrame> MakeFullCarouselStream(int seconds);

// ---- libzvbi's decoding ------------------------------------------------------------------------
class CZvbiReference {
 public:
  CZvbiReference();
  ~CZvbiReference();
  CZvbiReference(const CZvbiReference&) = delete;
  CZvbiReference& operator=(const CZvbiReference&) = delete;

  // One frame of lines; the time advances by a frame.
  void Decode(const SlicedFrame& frame);

  struct SPage {
    int pgno;
    int subno;
    bool operator==(const SPage&) const = default;
  };
  std::vector<SPage> pages;  // VBI_EVENT_TTX_PAGE in order
  int cniVps = 0;            // the last VBI_EVENT_NETWORK's CNIs
  int cni8301 = 0;
  int cni8302 = 0;

  // The level 1 text of a cached page, 25 rows of 40 characters (Unicode);
  // empty when libzvbi has no such page.
  std::vector<unsigned> PageText(int pgno, int subno);
  // The TOP title of a page (vbi_page_title), "" when there is none.
  std::string PageTitle(int pgno);
  // The six navigation links of a cached page formatted with navigation
  // (vbi_fetch_vt_page), page numbers (0 none); empty when the page is
  // not cached.
  std::vector<int> NavigationLinks(int pgno, int subno);
  vbi_decoder* Decoder() { return m_vbi; }

 private:
  static void OnEvent(vbi_event* event, void* self);
  vbi_decoder* m_vbi;
  double m_time = 0;
};
