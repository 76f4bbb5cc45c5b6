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
constexpr BYTE kSpace = 0x20;
constexpr char kDisplayProp[] = "CVTDisplay";
constexpr char kPreviousProcProp[] = "CVTDisplay.previous";
constexpr std::uintptr_t kEventExportPage = 0x01000000;

std::atomic<int> g_instances{0};

bool OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

CWindow* WindowOf(HWND window) { return OnUiThread() ? CWindow::FromHandle(window) : nullptr; }

// The picture as a top-down 32-bit device-independent bitmap.
BITMAPINFOHEADER PictureHeader() {
  BITMAPINFOHEADER header;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = STtxCanvas::kWidth;
  header.biHeight = -STtxCanvas::kHeight;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = STtxCanvas::kWidth * STtxCanvas::kHeight * 4;
  return header;
}

// StretchDIBits counts source rows from the bottom of the picture: the
// band of `height` rows from row `top` (counted from the top).
int BottomUp(int top, int height) { return STtxCanvas::kHeight - (top + height); }

bool HasCode(const BYTE* row, BYTE code) {
  for (int column = 0; column < kColumns; ++column) {
    if ((row[column] & 0x7F) == code) return true;
  }
  return false;
}

}  // namespace

// The display's window procedure, put before the window's own: the timer,
// the paint context, the mouse leaving, posted repaints.
LRESULT DisplayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* display = static_cast<CVTDisplay*>(GetProp(window, kDisplayProp));
  const auto previous = reinterpret_cast<WNDPROC>(GetProp(window, kPreviousProcProp));
  if (display) {
    switch (message) {
      case WM_TIMER:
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
        display->m_paintDC = reinterpret_cast<CDC*>(wParam);
        const LRESULT result = CallWindowProc(previous ? previous : OwnWindowProc, window, message, wParam, lParam);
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
  DSP_Done(true);
  // The last display unloads the fonts.
  if (--g_instances == 0) CTtxFontSet::Load(-1, false);
}

// ---- life -------------------------------------------------------------------------------------------

bool CVTDisplay::MakePageBuffers() {
  m_cells.reset(new (std::nothrow) BYTE[kTextpageDataBytes]);
  m_links.reset(new (std::nothrow) WORD[kTextpageLinkEntries]);
  if (!m_cells || !m_links) return false;
  std::fill(m_cells.get(), m_cells.get() + kTextpageDataBytes, kSpace);
  std::fill(m_links.get(), m_links.get() + kTextpageLinkEntries, WORD{0});
  m_page = tTextpage{};
  m_page.data = m_cells.get();
  m_page.cellLinks = m_links.get();
  return true;
}

bool CVTDisplay::MakeBitmap() {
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
    auto fail = [this](HRESULT code) {
      m_cells.reset();
      m_links.reset();
      m_page = tTextpage{};
      m_canvas.reset();
      m_surfaceReady = false;
      return DSP_Error(code, "DSP_Init");
    };
    if (!MakePageBuffers()) return fail(kDisplayNoMemory);
    m_brushColour = 0;
    if (!MakeBitmap()) return fail(kDisplayNoBitmap);
    if (!MakeMemoryContext()) return fail(kDisplayNoContext);
    std::fill(m_canvas->pixels.begin(), m_canvas->pixels.end(), STtxCanvas::PixelOf(m_brushColour));
    if (DSP_InitFonts(1, false) != S_OK) return fail(kDisplayNoFonts);
    DSP_MakeTestpage(m_cells.get(), 1);
    m_page.nationalOption = 1;
    m_bDone = false;
    m_bInitialised = true;
    m_timerId = timerId;
  }
  DSP_SetSize(0, 0, STtxCanvas::kWidth, STtxCanvas::kHeight);
  DSP_Invalidate(kInvalidateAll, 0);
  if (CWindow* target = WindowOf(window)) {
    Subclass();
    if (timerId != 0) {
      target->SetTimer(timerId, kDisplayFlashMs);
    } else {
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
    m_bDone = true;
    window = m_hWnd;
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
  if (deleteBitmap) m_canvas.reset();
  m_surfaceReady = false;
  m_cells.reset();
  m_links.reset();
  m_page = tTextpage{};
  m_bInitialised = false;
  m_bHandCursor = false;
  m_pendingRows = 0;
  return S_OK;
}

void CVTDisplay::Subclass() {
  if (m_subclassed || !m_hWnd) return;
  SetProp(m_hWnd, kDisplayProp, this);
  const WNDPROC previous = SetWindowProc(m_hWnd, &DisplayWindowProc);
  SetProp(m_hWnd, kPreviousProcProp, reinterpret_cast<HANDLE>(previous));
  m_subclassed = true;
}

void CVTDisplay::Unsubclass() {
  if (!m_subclassed) return;
  m_subclassed = false;
  if (!OnUiThread() || !IsWindow(m_hWnd)) return;
  const auto previous = reinterpret_cast<WNDPROC>(RemoveProp(m_hWnd, kPreviousProcProp));
  RemoveProp(m_hWnd, kDisplayProp);
  if (GetWindowProc(m_hWnd) == &DisplayWindowProc) SetWindowProc(m_hWnd, previous);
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
    case kEventExportPage:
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
      m_hoverColumn = m_hoverRow = -1;
      m_lastHoverLink = 0;
      m_lastHoverRow = -1;
      std::fill(m_links.get(), m_links.get() + kTextpageLinkEntries, WORD{0});
      m_nTyped = 0;
      ClearRow(24);
      m_wDisplayMode = static_cast<WORD>((m_wDisplayMode & ~kModeReveal) | kModeConceal);
    }
    if (!page) {
      for (int row = 0; row < 24; ++row) ClearRow(row);
    } else {
      const tTextpage header = *page;
      m_page = header;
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
  if ((!page || clear) && OnUiThread()) DSP_SetHandCursor(false);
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

HRESULT CVTDisplay::DSP_UpdateRow0(int pageNumber, int searched, int searching) {
  {
    std::lock_guard lock(m_lock);
    if (m_cells && IsShownPageHeaderless()) return S_FALSE;
    if (!m_cells) return E_FAIL;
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
        } else if (m_wDisplayMode & kModeHoldShown) {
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

// ---- modes, size ------------------------------------------------------------------------------------

HRESULT CVTDisplay::DSP_SetDisplayMode(WORD mode, DWORD colour) {
  {
    std::lock_guard lock(m_lock);
    WORD& bits = m_wDisplayMode;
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
  DSP_Invalidate(kInvalidateRow0, 0);
  DSP_Invalidate(kInvalidateAll, 0);
  return S_OK;
}

WORD CVTDisplay::DSP_GetDisplayMode() {
  std::lock_guard lock(m_lock);
  return m_wDisplayMode;
}

void CVTDisplay::DSP_SetFrame(int left, int top, int right, int bottom) {
  std::lock_guard lock(m_lock);
  m_rcFrame = RECT{left, top, right, bottom};
}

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
    m_rcDisplay = RECT{frame.left, frame.top, width, height};
  }
  if (CWindow* target = WindowOf(window)) {
    // Where the window is now, in its parent's client area.
    RECT placed{};
    target->GetWindowRect(&placed);
    if (CWindow* parent = target->GetParent(); parent && (target->GetStyle() & WS_CHILD)) parent->ScreenToClient(&placed);
    RECT client{};
    target->GetClientRect(&client);
    if (placed.left != frame.left || placed.top != frame.top || client.right != width || client.bottom != height) {
      target->MoveWindow(frame.left, frame.top, width, height, TRUE);
    }
  }
  return DSP_Invalidate(kInvalidateAll, 0);
}

bool CVTDisplay::ClientSize(int* width, int* height) const {
  *width = m_rcDisplay.right;
  *height = m_rcDisplay.bottom;
  return *width > 0 && *height > 0;
}

// ---- painting -------------------------------------------------------------------------------------

STtxPaintState CVTDisplay::PaintState() const {
  STtxPaintState state;
  state.displayMode = m_wDisplayMode;
  state.flashPhase = m_nFlashPhase;
  state.keyColour = m_keyColour;
  state.brushColour = m_brushColour;
  state.hoverColumn = m_hoverColumn;
  state.hoverRow = m_hoverRow;
  return state;
}

HRESULT CVTDisplay::DSP_PaintOffline(STtxCanvas* canvas, tTextpage* page, DWORD rowMask, bool noFlash,
                                     bool printColours) {
  if (!canvas) return E_FAIL;
  std::lock_guard lock(m_lock);
  if (m_bDone || !page || !page->data) return S_FALSE;
  return PaintTextpage(canvas, page, rowMask, noFlash, printColours, PaintState());
}

DWORD CVTDisplay::RowsOf(int what, int row) {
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
    if (r != 24 && (m_wDisplayMode & kModeUpperHalf)) {
      if (r > 11) return whole;
      top = 2 * r;
      bottom = 2 * r + 2;
    } else if (r != 24 && (m_wDisplayMode & kModeLowerHalf)) {
      if (r < 13) return whole;
      top = 2 * (r - 12);
      bottom = 2 * (r - 12) + 2;
    }
    first = std::min(first, top);
    last = std::max(last, bottom);
  }
  if (last < 0) return RECT{};
  return RECT{0, static_cast<LONG>(std::floor(height * 0.04 * first)), width,
              static_cast<LONG>(std::ceil(height * 0.04 * last))};
}

void CVTDisplay::Repaint(DWORD rows) {
  HWND window = nullptr;
  RECT area{};
  {
    std::lock_guard lock(m_lock);
    if (!m_canvas || !m_cells || m_bDone) return;
    PaintTextpage(m_canvas.get(), &m_page, rows, false, false, PaintState());
    window = m_hWnd;
    area = WindowAreaOf(rows);
  }
  if (CWindow* target = WindowOf(window)) target->InvalidateRect(&area, FALSE);
}

void CVTDisplay::PaintPending() {
  DWORD rows = 0;
  {
    std::lock_guard lock(m_lock);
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
    if (!m_cells || !m_canvas) return S_FALSE;
    rows = RowsOf(what, row);
    if (rows == 0) return what == kInvalidateFlashRows ? S_FALSE : S_OK;
    window = m_hWnd;
    if (window && !OnUiThread()) {
      // Drawn on the window's thread.
      m_pendingRows |= rows;
      if (m_repaintPosted) return S_OK;
      m_repaintPosted = true;
    } else {
      window = nullptr;
    }
  }
  if (window) {
    if (!::PostMessage(window, kDisplayRepaintMessage, 0, 0)) {
      std::lock_guard lock(m_lock);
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
    m_nFlashPhase = m_nFlashPhase == 1 ? 2 : 1;
  }
  DSP_Invalidate(kInvalidateFlashRows, 0);
}

void CVTDisplay::CopyPicture(CDC& dc, int width, int height) {
  const BITMAPINFOHEADER header = PictureHeader();
  const BYTE* bits = m_canvas->Bytes();
  if (m_wDisplayMode & (kModeUpperHalf | kModeLowerHalf)) {
    // Half the page over 24/25 of the height, row 24 below.
    const int band = height * 24 / 25;
    const int top = (m_wDisplayMode & kModeUpperHalf) ? 0 : 144;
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
  const tTextpage* source = page ? page : (m_cells ? &m_page : nullptr);
  if (!source || !source->data) return S_FALSE;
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
  if (width >= height * 1.6) {
    fittedWidth = static_cast<int>(height * 1.6);
  } else {
    fittedHeight = static_cast<int>(width * 0.625);
  }
  const int left = rect->left + (width - fittedWidth) / 2;
  STtxCanvas canvas;
  {
    std::lock_guard lock(m_lock);
    if (!m_cells) return S_FALSE;
    std::vector<BYTE> cells(m_cells.get(), m_cells.get() + kTextpageDataBytes);
    tTextpage copy = m_page;
    copy.data = cells.data();
    const HRESULT painted = DSP_PaintOffline(&canvas, &copy, kPaintAllRows, true, true);
    if (painted != S_OK) return painted;
  }
  const int lines = printer->StretchDIBits(left, rect->top, fittedWidth, fittedHeight, 0, 0, STtxCanvas::kWidth,
                                           STtxCanvas::kHeight, canvas.Bytes(), PictureHeader(), {}, DIB_RGB_COLORS,
                                           SRCCOPY);
  return lines > 0 ? S_OK : E_FAIL;
}

// ---- input ----------------------------------------------------------------------------------------

int CVTDisplay::DSP_OnKeyUp(UINT virtualKey) {
  int digit = -1;
  if (virtualKey >= '0' && virtualKey <= '9') digit = static_cast<int>(virtualKey - '0');
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) digit = static_cast<int>(virtualKey - VK_NUMPAD0);
  if (digit < 0) return 0;
  int typed = 0;
  {
    std::lock_guard lock(m_lock);
    if (m_nTyped >= 0x100) m_nTyped = 0;
    if (m_nTyped == 0 && (digit == 0 || digit == 9)) return 1;
    m_nTyped = m_nTyped << 4 | digit;
    typed = m_nTyped;
  }
  DSP_UpdateRow0(typed, -1, 0);
  return typed >= 0x100 ? typed : 1;
}

WORD CVTDisplay::DSP_CheckForLink(int column, int row) {
  std::lock_guard lock(m_lock);
  if (!m_links || row < 1 || row > 24 || column < 0 || column >= kColumns) return 0;
  return m_links[static_cast<std::size_t>(row * kColumns + column)];
}

WORD CVTDisplay::DSP_CheckForLink(POINT point, int* column, int* row) {
  int width = 0;
  int height = 0;
  WORD mode = 0;
  {
    std::lock_guard lock(m_lock);
    if (!ClientSize(&width, &height)) return 0;
    mode = m_wDisplayMode;
  }
  const double columnWidth = width * 0.025;
  const double rowHeight = height * 0.04;
  if (columnWidth <= 0 || rowHeight <= 0) return 0;
  const int c = static_cast<int>(point.x / columnWidth);
  int r = static_cast<int>(point.y / rowHeight);
  // Through the zoom: the 24 upper bands show half the page.
  if (r < 24 && (mode & kModeUpperHalf)) r = r / 2;
  if (r < 24 && (mode & kModeLowerHalf)) r = 12 + r / 2;
  if (point.x < 0 || point.y < 0) return 0;
  if (column) *column = c;
  if (row) *row = r;
  return DSP_CheckForLink(c, r);
}

WORD CVTDisplay::DSP_CheckForLink(POINT point) { return DSP_CheckForLink(point, nullptr, nullptr); }

int CVTDisplay::DSP_OnLButtonUp(UINT, int x, int y) {
  const WORD link = DSP_CheckForLink(POINT{x, y});
  return link >= 0x4001 ? link & 0xFFF : 0;
}

void CVTDisplay::DSP_OnMouseMove(UINT, int x, int y) {
  HWND window = nullptr;
  {
    std::lock_guard lock(m_lock);
    window = m_hWnd;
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
      if (row < 24 && (link != m_lastHoverLink || row != m_lastHoverRow)) {
        while (column > 0 && m_links[static_cast<std::size_t>(row * kColumns + column - 1)] == link) --column;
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
  if (repaintOld >= 0 && repaintOld != repaintNew) DSP_Invalidate(kInvalidateRow, repaintOld);
  if (repaintNew >= 0) DSP_Invalidate(kInvalidateRow, repaintNew);
}

void CVTDisplay::DSP_OnMouseLeave() {
  DSP_OnMouseMove(0, 0, 0);
  std::lock_guard lock(m_lock);
  m_bTracking = false;
}

void CVTDisplay::DSP_SetHandCursor(bool on) {
  HWND window = nullptr;
  {
    std::lock_guard lock(m_lock);
    if (m_bHandCursor == on) return;
    m_bHandCursor = on;
    window = m_hWnd;
  }
  if (CWindow* target = WindowOf(window)) target->SetCursor(on ? IDC_HAND : IDC_ARROW);
}

LRESULT CVTDisplay::DSP_DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      return DSP_SetSize(0, 0, LOWORD(lParam), HIWORD(lParam));
    case WM_PAINT:
      return DSP_Paint(window);
    case WM_KEYUP:
      return DSP_OnKeyUp(static_cast<UINT>(wParam));
    case WM_MOUSEMOVE:
      DSP_OnMouseMove(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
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
  return code;
}

HRESULT CVTDisplay::DSP_Error(const char* function, const char* text) {
  TtxTrace("%s::%s(): Error [%s]!", "CVTDisplay", function ? function : "", text ? text : "");
  return E_FAIL;
}
