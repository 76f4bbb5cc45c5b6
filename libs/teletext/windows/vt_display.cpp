/*
 * Keeps one teletext page, paints it into an off-screen picture and stretches that picture into a
 * window. A change of page, mode or hover ends in DSP_Invalidate, which paints the affected rows
 * at once or, away from the UI thread, collects them and posts one message that DisplayWindowProc
 * hands to PaintPending. Repaint then invalidates the window, and its WM_PAINT lends a device
 * context for DSP_Paint to copy the picture into. m_lock guards the shared state and is taken
 * again by nested calls, so it has to be recursive. DSP_Init must succeed before pages are
 * accepted; DSP_Done undoes it.
 */
#include "libs/teletext/windows/vt_display.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/teletext/pages/ttx_font.h"
#include "libs/teletext/windows/ttx_desktop.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/dib_types.h"
#include "platform/ui/window/window.h"
#include "platform/win/clock.h"

namespace {

constexpr int kColumns = kTextpageColumns;
constexpr int kRows = kTextpageRows;
// Window property names: the first leads DisplayWindowProc from the window to its display, the
// second to the procedure that was in place before.
constexpr char kDisplayProp[] = "CVTDisplay";
constexpr char kPreviousProcProp[] = "CVTDisplay.previous";

// Counts live displays: going from 0 to 1 installs the desktop, going back to 0 unloads the fonts.
std::atomic<int> g_instances{0};

// Without a QCoreApplication this is false on every thread, so WindowOf then gives null and the
// window is left alone.
bool OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Null away from the UI thread, so callers must test it; the test is what keeps window calls on
// the window's own thread.
CWindow* WindowOf(HWND window) { return OnUiThread() ? CWindow::FromHandle(window) : nullptr; }

// The picture as a top-down 32-bit device-independent bitmap.
BITMAPINFOHEADER PictureHeader() {
  BITMAPINFOHEADER header;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = STtxCanvas::kWidth;
  // A negative height marks the rows as stored from the top down.
  header.biHeight = -STtxCanvas::kHeight;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  // Four bytes a pixel: 400 x 300 x 4 = 480000 bytes.
  header.biSizeImage = STtxCanvas::kWidth * STtxCanvas::kHeight * 4;
  return header;
}

// StretchDIBits counts source rows from the bottom of the picture: the
// band of `height` rows from row `top` (counted from the top).
int BottomUp(int top, int height) { return STtxCanvas::kHeight - (top + height); }

}  // namespace

// The display's window procedure, put before the window's own: the timer,
// the paint context, the mouse leaving, posted repaints.
LRESULT DisplayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* display = static_cast<CVTDisplay*>(GetProp(window, kDisplayProp));
  // Read before anything is called, because a handler may end the display and remove both
  // properties while this call still needs the procedure.
  const auto previous = reinterpret_cast<WNDPROC>(GetProp(window, kPreviousProcProp));
  if (display) {
    switch (message) {
      case WM_TIMER:
        // Only the display's own timer is swallowed here. A timer id given to DSP_Init belongs to
        // the window, so its WM_TIMER goes on to the previous procedure.
        if (display->m_ownTimer != 0 && wParam == display->m_ownTimer) {
          DisplayTimerProc(window, message, wParam, GetTickCount());
          return 0;
        }
        break;
      case kDisplayRepaintMessage:
        display->PaintPending();
        return 0;
      case WM_PAINT: {
        CDC* outer = display->m_paintDC;
        // WM_PAINT carries a CDC pointer in wParam here. It is valid only while the window's own
        // procedure runs, so DSP_Paint(HWND) can copy only during that call.
        display->m_paintDC = reinterpret_cast<CDC*>(wParam);
        const LRESULT result = CallWindowProc(previous ? previous : OwnWindowProc, window, message, wParam, lParam);
        // The window's handler may have ended or destroyed the display. The property is then gone
        // and the object must not be touched; otherwise the outer context comes back, which keeps
        // nested paints right.
        if (GetProp(window, kDisplayProp) == display) display->m_paintDC = outer;
        return result;
      }
      case WM_MOUSELEAVE:
        // The notice the display asked for; the window may not route it.
        display->DSP_OnMouseLeave();
        break;
      default:
        break;
    }
  }
  return CallWindowProc(previous ? previous : OwnWindowProc, window, message, wParam, lParam);
}

