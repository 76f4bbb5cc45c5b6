/*
 * Builds a small dialog in code and leaves the trimmed name in m_name. OnInitDialog reads m_mode,
 * m_oldName and m_placeOver, so a caller sets them before the dialog opens. OnOK refuses an empty
 * name but does not look for duplicates; IsNameFree does that against the tag table and makes
 * sense only once m_name is filled.
 */
#include "browser/dialogs/album_name_dlg.h"

#include "library/storage/tag_table.h"
#include "platform/ui/controls/edit.h"
#include "platform/win/message_box.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr SIZE kSize{320, 120};
constexpr UINT kRenameTitle = 12048;
constexpr UINT kAlbumNameEmpty = 12188;
constexpr UINT kTagNameEmpty = 12160;
constexpr int kNameLimit = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

// Narrows the half-open range [first, last) from both ends: " a b " ends with 1 and 4 and gives "a
// b". For blank text first meets last, and the result is empty.
std::string TrimName(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

CAlbumNameDlg::CAlbumNameDlg(CTagTable* tags) : CAlbumNameDlg(tags, IDD_ALBUM_NAME, "Move To New Album") {}

CAlbumNameDlg::CAlbumNameDlg(CTagTable* tags, UINT templateId, const char* caption)
    : CDialogBase(templateId, caption, kSize), m_tags(tags) {
  if (m_tags != nullptr) m_field = m_tags->GetFieldIndexBySlot(kSlotFilmRoll);
}

// The body runs before the members are destroyed, so the window goes while the controls in
// m_controls still exist.
CAlbumNameDlg::~CAlbumNameDlg() { DestroyWindow(); }

RECT CentreRectOver(const RECT& area, const RECT& window) {
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  // A window wider than the area sticks out equally on both sides: 320 over an area from 0 to 200
  // gives left = -60.
  const int left = area.left + (area.right - area.left - width) / 2;
  const int top = area.top + (area.bottom - area.top - height) / 2;
  return RECT{left, top, left + width, top + height};
}

CNewAlbumNameDlg::CNewAlbumNameDlg(CTagTable* tags) : CAlbumNameDlg(tags, IDD_NEW_ALBUM_NAME, "Move to New Album") {}

BOOL CAlbumNameDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  auto label = std::make_unique<CStaticText>();
  label->Create(this, WS_CHILD | WS_VISIBLE, RECT{12, 10, 308, 28}, 0, "Please enter a new album name.");
  m_controls.push_back(std::move(label));
  auto edit = std::make_unique<CEdit>();
  edit->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{12, 34, 308, 56}, IDC_ALBUM_NAME, "");
  edit->SetLimitText(kNameLimit);
  // m_controls owns the edit; this pointer only borrows it and is valid as long as that entry
  // stays.
  m_edit = edit.get();
  m_controls.push_back(std::move(edit));
  auto ok = std::make_unique<CButton>();
  ok->Create(this, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{136, 80, 216, 105}, IDOK, "OK");
  m_controls.push_back(std::move(ok));
  auto cancel = std::make_unique<CButton>();
  cancel->Create(this, WS_CHILD | WS_VISIBLE, RECT{228, 80, 308, 105}, IDCANCEL, "Cancel");
  m_controls.push_back(std::move(cancel));
  if (m_mode == kAlbumRenameMode) {
    m_edit->SetText(m_oldName);
    SetWindowText(LoadSkinText(kRenameTitle));
    if (m_placeOver != nullptr && m_placeOver->GetSafeHwnd() != nullptr) {
      RECT pane{};
      RECT window{};
      m_placeOver->GetWindowRect(&pane);
      GetWindowRect(&window);
      MoveWindow(CentreRectOver(pane, window), FALSE);
    }
  }
  m_edit->SetSel(0, -1);
  m_edit->SetFocus();
  // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the focus
  // to its own choice.
  return FALSE;
}

void CAlbumNameDlg::OnOK() {
  std::string text = m_edit != nullptr ? m_edit->GetText() : std::string();
  // The cut comes before the trimming, so leading blanks use up part of the 255.
  if (text.size() > kNameLimit) text.resize(kNameLimit);
  m_name = TrimName(text);
  if (m_name.empty()) {
    MessageBox(GetSafeHwnd(), LoadSkinText(m_mode == kAlbumRenameMode ? kAlbumNameEmpty : kTagNameEmpty), {}, MB_OK);
    return;
  }
  CDialogBase::OnOK();
}

bool CAlbumNameDlg::IsNameFree() const {
  if (m_tags == nullptr) return false;
  const int found = m_tags->FindTagValue(m_field, m_name, -1);
  // A rename may keep its own value. With m_currentId at -1 no hit can match it, so every value
  // found counts as taken.
  return found < 0 || found == m_currentId;
}
