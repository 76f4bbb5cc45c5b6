#include "libs/tv/vbidecoder/vt_display.h"

#include <algorithm>
#include <cstring>

#include "libs/teletext/pages/ttx_font.h"

namespace sordane {

namespace {

constexpr int kColumns = kTextpageColumns;
constexpr BYTE kSpace = 0x20;
constexpr UINT kMessageSize = 0x0005;
constexpr UINT kMessagePaint = 0x000F;
constexpr UINT kMessageKeyUp = 0x0101;
constexpr UINT kKeyNumpad0 = 0x60;

bool HasCode(const BYTE* row, BYTE code) {
  for (int column = 0; column < kColumns; ++column) {
    if ((row[column] & 0x7F) == code) return true;
  }
  return false;
}

}  // namespace

CVTDisplay::~CVTDisplay() { DSP_Done(); }

HRESULT CVTDisplay::DSP_Init() {
  std::lock_guard lock(m_lock);
  if (m_canvas) return S_OK;
  m_cells.reset(new (std::nothrow) BYTE[kTextpageDataBytes]);
  m_links.reset(new (std::nothrow) WORD[kTextpageLinkEntries]);
  m_canvas.reset(new (std::nothrow) STtxCanvas);
  if (!m_cells || !m_links || !m_canvas) {
    m_cells.reset();
    m_links.reset();
    m_canvas.reset();
    return E_OUTOFMEMORY;
  }
  if (CTtxFontSet::Load(1, false) != S_OK) {
    m_cells.reset();
    m_links.reset();
    m_canvas.reset();
    TtxTrace("CVTDisplay::DSP_Init(): no font");
    return E_FAIL;
  }
  std::fill(m_cells.get(), m_cells.get() + kTextpageDataBytes, kSpace);
  std::fill(m_links.get(), m_links.get() + kTextpageLinkEntries, WORD{0});
  m_page = tTextpage{};
  m_page.data = m_cells.get();
  m_page.cellLinks = m_links.get();
  m_page.nationalOption = 1;
  return DSP_Invalidate(kInvalidateAll, 0);
}

HRESULT CVTDisplay::DSP_Done() {
  std::lock_guard lock(m_lock);
  m_canvas.reset();
  m_cells.reset();
  m_links.reset();
  m_page = tTextpage{};
  return S_OK;
}

HRESULT CVTDisplay::DSP_GetCallbackPtrs(TtxPageCallback* function, void** context) {
  if (!function || !context) return E_POINTER;
  *function = &DisplayCallbackThunk;
  *context = static_cast<ITtxDisplayTarget*>(this);
  return S_OK;
}

HRESULT CVTDisplay::DSP_CallbackUI(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c,
                                   std::uintptr_t record, std::uintptr_t) {
  switch (event) {
    case kPageEventStatus:
      return S_OK;
    case kPageEventExportPage:
    case kPageEventGetPage:
      return DSP_GetBuffer(reinterpret_cast<tTextpage*>(record));
    case kPageEventHeaderRow:
      return DSP_SetRow0(reinterpret_cast<const BYTE*>(record), static_cast<int>(a), static_cast<int>(b));
    case kPageEventPageNumber:
      return DSP_UpdateRow0(static_cast<int>(static_cast<std::intptr_t>(a)),
                            static_cast<int>(static_cast<std::intptr_t>(b)),
                            static_cast<int>(static_cast<std::intptr_t>(c)));
    case kPageEventShowPage:
      return DSP_SetBuffer(reinterpret_cast<const tTextpage*>(record), static_cast<int>(c));
    default:
      return E_FAIL;
  }
}

LRESULT CVTDisplay::DSP_DlgProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case kMessageSize:
    case kMessagePaint:
      return 0;
    case kMessageKeyUp:
      return DSP_OnKeyUp(static_cast<UINT>(wParam));
    default:
      return 0;
  }
}

// ---- the page ---------------------------------------------------------------------------------------

