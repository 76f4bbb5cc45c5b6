#pragma once
// TOP and FLOF navigation: the coloured row 24 of a shown page and the
// targets of its coloured keys.
//
// From TOP it keeps the titled pages of the Additional Information Table
// (page byte 0xF2; the other TOP tables are not used): at most 100 titles,
// kept in arrival order with an index sorted by page number. The TOP row
// offers "-" (previous page), "+" (next page) and the titles of the
// previous and next titled page. From FLOF (packet X/27/0) it decodes the
// six linked pages of a page and gives the colour fields of a transmitted
// row 24 their links and keys. It also holds the teletext Hamming codes.
//
// The TOP state is saved in the page store file: "TOP" and a NUL, a
// 420-byte state (a reference field written as 0 and never read, a
// reserved word, the title count n, the next and the previous titled page
// of the last TOP row, 100 entry indices in page order), then n entries of
// 20 bytes (page number, a 16-byte title of at most 12 characters).
//
// Not thread-safe: the page store calls it under its own lock.

#include <array>
#include <cstdint>
#include <string>

#include "idl/teletext.h"

class CTtxArchive;

// One title entry (20 bytes in the file).
struct STopTitle {
  std::int32_t pageNumber = 0;  // magazine * 256 + page byte
  char title[16] = {};          // at most 12 characters, NUL-padded
};

// Key flags (GetFlags): the red, green, yellow and blue keys have a target,
// link 5 (index) and link 6 exist; a row was built; it came from FLOF.
constexpr DWORD kNavFlagRed = 0x01;
constexpr DWORD kNavFlagGreen = 0x02;
constexpr DWORD kNavFlagYellow = 0x04;
constexpr DWORD kNavFlagBlue = 0x08;
constexpr DWORD kNavFlagLink5 = 0x10;
constexpr DWORD kNavFlagLink6 = 0x20;
constexpr DWORD kNavFlagBuilt = 0x1000;
constexpr DWORD kNavFlagFlof = 0x2000;

// Cell links of the TOP row's "+" and "-" fields: the commands next page
// and previous page.
constexpr WORD kLinkNextPage = kCellLink | 1;
constexpr WORD kLinkPreviousPage = kCellLink | 2;

// The tag of the TOP block in the page store file.
constexpr char kTopFileTag[4] = {'T', 'O', 'P', 0};

class CTtxTopNav {
 public:
  static constexpr int kMaxTitles = 100;
  static constexpr int kTitleChars = 12;
  static constexpr std::size_t kStateBytes = 420;
  static constexpr std::size_t kEntryBytes = 20;

  CTtxTopNav() = default;
  virtual ~CTtxTopNav() = default;
  CTtxTopNav(const CTtxTopNav&) = delete;
  CTtxTopNav& operator=(const CTtxTopNav&) = delete;

  // Storing: nothing without titles, else "TOP" and a NUL, the state and
  // the entries; 0, E_FAIL when a write fails. Loading (the tag already
  // read): the state and its entries replace the titles and the AIT
  // counts as seen; 0. A state or entries cut short, a count above 100 or
  // an entry index outside 0..n-1: E_FAIL and the titles as they were.
  virtual HRESULT Serialize(CTtxArchive& archive);
  // The FLOF row of a page with link 1, a cell buffer and a link table
  // (else E_FAIL): the key map and the link cells of row 24 from its
  // colour fields. 0.
  virtual HRESULT BuildFlofRow(tTextpage* page);
  // Packet X/27 (42 bytes: address, designation, data) of `page`: the
  // designation code, and for designation 0 the six links and the link
  // control. E_FAIL without a page or packet, else 0.
  virtual HRESULT DecodeX27(tTextpage* page, const BYTE* packet, int ignored);
  // The German national characters of a NUL-terminated text in Latin-1,
  // every byte masked with 0x7F first; in place; returns the text.
  virtual char* ToLatin1String(char* text);
  // Row 24 of a page: the TOP row when titles are known, else the FLOF row
  // when the page has link 1, else nothing (1). E_FAIL without a page or
  // cell buffer. The flags start from 0.
  virtual HRESULT BuildNavRow(tTextpage* page);
  // No titles, no flags, no AIT seen.
  virtual void Clear();
  // A titled page: 0; 1 (refused) for a magazine outside 0-8, a page byte
  // with a digit above 9, page 0 of magazine 0, 100 titles held, or a page
  // already listed. Codes below 0x20 become spaces, the first "^" a "~";
  // at most 12 characters.
  virtual HRESULT AddTitle(int magazine, int page, const char* title);
  // An AIT page (page byte 0xF2 with a cell buffer, else 1): two entries a
  // row for each row 1-23 present. 0.
  virtual HRESULT DecodeAit(const tTextpage* page);
  // Hamming 8/4 with single-error correction; 255 for two errors.
  virtual BYTE Hamming84(BYTE byte) const;
  // ORs the key flags into `flags` and returns them.
  virtual DWORD GetFlags(DWORD& flags) const;
  // Hamming 24/18 encoding (D1 in bit 0; the first byte sent in bits
  // 16-23).
  virtual DWORD Hamming2418(DWORD data) const;

  // The title of a page ("" when it has none) and the count of titles.
  std::string TitleOf(int pageNumber) const;
  int TitleCount() const { return m_count; }
  bool AitSeen() const { return m_bAitSeen; }
  // The titled pages that the last TOP row named (0 before any).
  int NextTitlePage() const { return m_nNextTitle; }
  int PreviousTitlePage() const { return m_nPrevTitle; }

 private:
  HRESULT BuildTopRow(tTextpage* page);
  HRESULT LoadState(CTtxArchive& archive);

  int m_nNextTitle = 0;
  int m_nPrevTitle = 0;
  DWORD m_nFlags = 0;
  bool m_bAitSeen = false;
  // The TOP state.
  std::int32_t m_reserved = 0;
  int m_count = 0;
  std::array<std::int32_t, kMaxTitles> m_order{};  // entry indices by page number
  std::array<STopTitle, kMaxTitles> m_titles{};    // in arrival order
};
