/*
 * Shows the persons of a CAgeList with their birthdays and lets the user add, edit and delete
 * them. The list dialog opens the information dialog through m_runInfo and writes its name and
 * date back only when that call returns true. Row numbers serve directly as CAgeList indices, so
 * the rows have to keep the order of that list. Changes reach the CAgeList at once, not when the
 * list dialog is closed with OK.
 */
#include "browser/dialogs/birthday_dlgs.h"

#include <cstdio>

#include "library/storage/age_list.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "skin/controls/graph_list_ctrl.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr SIZE kInfoSize{300, 130};
constexpr SIZE kListSize{360, 260};
constexpr UINT kNameColumn = 12215;
constexpr UINT kBirthdayColumn = 12028;
constexpr UINT kSelectAnItem = 12216;
constexpr UINT kEnterName = 12217;
constexpr UINT kNameTaken = 12218;
constexpr std::size_t kBirthdayNameLimit = 259;

// A click on a row tells the dialog which person it is.
class CBirthdayRows : public CGraphListCtrl {
 public:
  CBirthdayRows() : CGraphListCtrl(IDC_BIRTHDAY_LIST) {}

 protected:
  void OnCellClick(int row, int) override { NotifyParent(static_cast<WPARAM>(row), 0); }
};

}  // namespace

CBirthdayDateEdit::CBirthdayDateEdit() { SetFormat("YYYY-MM-DD"); }

// ownIndex is the entry being edited, which may keep its name. For a new person it is -1, which
// equals no index, so all entries are compared.
bool IsBirthdayNameTaken(const CAgeList* ages, const std::string& name, int ownIndex) {
  if (ages == nullptr) return false;
  for (int i = 0; i < ages->GetCount(); ++i) {
    const CAgeEntry* entry = ages->GetEntry(i);
    if (i != ownIndex && entry != nullptr && EqualsNoCaseAscii(entry->m_name, name)) return true;
  }
  return false;
}

std::string FormatBirthday(const SYSTEMTIME& date) {
  char text[32];
  // Month and day are not padded: 5 January 2000 becomes "2000-1-5", unlike the date edit's
  // format. Three WORD values of at most five digits, two dashes and the terminator need 18 bytes,
  // so the buffer cannot overflow.
  std::snprintf(text, sizeof(text), "%u-%u-%u", static_cast<unsigned>(date.wYear), static_cast<unsigned>(date.wMonth),
                static_cast<unsigned>(date.wDay));
  return text;
}

// ---- Birthday Information ---------------------------------------------------------

CBirthdayInfoDlg::CBirthdayInfoDlg(CAgeList* ages, int index, CWindow*)
    : CDialogBase(IDD_BIRTHDAY_INFO, "Birthday Information", kInfoSize), m_ages(ages), m_index(index) {
  // The date a new person starts with; OnEdit replaces it with the stored birthday before the
  // dialog runs.
  m_birthday.wYear = 2000;
  m_birthday.wMonth = 1;
  m_birthday.wDay = 1;
}

CBirthdayInfoDlg::~CBirthdayInfoDlg() { DestroyWindow(); }

void CBirthdayInfoDlg::SetName(const char* name) {
  // Null leaves the name as it was.
  if (name == nullptr) return;
  m_name = name;
  if (m_name.size() > kBirthdayNameLimit) m_name.resize(kBirthdayNameLimit);
}

BOOL CBirthdayInfoDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  auto nameLabel = std::make_unique<CStaticText>();
  nameLabel->Create(this, WS_CHILD | WS_VISIBLE, RECT{12, 14, 80, 30}, 0, "Name:");
  m_controls.push_back(std::move(nameLabel));
  auto name = std::make_unique<CEdit>();
  name->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{84, 10, 288, 32}, IDC_BIRTHDAY_NAME, "");
  name->SetLimitText(static_cast<int>(kBirthdayNameLimit));
  m_nameEdit = name.get();
  m_controls.push_back(std::move(name));
  auto dateLabel = std::make_unique<CStaticText>();
  dateLabel->Create(this, WS_CHILD | WS_VISIBLE, RECT{12, 48, 80, 64}, 0, "Birthday:");
  m_controls.push_back(std::move(dateLabel));
  auto date = std::make_unique<CBirthdayDateEdit>();
  date->CreateAt(this, WS_VISIBLE | WS_TABSTOP, RECT{84, 44, 288, 66}, IDC_BIRTHDAY_DATE);
  // Like m_nameEdit, a borrowed pointer: m_controls owns the control, and clearing it would leave
  // both pointers dangling until they are set again.
  m_dateEdit = date.get();
  m_controls.push_back(std::move(date));
  auto ok = std::make_unique<CButton>();
  ok->Create(this, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{116, 92, 196, 117}, IDOK, "OK");
  m_controls.push_back(std::move(ok));
  auto cancel = std::make_unique<CButton>();
  cancel->Create(this, WS_CHILD | WS_VISIBLE, RECT{208, 92, 288, 117}, IDCANCEL, "Cancel");
  m_controls.push_back(std::move(cancel));

  // The fields are filled from the members, so SetName and m_birthday have to be set before the
  // dialog opens.
  m_dateEdit->SetDateTime(COleDateTime(m_birthday.wYear, m_birthday.wMonth, m_birthday.wDay, 0, 0, 0));
  m_nameEdit->SetText(m_name);
  m_nameEdit->SetFocus();
  m_nameEdit->SetSel(0, -1);
  return FALSE;
}

