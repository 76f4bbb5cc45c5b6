/*
 * Builds a two-level tree of titles and chapters from the player control and turns a double click
 * back into play commands. The pane creates the tree inside its list rectangle; the tree then
 * fills itself once from a timer, and Fill can be called again later. Each item carries its title
 * and chapter numbers packed in its item data, so a double click needs no lookup. Without a player
 * set, both filling and playing do nothing.
 */
#include "capture/dvd/dvd_title_pane.h"

#include <cstdio>
#include <vector>

#include "capture/dvd/dravionx.h"
#include "platform/ui/controls/custom_draw.h"
#include "resources/strings/string_table.h"

namespace {

constexpr UINT kDvdTreeTitleTextId = 24430;
constexpr UINT kDvdTreeChapterTextId = 24431;
constexpr DWORD kDvdTitleTreeStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_NOHSCROLL;

const GraphControlRow* DvdTitlePaneTable() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
    {"Pane", 3, 0, 0, 0, 0, 0},
    {"Rect_TitleList", 4, 0, 0, 0, 0, 0},
  });
}

// The resource string serves as the printf format, so it has to take one int; the result is cut to
// 63 characters.
std::string DvdNumberedText(UINT id, int number) {
  char text[64];
  std::snprintf(text, sizeof text, LoadResString(id).c_str(), number);
  return text;
}

}  // namespace

// ---- the tree ----------------------------------------------------------------------------------

int CDVDTitleTree::OnCreate(const CREATESTRUCT& create) {
  if (CTreeCtrl::OnCreate(create) < 0) return -1;
  // The first fill waits until the pane is laid out.
  SetTimer(kDvdTitleTreeInitTimer, 1);
  return 0;
}

void CDVDTitleTree::OnTimer(UINT_PTR id) {
  if (id != kDvdTitleTreeInitTimer) {
    CTreeCtrl::OnTimer(id);
    return;
  }
  // Stopped before the fill, which makes the timer a one-shot.
  KillTimer(kDvdTitleTreeInitTimer);
  SetBkColor(kDvdTitleTreeBack);
  Fill();
}

void CDVDTitleTree::Fill() {
  if (m_player == nullptr || GetSafeHwnd() == nullptr) return;
  // Emptied first, so that a repeated fill does not list the titles twice.
  DeleteAllItems();
  int titles = m_player->GetTitleCount(TRUE);
  // A disc that reports no titles still lists title 1 with its chapters;
  // choosing it then plays no title.
  m_singleTitle = titles == 0;
  if (titles <= 0) titles = 1;
  for (int i = 1; i <= titles; ++i) {
    const HTREEITEM title = InsertItem(DvdNumberedText(kDvdTreeTitleTextId, i), DvdTreeItemData(i, 0), TVI_ROOT, TVI_LAST);
    const int chapters = m_player->GetTitleChapterCount(static_cast<short>(i));
    for (int j = 1; j <= chapters; ++j) {
      // Title 2, chapter 3 is stored as 0x20003, while the title's own item holds 0x20000.
      InsertItem(DvdNumberedText(kDvdTreeChapterTextId, j), DvdTreeItemData(i, j), title, TVI_LAST);
    }
  }
}

void CDVDTitleTree::OnDblClk() {
  if (m_player == nullptr || GetSafeHwnd() == nullptr) return;
  const HTREEITEM item = GetSelectedItem();
  if (item == nullptr) return;
  const auto data = static_cast<unsigned long>(GetItemData(item));
  // The high word is the title and the low word the chapter: 0x20003 plays title 2 and then
  // chapter 3. The title goes first because the chapter number counts within it; a title item has
  // a low word of 0 and ends here.
  if (!m_singleTitle) m_player->PlayTitle(static_cast<short>(data >> 16));
  if ((data & 0xFFFF) != 0) m_player->PlayChapter(static_cast<short>(data & 0xFFFF));
}

BOOL CDVDTitleTree::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  if (header->code == NM_DBLCLK) {
    OnDblClk();
    *result = 0;
    return TRUE;
  }
  return CTreeCtrl::OnNotifyReflect(header, result);
}

// ---- the pane ----------------------------------------------------------------------------------

CDVDTitlePane::CDVDTitlePane() : CGraphWnd(kSection, DvdTitlePaneTable()) {}

CDVDTitlePane::~CDVDTitlePane() {
  // The body runs before the members are destroyed, so the window goes while m_tree still exists.
  DestroyWindow();
}

int CDVDTitlePane::GetDesignWidth() const {
  const RECT design = GetDesignRect();
  return design.right - design.left;
}

int CDVDTitlePane::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  if (!GetLayout().FindRect("Rect_TitleList", &m_listRect)) m_listRect = RECT{};
  m_tree = std::make_unique<CDVDTitleTree>();
  if (!m_tree->Create(this, WS_CHILD | WS_VISIBLE | kDvdTitleTreeStyle, m_listRect, 0, "TitleTreeView")) return -1;
  return 0;
}

void CDVDTitlePane::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  // A size message can arrive before OnCreate has made the tree.
  if (!m_tree || m_tree->GetSafeHwnd() == nullptr) return;
  const RECT design = GetDesignRect();
  // Only the height follows the pane: with a design height of 400 and cy of 460, the list becomes
  // 60 taller and keeps its width. A pane shorter than its design gives a negative value and
  // shrinks the list.
  const int grow = cy - (design.bottom - design.top);
  m_tree->SetWindowPos(nullptr, 0, 0, m_listRect.right - m_listRect.left, m_listRect.bottom - m_listRect.top + grow,
                       SWP_NOMOVE | SWP_NOZORDER);
}
