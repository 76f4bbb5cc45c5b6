/*
 * Fills in row 24 of a shown teletext page and the link targets of its coloured keys, from either
 * of two sources. AIT pages pass through DecodeAit and AddTitle into a title table that outlives
 * single pages, while an X/27 packet leaves its links in the page itself. BuildNavRow then clears
 * the key flags and chooses: stored titles win and the row is written anew, otherwise the page's
 * own links are laid over the colour fields already in its row. Decoding therefore has to come
 * before building. Serialize and LoadState carry the title table, but not the flags, through the
 * page store file.
 */
#include "libs/teletext/pages/top_nav.h"

#include <algorithm>
#include <cstring>

#include "libs/teletext/core/hamming.h"
#include "libs/teletext/pages/ttx_archive.h"

namespace {

constexpr int kNavRow = 24;
// Offset of row 24, used alike for the character buffer and for the cell link table, which share
// one layout.
constexpr int kRow24Start = kNavRow * kTextpageColumns;

// Spacing attributes of the rows built here.
constexpr BYTE kAlphaRed = 0x01;
constexpr BYTE kAlphaGreen = 0x02;
constexpr BYTE kAlphaYellow = 0x03;
constexpr BYTE kAlphaBlue = 0x04;
constexpr BYTE kAlphaCyan = 0x06;
constexpr BYTE kAlphaWhite = 0x07;
constexpr BYTE kTopNewBackground = 0x1D;
constexpr BYTE kAlphaBlack = 0x00;

// A page byte holds two decimal digits, one per nibble: 0x99 passes, 0x9A and 0xA0 do not.
bool ValidPageByte(int page) { return page >= 0 && page <= 0xFF && (page >> 4) <= 9 && (page & 0x0F) <= 9; }

// The key map nibble of a colour: red bits 12-15, green 8-11, yellow 4-7,
// blue 0-3.
int NibbleShift(BYTE colour) {
  switch (colour) {
    case kAlphaRed:
      return 12;
    case kAlphaGreen:
      return 8;
    case kAlphaYellow:
      return 4;
    // Blue lands here; BuildFlofRow has already turned cyan into blue and passes no colour outside
    // red to blue.
    default:
      return 0;
  }
}

}  // namespace

// ---- TOP -------------------------------------------------------------------------------------------

HRESULT CTtxTopNav::AddTitle(int magazine, int page, const char* title) {
  if (magazine < 0 || magazine > 8 || !ValidPageByte(page) || (magazine == 0 && page == 0)) return S_FALSE;
  if (m_count >= kMaxTitles) return S_FALSE;
  const int pageNumber = magazine * 256 + page;
  // The first title for a page stays, so an AIT page decoded again adds nothing and changes
  // nothing.
  for (int i = 0; i < m_count; ++i) {
    if (m_titles[static_cast<std::size_t>(i)].pageNumber == pageNumber) return S_FALSE;
  }
  STopTitle& entry = m_titles[static_cast<std::size_t>(m_count)];
  entry = STopTitle{};
  entry.pageNumber = pageNumber;
  bool tildeDone = false;
  // A null title still makes an entry, with empty text. The entry was zeroed above, so whatever
  // the loop leaves unwritten is NUL padding.
  for (int i = 0; title && i < kTitleChars && title[i] != 0; ++i) {
    char c = title[i];
    // The cast matters where char is signed: a byte such as 0xC4 would be negative there and be
    // taken for a control code.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    if (c == '^' && !tildeDone) {
      c = '~';
      tildeDone = true;
    }
    entry.title[i] = c;
  }
  // Only the index is sorted. The entries themselves never move, so the indices already in m_order
  // stay right.
  m_order[static_cast<std::size_t>(m_count)] = m_count;
  ++m_count;
  std::stable_sort(m_order.begin(), m_order.begin() + m_count, [this](std::int32_t a, std::int32_t b) {
    return m_titles[static_cast<std::size_t>(a)].pageNumber < m_titles[static_cast<std::size_t>(b)].pageNumber;
  });
  return S_OK;
}

