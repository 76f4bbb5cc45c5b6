/*
 * Adds two options to the shared summary tab: background music and a player file for the disc.
 * They reach the MPV document at different times. OnBrowse hands over the music as soon as a file
 * is chosen, whereas the player option only flips m_addPlayer and its button until SaveToProject
 * writes it. SaveToProject therefore has to run before the document is used for burning.
 */
#include "burning/pages/subpages/mpv_general_page.h"

#include "burning/manager/dialogs/context_menu_edit.h"
#include "burning/project/burn_project.h"
#include "burning/project/mpv_document.h"
#include "platform/shell/shell_pidl.h"
#include "platform/ui/controls/edit.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

// The layout finds "Browse" and "AddPlayer" by these names, so a change here must be repeated in
// the FindButton calls below.
const GraphControlRow* MpvGeneralTable() {
  static std::vector<GraphControlRow> table;
  std::vector<GraphControlSpec> rows = CGeneralPage::CommonRows();
  rows.push_back({"Info2", 3, 0, 0, 0, 0, 0});
  rows.push_back({"Browse", 0, CCreateMPVGeneral::kBrowseId, 0, 0, 0, 0});
  rows.push_back({"Rect_BkMusic", 4, 0, 0, 0, 0, 0});
  rows.push_back({"Rect_BkMusicEdit", 4, 0, 0, 0, 0, 0});
  rows.push_back({"AddPlayer", 0, CCreateMPVGeneral::kAddPlayerId, -1, CCreateMPVGeneral::kAddPlayerText, 20, -1});
  return MakeSubPageTable(table, rows);
}

// The file's path through the shell; empty when it has none.
std::string ShellPath(const std::string& path) { return CShellPidl(path, nullptr).GetPath(); }

}  // namespace

CCreateMPVGeneral::CCreateMPVGeneral(CBurnProject& project, std::string programFolder)
    : CGeneralPage("CreateMPVGeneral", MpvGeneralTable(), project, kTypeText, kOrderMpv),
      m_programFolder(std::move(programFolder)) {}

// The child edit is destroyed ahead of the page's window, and this page's members outlive both.
CCreateMPVGeneral::~CCreateMPVGeneral() {
  if (m_musicEdit && m_musicEdit->GetSafeHwnd() != nullptr) m_musicEdit->DestroyWindow();
  DestroyWindow();
}

// Only composes the path; whether the file exists is not checked.
std::string CCreateMPVGeneral::GetPlayerPath() const {
  return PathJoin(PathJoin(m_programFolder, "MPVPlayer"), "player.htm");
}

// Called from the base class while the window is being created. The edit object is made before the
// rectangle is looked up, so a non-null m_musicEdit does not prove that it has a window.
void CCreateMPVGeneral::MakePathEdit() {
  m_musicEdit = std::make_unique<CContextMenuEdit>();
  RECT rect{};
  if (!GetLayout().FindRect("Rect_BkMusicEdit", &rect)) return;
  if (!m_musicEdit->CreateAt(this, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rect, 0)) return;
  m_musicEdit->SetFont(m_normalFont);
  m_musicEdit->SetWindowText(m_musicPath);
  if (auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton("AddPlayer"))) {
    // The mark comes from m_addPlayer, so the button starts out in step with the stored option.
    button->SetCheck(m_addPlayer != 0 ? TRUE : FALSE);
  }
}

std::string CCreateMPVGeneral::OptionText(DrawItem item) const {
  return item == kBkMusic ? LoadResString(kBkMusicText) : std::string();
}

BOOL CCreateMPVGeneral::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kBrowseId:
      OnBrowse();
      return TRUE;
    case kAddPlayerId:
      OnAddPlayer();
      return TRUE;
    default:
      return CGeneralPage::OnCommand(wParam, lParam);
  }
}

void CCreateMPVGeneral::OnBrowse() {
  SubPageFileRequest request;
  request.filter = LoadResString(kFilterText);
  request.defaultExtension = "*.mp3";
  // Offers the file picked last time, including one that was refused.
  request.initialFile = m_musicPath;
  std::string path;
  if (!m_chooser || !m_chooser(request, &path)) return;
  // Remembered before the checks, so that a refused file is offered again.
  m_musicPath = path;
  auto* document = dynamic_cast<CMpvDocument*>(m_project.GetMpvDocument());
  if (document == nullptr) return;
  // The shell test comes first, and || stops there, so the document is never given a path that the
  // shell can't resolve. On either refusal the edit keeps its earlier text, although m_musicPath
  // already names the new file.
  if (ShellPath(path).empty() || FAILED(document->SetBackgroundMusic(1, path))) {
    MessageBox(GetSafeHwnd(), LoadResString(kRefusedText), {}, MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (m_musicEdit && m_musicEdit->GetSafeHwnd() != nullptr) m_musicEdit->SetWindowText(path);
}

void CCreateMPVGeneral::OnAddPlayer() {
  auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton("AddPlayer"));
  // The member is flipped first and the button then set from it, so the option still toggles when
  // the skin has no such button.
  m_addPlayer = m_addPlayer == 0 ? 1 : 0;
  if (button != nullptr) button->SetCheck(m_addPlayer != 0 ? TRUE : FALSE);
}

void CCreateMPVGeneral::SaveToProject() {
  auto* document = dynamic_cast<CMpvDocument*>(m_project.GetMpvDocument());
  if (document == nullptr) return;
  if (auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton("AddPlayer"))) {
    // The button has the last word when there is one; otherwise the member's value is used.
    m_addPlayer = button->GetCheck() ? 1 : 0;
  }
  // The empty path is set whatever the option says, so that switching it off does not leave the
  // player path of an earlier save as the last one set.
  document->SetPlayerFile({});
  if (m_addPlayer != 0) document->SetPlayerFile(GetPlayerPath());
}

void CCreateMPVGeneral::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (m_musicEdit && m_musicEdit->GetSafeHwnd() != nullptr) focus.AddControl(this, m_musicEdit.get(), m_musicEdit.get());
  CGraphLayout& layout = GetLayout();
  for (const char* name : {"Browse", "AddPlayer"}) {
    // Both lookups use the same name: the button receives the focus, and its layout element is
    // registered along with it.
    if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
  }
}
