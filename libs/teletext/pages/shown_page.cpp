/*
 * Holds the page on display in buffers of its own and changes it as pages, header rows, typed
 * digits and mode commands come in. Allocate must succeed before Set or the row functions are
 * used, since most of them write to the cells without a check. Set takes over a page, SetRow0 and
 * UpdateRow0 then maintain its header, and SetDisplayMode keeps the mode bits. RowsOf and
 * PaintState tell a painter which rows to draw and in what state.
 */
#include "libs/teletext/pages/shown_page.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kShownColumns = kTextpageColumns;
constexpr BYTE kShownSpace = 0x20;
constexpr UINT kShownKeyNumpad0 = 0x60;

// Bit 7 is masked off because the cells may still carry parity.
bool RowHasCode(const BYTE* row, BYTE code) {
  for (int column = 0; column < kShownColumns; ++column) {
    if ((row[column] & 0x7F) == code) return true;
  }
  return false;
}

}  // namespace

bool CTtxShownPage::Allocate() {
  // The allocation does not throw; if either buffer is missing, both are given up, so there is
  // never just one.
  m_cells.reset(new (std::nothrow) BYTE[kTextpageDataBytes]);
  m_links.reset(new (std::nothrow) WORD[kTextpageLinkEntries]);
  if (!m_cells || !m_links) {
    Free();
    return false;
  }
  std::fill(m_cells.get(), m_cells.get() + kTextpageDataBytes, kShownSpace);
  std::fill(m_links.get(), m_links.get() + kTextpageLinkEntries, WORD{0});
  m_page = tTextpage{};
  m_page.data = m_cells.get();
  m_page.cellLinks = m_links.get();
  return true;
}

void CTtxShownPage::Free() {
  m_cells.reset();
  m_links.reset();
  // The record pointed into the two buffers, so it is emptied together with them.
  m_page = tTextpage{};
}

bool CTtxShownPage::IsHeaderless() const {
  return (m_page.controlBits & (kControlSubtitle | kControlNewsflash)) != 0;
}

// Expects allocated cells and a row from 0 to 24.
void CTtxShownPage::ClearRow(int row) {
  std::fill(m_cells.get() + row * kShownColumns, m_cells.get() + (row + 1) * kShownColumns, kShownSpace);
}

void CTtxShownPage::Set(const tTextpage* page, bool clear) {
  // A cleared or absent page also drops half-typed digits and hides revealed text again. An
  // ordinary update of the same page leaves both alone.
  if (!page || clear) {
    std::fill(m_links.get(), m_links.get() + kTextpageLinkEntries, WORD{0});
    m_typed = 0;
    ClearRow(24);
    m_displayMode = static_cast<WORD>((m_displayMode & ~kModeReveal) | kModeConceal);
  }
  if (!page) {
    for (int row = 0; row < 24; ++row) ClearRow(row);
    // The record itself keeps the previous page's values; only cells and links are emptied.
    return;
  }
  m_page = *page;
  // The assignment brought in the source's pointers. They are set back at once, or the record
  // would refer to memory this object does not own.
  m_page.data = m_cells.get();
  m_page.cellLinks = m_links.get();
  if (page->data) {
    // Row 0 keeps the status field (0-7) and the clock (32-39).
    std::memcpy(m_cells.get() + 8, page->data + 8, 24);
    std::memcpy(m_cells.get() + kShownColumns, page->data + kShownColumns, kTextpageDataBytes - kShownColumns);
  }
  // Comes after the copy, because the test reads the new page's control bits; subtitles and
  // newsflashes show no header.
  if (IsHeaderless()) ClearRow(0);
  if (page->cellLinks) {
    std::memcpy(m_links.get(), page->cellLinks, sizeof(WORD) * kTextpageLinkEntries);
  } else {
    std::fill(m_links.get(), m_links.get() + kTextpageLinkEntries, WORD{0});
  }
}