HRESULT CTtxTopNav::DecodeAit(const tTextpage* page) {
  if (!page || !page->data || page->page != 0xF2) return S_FALSE;
  m_bAitSeen = true;
  for (int row = 1; row <= 23; ++row) {
    if (((page->rowMask >> row) & 1u) == 0) continue;
    for (int half = 0; half < 2; ++half) {
      // Each row holds two 20-byte entries: three Hamming digits at bytes 0 to 2 and the title at
      // bytes 8 to 19.
      const BYTE* entry = page->data + row * kTextpageColumns + half * 20;
      const BYTE magazine = ::Hamming84(entry[0]);
      const BYTE tens = ::Hamming84(entry[1]);
      const BYTE units = ::Hamming84(entry[2]);
      if (magazine == 0xFF || (tens == 0xFF && units == 0xFF)) continue;
      // A single failed digit reads as 15, which the title list refuses.
      const int pageByte = ((tens & 0x0F) << 4) | (units & 0x0F);
      char title[kTitleChars + 1] = {};
      int length = 0;
      for (; length < kTitleChars; ++length) {
        const char c = static_cast<char>(entry[8 + length] & 0x5F);
        if (c == 0) break;
        title[length] = c;
      }
      while (length > 0 && title[length - 1] == ' ') title[--length] = 0;
      // The result is ignored on purpose: a refused or repeated entry must not stop the remaining
      // ones.
      AddTitle(magazine, pageByte, title);
    }
  }
  return S_OK;
}

std::string CTtxTopNav::TitleOf(int pageNumber) const {
  for (int i = 0; i < m_count; ++i) {
    const STopTitle& entry = m_titles[static_cast<std::size_t>(i)];
    if (entry.pageNumber == pageNumber) return std::string(entry.title, strnlen(entry.title, kTitleChars));
  }
  return {};
}

// Needs a cell buffer and at least one title, both checked by BuildNavRow; with no titles the
// index m_count - 1 below would be -1. The link table may be absent, and then only the characters
// are written.
HRESULT CTtxTopNav::BuildTopRow(tTextpage* page) {
  BYTE* row = page->data + kRow24Start;
  WORD* links = page->cellLinks ? page->cellLinks + kRow24Start : nullptr;
  std::memset(row, ' ', kTextpageColumns);
  if (links) std::fill(links, links + kTextpageColumns, WORD{0});
  m_nFlags = kNavFlagBuilt | kNavFlagRed | kNavFlagGreen | kNavFlagYellow | kNavFlagBlue;
  // The keys follow the link cells of this row, not a key map of a FLOF
  // row built before.
  page->keyMap = 0;

  // Each field sets a colour, makes it the background with the next code, then picks the text
  // colour. The new background applies from its own cell, so the fields begin at columns 1, 6, 11
  // and 26.
  row[0] = kAlphaRed;
  row[1] = kTopNewBackground;
  row[2] = kAlphaBlack;
  row[3] = '-';
  row[4] = kAlphaGreen;
  row[6] = kTopNewBackground;
  row[7] = kAlphaBlack;
  row[8] = '+';
  row[10] = kAlphaYellow;
  row[11] = kTopNewBackground;
  row[12] = kAlphaBlue;
  row[26] = kTopNewBackground;
  row[27] = kAlphaYellow;

  // The titled pages around the shown one, wrapping at either end.
  const int shown = page->magazine * 256 + page->page;
  const STopTitle* next = nullptr;
  const STopTitle* previous = nullptr;
  // The walk is in page order, so the first larger number is the next page and the last smaller
  // one the previous. With titles 0x100, 0x200 and 0x300 and page 0x200 shown, that gives 0x300
  // and 0x100; the shown page is neither.
  for (int i = 0; i < m_count; ++i) {
    const STopTitle& entry = m_titles[static_cast<std::size_t>(m_order[static_cast<std::size_t>(i)])];
    if (entry.pageNumber > shown && !next) next = &entry;
    if (entry.pageNumber < shown) previous = &entry;
  }
  // Past the last title the next one is the first, and before the first the previous one is the
  // last. A single title serves as both.
  if (!next) next = &m_titles[static_cast<std::size_t>(m_order[0])];
  if (!previous) previous = &m_titles[static_cast<std::size_t>(m_order[static_cast<std::size_t>(m_count - 1)])];

  const std::size_t previousLength = strnlen(previous->title, kTitleChars);
  const std::size_t nextLength = strnlen(next->title, kTitleChars);
  // The lengths are at most 12, so the titles end by columns 24 and 39, the latter being the last
  // cell of the row. No NUL is copied, and shorter titles keep the spaces behind them.
  std::memcpy(row + 13, previous->title, previousLength);
  std::memcpy(row + 28, next->title, nextLength);

  if (links) {
    std::fill(links + 1, links + 6, kLinkPreviousPage);
    std::fill(links + 6, links + 11, kLinkNextPage);
    std::fill(links + 11, links + 26, static_cast<WORD>(kCellLink | previous->pageNumber));
    std::fill(links + 26, links + 40, static_cast<WORD>(kCellLink | next->pageNumber));
  }
  m_nNextTitle = next->pageNumber;
  m_nPrevTitle = previous->pageNumber;
  return S_OK;
}

