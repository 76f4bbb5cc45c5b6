#pragma once
// The look every part of the guide grid draws with: a text colour, a colour
// set (frame light colour a, fill colour b, gradient end colour c, frame
// dark colour d; kEpgNoColour for none), an optional font, the background
// fill and the frame. A look in shared mode (the channel buttons and the
// programme rows) uses one colour set and one font for the process instead
// of its own; the shared font and colours go with the last look.
//
// Also the process's local offset for what the grid shows: whole hours
// from UTC (TZ at the guide clock's instant), refreshed by UpdateTimeZone.
//
// Looks are used on the window thread.

#include <memory>
#include <string>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/win/types.h"

class CDC;
class CFont;
class CWindow;

constexpr COLORREF kEpgNoColour = 0xFFFFFFFFu;

struct SEpgColours {
  COLORREF a = 0xFFFFFF;
  COLORREF b = 0x800000;
  COLORREF c = kEpgNoColour;
  COLORREF d = kEpgNoColour;
};

class CEPGLook {
 public:
  CEPGLook();
  virtual ~CEPGLook();
  CEPGLook(const CEPGLook&) = delete;
  CEPGLook& operator=(const CEPGLook&) = delete;

  void SetShared(bool shared) { m_shared = shared; }
  bool IsShared() const { return m_shared; }

  // Stores the five values (the shared set in shared mode), remembers a
  // given window and repaints the remembered one.
  virtual void SetColours(CWindow* window, COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text);
  // The text colour; the client rectangle filled as FillCell fills, unless
  // the fill colour is kEpgNoColour. A shared look makes the shared font
  // ("Tahoma" 10 pt) when there is none.
  virtual void PaintBackground(CDC& dc, const RECT& client);
  // A font of `points` in the face, -(points x LOGPIXELSY / 72) pixels
  // high, replacing the previous one (the shared font in shared mode); the
  // window given is repainted. False when no font could be made.
  virtual bool SetFont(int points, const char* face, CWindow* window);
  // When a is a colour: two pixels of d along the bottom and the right,
  // then two pixels of a along the top and the left.
  virtual void DrawFrame(CDC& dc, const RECT& rect) const;

  // A one-pixel outline in a (none without a), the inside in b, then, when
  // c is a colour other than b, the rectangle again as a gradient from b
  // to c.
  static void FillCell(CDC& dc, const RECT& rect, const SEpgColours& colours);

  // The local offset from the zone at the guide clock's time.
  static void UpdateTimeZone();
  static int LocalOffsetHours();
  // A BCD time of day moved to local time (EpgShiftHour); false and
  // unchanged for a time that is none.
  static bool ToLocal(WORD& timeOfDay);
  // The hour of a BCD time of day moved by the local offset (wrapping at
  // 24); false and unchanged without an offset or for a time that is none
  // (hour above 24, minute byte 0x5A or more).
  static bool ShiftHour(WORD& timeOfDay);

  const SEpgColours& Colours() const;
  // Whether PaintBackground covers the whole rectangle (it fills unless
  // the fill colour is kEpgNoColour).
  bool FillsBackground() const { return Colours().b != kEpgNoColour; }
  COLORREF TextColour() const;
  // The font to draw with (the shared one in shared mode); null for none.
  CFont* Font() const;

 private:
  SEpgColours m_colours;
  COLORREF m_text = 0xFFFFFF;
  CWindow* m_window = nullptr;
  std::unique_ptr<CFont> m_font;
  bool m_shared = false;
};

// The height of a font of `points` on the screen: -(points x LOGPIXELSY / 72).
LONG EpgFontHeight(int points);
