#pragma once
// CGraphStatic: a static text of the skinned pages that draws itself: its
// background colour, then the window text in the text colour (the disabled
// colour while disabled) with its DrawText flags and font.
//
// UI thread only.

#include <string_view>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/window.h"

constexpr DWORD SS_OWNERDRAW = 0x000D;
// The control id of statics made by CreateAt.
constexpr UINT kGraphStaticId = 0xFFFF;

class CGraphStatic : public CWindow {
 public:
  CGraphStatic();
  ~CGraphStatic() override;

  // A visible owner-drawn child at rect with control id 0xFFFF.
  BOOL CreateAt(CWindow* parent, const RECT& rect);
  void SetColors(COLORREF textColour, COLORREF backColour);
  // The text's font; repaints.
  void SetFont(const LOGFONT& logFont);
  // The text; non-zero flags replace the DrawText flags. Repaints.
  void SetText(std::string_view text, UINT drawFlags = 0);

  COLORREF GetTextColor() const { return m_textColour; }
  COLORREF GetBackColor() const { return m_backColour; }
  UINT GetDrawFlags() const { return m_drawFlags; }
  const LOGFONT& GetLogFont() const { return m_font; }

 protected:
  void OnPaint(CDC& dc) override;

 private:
  COLORREF m_textColour = RGB(0, 0, 0);
  COLORREF m_disabledColour = RGB(192, 192, 192);
  COLORREF m_backColour;
  UINT m_drawFlags = DT_VCENTER | DT_WORDBREAK | DT_PATH_ELLIPSIS;
  LOGFONT m_font{};
};