CVTDisplay::CVTDisplay() {
  // The page store's export reaches the desktop through the windows.
  if (g_instances++ == 0) InstallTtxDesktop();
}

CVTDisplay::~CVTDisplay() {
  // Harmless after an earlier DSP_Done: the timer ids are zero by then and Unsubclass returns at
  // once.
  DSP_Done(true);
  // The last display unloads the fonts.
  if (--g_instances == 0) CTtxFontSet::Load(-1, false);
}

// ---- life -------------------------------------------------------------------------------------------

bool CVTDisplay::MakePageBuffers() { return m_shown.Allocate(); }

bool CVTDisplay::MakeBitmap() {
  // The nothrow form gives null when the canvas cannot be allocated, which DSP_Init turns into
  // kDisplayNoBitmap.
  m_canvas.reset(new (std::nothrow) STtxCanvas);
  return m_canvas != nullptr;
}

bool CVTDisplay::MakeMemoryContext() {
  // The picture is drawn into directly: its surface is the canvas itself.
  m_surfaceReady = m_canvas && !m_canvas->pixels.empty();
  return m_surfaceReady;
}

HRESULT CVTDisplay::DSP_Init(HWND window, UINT_PTR timerId) {
  {
    std::lock_guard lock(m_lock);
    m_hWnd = window;
    if (m_bInitialised) return S_OK;
    // Releases whatever earlier steps made, so a later DSP_Init starts from nothing.
    // m_bInitialised is still false at this point.
    auto fail = [this](HRESULT code) {
      m_shown.Free();
      m_canvas.reset();
      m_surfaceReady = false;
      return DSP_Error(code, "DSP_Init");
    };
    if (!MakePageBuffers()) return fail(kDisplayNoMemory);
    m_shown.SetBrushColour(0);
    if (!MakeBitmap()) return fail(kDisplayNoBitmap);
    if (!MakeMemoryContext()) return fail(kDisplayNoContext);
    std::fill(m_canvas->pixels.begin(), m_canvas->pixels.end(), STtxCanvas::PixelOf(m_shown.BrushColour()));
    if (DSP_InitFonts(1, false) != S_OK) return fail(kDisplayNoFonts);
    DSP_MakeTestpage(m_shown.Cells(), 1);
    m_shown.Page().nationalOption = 1;
    // Must be cleared before the first DSP_Invalidate below, since Repaint draws nothing while it
    // is set.
    m_bDone = false;
    m_bInitialised = true;
    m_timerId = timerId;
  }
  // From here on the lock is released: moving the window sends messages that come back into the
  // display.
  DSP_SetSize(0, 0, STtxCanvas::kWidth, STtxCanvas::kHeight);
  DSP_Invalidate(kInvalidateAll, 0);
  // Off the UI thread this is null, and the display gets neither the subclassing nor a timer.
  if (CWindow* target = WindowOf(window)) {
    Subclass();
    if (timerId != 0) {
      target->SetTimer(timerId, kDisplayFlashMs);
    } else {
      // The display is registered before its timer starts, so the first tick already finds it.
      SetTimerDisplay(this);
      m_ownTimer = kDisplayTimerId;
      target->SetTimer(kDisplayTimerId, kDisplayFlashMs);
    }
  }
  return S_OK;
}

HRESULT CVTDisplay::DSP_Done(bool deleteBitmap) {
  HWND window = nullptr;
  UINT_PTR timer = 0;
  bool ownTimer = false;
  {
    std::lock_guard lock(m_lock);
    // Set in the first locked part, so that no thread paints while the lock is open for the window
    // calls; the buffers go only in the second part.
    m_bDone = true;
    window = m_hWnd;
    // Stops whichever timer is in use, including one whose id the caller gave.
    timer = m_ownTimer != 0 ? m_ownTimer : m_timerId;
    ownTimer = m_ownTimer != 0;
    m_ownTimer = 0;
    m_timerId = 0;
  }
  if (CWindow* target = WindowOf(window)) {
    if (timer != 0) target->KillTimer(timer);
    if (m_bHandCursor) target->SetCursor(IDC_ARROW);
  }
  if (ownTimer) SetTimerDisplay(nullptr);
  Unsubclass();
  std::lock_guard lock(m_lock);
  // With deleteBitmap false the canvas stays readable through Picture(), although m_bDone stops
  // further painting.
  if (deleteBitmap) m_canvas.reset();
  m_surfaceReady = false;
  m_shown.Free();
  m_bInitialised = false;
  m_bHandCursor = false;
  // Rows still waiting are dropped, so a repaint message that arrives late finds nothing to draw.
  m_pendingRows = 0;
  return S_OK;
}

