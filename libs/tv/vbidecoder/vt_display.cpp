/*
 * Keeps a teletext page and its picture in step without a window. A setter changes the page under
 * m_lock and then calls DSP_Invalidate, which turns the kind of change into a set of rows and
 * paints just those into the canvas. DSP_Init has to succeed first: without cells or canvas
 * nothing is painted, and the setters of page and row 0 fail. Typed digits and the flash timer
 * reach the picture by the same path.
 */
#include "libs/tv/vbidecoder/vt_display.h"

#include <new>

#include "libs/teletext/pages/ttx_font.h"

namespace sordane {

namespace {

constexpr UINT kMessageSize = 0x0005;
constexpr UINT kMessagePaint = 0x000F;
constexpr UINT kMessageKeyUp = 0x0101;

}  // namespace

CVTDisplay::~CVTDisplay() { DSP_Done(); }

HRESULT CVTDisplay::DSP_Init() {
  std::lock_guard lock(m_lock);
  // The canvas doubles as the mark of a finished init, so each failure below drops both it and the
  // cells, and a later call can start afresh.
  if (m_canvas) return S_OK;
  m_canvas.reset(new (std::nothrow) STtxCanvas);
  if (!m_shown.Allocate() || !m_canvas) {
    m_shown.Free();
    m_canvas.reset();
    return E_OUTOFMEMORY;
  }
  if (CTtxFontSet::Load(1, false) != S_OK) {
    m_shown.Free();
    m_canvas.reset();
    TtxTrace("CVTDisplay::DSP_Init(): no font");
    return E_FAIL;
  }
  m_shown.Page().nationalOption = 1;
  // The lock is still held here and DSP_Invalidate takes it again, which works only because the
  // mutex is recursive.
  return DSP_Invalidate(kInvalidateAll, 0);
}

HRESULT CVTDisplay::DSP_Done() {
  std::lock_guard lock(m_lock);
  m_canvas.reset();
  m_shown.Free();
  return S_OK;
}

HRESULT CVTDisplay::DSP_GetCallbackPtrs(TtxPageCallback* function, void** context) {
  return GetDisplayCallback(this, function, context);
}

HRESULT CVTDisplay::DSP_CallbackUI(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c,
                                   std::uintptr_t record, std::uintptr_t) {
  return DispatchPageEvent(*this, event, a, b, c, record);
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

HRESULT CVTDisplay::DSP_SetBuffer(const tTextpage* page, int clear) {
  {
    std::lock_guard lock(m_lock);
    if (!m_shown.HasCells()) return E_FAIL;
    m_shown.Set(page, clear != 0);
  }
  // The lock was released above, so another thread can get in before the rows are painted and find
  // the new page with the old picture.
  return DSP_Invalidate(kInvalidateAll, 0);
}

HRESULT CVTDisplay::DSP_GetBuffer(tTextpage* page) {
  std::lock_guard lock(m_lock);
  return m_shown.Get(page);
}

HRESULT CVTDisplay::DSP_SetRow0(const BYTE* row, int nationalOption, int searching) {
  {
    std::lock_guard lock(m_lock);
    if (!m_shown.HasCells()) return E_FAIL;
    m_shown.SetRow0(row, nationalOption, searching);
  }
  return DSP_Invalidate(kInvalidateRow0, 0);
}

HRESULT CVTDisplay::DSP_BlankRow0() {
  {
    std::lock_guard lock(m_lock);
    if (!m_shown.HasCells()) return E_FAIL;
    m_shown.ClearRow(0);
  }
  return DSP_Invalidate(kInvalidateRow0, 0);
}

HRESULT CVTDisplay::DSP_UpdateRow0(int pageNumber, int searched, int searching) {
  {
    std::lock_guard lock(m_lock);
    const HRESULT hr = m_shown.UpdateRow0(pageNumber, searched, searching);
    if (hr != S_OK) return hr;
  }
  return DSP_Invalidate(kInvalidateRow0, 0);
}

// ---- modes ------------------------------------------------------------------------------------------

HRESULT CVTDisplay::DSP_SetDisplayMode(WORD mode, DWORD colour) {
  {
    std::lock_guard lock(m_lock);
    m_shown.SetDisplayMode(mode, colour);
  }
  return DSP_Invalidate(kInvalidateAll, 0);
}

WORD CVTDisplay::DSP_GetDisplayMode() {
  std::lock_guard lock(m_lock);
  return m_shown.DisplayMode();
}

// Returns 0 for a key that is no digit, 1 for a digit that leaves the number unfinished, else the
// number. Numbers hold one digit per four bits, so 0x12 is still being typed and 0x123 is
// complete. Row 0 shows the digits so far.
int CVTDisplay::DSP_OnKeyUp(UINT virtualKey) {
  const int digit = CTtxShownPage::DigitOfKey(virtualKey);
  if (digit < 0) return 0;
  int typed = 0;
  {
    std::lock_guard lock(m_lock);
    typed = m_shown.Type(digit);
    if (typed == 0) return 1;
  }
  DSP_UpdateRow0(typed, -1, 0);
  return typed >= 0x100 ? typed : 1;
}

// ---- painting -------------------------------------------------------------------------------------

HRESULT CVTDisplay::DSP_Invalidate(int what, int row) {
  std::lock_guard lock(m_lock);
  if (!m_shown.HasCells() || !m_canvas) return S_FALSE;
  const DWORD rows = m_shown.RowsOf(what, row);
  // No rows to paint counts as success, except for the flash timer's request, where S_FALSE tells
  // that nothing on the page flashes.
  if (rows == 0) return what == kInvalidateFlashRows ? S_FALSE : S_OK;
  // No window to invalidate: the rows are painted into the picture now.
  PaintTextpage(m_canvas.get(), &m_shown.Page(), rows, false, false, m_shown.PaintState());
  return S_OK;
}

void CVTDisplay::DSP_Timer() {
  {
    std::lock_guard lock(m_lock);
    m_shown.FlipFlash();
  }
  DSP_Invalidate(kInvalidateFlashRows, 0);
}

}  // namespace sordane
