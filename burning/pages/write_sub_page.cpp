/*
 * Gives the sub-pages of a write page their common helpers: finding the hosting page, making the
 * font, drawing captions and reporting a lost focus to the parent.
 */
#include "burning/pages/write_sub_page.h"

#include "imaging/display/font_text.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/window.h"
#include "resources/strings/string_table.h"
#include "skin/pages/graph_layout.h"

IWriteSubPageParent* WriteSubPageParentOf(const CWindow& page) {
  // The cast gives null both for a missing parent and for one without the interface.
  return dynamic_cast<IWriteSubPageParent*>(page.GetParent());
}

LOGFONT WritePageFont(int height, int weight) {
  LOGFONT font{};
  InitLogFont(&font, height, weight, DEFAULT_CHARSET, 0, 0, 6, 0, kDefaultFaceName);
  return font;
}

bool DrawWriteCaptions(CDC& dc, const CGraphLayout& layout, const WriteCaption* captions, int count) {
  for (int i = 0; i < count; ++i) {
    RECT rect{};
    if (!layout.FindRect(captions[i].rect, &rect)) return false;
    dc.DrawText(LoadResString(captions[i].text), &rect, DT_VCENTER);
  }
  return true;
}

void CWritePageEdit::OnKillFocus(CWindow* newFocus) {
  CGraphEdit::OnKillFocus(newFocus);
  // Sent, not posted, so the parent has handled the notice before this returns.
  if (CWindow* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), kEditKillFocus), 0);
}