// ---- FLOF ------------------------------------------------------------------------------------------

HRESULT CTtxTopNav::DecodeX27(tTextpage* page, const BYTE* packet, int /*ignored*/) {
  if (!page || !packet) return E_FAIL;
  const BYTE designation = ::Hamming84(packet[2]);
  page->linkDesignation = designation;
  // Other designations, and a code that failed to decode, leave the links and the link control as
  // they were.
  if (designation != 0) return S_OK;
  for (int i = 0; i < 6; ++i) {
    // Six groups of six bytes fill bytes 3 to 38, which puts the link control at byte 39. Bytes 2
    // and 4 of a group are not read.
    const BYTE* group = packet + 3 + 6 * i;
    const BYTE units = ::Hamming84(group[0]);
    const BYTE tens = ::Hamming84(group[1]);
    const BYTE s2 = ::Hamming84(group[3]);
    const BYTE s4 = ::Hamming84(group[5]);
    // Zero means no link, so a group that fails to decode or names page 0xFF also removes an older
    // link.
    page->flofLinks[i] = 0;
    if (units == 0xFF || tens == 0xFF || s2 == 0xFF || s4 == 0xFF) continue;
    const int pageByte = (tens << 4) | units;
    if (pageByte == 0xFF) continue;
    // The magazine bits are sent relative to the page's own magazine.
    const int relative = ((s2 >> 3) & 1) | (((s4 >> 2) & 3) << 1);
    // With s2 = 8 and s4 = 4 the relative value is 3, so a page in magazine 1 links to magazine 2.
    int magazine = (page->magazine & 0x0F) ^ relative;
    // Magazine 8 is 0 in the three transmitted bits. A page held as magazine 8 works too: 8 ^ 1
    // gives 9, which becomes 1.
    if (magazine == 0) magazine = 8;
    if (magazine > 8) magazine -= 8;
    page->flofLinks[i] = magazine * 256 + pageByte;
  }
  const BYTE control = ::Hamming84(packet[3 + 36]);
  page->linkControl = control == 0xFF ? 0 : control;
  return S_OK;
}