bool CVTDisplay::IsShownPageHeaderless() const {
  return (m_page.controlBits & (kControlSubtitle | kControlNewsflash)) != 0;
}

void CVTDisplay::ClearRow(int row) {
  std::fill(m_cells.get() + row * kColumns, m_cells.get() + (row + 1) * kColumns, kSpace);
}

HRESULT CVTDisplay::DSP_SetBuffer(const tTextpage* page, int clear) {
  {
    std::lock_guard lock(m_lock);
    if (!m_cells) return E_FAIL;
    if (!page || clear) {
      std::fill(m_links.get(), m_links.get() + kTextpageLinkEntries, WORD{0});
      m_typed = 0;
      ClearRow(24);
      m_displayMode = static_cast<WORD>((m_displayMode & ~kModeReveal) | kModeConceal);
    }
    if (!page) {
      for (int row = 0; row < 24; ++row) ClearRow(row);
    } else {
      m_page = *page;
      m_page.data = m_cells.get();
      m_page.cellLinks = m_links.get();
      if (page->data) {
        // Row 0 keeps the status field (0-7) and the clock (32-39).
        std::memcpy(m_cells.get() + 8, page->data + 8, 24);
        std::memcpy(m_cells.get() + kColumns, page->data + kColumns, kTextpageDataBytes - kColumns);
      }
      if (IsShownPageHeaderless()) ClearRow(0);
      if (page->cellLinks) {
        std::memcpy(m_links.get(), page->cellLinks, sizeof(WORD) * kTextpageLinkEntries);
      } else {
        std::fill(m_links.get(), m_links.get() + kTextpageLinkEntries, WORD{0});
      }
    }
  }
  return DSP_Invalidate(kInvalidateAll, 0);
}

HRESULT CVTDisplay::DSP_GetBuffer(tTextpage* page) {
  if (!page) return E_FAIL;
  std::lock_guard lock(m_lock);
  if (!m_cells) return E_FAIL;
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

HRESULT CVTDisplay::DSP_SetRow0(const BYTE* row, int nationalOption, int searching) {
  {
    std::lock_guard lock(m_lock);
    if (!m_cells) return E_FAIL;
    m_page.nationalOption = nationalOption;
    if (row) {
      if (searching) {
        std::memcpy(m_cells.get() + 8, row + 8, kColumns - 8);
        std::fill(m_cells.get() + 4, m_cells.get() + 7, kSpace);
        m_cells[7] = 0x01;
      } else if (!IsShownPageHeaderless()) {
        std::memcpy(m_cells.get() + 32, row + 32, 8);
      }
    }
  }
  return DSP_Invalidate(kInvalidateRow0, 0);
}

HRESULT CVTDisplay::DSP_BlankRow0() {
  {
    std::lock_guard lock(m_lock);
    if (!m_cells) return E_FAIL;
    ClearRow(0);
  }
  return DSP_Invalidate(kInvalidateRow0, 0);
}

HRESULT CVTDisplay::DSP_UpdateRow0(int pageNumber, int searched, int searching) {
  {
    std::lock_guard lock(m_lock);
    if (!m_cells) return E_FAIL;
    if (IsShownPageHeaderless()) return S_FALSE;
    BYTE* row = m_cells.get();
    auto digit = [](int nibble) { return static_cast<BYTE>(0x30 + (nibble & 0x0F)); };
    if (pageNumber == -1 && !searching) {
      row[0] = 0x07;
      row[4] = 0x07;
      std::fill(row + 5, row + 8, kSpace);
    } else {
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
          row[3] = kSpace;
        } else {
          row[1] = digit(pageNumber);
          row[2] = kSpace;
          row[3] = kSpace;
        }
      }
      if (!searching) {
        row[4] = 0x07;
        std::fill(row + 5, row + 8, kSpace);
      } else if (searched >= 0x100 && searched <= 0x899) {
        row[4] = 0x07;
        row[5] = digit(searched >> 8);
        row[6] = digit(searched >> 4);
        row[7] = digit(searched);
      }
    }
  }
  return DSP_Invalidate(kInvalidateRow0, 0);
}

