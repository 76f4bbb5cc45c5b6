// The guide grid's look.

#include "libs/teletext/windows/epg_look.h"

#include <atomic>
#include <cstring>

#include "libs/teletext/guide/epg_mjd.h"
#include "libs/teletext/windows/epg_cells.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/window/window.h"

namespace {

// What shared looks use; touched on the window thread only.
struct SShared {
  // Counts every live CEPGLook, shared mode or not, so the shared font and colours stay while a
  // look of either kind exists.
  int looks = 0;
  std::unique_ptr<CFont> font;
  SEpgColours colours{0xFFFFFF00u, 0xC00000, kEpgNoColour, kEpgNoColour};
  COLORREF text = 0xFFFFFF;
};
SShared& Shared() {
  static SShared shared;
  return shared;
}

// Whole hours from UTC, 0 until the first UpdateTimeZone, so until then local texts equal UTC. It
// lies outside SShared and survives the reset made when the last look goes.
std::atomic<int> g_offsetHours{0};

// A null face leaves the name as LOGFONT sets it up; a longer name is cut to LF_FACESIZE - 1
// characters.
std::unique_ptr<CFont> MakeFont(int points, const char* face) {
  LOGFONT logFont;
  logFont.lfHeight = EpgFontHeight(points);
  logFont.lfCharSet = 0;  // ANSI
  if (face) std::strncpy(logFont.lfFaceName, face, LF_FACESIZE - 1);
  return CFont::CreateFontIndirect(logFont);
}

}  // namespace

// The negative sign asks for a character height rather than a cell height. At 96 dpi, 10 points
// give 10 * 96 / 72 = 13 in whole numbers, so -13; 96 also stands in when there is no screen DC.
LONG EpgFontHeight(int points) {
  const auto screen = CDC::CreateScreenDC();
  const int dpi = screen ? screen->GetDeviceCaps(LOGPIXELSY) : 96;
  return -(points * dpi / 72);
}

CEPGLook::CEPGLook() { ++Shared().looks; }

CEPGLook::~CEPGLook() {
  // The shared font and colours go with the last look: the next grid
  // starts from the defaults.
  if (--Shared().looks == 0) Shared() = SShared{};
}

void CEPGLook::SetColours(CWindow* window, COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text) {
  SEpgColours& colours = m_shared ? Shared().colours : m_colours;
  colours = SEpgColours{a, b, c, d};
  (m_shared ? Shared().text : m_text) = text;
  // A null window keeps the one remembered earlier, so later calls without a window still repaint
  // it.
  if (window) m_window = window;
  if (m_window && m_window->GetSafeHwnd()) m_window->Invalidate(TRUE);
}

void CEPGLook::PaintBackground(CDC& dc, const RECT& client) {
  dc.SetTextColor(TextColour());
  // Leaving here also skips making the shared font, so a shared look without a fill colour may
  // still have a null Font().
  if (Colours().b == kEpgNoColour) return;
  if (m_shared && !Shared().font) Shared().font = MakeFont(10, "Tahoma");
  FillCell(dc, client, Colours());
}

bool CEPGLook::SetFont(int points, const char* face, CWindow* window) {
  std::unique_ptr<CFont>& slot = m_shared ? Shared().font : m_font;
  // The old font goes before the new one is made: a pointer taken from Font() earlier is dead
  // after this call, and a failure leaves no font at all.
  slot.reset();
  slot = MakeFont(points, face);
  if (window && window->GetSafeHwnd()) window->Invalidate(TRUE);
  return slot != nullptr;
}

void CEPGLook::DrawFrame(CDC& dc, const RECT& rect) const {
  const SEpgColours& colours = Colours();
  if (colours.a == kEpgNoColour) return;
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  if (colours.d != kEpgNoColour) {
    dc.FillSolidRect(static_cast<int>(rect.left), static_cast<int>(rect.bottom - 2), static_cast<int>(width), 2,
                     colours.d);
    dc.FillSolidRect(static_cast<int>(rect.right - 2), static_cast<int>(rect.top), 2, static_cast<int>(height),
                     colours.d);
  }
  // Drawn after the dark edges, so the light colour wins where they meet, at the top right and
  // bottom left corners.
  dc.FillSolidRect(static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(width), 2, colours.a);
  dc.FillSolidRect(static_cast<int>(rect.left), static_cast<int>(rect.top), 2, static_cast<int>(height), colours.a);
}

void CEPGLook::FillCell(CDC& dc, const RECT& rect, const SEpgColours& colours) {
  if (colours.c != kEpgNoColour && colours.c != colours.b) {
    // The gradient covers the outline and the inside alike.
    dc.GradientFillH(rect, colours.b & 0xFFFFFF, colours.c & 0xFFFFFF);
    return;
  }
  // The mask keeps the 24 colour bits: the shared default a, 0xFFFFFF00, gives a pen of 0xFFFF00.
  CPen pen = colours.a == kEpgNoColour ? CPen(PS_NULL, 1, 0) : CPen(PS_SOLID, 1, colours.a & 0xFFFFFF);
  CBrush brush(colours.b & 0xFFFFFF);
  CPen* oldPen = dc.SelectObject(&pen);
  CBrush* oldBrush = dc.SelectObject(&brush);
  dc.Rectangle(static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
               static_cast<int>(rect.bottom));
  // The earlier objects go back before pen and brush leave scope, so the DC does not keep pointers
  // to destroyed ones.
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
}

// The offset is a snapshot: a change to or from summer time shows only after another call.
void CEPGLook::UpdateTimeZone() { g_offsetHours.store(EpgLocalOffsetHours(EpgClockSeconds())); }

int CEPGLook::LocalOffsetHours() { return g_offsetHours.load(); }

bool CEPGLook::ToLocal(WORD& timeOfDay) { return ShiftHour(timeOfDay); }

bool CEPGLook::ShiftHour(WORD& timeOfDay) { return EpgShiftHour(timeOfDay, LocalOffsetHours()); }

const SEpgColours& CEPGLook::Colours() const { return m_shared ? Shared().colours : m_colours; }

COLORREF CEPGLook::TextColour() const { return m_shared ? Shared().text : m_text; }

CFont* CEPGLook::Font() const { return m_shared ? Shared().font.get() : m_font.get(); }