HRESULT CTtxTopNav::BuildFlofRow(tTextpage* page) {
  if (!page || page->flofLinks[0] == 0 || !page->data || !page->cellLinks) return E_FAIL;
  // Default keys for a row without colour fields: red to blue take links 1 to 4, giving 0x1234
  // when all four exist.
  WORD keyMap = 0x1000;
  if (page->flofLinks[1] != 0) keyMap |= 0x0200;
  if (page->flofLinks[2] != 0) keyMap |= 0x0030;
  if (page->flofLinks[3] != 0) keyMap |= 0x0004;

  const BYTE* row = page->data + kRow24Start;
  WORD* links = page->cellLinks + kRow24Start;
  BYTE colour = kAlphaWhite;
  int linkIndex = 0;
  WORD value = 0;
  for (int column = 0; column < kTextpageColumns; ++column) {
    // Bit 7 is dropped before the comparison, so a parity bit does not hide a colour code.
    BYTE code = row[column] & 0x7F;
    if (code == kAlphaCyan) code = kAlphaBlue;
    // A repeated colour continues its field, and codes outside red to blue, white included,
    // neither end a field nor use up a link.
    if (code >= kAlphaRed && code <= kAlphaBlue && code != colour) {
      colour = code;
      if (linkIndex < 4) ++linkIndex;
      const std::int32_t link = page->flofLinks[linkIndex - 1];
      const int shift = NibbleShift(colour);
      // Links go to fields by position, not by colour. If the first field is green, 0x1234 becomes
      // 0x1134; a field whose link is 0 clears its key's nibble.
      keyMap = static_cast<WORD>((keyMap & ~(0x0F << shift)) | (link != 0 ? linkIndex << shift : 0));
      value = link != 0 ? static_cast<WORD>(kCellLink | link) : 0;
    }
    // Every column is written, so old links vanish. Cells before the first colour code get 0, and
    // the code's own cell already belongs to its field.
    links[column] = value;
  }
  page->keyMap = keyMap;

  m_nFlags = kNavFlagFlof;
  if (keyMap & 0xF000) m_nFlags |= kNavFlagBuilt | kNavFlagRed;
  if (keyMap & 0x0F00) m_nFlags |= kNavFlagBuilt | kNavFlagGreen;
  if (keyMap & 0x00F0) m_nFlags |= kNavFlagBuilt | kNavFlagYellow;
  if (keyMap & 0x000F) m_nFlags |= kNavFlagBuilt | kNavFlagBlue;
  if (page->flofLinks[4] != 0) m_nFlags |= kNavFlagBuilt | kNavFlagLink5;
  if (page->flofLinks[5] != 0) m_nFlags |= kNavFlagBuilt | kNavFlagLink6;
  return S_OK;
}

HRESULT CTtxTopNav::BuildNavRow(tTextpage* page) {
  // Reset before any check, so a failed or empty build does not leave the previous page's keys
  // active.
  m_nFlags = 0;
  if (!page || !page->data) return E_FAIL;
  if (m_bAitSeen && m_count > 0) return BuildTopRow(page);
  if (page->flofLinks[0] != 0) return BuildFlofRow(page);
  return S_FALSE;
}

// ---- the rest --------------------------------------------------------------------------------------

char* CTtxTopNav::ToLatin1String(char* text) {
  // Apply once only: because of the mask, a second pass would turn 0xC4 into 0x44, the letter D.
  if (!text) return text;
  for (char* at = text; *at; ++at) {
    const BYTE code = static_cast<BYTE>(*at) & 0x7F;
    BYTE mapped = code;
    switch (code) {
      case '[':
        mapped = 0xC4;
        break;
      case '\\':
        mapped = 0xD6;
        break;
      case ']':
        mapped = 0xDC;
        break;
      case '^':
      // AddTitle stores the first "^" of a title as "~", so both must give the same character.
      case '~':
        mapped = 0xDF;
        break;
      case '{':
        mapped = 0xE4;
        break;
      case '|':
        mapped = 0xF6;
        break;
      case '}':
        mapped = 0xFC;
        break;
      default:
        break;
    }
    *at = static_cast<char>(mapped);
  }
  return text;
}

void CTtxTopNav::Clear() {
  m_titles.fill(STopTitle{});
  m_order.fill(0);
  m_count = 0;
  m_reserved = 0;
  m_nFlags = 0;
  m_bAitSeen = false;
  m_nNextTitle = 0;
  m_nPrevTitle = 0;
}

