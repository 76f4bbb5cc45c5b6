#pragma once
// The page renderer, `CVTDisplay`: shows one teletext page in a window. It
// keeps the page shown (its own cells and link table) and a 400 x 300
// picture of it (the page painter's canvas, libs/teletext/pages/
// page_painter.h), repaints changed rows into the picture and copies the
// picture to the window, stretched to the window's client area and, in the
// zoom modes, to the upper or lower half in double height. Row 0 carries a
// status field (page number typed or searched, hold) and the clock; the
// pointer turns into a hand over links; typed digits make page numbers;
// flashing text flashes every 500 ms; the page prints; a transparent mode
// shows only boxed text over the key colour.
//
// The page store drives it through DSP_CallbackUI (DSP_GetCallbackPtrs gives
// the pair for SetCallback); a window hands it its messages through
// DSP_DlgProc.
//
// The window: DSP_Init subclasses it (SetWindowProc) for what the display
// needs of it besides DSP_DlgProc: its timer (500 ms, through
// DisplayTimerProc when no timer id is given), the paint context of its
// WM_PAINT (DSP_Paint (window) copies into it, as between BeginPaint and
// EndPaint; called outside WM_PAINT it asks for one), WM_MOUSELEAVE after
// the display asked for it, and repaints posted from other threads.
//
// Threads: the page, the link table and the picture are changed and drawn
// under one lock of the display. The page store calls SetBuffer, SetRow0
// and UpdateRow0 from the thread that decodes; there the rows are marked
// and the repaint is posted to the window's thread, which draws them and
// invalidates the window. Everything that touches the window runs on its
// thread.
//
// The display rectangle: the frame's origin places the window in its
// parent; the picture fills the window's client area (0, 0, width, height),
// where links are looked up (through the zoom).

#include <memory>
#include <mutex>
#include <string>

#include "idl/teletext.h"
#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/pages/page_painter.h"
#include "libs/teletext/pages/page_store.h"
#include "libs/teletext/pages/shown_page.h"
#include "platform/ui/gdi/gdi_types.h"

class CDC;

// DSP_Init's failures.
constexpr HRESULT kDisplayNoBitmap = static_cast<HRESULT>(0x2F770001);
constexpr HRESULT kDisplayNoContext = static_cast<HRESULT>(0x2F770002);
constexpr HRESULT kDisplayNoFonts = static_cast<HRESULT>(0x2F770003);
constexpr HRESULT kDisplayNoMemory = static_cast<HRESULT>(0x2F770005);

// The display's own window timer (with no timer id given to DSP_Init) and
// the message its posted repaints travel as.
constexpr UINT_PTR kDisplayTimerId = 0x7454;
constexpr UINT kDisplayRepaintMessage = 0x8000 + 0x3A1;  // WM_APP + 0x3A1
constexpr UINT kDisplayFlashMs = 500;

class CVTDisplay : public ITtxDisplayTarget {
 public:
  CVTDisplay();
  virtual ~CVTDisplay();
  CVTDisplay(const CVTDisplay&) = delete;
  CVTDisplay& operator=(const CVTDisplay&) = delete;

