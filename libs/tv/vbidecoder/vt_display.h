#pragma once
// The filter's page renderer: the teletext page renderer without a window.
// It keeps the page shown (its own cells and link table) and its 400 x 300
// picture (the page painter's canvas, libs/teletext/pages/page_painter.h);
// every change repaints the changed rows into the picture at once. Row 0
// carries the status field (page number requested or searched, hold) and
// the clock; flashing text flips on DSP_Timer; a transparent mode shows
// only boxed text over the key colour. No printing, no mouse, no window.
//
// A page store may drive it through DSP_CallbackUI (DSP_GetCallbackPtrs
// gives the pair); the filter's input pin drives it directly.
//
// Threads: the page, the link table and the picture change and are read
// under one lock of the display; the output pin copies the picture under it
// (Lock and Picture).

#include <cstdint>
#include <memory>
#include <mutex>

#include "idl/teletext.h"
#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/pages/page_painter.h"
#include "libs/teletext/pages/page_store.h"
#include "libs/teletext/pages/shown_page.h"

namespace sordane {

class CVTDisplay final : public ITtxDisplayTarget {
 public:
  CVTDisplay() = default;
  ~CVTDisplay();
  CVTDisplay(const CVTDisplay&) = delete;
  CVTDisplay& operator=(const CVTDisplay&) = delete;

  // The page buffers and the picture, font 1, national option 1, every row
  // painted (spaces on black). A second call does nothing. E_OUTOFMEMORY,
  // E_FAIL without the font.
  HRESULT DSP_Init();
  // Frees the page and the picture; later calls paint nothing.
  HRESULT DSP_Done();
  // Flips the flash phase and repaints the rows that flash.
  void DSP_Timer() override;
  // The page store's events: 0x01000000 and 0x41000000 GetBuffer (record),
  // 0x10000000 SetRow0 (record, a, b), 0x20000000 UpdateRow0 (a, b, c),
  // 0x40000000 SetBuffer (record, c), 0x80000000 0; others E_FAIL.
  HRESULT DSP_CallbackUI(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t record,
                         std::uintptr_t d) override;
  HRESULT DSP_GetCallbackPtrs(TtxPageCallback* function, void** context);
  // WM_SIZE (5) and WM_PAINT (15) answer 0 (the picture has its fixed
  // size and no window), WM_KEYUP (0x101) DSP_OnKeyUp; others 0.
  LRESULT DSP_DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Row 0's status field (see the windowed renderer): 1 on a subtitle or
  // newsflash page, E_FAIL before DSP_Init.
  HRESULT DSP_UpdateRow0(int pageNumber, int searched, int searching);
  // The national option; while searching the header's columns 8-39 with
  // 4-6 spaces and column 7 0x01, else (not on subtitle or newsflash pages)
  // its clock, columns 32-39.
  HRESULT DSP_SetRow0(const BYTE* row, int nationalOption, int searching);
  // Row 0 all spaces (the transparent mode shows no header).
  HRESULT DSP_BlankRow0();
  // A new page (row 0 keeps the status field and the clock), or with none
  // or `clear` a fresh start.
  HRESULT DSP_SetBuffer(const tTextpage* page, int clear);
  HRESULT DSP_GetBuffer(tTextpage* page);
  // 0x20 transparent with the key colour from bytes 1-3 of `colour`, 0x100
  // opaque, 0 clears, 2 the zoom, 4 and 8 reveal, 16 opaque again, 1 and
  // 64 hold shown or released; other bits with their partners cleared.
  HRESULT DSP_SetDisplayMode(WORD mode, DWORD colour);
  WORD DSP_GetDisplayMode();
  // Digits add to a typed page number: the number once it has three
  // digits, 1 while typing, 0 for other keys.
  int DSP_OnKeyUp(UINT virtualKey);
  HRESULT DSP_Invalidate(int what, int row);

  // The off-screen page: hold the lock while reading the picture (null
  // before DSP_Init and after DSP_Done).
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(m_lock); }
  const STtxCanvas* Picture() const { return m_canvas.get(); }
  int FlashPhase() const { return m_shown.FlashPhase(); }

 private:
  std::recursive_mutex m_lock;
  CTtxShownPage m_shown;
  std::unique_ptr<STtxCanvas> m_canvas;
};

}  // namespace sordane