void CVTDisplay::Subclass() {
  if (m_subclassed || !m_hWnd) return;
  SetProp(m_hWnd, kDisplayProp, this);
  // The previous procedure is known only from this call's result, so its property can be set only
  // afterwards.
  const WNDPROC previous = SetWindowProc(m_hWnd, &DisplayWindowProc);
  SetProp(m_hWnd, kPreviousProcProp, reinterpret_cast<HANDLE>(previous));
  m_subclassed = true;
}

void CVTDisplay::Unsubclass() {
  if (!m_subclassed) return;
  m_subclassed = false;
  // A window already destroyed has no procedure to restore, and one on another thread is not
  // touched.
  if (!OnUiThread() || !IsWindow(m_hWnd)) return;
  const auto previous = reinterpret_cast<WNDPROC>(RemoveProp(m_hWnd, kPreviousProcProp));
  RemoveProp(m_hWnd, kDisplayProp);
  // Restored only while this procedure is still the outermost. If another subclass was put over
  // it, writing the old one back would cut that subclass out.
  if (GetWindowProc(m_hWnd) == &DisplayWindowProc) SetWindowProc(m_hWnd, previous);
}

HRESULT CVTDisplay::DSP_GetCallbackPtrs(TtxPageCallback* function, void** context) {
  return GetDisplayCallback(this, function, context);
}

HRESULT CVTDisplay::DSP_CallbackUI(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c,
                                   std::uintptr_t record, std::uintptr_t) {
  return DispatchPageEvent(*this, event, a, b, c, record);
}

// ---- the page ---------------------------------------------------------------------------------------