// The leading :: selects the free function; without it the method would call itself.
BYTE CTtxTopNav::Hamming84(BYTE byte) const { return ::Hamming84(byte); }

DWORD CTtxTopNav::GetFlags(DWORD& flags) const {
  // Bits the caller already had set remain, so start from 0 to see this row's flags alone.
  flags |= m_nFlags;
  return flags;
}

DWORD CTtxTopNav::Hamming2418(DWORD data) const { return ::Hamming2418(data); }

// ---- file form -------------------------------------------------------------------------------------

HRESULT CTtxTopNav::Serialize(CTtxArchive& archive) {
  if (archive.IsLoading()) return LoadState(archive);
  if (!archive.IsStoring()) return E_FAIL;
  // Not even the tag is written for an empty table.
  if (m_count == 0) return S_OK;
  // Five 4-byte fields and 100 indices of 4 bytes make the 420 bytes; all indices are written
  // whatever the count, keeping the size fixed.
  BYTE state[kStateBytes] = {};
  PutLongAt(state + 0, 0);  // the entries' reference: no meaning in the file
  PutLongAt(state + 4, m_reserved);
  PutLongAt(state + 8, m_count);
  PutLongAt(state + 12, m_nNextTitle);
  PutLongAt(state + 16, m_nPrevTitle);
  for (int i = 0; i < kMaxTitles; ++i) PutLongAt(state + 20 + 4 * i, m_order[static_cast<std::size_t>(i)]);
  bool ok = archive.Write(kTopFileTag, sizeof kTopFileTag) && archive.Write(state, sizeof state);
  for (int i = 0; ok && i < m_count; ++i) {
    const STopTitle& entry = m_titles[static_cast<std::size_t>(i)];
    ok = archive.WriteLong(entry.pageNumber) && archive.Write(entry.title, sizeof entry.title);
  }
  return ok ? S_OK : E_FAIL;
}

// Everything is read into locals and assigned only at the end, so a failure part way leaves the
// current titles intact.
HRESULT CTtxTopNav::LoadState(CTtxArchive& archive) {
  BYTE state[kStateBytes];
  if (!archive.ReadExact(state, sizeof state)) return E_FAIL;
  const std::int32_t count = ReadLongAt(state + 8);
  // The count and the indices are checked before they are used: a count
  // above 100 or an index outside the entries would read past them.
  if (count < 0 || count > kMaxTitles) return E_FAIL;
  std::array<std::int32_t, kMaxTitles> order{};
  for (int i = 0; i < kMaxTitles; ++i) {
    order[static_cast<std::size_t>(i)] = ReadLongAt(state + 20 + 4 * i);
    // Indices past the count are not checked, since AddTitle overwrites each such slot before the
    // count reaches it.
    if (i < count && (order[static_cast<std::size_t>(i)] < 0 || order[static_cast<std::size_t>(i)] >= count)) {
      return E_FAIL;
    }
  }
  std::array<STopTitle, kMaxTitles> titles{};
  for (int i = 0; i < count; ++i) {
    BYTE entry[kEntryBytes];
    if (!archive.ReadExact(entry, sizeof entry)) return E_FAIL;
    STopTitle& title = titles[static_cast<std::size_t>(i)];
    title.pageNumber = ReadLongAt(entry);
    std::memcpy(title.title, entry + 4, sizeof title.title);
    // Forces a terminator, as the file's bytes need not contain one.
    title.title[sizeof title.title - 1] = 0;
  }
  m_titles = titles;
  m_order = order;
  m_count = count;
  m_reserved = ReadLongAt(state + 4);
  m_nNextTitle = ReadLongAt(state + 12);
  m_nPrevTitle = ReadLongAt(state + 16);
  // The flag is not in the file; without it BuildNavRow would ignore the loaded titles until an
  // AIT page arrived.
  m_bAitSeen = true;
  return S_OK;
}
