/*
 * Creates the CD-Text edits and hands them, with the check button, to a controller that does the
 * loading, checking and saving. The page itself only routes: a click on "WriteCDText" and the code
 * edit's loss of focus arrive in OnCommand and become controller calls. The edits sit in m_edits
 * in the order of CCdTextCtrl::Field, which the rectangle names and the controller's constructor
 * arguments follow too. The caller must call SaveToProject to store what was typed.
 */
#include "burning/pages/subpages/cd_text_pages.h"

#include <vector>

#include "burning/pages/subpages/sub_page_support.h"
#include "platform/ui/controls/edit.h"
#include "skin/controls/graph_edit.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

// The code edit: tells its page when it loses the focus.
class CCdTextCodeEdit final : public CGraphEdit {
 protected:
  // The base class finishes its own handling first. SendMessage then waits for the page, so the
  // code is checked, and any message box shown, before this handler returns.
  void OnKillFocus(CWindow* newFocus) override {
    CGraphEdit::OnKillFocus(newFocus);
    if (CWindow* parent = GetParent()) {
      parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetControlId(), EN_KILLFOCUS),
                          reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
  }
};

// Indexed by CCdTextCtrl::Field: a name out of order would put a field's text in another field's
// place.
constexpr const char* kEditRects[CCdTextCtrl::kFieldCount] = {"Rect_TitleEdit",    "Rect_ArtistEdit",
                                                              "Rect_CopyrightEdit", "Rect_ProducerEdit",
                                                              "Rect_CodeEdit",      "Rect_CommentEdit"};

const std::vector<SubPageLabel> kCaptions = {
    {"Rect_Title", 12563},    {"Rect_Artist", 12564}, {"Rect_Copyright", 12565},
    {"Rect_Producer", 12566}, {"Rect_Code", 12567},   {"Rect_Comment", 12568},
};

// Gives "WriteCDText" the page's own id and adds the rectangles with id 0, since they are looked
// up by name and send no commands.
const GraphControlRow* CdTextTable(std::vector<GraphControlRow>& table, UINT writeCdTextId) {
  std::vector<GraphControlSpec> rows = {
      {"Info", 3, 0, 0, 0, 0, 0},
      {"WriteCDText", 0, static_cast<std::int32_t>(writeCdTextId), -1, CCdTextPage::kWriteCdTextCaption, 20, -1}};
  for (const char* name : {"Rect_Title", "Rect_TitleEdit", "Rect_Artist", "Rect_ArtistEdit", "Rect_Copyright",
                           "Rect_CopyrightEdit", "Rect_Producer", "Rect_ProducerEdit", "Rect_Code",
                           "Rect_CodeEdit", "Rect_Comment", "Rect_CommentEdit"}) {
    rows.push_back({name, 4, 0, 0, 0, 0, 0});
  }
  return MakeSubPageTable(table, rows);
}

// Each id gets its own static table, which outlives the pages built on it. Pages of different
// classes must not share one, because the id is stored in the row.
template <UINT Id>
const GraphControlRow* TableFor() {
  static std::vector<GraphControlRow> table;
  return CdTextTable(table, Id);
}

}  // namespace

CCdTextPage::CCdTextPage(const char* section, UINT writeCdTextId, UINT codeEditId, CBurnProject& project,
                         const GraphControlRow* table)
    : CGraphWnd(section, table),
      m_project(project),
      m_writeCdTextId(writeCdTextId),
      m_codeEditId(codeEditId),
      m_font(SubPageFont(-11, 0)) {}

// The controller holds raw pointers to the edits, so it goes first. Destroying a focused code edit
// can still send its kill-focus command, which then finds m_ctrl null and raises no message box.
CCdTextPage::~CCdTextPage() {
  m_ctrl.reset();
  for (auto& edit : m_edits) {
    if (edit && edit->GetSafeHwnd() != nullptr) edit->DestroyWindow();
    edit.reset();
  }
  DestroyWindow();
}

CGraphEdit* CCdTextPage::GetEdit(int field) const {
  return field >= 0 && field < CCdTextCtrl::kFieldCount ? m_edits[static_cast<std::size_t>(field)].get() : nullptr;
}

// Any missing rectangle or button ends creation with -1. Edits made up to then stay in m_edits for
// the destructor, and m_ctrl remains null.
int CCdTextPage::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  for (int i = 0; i < CCdTextCtrl::kFieldCount; ++i) {
    RECT rect{};
    if (!GetLayout().FindRect(kEditRects[i], &rect)) return -1;
    const bool code = i == CCdTextCtrl::kCode;
    auto edit = code ? std::unique_ptr<CGraphEdit>(std::make_unique<CCdTextCodeEdit>()) : std::make_unique<CGraphEdit>();
    // No horizontal scrolling: a field holds only what fits its width.
    if (!edit->CreateAt(this, WS_CHILD | WS_VISIBLE, rect, code ? m_codeEditId : 0)) return -1;
    edit->SetFont(m_font);
    if (code) edit->SetLimitText(CCdTextCtrl::kCodeDigits);
    m_edits[static_cast<std::size_t>(i)] = std::move(edit);
  }
  auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton("WriteCDText"));
  if (button == nullptr) return -1;
  m_ctrl = std::make_unique<CCdTextCtrl>(m_project, m_edits[0].get(), m_edits[1].get(), m_edits[2].get(),
                                         m_edits[3].get(), m_edits[4].get(), m_edits[5].get(), button);
  // Comes last because loading writes into the edits and enables or disables them, which needs
  // their windows.
  m_ctrl->LoadFromProject();
  return 0;
}

// Both the id and the notification code must match. A click has code 0; other notifications from
// these two controls go on to the base class.
BOOL CCdTextPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == m_writeCdTextId && HIWORD(wParam) == 0) {
    if (m_ctrl) m_ctrl->OnWriteCdTextClicked();
    return TRUE;
  }
  if (LOWORD(wParam) == m_codeEditId && HIWORD(wParam) == EN_KILLFOCUS) {
    if (m_ctrl) m_ctrl->ValidateCode();
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

// Without a controller nothing is written, so the project keeps the CD-Text it had.
void CCdTextPage::SaveToProject() {
  if (m_ctrl) m_ctrl->SaveToProject();
}

void CCdTextPage::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  DrawSubPageLabels(dc, GetLayout(), m_font, m_captionColour, kCaptions);
}

// The check button comes first in the tab order, then the edits in field order.
void CCdTextPage::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (CWindow* button = GetLayout().FindButton("WriteCDText")) {
    focus.AddControl(this, button, GetLayout().FindButtonElement("WriteCDText"));
  }
  for (const auto& edit : m_edits) {
    if (edit && edit->GetSafeHwnd() != nullptr) focus.AddControl(this, edit.get(), edit.get());
  }
}

// The same id goes to the page and to the table. If the two differed, clicks on "WriteCDText"
// would not be recognised in OnCommand.
CCreateAudioCDAudio::CCreateAudioCDAudio(CBurnProject& project)
    : CCdTextPage("CreateAudioCDAudio", kWriteCdTextId, kCodeEditId, project, TableFor<kWriteCdTextId>()) {}
CCreateEnhanceAudio::CCreateEnhanceAudio(CBurnProject& project)
    : CCdTextPage("CreateEnhanceAudio", kWriteCdTextId, kCodeEditId, project, TableFor<kWriteCdTextId>()) {}
CCreateMixModeCDAudio::CCreateMixModeCDAudio(CBurnProject& project)
    : CCdTextPage("CreateMixModeCDAudio", kWriteCdTextId, kCodeEditId, project, TableFor<kWriteCdTextId>()) {}