HRESULT CVTDisplay::DSP_SetBuffer(const tTextpage* page, int clear) {
  {
    std::lock_guard lock(m_lock);
    if (!m_shown.HasCells()) return E_FAIL;
    // The old hover cell would point into a page that is gone, so it is forgotten on a fresh
    // start. An ordinary page change keeps it.
    if (!page || clear) {
      m_hoverColumn = m_hoverRow = -1;
      m_lastHoverLink = 0;
      m_lastHoverRow = -1;
    }
    m_shown.Set(page, clear != 0);
  }
  // When the decoding thread clears the page, the cursor stays as it is; m_bHandCursor stays set
  // too, so the next mouse move puts the arrow back.
  if ((!page || clear) && OnUiThread()) DSP_SetHandCursor(false);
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

HRESULT CVTDisplay::DSP_UpdateRow0(int pageNumber, int searched, int searching) {
  {
    std::lock_guard lock(m_lock);
    const HRESULT hr = m_shown.UpdateRow0(pageNumber, searched, searching);
    // Any answer but S_OK means the status field was not rewritten, so nothing is repainted and
    // the caller gets that answer.
    if (hr != S_OK) return hr;
  }
  return DSP_Invalidate(kInvalidateRow0, 0);
}

// ---- modes, size ------------------------------------------------------------------------------------

HRESULT CVTDisplay::DSP_SetDisplayMode(WORD mode, DWORD colour) {
  {
    std::lock_guard lock(m_lock);
    m_shown.SetDisplayMode(mode, colour);
  }
  DSP_Invalidate(kInvalidateRow0, 0);
  DSP_Invalidate(kInvalidateAll, 0);
  return S_OK;
}

WORD CVTDisplay::DSP_GetDisplayMode() {
  std::lock_guard lock(m_lock);
  return m_shown.DisplayMode();
}

void CVTDisplay::DSP_SetFrame(int left, int top, int right, int bottom) {
  std::lock_guard lock(m_lock);
  m_rcFrame = RECT{left, top, right, bottom};
}

// The first two arguments are ignored; the position comes from DSP_SetFrame, which must therefore
// be called before this to move the window.
HRESULT CVTDisplay::DSP_SetSize(int, int, int width, int height) {
  HWND window = nullptr;
  RECT frame{};
  {
    std::lock_guard lock(m_lock);
    window = m_hWnd;
    if (!window) {
      m_rcDisplay = RECT{0, 0, STtxCanvas::kWidth, STtxCanvas::kHeight};
      return S_OK;
    }
    frame = m_rcFrame;
    // The right and bottom members hold width and height, not edges: frame origin 10, 20 with size
    // 800 x 600 gives {10, 20, 800, 600}.
    m_rcDisplay = RECT{frame.left, frame.top, width, height};
  }
  if (CWindow* target = WindowOf(window)) {
    // Where the window is now, in its parent's client area.
    RECT placed{};
    target->GetWindowRect(&placed);
    // GetWindowRect answers in screen coordinates, while a child window is placed in its parent's
    // client area. The two must be in the same system for the comparison below.
    if (CWindow* parent = target->GetParent(); parent && (target->GetStyle() & WS_CHILD)) parent->ScreenToClient(&placed);
    RECT client{};
    target->GetClientRect(&client);
    // Moving only on a real difference ends the loop in which MoveWindow sends WM_SIZE and
    // DSP_DlgProc calls DSP_SetSize again.
    if (placed.left != frame.left || placed.top != frame.top || client.right != width || client.bottom != height) {
      target->MoveWindow(frame.left, frame.top, width, height, TRUE);
    }
  }
  return DSP_Invalidate(kInvalidateAll, 0);
}

// Takes no lock itself, so the caller must hold it. False for an empty area, which also keeps
// minimised windows from being painted.
bool CVTDisplay::ClientSize(int* width, int* height) const {
  *width = m_rcDisplay.right;
  *height = m_rcDisplay.bottom;
  return *width > 0 && *height > 0;
}

// ---- painting -------------------------------------------------------------------------------------

STtxPaintState CVTDisplay::PaintState() const {
  STtxPaintState state = m_shown.PaintState();
  state.hoverColumn = m_hoverColumn;
  state.hoverRow = m_hoverRow;
  return state;
}

HRESULT CVTDisplay::DSP_PaintOffline(STtxCanvas* canvas, tTextpage* page, DWORD rowMask, bool noFlash,
                                     bool printColours) {
  if (!canvas) return E_FAIL;
  std::lock_guard lock(m_lock);
  // S_FALSE means nothing was painted, so callers that go on to output must compare with S_OK. Any
  // page given is painted with the current state of the shown one.
  if (m_bDone || !page || !page->data) return S_FALSE;
  return PaintTextpage(canvas, page, rowMask, noFlash, printColours, PaintState());
}

// Turns a row mask, bit r for row r, into the client area those rows cover, as one rectangle from
// the first to the last. The caller holds the lock, so the mode and size match the picture just
// painted.
RECT CVTDisplay::WindowAreaOf(DWORD rows) const {
  int width = 0;
  int height = 0;
  ClientSize(&width, &height);
  RECT whole{0, 0, width, height};
  if (rows == kPaintAllRows) return whole;
  int first = kRows;
  int last = -1;
  for (int r = 0; r < kRows; ++r) {
    if (!(rows & (1u << r))) continue;
    // The band of 25ths the row shows in.
    int top = r;
    int bottom = r + 1;
    // In the zoom modes a row covers two bands: row 5 in the upper half takes bands 10 and 11, row
    // 14 in the lower half bands 4 and 5. Row 24 keeps its place in both. Rows of the hidden half
    // fall back to the whole window.
    if (r != 24 && (m_shown.DisplayMode() & kModeUpperHalf)) {
      if (r > 11) return whole;
      top = 2 * r;
      bottom = 2 * r + 2;
    } else if (r != 24 && (m_shown.DisplayMode() & kModeLowerHalf)) {
      if (r < 13) return whole;
      top = 2 * (r - 12);
      bottom = 2 * (r - 12) + 2;
    }
    first = std::min(first, top);
    last = std::max(last, bottom);
  }
  if (last < 0) return RECT{};
  // Rounded outwards, so that a row whose edge falls between two pixels leaves no stale line. In a
  // window 610 high, row 1 spans 24.4 to 48.8 and gives 24 to 49.
  return RECT{0, static_cast<LONG>(std::floor(height * 0.04 * first)), width,
              static_cast<LONG>(std::ceil(height * 0.04 * last))};
}

void CVTDisplay::Repaint(DWORD rows) {
  HWND window = nullptr;
  RECT area{};
  {
    std::lock_guard lock(m_lock);
    if (!m_canvas || !m_shown.HasCells() || m_bDone) return;
    PaintTextpage(m_canvas.get(), &m_shown.Page(), rows, false, false, PaintState());
    window = m_hWnd;
    area = WindowAreaOf(rows);
  }
  // No background erase is needed, as the copied picture covers the client area; erasing would
  // flicker.
  if (CWindow* target = WindowOf(window)) target->InvalidateRect(&area, FALSE);
}

void CVTDisplay::PaintPending() {
  DWORD rows = 0;
  {
    std::lock_guard lock(m_lock);
    // Mask and flag are taken together before drawing. Rows marked by another thread during the
    // Repaint below then post a new message instead of being lost.
    rows = m_pendingRows;
    m_pendingRows = 0;
    m_repaintPosted = false;
  }
  if (rows) Repaint(rows);
}

HRESULT CVTDisplay::DSP_Invalidate(int what, int row) {
  HWND window = nullptr;
  DWORD rows = 0;
  {
    std::lock_guard lock(m_lock);
    if (!m_shown.HasCells() || !m_canvas) return S_FALSE;
    rows = m_shown.RowsOf(what, row);
    // S_FALSE tells the timer's caller that no row flashes; for other requests an empty mask is
    // simply done.
    if (rows == 0) return what == kInvalidateFlashRows ? S_FALSE : S_OK;
    window = m_hWnd;
    if (window && !OnUiThread()) {
      // Drawn on the window's thread.
      m_pendingRows |= rows;
      if (m_repaintPosted) return S_OK;
      m_repaintPosted = true;
    } else {
      // Null from here on means that the rows are drawn directly, either on the UI thread or with
      // no window at all.
      window = nullptr;
    }
  }
  if (window) {
    if (!::PostMessage(window, kDisplayRepaintMessage, 0, 0)) {
      std::lock_guard lock(m_lock);
      // The message never went out, so the flag is released to let the next change post again. The
      // rows stay marked and go with it.
      m_repaintPosted = false;
    }
    return S_OK;
  }
  Repaint(rows);
  return S_OK;
}

void CVTDisplay::DSP_Timer() {
  {
    std::lock_guard lock(m_lock);
    m_shown.FlipFlash();
  }
  DSP_Invalidate(kInvalidateFlashRows, 0);
}

// The caller holds the lock and has checked that the canvas exists.
void CVTDisplay::CopyPicture(CDC& dc, int width, int height) {
  const BITMAPINFOHEADER header = PictureHeader();
  const BYTE* bits = m_canvas->Bytes();
  if (m_shown.DisplayMode() & (kModeUpperHalf | kModeLowerHalf)) {
    // Half the page over 24/25 of the height, row 24 below.
    const int band = height * 24 / 25;
    // A text row is 12 pixels high, so the lower half starts at 12 x 12 = 144 and row 24 at 288.
    const int top = (m_shown.DisplayMode() & kModeUpperHalf) ? 0 : 144;
    dc.StretchDIBits(0, 0, width, band, 0, BottomUp(top, 144), STtxCanvas::kWidth, 144, bits, header, {},
                     DIB_RGB_COLORS, SRCCOPY);
    dc.StretchDIBits(0, band, width, height - band, 0, BottomUp(288, 12), STtxCanvas::kWidth, 12, bits, header, {},
                     DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  dc.StretchDIBits(0, 0, width, height, 0, 0, STtxCanvas::kWidth, STtxCanvas::kHeight, bits, header, {},
                   DIB_RGB_COLORS, SRCCOPY);
}

HRESULT CVTDisplay::DSP_Paint(HWND window) {
  if (!window) return E_FAIL;
  std::lock_guard lock(m_lock);
  if (!m_canvas || m_bDone) return S_FALSE;
  // Without a context nothing can be copied; the invalidation brings a WM_PAINT, during which this
  // method is called again with one.
  if (!m_paintDC) {
    // Outside the window's painting: ask for it.
    if (CWindow* target = WindowOf(window)) target->Invalidate(FALSE);
    return S_OK;
  }
  int width = 0;
  int height = 0;
  if (!ClientSize(&width, &height)) return S_FALSE;
  CopyPicture(*m_paintDC, width, height);
  return S_OK;
}

HRESULT CVTDisplay::DSP_Paint(CDC* dc) {
  if (!dc) return E_FAIL;
  std::lock_guard lock(m_lock);
  if (!m_canvas || m_bDone) return S_FALSE;
  int width = 0;
  int height = 0;
  if (!ClientSize(&width, &height)) return S_FALSE;
  CopyPicture(*dc, width, height);
  return S_OK;
}

HRESULT CVTDisplay::DSP_Paint(CDC* dc, const tTextpage* page) {
  if (!dc) return E_FAIL;
  std::lock_guard lock(m_lock);
  const tTextpage* source = page ? page : (m_shown.HasCells() ? &m_shown.Page() : nullptr);
  if (!source || !source->data) return S_FALSE;
  // The painter takes a writable page, so it works on a copy of the cells and neither the caller's
  // page nor the shown one can change.
  std::vector<BYTE> cells(source->data, source->data + kTextpageDataBytes);
  tTextpage copy = *source;
  copy.data = cells.data();
  STtxCanvas canvas;
  const HRESULT painted = DSP_PaintOffline(&canvas, &copy, kPaintAllRows, true, false);
  if (painted != S_OK) return painted;
  dc->SetDIBitsToDevice(0, 0, STtxCanvas::kWidth, STtxCanvas::kHeight, 0, 0, 0, STtxCanvas::kHeight, canvas.Bytes(),
                        PictureHeader(), {}, DIB_RGB_COLORS);
  return S_OK;
}

HRESULT CVTDisplay::DSP_Print(CDC* printer, const RECT* rect) {
  if (!printer || !rect) return S_FALSE;
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;
  if (width <= 0 || height <= 0) return S_FALSE;
  // 1.6 : 1, as large as fits, centred across.
  int fittedWidth = width;
  int fittedHeight = height;
  // A 1000 x 500 area gives 800 x 500, moved 100 to the right; 800 x 1000 gives 800 x 500 at the
  // top of the area.
  if (width >= height * 1.6) {
    fittedWidth = static_cast<int>(height * 1.6);
  } else {
    fittedHeight = static_cast<int>(width * 0.625);
  }
  const int left = rect->left + (width - fittedWidth) / 2;
  STtxCanvas canvas;
  {
    std::lock_guard lock(m_lock);
    if (!m_shown.HasCells()) return S_FALSE;
    std::vector<BYTE> cells(m_shown.Cells(), m_shown.Cells() + kTextpageDataBytes);
    tTextpage copy = m_shown.Page();
    copy.data = cells.data();
    const HRESULT painted = DSP_PaintOffline(&canvas, &copy, kPaintAllRows, true, true);
    if (painted != S_OK) return painted;
  }
  const int lines = printer->StretchDIBits(left, rect->top, fittedWidth, fittedHeight, 0, 0, STtxCanvas::kWidth,
                                           STtxCanvas::kHeight, canvas.Bytes(), PictureHeader(), {}, DIB_RGB_COLORS,
                                           SRCCOPY);
  // StretchDIBits answers with the number of lines copied, so zero or less counts as failure.
  return lines > 0 ? S_OK : E_FAIL;
}

// ---- input ----------------------------------------------------------------------------------------

int CVTDisplay::DSP_OnKeyUp(UINT virtualKey) {
  const int digit = CTtxShownPage::DigitOfKey(virtualKey);
  if (digit < 0) return 0;
  int typed = 0;
  {
    std::lock_guard lock(m_lock);
    typed = m_shown.Type(digit);
    // The digit was not taken, but the key was a digit key, so the answer is still 1 and not 0.
    if (typed == 0) return 1;
  }
  DSP_UpdateRow0(typed, -1, 0);
  // Page numbers hold one digit in each four bits: 0x12 is still incomplete and answers 1, while
  // 0x123 is whole and is returned.
  return typed >= 0x100 ? typed : 1;
}

WORD CVTDisplay::DSP_CheckForLink(int column, int row) {
  std::lock_guard lock(m_lock);
  const WORD* links = m_shown.Links();
  // Row 0 is the header and is never looked up. The range check also catches points on the far
  // edge, where the point lookup yields column 40 or row 25.
  if (!links || row < 1 || row > 24 || column < 0 || column >= kColumns) return 0;
  return links[static_cast<std::size_t>(row * kColumns + column)];
}

WORD CVTDisplay::DSP_CheckForLink(POINT point, int* column, int* row) {
  int width = 0;
  int height = 0;
  WORD mode = 0;
  {
    std::lock_guard lock(m_lock);
    if (!ClientSize(&width, &height)) return 0;
    mode = m_shown.DisplayMode();
  }
  // One fortieth of the width and one twenty-fifth of the height. At 800 x 600 a cell is 20 x 24,
  // so the point 250, 130 is column 12, row 5; the upper zoom makes that row 2, the lower one row
  // 14.
  const double columnWidth = width * 0.025;
  const double rowHeight = height * 0.04;
  if (columnWidth <= 0 || rowHeight <= 0) return 0;
  const int c = static_cast<int>(point.x / columnWidth);
  int r = static_cast<int>(point.y / rowHeight);
  // Through the zoom: the 24 upper bands show half the page.
  if (r < 24 && (mode & kModeUpperHalf)) r = r / 2;
  if (r < 24 && (mode & kModeLowerHalf)) r = 12 + r / 2;
  // Tested on the point itself, because the casts above cut towards zero and would turn -5 into
  // column 0.
  if (point.x < 0 || point.y < 0) return 0;
  // The cell is written even when it holds no link; on the early returns above the caller's values
  // stay as they were.
  if (column) *column = c;
  if (row) *row = r;
  return DSP_CheckForLink(c, r);
}

WORD CVTDisplay::DSP_CheckForLink(POINT point) { return DSP_CheckForLink(point, nullptr, nullptr); }

int CVTDisplay::DSP_OnLButtonUp(UINT, int x, int y) {
  const WORD link = DSP_CheckForLink(POINT{x, y});
  // For example, 0x4123 gives page 0x123. Smaller non-zero entries still show the hand cursor but
  // answer 0 to a click.
  return link >= 0x4001 ? link & 0xFFF : 0;
}

void CVTDisplay::DSP_OnMouseMove(UINT, int x, int y) {
  HWND window = nullptr;
  {
    std::lock_guard lock(m_lock);
    window = m_hWnd;
    // A leave notice is delivered once per request, so it is asked for on the first move and again
    // only after DSP_OnMouseLeave clears the flag.
    if (!m_bTracking && window) {
      if (CWindow* target = WindowOf(window)) target->TrackMouseLeave();
      m_bTracking = true;
    }
  }
  int column = -1;
  int row = -1;
  const WORD link = DSP_CheckForLink(POINT{x, y}, &column, &row);
  int repaintOld = -1;
  int repaintNew = -1;
  {
    std::lock_guard lock(m_lock);
    if (link != 0) {
      // Moving within the same link in the same row changes nothing and costs no repaint. A link
      // in row 24 sets the cursor but leaves the hover state alone.
      if (row < 24 && (link != m_lastHoverLink || row != m_lastHoverRow)) {
        while (column > 0 && m_shown.Links()[static_cast<std::size_t>(row * kColumns + column - 1)] == link) --column;
        repaintOld = m_hoverRow;
        m_hoverColumn = column;
        m_hoverRow = row;
        m_lastHoverLink = link;
        m_lastHoverRow = row;
        repaintNew = row;
      }
    } else {
      repaintOld = m_hoverRow;
      m_hoverColumn = m_hoverRow = -1;
      m_lastHoverLink = 0;
      m_lastHoverRow = -1;
    }
  }
  DSP_SetHandCursor(link != 0);
  // A change within one row is painted once, and -1 stands for no earlier hover.
  if (repaintOld >= 0 && repaintOld != repaintNew) DSP_Invalidate(kInvalidateRow, repaintOld);
  if (repaintNew >= 0) DSP_Invalidate(kInvalidateRow, repaintNew);
}

void CVTDisplay::DSP_OnMouseLeave() {
  DSP_OnMouseMove(0, 0, 0);
  std::lock_guard lock(m_lock);
  // Cleared after the move above, which would otherwise see the flag off and ask for another leave
  // notice.
  m_bTracking = false;
}

void CVTDisplay::DSP_SetHandCursor(bool on) {
  HWND window = nullptr;
  {
    std::lock_guard lock(m_lock);
    // The cursor is set only on a change, as this runs on every mouse move.
    if (m_bHandCursor == on) return;
    m_bHandCursor = on;
    window = m_hWnd;
  }
  if (CWindow* target = WindowOf(window)) target->SetCursor(on ? IDC_HAND : IDC_ARROW);
}

LRESULT CVTDisplay::DSP_DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // The new client size comes in the two halves of lParam, width in the low one.
      return DSP_SetSize(0, 0, LOWORD(lParam), HIWORD(lParam));
    case WM_PAINT:
      return DSP_Paint(window);
    case WM_KEYUP:
      return DSP_OnKeyUp(static_cast<UINT>(wParam));
    case WM_MOUSEMOVE:
      // These macros keep the sign, so a point left of or above the window stays negative and is
      // turned away by the link lookup.
      DSP_OnMouseMove(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    // Press and release both answer with the linked page; choosing which one to act on is left to
    // the window.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return DSP_OnLButtonUp(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_MOUSELEAVE:
      DSP_OnMouseLeave();
      return 0;
    default:
      return 0;
  }
}

// ---- fonts, traces, texts ---------------------------------------------------------------------------

HRESULT CVTDisplay::DSP_InitFonts(int index, bool force) { return CTtxFontSet::Load(index, force); }

HRESULT CVTDisplay::DSP_InitFontName(int index, std::string* name) {
  if (!name) return E_POINTER;
  *name = CTtxFontSet::FontName(index);
  return S_OK;
}

HRESULT CVTDisplay::DSP_MakeTestpage(BYTE*, int) {
  // The library carries no test page: the page stays as it is.
  return S_OK;
}

HRESULT CVTDisplay::DSP_VersionMakeString(char* buffer, std::size_t size, DWORD value, bool dateForm) {
  if (!buffer || size == 0) return E_POINTER;
  if (dateForm) {
    // Hexadecimal output shows each four bits as one digit: 0x50312007 becomes "3/12/05 Build 7".
    // Only the build number is printed as decimal.
    std::snprintf(buffer, size, "%x/%02x/%02x Build %i", static_cast<unsigned>((value >> 20) & 0xFF),
                  static_cast<unsigned>((value >> 12) & 0xFF), static_cast<unsigned>((value >> 28) & 0x0F),
                  static_cast<int>(value & 0xFF));
  } else {
    std::snprintf(buffer, size, "%x.%x.%x.%x", static_cast<unsigned>(value >> 24),
                  static_cast<unsigned>((value >> 16) & 0xFF), static_cast<unsigned>((value >> 8) & 0xFF),
                  static_cast<unsigned>(value & 0xFF));
  }
  return S_OK;
}

HRESULT CVTDisplay::DSP_Error(HRESULT code, const char* function) {
  TtxTrace("%s::%s(): Error 0x%08x [%s]!", "CVTDisplay", function ? function : "", static_cast<unsigned>(code), "");
  // Hands the code back unchanged, so a failing step can trace and return in one statement.
  return code;
}

HRESULT CVTDisplay::DSP_Error(const char* function, const char* text) {
  TtxTrace("%s::%s(): Error [%s]!", "CVTDisplay", function ? function : "", text ? text : "");
  return E_FAIL;
}