HRESULT CTtxShownPage::Get(tTextpage* page) const {
  if (!page || !m_cells) return E_FAIL;
  // The caller's pointers are saved before the record is overwritten. Without a data buffer the
  // caller gets a pointer to the live cells, valid only until Free or the next Allocate. Links are
  // not copied; that pointer comes back as it was given.
  BYTE* data = page->data;
  WORD* links = page->cellLinks;
  *page = m_page;
  if (data) {
    std::memcpy(data, m_cells.get(), kTextpageDataBytes);
    page->data = data;
  } else {
    page->data = m_cells.get();
  }
  page->cellLinks = links;
  return S_OK;
}

void CTtxShownPage::SetRow0(const BYTE* row, int nationalOption, int searching) {
  m_page.nationalOption = nationalOption;
  if (!row) return;
  // A search shows the whole passing header from column 8 in red, through the colour code in
  // column 7. Otherwise only the clock in columns 32 to 39 moves on.
  if (searching) {
    std::memcpy(m_cells.get() + 8, row + 8, kShownColumns - 8);
    std::fill(m_cells.get() + 4, m_cells.get() + 7, kShownSpace);
    m_cells[7] = 0x01;
  } else if (!IsHeaderless()) {
    std::memcpy(m_cells.get() + 32, row + 32, 8);
  }
}

// Page numbers hold one decimal digit per nibble. SetRow0 overwrites columns 4 to 7 during a
// search, so a searched number stays visible only if this call follows it.
HRESULT CTtxShownPage::UpdateRow0(int pageNumber, int searched, int searching) {
  if (!m_cells) return E_FAIL;
  if (IsHeaderless()) return S_FALSE;
  BYTE* row = m_cells.get();
  auto digit = [](int nibble) { return static_cast<BYTE>(0x30 + (nibble & 0x0F)); };
  // No page and no search: the colours are reset while columns 1 to 3 keep their digits.
  if (pageNumber == -1 && !searching) {
    row[0] = 0x07;
    row[4] = 0x07;
    std::fill(row + 5, row + 8, kShownSpace);
    return S_OK;
  }
  // A number still being typed is green and left-aligned, 0x12 giving "12" and a space. A complete
  // one is white, green during a search, or yellow while the page is held. Zero leaves columns 0
  // to 3 alone.
  if (pageNumber > 0) {
    const bool whole = pageNumber >= 0x100;
    if (searching && whole) {
      row[0] = 0x02;
    } else if (m_displayMode & kModeHoldShown) {
      row[0] = 0x03;
    } else {
      row[0] = whole ? 0x07 : 0x02;
    }
    if (pageNumber > 0x99) {
      row[1] = digit(pageNumber >> 8);
      row[2] = digit(pageNumber >> 4);
      row[3] = digit(pageNumber);
    } else if (pageNumber >= 0x10) {
      row[1] = digit(pageNumber >> 4);
      row[2] = digit(pageNumber);
      row[3] = kShownSpace;
    } else {
      row[1] = digit(pageNumber);
      row[2] = kShownSpace;
      row[3] = kShownSpace;
    }
  }
  if (!searching) {
    row[4] = 0x07;
    std::fill(row + 5, row + 8, kShownSpace);
  } else if (searched >= 0x100 && searched <= 0x899) {
    // 0x234 puts "234" into columns 5 to 7, in white.
    row[4] = 0x07;
    row[5] = digit(searched >> 8);
    row[6] = digit(searched >> 4);
    row[7] = digit(searched);
  }
  return S_OK;
}

