#pragma once
// The page a teletext renderer shows, `CTtxShownPage`: its own cells and
// link table, the display mode with the key and brush colours, the typed
// page number and the flash phase. It keeps row 0's status field (columns
// 0-7: page number typed or searched, hold) and clock (32-39) across new
// pages. The windowed renderer and the filter's windowless one hold one;
// they lock around every call and paint the rows it names.

#include <cstdint>
#include <memory>

#include "idl/teletext.h"
#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/pages/page_painter.h"
#include "libs/teletext/pages/page_store.h"

// Which rows a renderer repaints (DSP_Invalidate's `what`).
constexpr int kInvalidateFlashRows = 4;
constexpr int kInvalidateRow0 = 8;
constexpr int kInvalidateRow = 32;
constexpr int kInvalidateRow24 = 64;
constexpr int kInvalidateRowToo = 128;
constexpr int kInvalidateAll = 0;

class CTtxShownPage {
 public:
  // The cells (all spaces) and the link table (all 0), a fresh page
  // record; false when either cannot be had (both freed then).
  bool Allocate();
  void Free();
  bool HasCells() const { return m_cells != nullptr; }
  BYTE* Cells() { return m_cells.get(); }
  const BYTE* Cells() const { return m_cells.get(); }
  const WORD* Links() const { return m_links.get(); }
  tTextpage& Page() { return m_page; }

  // Subtitle and newsflash pages show no header.
  bool IsHeaderless() const;
  void ClearRow(int row);
  // A new page (row 0 keeps the status field and the clock), or with none
  // or `clear` a fresh start: links and typing cleared, row 24 blank,
  // conceal again. Cells needed.
  void Set(const tTextpage* page, bool clear);
  // The page into the caller's record (its cell buffer kept; one without
  // gets the shown cells). E_FAIL without a record or cells.
  HRESULT Get(tTextpage* page) const;
  // The national option; while searching the header's columns 8-39 with
  // 4-6 spaces and column 7 0x01, else (not on headerless pages) its
  // clock, columns 32-39. Cells needed.
  void SetRow0(const BYTE* row, int nationalOption, int searching);
  // Row 0's status field: S_FALSE on a headerless page, E_FAIL without
  // cells, else S_OK with the field written.
  HRESULT UpdateRow0(int pageNumber, int searched, int searching);
  // The mode steps (see the renderers' DSP_SetDisplayMode).
  void SetDisplayMode(WORD mode, DWORD colour);
  WORD DisplayMode() const { return m_displayMode; }
  // A typed digit: 0 when it cannot start a number (0 or 9 first), else
  // the number typed so far (complete from 0x100).
  int Type(int digit);
  // The digit of a key: '0'-'9' and the number pad; else -1.
  static int DigitOfKey(UINT virtualKey);
  void FlipFlash() { m_flashPhase = m_flashPhase == 1 ? 2 : 1; }
  int FlashPhase() const { return m_flashPhase; }
  // The rows a DSP_Invalidate names, as a painter row mask.
  DWORD RowsOf(int what, int row) const;
  // The painter's state of mode, flash and colours (no hover).
  STtxPaintState PaintState() const;
  void SetBrushColour(COLORREF colour) { m_brushColour = colour; }
  COLORREF BrushColour() const { return m_brushColour; }

 private:
  WORD m_displayMode = 0;
  int m_flashPhase = 1;
  int m_typed = 0;
  tTextpage m_page{};
  std::unique_ptr<BYTE[]> m_cells;
  std::unique_ptr<WORD[]> m_links;
  COLORREF m_brushColour = 0;
  COLORREF m_keyColour = kTtxDefaultKeyColour;
};

// A renderer's callback pair for a page store (DSP_GetCallbackPtrs).
inline HRESULT GetDisplayCallback(ITtxDisplayTarget* display, TtxPageCallback* function, void** context) {
  if (!function || !context) return E_POINTER;
  *function = &DisplayCallbackThunk;
  *context = display;
  return S_OK;
}

// A page store's event to a renderer's operations (DSP_CallbackUI):
// kPageEventExportPage and kPageEventGetPage DSP_GetBuffer (record),
// kPageEventHeaderRow DSP_SetRow0 (record, a, b), kPageEventPageNumber
// DSP_UpdateRow0 (a, b, c), kPageEventShowPage DSP_SetBuffer (record, c),
// kPageEventStatus S_OK; others E_FAIL.
template <class Display>
HRESULT DispatchPageEvent(Display& display, DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c,
                          std::uintptr_t record) {
  switch (event) {
    case kPageEventStatus:
      return S_OK;
    case kPageEventExportPage:
    case kPageEventGetPage:
      return display.DSP_GetBuffer(reinterpret_cast<tTextpage*>(record));
    case kPageEventHeaderRow:
      return display.DSP_SetRow0(reinterpret_cast<const BYTE*>(record), static_cast<int>(a), static_cast<int>(b));
    case kPageEventPageNumber:
      return display.DSP_UpdateRow0(static_cast<int>(static_cast<std::intptr_t>(a)),
                                    static_cast<int>(static_cast<std::intptr_t>(b)),
                                    static_cast<int>(static_cast<std::intptr_t>(c)));
    case kPageEventShowPage:
      return display.DSP_SetBuffer(reinterpret_cast<const tTextpage*>(record), static_cast<int>(c));
    default:
      return E_FAIL;
  }
}