void CBirthdayInfoDlg::OnOK() {
  std::string name = m_nameEdit->GetText();
  if (name.size() > kBirthdayNameLimit) name.resize(kBirthdayNameLimit);
  // Only the blank counts here; the name keeps what was typed.
  if (name.find_first_not_of(' ') == std::string::npos) {
    MessageBox(GetSafeHwnd(), LoadSkinText(kEnterName), {}, MB_OK);
    m_nameEdit->SetFocus();
    return;
  }
  const COleDateTime date = m_dateEdit->GetDateTime();
  // An invalid date is not refused: m_birthday then keeps its earlier value and the name alone is
  // taken over.
  if (date.GetStatus() == COleDateTime::valid) {
    // Zeroing first drops the weekday and time of the earlier value, which would not belong to the
    // new date.
    m_birthday = SYSTEMTIME{};
    m_birthday.wYear = static_cast<WORD>(date.GetYear());
    m_birthday.wMonth = static_cast<WORD>(date.GetMonth());
    m_birthday.wDay = static_cast<WORD>(date.GetDay());
  }
  // Name and date are stored before the duplicate check, so they can differ from the starting
  // values even though the dialog stays open. The list dialog reads them only after m_runInfo has
  // returned true.
  m_name = name;
  if (IsBirthdayNameTaken(m_ages, name, m_index)) {
    MessageBox(GetSafeHwnd(), LoadSkinText(kNameTaken), {}, MB_OK);
    return;
  }
  CDialogBase::OnOK();
}

// ---- Birthday List -----------------------------------------------------------------

CBirthdayListDlg::CBirthdayListDlg(CAgeList* ages, CWindow*)
    : CDialogBase(IDD_BIRTHDAY_LIST, "Birthday List", kListSize), m_ages(ages) {
  // The information dialog is run through this replaceable callable; by default it runs modally
  // and only IDOK counts as acceptance.
  m_runInfo = [](CBirthdayInfoDlg& dialog) { return dialog.DoModal() == IDOK; };
}

CBirthdayListDlg::~CBirthdayListDlg() { DestroyWindow(); }

BOOL CBirthdayListDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  auto list = std::make_unique<CBirthdayRows>();
  list->CreateAt(this, WS_VISIBLE | WS_TABSTOP, RECT{12, 12, 256, 248}, IDC_BIRTHDAY_LIST);
  m_list = list.get();
  m_controls.push_back(std::move(list));
  const struct {
    UINT id;
    const char* text;
    int top;
  } buttons[] = {{IDC_BIRTHDAY_ADD, "Add", 12},  {IDC_BIRTHDAY_EDIT, "Edit", 44}, {IDC_BIRTHDAY_DELETE, "Delete", 76},
                 {IDOK, "OK", 190},              {IDCANCEL, "Cancel", 222}};
  for (const auto& spec : buttons) {
    auto button = std::make_unique<CButton>();
    // Only OK gets the default style, so Enter has a single default button to press.
    button->Create(this, WS_CHILD | WS_VISIBLE | (spec.id == IDOK ? BS_DEFPUSHBUTTON : 0),
                   RECT{268, spec.top, 348, spec.top + 25}, spec.id, spec.text);
    m_controls.push_back(std::move(button));
  }
  RECT client{};
  m_list->GetClientRect(&client);
  // Room for a vertical scroll bar is taken off first, so both columns still fit when one appears.
  // A client width of 240 with a bar of 17 gives 111 for each column.
  const int half = (client.right - client.left - GetSystemMetrics(SM_CXVSCROLL)) / 2;
  m_list->AddColumn(LoadSkinText(kNameColumn), half, LVCFMT_LEFT);
  m_list->AddColumn(LoadSkinText(kBirthdayColumn), half, LVCFMT_LEFT);
  Fill(0);
  return TRUE;
}

