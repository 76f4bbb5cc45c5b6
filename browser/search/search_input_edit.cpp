/*
 * Gives the skinned edit box its colours, font and text limit, and turns Enter into the panel's
 * search command. The constructor sets the look, which ApplyLook hands to the skin's edit once the
 * window has been created.
 */
#include "browser/search/search_input_edit.h"

#include "browser/search/search_panel.h"
#include "imaging/display/font_text.h"

CSearchInputEdit::CSearchInputEdit() {
  SetBkColor(kBackground);
  SetTextColor(kText);
  LOGFONT font{};
  InitLogFont(&font, -12, FW_NORMAL, DEFAULT_CHARSET, 0, 0, 6, 0, nullptr);
  SetFont(font);
}

int CSearchInputEdit::OnCreate(const CREATESTRUCT& create) {
  const int result = CGraphEdit::OnCreate(create);
  if (result != -1) {
    ApplyLook();
    SetLimitText(kMaxChars);
  }
  return result;
}

void CSearchInputEdit::ApplyLook() {
  SetColors(GetTextColor(), GetBkColor());
  SetEditFont(GetLogFont());
}

void CSearchInputEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch == '\r' && m_panel != nullptr) {
    m_panel->SendMessage(WM_COMMAND, MAKEWPARAM(kSearchDoSearch, 0), 0);
    // Returning here keeps the carriage return out of the base class's typing.
    return;
  }
  CGraphEdit::OnChar(ch, repeat, flags);
}