  // The page store's callback events: 0x01000000 and 0x41000000 fill the
  // record with the page shown (GetBuffer), 0x10000000 SetRow0 (record, a,
  // b), 0x20000000 UpdateRow0 (a, b, c), 0x40000000 SetBuffer (record, c),
  // 0x80000000 0; others E_FAIL.
  HRESULT DSP_CallbackUI(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t record,
                         std::uintptr_t d) override;
  // Keeps the window; once initialised nothing more. Else: the page
  // buffers (kDisplayNoMemory), the picture (kDisplayNoBitmap) and its
  // drawing surface (kDisplayNoContext), font 1 (kDisplayNoFonts), test
  // page "T01" (none is carried: the page stays), national option 1,
  // SetSize (0, 0, 400, 300), everything invalidated, the 500 ms timer
  // (with a timer id the window's own WM_TIMER, whose owner calls
  // DSP_Timer; else the display's through DisplayTimerProc). On failure
  // the display stays uninitialised.
  virtual HRESULT DSP_Init(HWND window, UINT_PTR timerId);
  // Stops painting, the timer and the subclassing; frees the picture (when
  // asked) and the page buffers.
  virtual HRESULT DSP_Done(bool deleteBitmap);
  // Flips the flash phase and repaints the flashing rows.
  void DSP_Timer() override;
  // WM_SIZE, WM_PAINT, WM_KEYUP, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
  // WM_MOUSELEAVE to their operations (their answer); others 0.
  virtual LRESULT DSP_DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Row 0's status field: 1 on a subtitle or newsflash page, E_FAIL
  // without cells. Page -1: white, the searched field cleared (unless
  // searching). A page number: its colour (green while searching a whole
  // number, yellow on hold, white when whole, green when typed in part) and
  // its digits; then the searched number (0x100-0x899) in white while
  // searching, else spaces.
  virtual HRESULT DSP_UpdateRow0(int pageNumber, int searched, int searching);
  // The national option; while searching the header's columns 8-39 with
  // 4-6 spaces and column 7 0x01, else (not on subtitle or newsflash
  // pages) its clock, columns 32-39.
  virtual HRESULT DSP_SetRow0(const BYTE* row, int nationalOption, int searching);
  virtual void DSP_SetFrame(int left, int top, int right, int bottom);
  // The page shown into the caller's record (its cell buffer kept; one
  // without gets the display's).
  virtual HRESULT DSP_GetBuffer(tTextpage* page);
  // A new page (row 0 keeps the status field and the clock), or with none
  // or `clear` a fresh start (hover and typing off, conceal again).
  virtual HRESULT DSP_SetBuffer(const tTextpage* page, int clear);
  // The picture's size in the window: the window moved to the frame origin
  // with that size; without a window 400 x 300.
  virtual HRESULT DSP_SetSize(int ignoredLeft, int ignoredTop, int width, int height);
  // 2 steps the zoom, 4 and 8 toggle reveal, 16 back to opaque, 0x20
  // transparent with the key colour from bytes 1-3 of `colour`, 0x100
  // opaque (black key), 0 clears, 1 and 64 hold shown or released (row 0
  // column 0 yellow or white); other bits set with their partners cleared.
  virtual HRESULT DSP_SetDisplayMode(WORD mode, DWORD colour);
  virtual WORD DSP_GetDisplayMode();
  // Paints a page (null: the one shown) into the context at 0, 0: all rows,
  // no flash, screen colours.
  virtual HRESULT DSP_Paint(CDC* dc, const tTextpage* page);
  // Copies the picture into the context as it shows in the window.
  virtual HRESULT DSP_Paint(CDC* dc);
  // Copies the picture into the window (within its WM_PAINT).
  virtual HRESULT DSP_Paint(HWND window);
  // The page shown, in print colours, fitted 1.6 : 1 into the rectangle and
  // centred across it; 1 without a context or rectangle.
  virtual HRESULT DSP_Print(CDC* printer, const RECT* rect);
  virtual HRESULT DSP_GetCallbackPtrs(TtxPageCallback* function, void** context);
  // Repaints rows into the picture and the window: kInvalidateFlashRows,
  // kInvalidateRow0, kInvalidateRow / kInvalidateRowToo (`row`),
  // kInvalidateRow24, anything else all. 1 when no row flashes.
  virtual HRESULT DSP_Invalidate(int what, int row);
  // Digits 0-9 (also on the number pad) add to the typed page number
  // (none first 0 or 9): the number once it has three digits, else 1; 0
  // for other keys.
  virtual int DSP_OnKeyUp(UINT virtualKey);
  virtual void DSP_SetHandCursor(bool on);
  virtual HRESULT DSP_Error(HRESULT code, const char* function);
  virtual HRESULT DSP_Error(const char* function, const char* text);
  virtual HRESULT DSP_InitFonts(int index, bool force);
  virtual HRESULT DSP_InitFontName(int index, std::string* name);
  virtual HRESULT DSP_MakeTestpage(BYTE* buffer, int which);
  virtual HRESULT DSP_VersionMakeString(char* buffer, std::size_t size, DWORD value, bool dateForm);
  // The link under a client point; its cell when asked.
  virtual WORD DSP_CheckForLink(POINT point);
  virtual WORD DSP_CheckForLink(POINT point, int* column, int* row);
  // The link table's entry for rows 1-24, columns 0-39; else 0.
  virtual WORD DSP_CheckForLink(int column, int row);
  virtual HRESULT DSP_PaintOffline(STtxCanvas* canvas, tTextpage* page, DWORD rowMask, bool noFlash,
                                   bool printColours);
  // The link under the point & 0xFFF when it is 0x4001 or more, else 0.
  virtual int DSP_OnLButtonUp(UINT flags, int x, int y);
  virtual void DSP_OnMouseMove(UINT flags, int x, int y);
  virtual void DSP_OnMouseLeave();

  // For tests and the window: the picture (null before DSP_Init).
  const STtxCanvas* Picture() const { return m_canvas.get(); }
  // Holds the display's lock while reading the picture.
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(m_lock); }
  int FlashPhase() const { return m_shown.FlashPhase(); }

 protected:
  // The steps of DSP_Init that can fail; false fails it.
  virtual bool MakePageBuffers();
  virtual bool MakeBitmap();
  virtual bool MakeMemoryContext();

 private:
  friend LRESULT DisplayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  STtxPaintState PaintState() const;
  void Repaint(DWORD rows);
  void PaintPending();
  RECT WindowAreaOf(DWORD rows) const;
  void Subclass();
  void Unsubclass();
  void CopyPicture(CDC& dc, int width, int height);
  bool ClientSize(int* width, int* height) const;

  std::recursive_mutex m_lock;
  bool m_bInitialised = false;
  bool m_bTracking = false;
  HWND m_hWnd = nullptr;
  RECT m_rcDisplay{0, 0, STtxCanvas::kWidth, STtxCanvas::kHeight};  // left, top, width, height
  RECT m_rcFrame{};
  UINT_PTR m_timerId = 0;
  UINT_PTR m_ownTimer = 0;
  CTtxShownPage m_shown;
  bool m_bDone = false;
  bool m_bHandCursor = false;
  int m_hoverColumn = -1;
  int m_hoverRow = -1;
  WORD m_lastHoverLink = 0;
  int m_lastHoverRow = -1;
  std::unique_ptr<STtxCanvas> m_canvas;
  bool m_surfaceReady = false;
  DWORD m_pendingRows = 0;
  bool m_repaintPosted = false;
  CDC* m_paintDC = nullptr;
  bool m_subclassed = false;
};