// Rebuilds all rows from the CAgeList and then selects one. An index outside the rows, such as the
// -1 passed after a deletion, selects nothing.
void CBirthdayListDlg::Fill(int select) {
  m_list->DeleteAllItems();
  if (m_ages == nullptr) return;
  for (int i = 0; i < m_ages->GetCount(); ++i) {
    const CAgeEntry* entry = m_ages->GetEntry(i);
    if (entry == nullptr) continue;
    // The count is the number of the row about to be written. Writing the first cell has to create
    // that row, or the next person would land on the same one.
    const int row = m_list->GetItemCount();
    m_list->SetItemText(row, 0, entry->m_name);
    m_list->SetItemText(row, 1, FormatBirthday(entry->m_birth));
  }
  if (select >= 0 && select < m_list->GetItemCount()) m_list->SelectItem(select);
}

void CBirthdayListDlg::OnAdd() {
  if (m_ages == nullptr) return;
  // The index -1 marks a person not yet in the list, so the name is checked against every entry.
  CBirthdayInfoDlg info(m_ages, -1, this);
  if (!m_runInfo(info)) return;
  // The index returned by Add is used for the selection, so the new person is selected wherever
  // Add reports it.
  const int index = m_ages->Add(info.GetName(), info.m_birthday);
  Fill(index);
}

void CBirthdayListDlg::OnEdit() {
  if (m_ages == nullptr) return;
  const int row = m_list->GetSelectedItem();
  if (row < 0) {
    MessageBox(GetSafeHwnd(), LoadSkinText(kSelectAnItem), {}, MB_OK);
    return;
  }
  const CAgeEntry* entry = m_ages->GetEntry(row);
  if (entry == nullptr) return;
  CBirthdayInfoDlg info(m_ages, row, this);
  // The dialog works on its own copies of name and date, so cancelling leaves the entry untouched.
  info.SetName(entry->m_name.c_str());
  info.m_birthday = entry->m_birth;
  if (!m_runInfo(info)) return;
  m_ages->SetEntry(row, info.GetName(), info.m_birthday);
  // The name is read back from the CAgeList, so the row shows what was stored there. Only this row
  // is rewritten; the others have not changed.
  m_list->SetItemText(row, 0, m_ages->GetEntry(row)->m_name);
  m_list->SetItemText(row, 1, FormatBirthday(info.m_birthday));
}

void CBirthdayListDlg::OnDelete() {
  if (m_ages == nullptr) return;
  // The removal below walks this from the back and so relies on ascending order. With rows 1 and 3
  // selected, removing 1 first would move person 3 to index 2, and the second removal would hit
  // the wrong one.
  const std::vector<int> rows = m_list->GetSelectedItems();
  if (rows.empty()) {
    MessageBox(GetSafeHwnd(), LoadSkinText(kSelectAnItem), {}, MB_OK);
    return;
  }
  // Highest first, so the lower rows keep their persons.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) m_ages->RemoveAt(*it);
  Fill(-1);
}

void CBirthdayListDlg::OnOK() {
  // Without a list OK does nothing and the dialog stays open.
  if (m_ages == nullptr) return;
  const int row = m_list->GetSelectedItem();
  // The selected row wins; with none selected the first person is chosen, and an empty list gives
  // -1.
  m_chosen = row >= 0 ? row : (m_list->GetItemCount() > 0 ? 0 : -1);
  CDialogBase::OnOK();
}

BOOL CBirthdayListDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_BIRTHDAY_ADD:
      OnAdd();
      return TRUE;
    case IDC_BIRTHDAY_EDIT:
      OnEdit();
      return TRUE;
    case IDC_BIRTHDAY_DELETE:
      OnDelete();
      return TRUE;
    default:
      // OK and Cancel have no case here and take this path with all other commands.
      return CDialogBase::OnCommand(wParam, lParam);
  }
}

LRESULT CBirthdayListDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PREVIEW_NOTIFY) {
    // Keeps the row as the choice as soon as the message arrives; OnOK later replaces it with the
    // row selected at that moment.
    m_chosen = static_cast<int>(wParam);
    return 0;
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}