// ---- modes ------------------------------------------------------------------------------------------

HRESULT CVTDisplay::DSP_SetDisplayMode(WORD mode, DWORD colour) {
  {
    std::lock_guard lock(m_lock);
    WORD& bits = m_displayMode;
    auto set = [&bits](WORD on, WORD partners) { bits = static_cast<WORD>((bits & ~partners) | on); };
    switch (mode) {
      case 0:
        bits = 0;
        break;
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
      case 16:
        if (bits & kModeTransparent) set(kModeOpaque, kModeTransparent);
        break;
      case kModeTransparent:
        // Bytes 1, 2 and 3 of the value: red, green, blue.
        m_keyColour = RGB(static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16),
                          static_cast<BYTE>(colour >> 24));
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
        for (const auto& entry : kBits) {
          if (mode & entry.bit) set(entry.bit, entry.partners);
        }
        break;
      }
    }
  }
  return DSP_Invalidate(kInvalidateAll, 0);
}

WORD CVTDisplay::DSP_GetDisplayMode() {
  std::lock_guard lock(m_lock);
  return m_displayMode;
}

int CVTDisplay::DSP_OnKeyUp(UINT virtualKey) {
  int digit = -1;
  if (virtualKey >= '0' && virtualKey <= '9') digit = static_cast<int>(virtualKey - '0');
  if (virtualKey >= kKeyNumpad0 && virtualKey <= kKeyNumpad0 + 9) digit = static_cast<int>(virtualKey - kKeyNumpad0);
  if (digit < 0) return 0;
  int typed = 0;
  {
    std::lock_guard lock(m_lock);
    if (m_typed >= 0x100) m_typed = 0;
    if (m_typed == 0 && (digit == 0 || digit == 9)) return 1;
    m_typed = m_typed << 4 | digit;
    typed = m_typed;
  }
  DSP_UpdateRow0(typed, -1, 0);
  return typed >= 0x100 ? typed : 1;
}

// ---- painting -------------------------------------------------------------------------------------

STtxPaintState CVTDisplay::PaintState() const {
  STtxPaintState state;
  state.displayMode = m_displayMode;
  state.flashPhase = m_flashPhase;
  state.keyColour = m_keyColour;
  state.brushColour = m_brushColour;
  return state;
}

DWORD CVTDisplay::RowsOf(int what, int row) const {
  switch (what) {
    case kInvalidateFlashRows: {
      DWORD rows = 0;
      for (int r = 0; r < 24; ++r) {
        const BYTE* cells = m_cells.get() + r * kColumns;
        if (!HasCode(cells, 0x08)) continue;
        rows |= 1u << r;
        if (HasCode(cells, 0x0D) && r < 23) rows |= 1u << (r + 1);
      }
      return rows;
    }
    case kInvalidateRow0:
      return 1;
    case kInvalidateRow:
    case kInvalidateRowToo:
      return row >= 0 && row <= 23 ? 1u << row : 0;
    case kInvalidateRow24:
      return 1u << 24;
    default:
      return kPaintAllRows;
  }
}

HRESULT CVTDisplay::DSP_Invalidate(int what, int row) {
  std::lock_guard lock(m_lock);
  if (!m_cells || !m_canvas) return S_FALSE;
  const DWORD rows = RowsOf(what, row);
  if (rows == 0) return what == kInvalidateFlashRows ? S_FALSE : S_OK;
  // No window to invalidate: the rows are painted into the picture now.
  PaintTextpage(m_canvas.get(), &m_page, rows, false, false, PaintState());
  return S_OK;
}

void CVTDisplay::DSP_Timer() {
  {
    std::lock_guard lock(m_lock);
    m_flashPhase = m_flashPhase == 1 ? 2 : 1;
  }
  DSP_Invalidate(kInvalidateFlashRows, 0);
}

}  // namespace sordane