void CTtxShownPage::SetDisplayMode(WORD mode, DWORD colour) {
  WORD& bits = m_displayMode;
  // Clears the bits that exclude `on` before setting it, so that of such a group one at most
  // remains.
  auto set = [&bits](WORD on, WORD partners) { bits = static_cast<WORD>((bits & ~partners) | on); };
  switch (mode) {
    case 0:
      bits = 0;
      break;
    // Steps through upper half, lower half and normal size, then round again.
    case 2:
      if (bits & kModeUpperHalf) {
        set(kModeLowerHalf, kModeNormalSize | kModeUpperHalf);
      } else if (bits & kModeLowerHalf) {
        set(kModeNormalSize, kModeUpperHalf | kModeLowerHalf);
      } else {
        set(kModeUpperHalf, kModeNormalSize | kModeLowerHalf);
      }
      break;
    case 4:
    case 8:
      if (bits & kModeReveal) {
        set(kModeConceal, kModeReveal);
      } else {
        set(kModeReveal, kModeConceal);
      }
      break;
    // Acts only on a transparent display and leaves the colours as they are.
    case 16:
      if (bits & kModeTransparent) set(kModeOpaque, kModeTransparent);
      break;
    // The lowest byte of the value is ignored: 0x0000FF00 gives pure red.
    case kModeTransparent:
      // Bytes 1, 2 and 3 of the value: red, green, blue.
      m_keyColour =
          RGB(static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16), static_cast<BYTE>(colour >> 24));
      m_brushColour = m_keyColour;
      set(kModeTransparent, kModeOpaque);
      break;
    case kModeOpaque:
      m_keyColour = 0;
      m_brushColour = 0;
      set(kModeOpaque, kModeTransparent);
      break;
    case kModeHoldShown:
      set(kModeHoldShown, kModeHoldReleased);
      // Colours the page number yellow at once instead of waiting for UpdateRow0, which would
      // write the same code.
      if (m_cells) m_cells[0] = 0x03;
      break;
    case kModeHoldReleased:
      set(kModeHoldReleased, kModeHoldShown);
      if (m_cells) m_cells[0] = 0x07;
      break;
    default: {
      const struct {
        WORD bit;
        WORD partners;
      } kBits[] = {{kModeBlank, 0},
                   {kModeNormalSize, kModeUpperHalf | kModeLowerHalf},
                   {kModeUpperHalf, kModeNormalSize | kModeLowerHalf},
                   {kModeLowerHalf, kModeNormalSize | kModeUpperHalf},
                   {kModeReveal, kModeConceal},
                   {kModeConceal, kModeReveal}};
      // Other values may combine several bits. They are applied in table order, so of two that
      // exclude each other the later wins: conceal over reveal.
      for (const auto& entry : kBits) {
        if (mode & entry.bit) set(entry.bit, entry.partners);
      }
      break;
    }
  }
}

int CTtxShownPage::DigitOfKey(UINT virtualKey) {
  if (virtualKey >= '0' && virtualKey <= '9') return static_cast<int>(virtualKey - '0');
  if (virtualKey >= kShownKeyNumpad0 && virtualKey <= kShownKeyNumpad0 + 9) return static_cast<int>(virtualKey - kShownKeyNumpad0);
  return -1;
}

int CTtxShownPage::Type(int digit) {
  // The digits 1, 2, 3 build 0x1, 0x12, 0x123, and a fourth starts a new number. A first digit of
  // 0 or 9 is refused because magazines run from 1 to 8. `digit` must be 0 to 9, so the -1 of
  // DigitOfKey has to be filtered out before.
  if (m_typed >= 0x100) m_typed = 0;
  if (m_typed == 0 && (digit == 0 || digit == 9)) return 0;
  m_typed = m_typed << 4 | digit;
  return m_typed;
}

// Bit n of the result stands for row n.
DWORD CTtxShownPage::RowsOf(int what, int row) const {
  switch (what) {
    case kInvalidateFlashRows: {
      DWORD rows = 0;
      for (int r = 0; r < 24; ++r) {
        const BYTE* cells = m_cells.get() + r * kShownColumns;
        if (!RowHasCode(cells, 0x08)) continue;
        rows |= 1u << r;
        // A double-height row (0x0D) reaches into the row below, which must then be repainted with
        // it.
        if (RowHasCode(cells, 0x0D) && r < 23) rows |= 1u << (r + 1);
      }
      return rows;
    }
    case kInvalidateRow0:
      return 1;
    case kInvalidateRow:
    case kInvalidateRowToo:
      // A row outside 0 to 23 gives an empty mask, which also avoids an invalid shift.
      return row >= 0 && row <= 23 ? 1u << row : 0;
    case kInvalidateRow24:
      return 1u << 24;
    default:
      return kPaintAllRows;
  }
}

// A copy by value, so later mode changes do not affect a painting already begun.
STtxPaintState CTtxShownPage::PaintState() const {
  STtxPaintState state;
  state.displayMode = m_displayMode;
  state.flashPhase = m_flashPhase;
  state.keyColour = m_keyColour;
  state.brushColour = m_brushColour;
  return state;
}
