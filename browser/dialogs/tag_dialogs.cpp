/*
 * Builds two dialogs, one that asks for a new field with its first tag and one that names a tag or
 * field and picks a tag's parent. Each creates its controls when it opens, lets m_controls own
 * them and keeps plain pointers to those it reads later. OK trims the text and checks it against
 * the tag table, then either shows a message and stays open or stores the result and closes. The
 * table is only read here, so applying the result is left to the caller. The tag editor needs its
 * target set before it opens.
 */
#include "browser/dialogs/tag_dialogs.h"

#include <algorithm>
#include <cstdio>

#include "browser/dialogs/album_name_dlg.h"
#include "imaging/model/image_buffer.h"
#include "library/storage/tag_table.h"
#include "platform/ui/controls/edit.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr SIZE kNewFieldSize{300, 150};
constexpr SIZE kTagEditorSize{300, 175};
constexpr UINT kFieldNameEmpty = 12159;
constexpr UINT kTagDialogNameEmpty = 12160;
constexpr UINT kFieldExists = 12161;
constexpr UINT kTagExists = 12162;
constexpr UINT kFieldEditorTitle = 12163;
constexpr UINT kFieldNamePrompt = 12164;
constexpr std::size_t kNewFieldTextLimit = 255;
constexpr std::size_t kTagEditorTextLimit = 254;

// Applies the edit's limit again when the text is read, so the stored name keeps to it however the
// text got there. It counts bytes, and it runs before TrimName so that the cut end is trimmed too.
std::string Limited(std::string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

// Case-insensitive ASCII order of the combo's texts.
bool LessNoCase(const std::string& a, const std::string& b) {
  // Only A to Z are folded, by adding 32, so 'A' (65) compares as 'a' (97). The unsigned
  // comparison puts bytes above 127 after all ASCII ones, and a text that is the beginning of
  // another sorts first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lx = static_cast<unsigned char>(x >= 'A' && x <= 'Z' ? x + 32 : x);
    const auto ly = static_cast<unsigned char>(y >= 'A' && y <= 'Z' ? y + 32 : y);
    return lx < ly;
  });
}

// Two texts are equal when neither sorts before the other, so "Tag 1" equals "TAG 1". Sorting and
// duplicate checks thus follow the same folding.
bool EqualNoCase(const std::string& a, const std::string& b) { return !LessNoCase(a, b) && !LessNoCase(b, a); }

// Moves the control into the list that owns it and returns a plain pointer, valid only while the
// list holds the control. The pointer is taken first because the move empties the unique_ptr.
template <class T>
T* Keep(std::vector<std::unique_ptr<CWindow>>& controls, std::unique_ptr<T> control) {
  T* raw = control.get();
  controls.push_back(std::move(control));
  return raw;
}

// Returns no pointer: a label that must change later is reached by its id, as the tag editor does
// in field mode.
void AddStatic(CWindow* parent, std::vector<std::unique_ptr<CWindow>>& controls, UINT id, const RECT& rect,
               const char* text) {
  auto label = std::make_unique<CStaticText>();
  label->Create(parent, WS_CHILD | WS_VISIBLE, rect, id, text);
  controls.push_back(std::move(label));
}

CEdit* AddEdit(CWindow* parent, std::vector<std::unique_ptr<CWindow>>& controls, UINT id, const RECT& rect) {
  auto edit = std::make_unique<CEdit>();
  edit->Create(parent, WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, id, "");
  return Keep(controls, std::move(edit));
}

void AddButtons(CWindow* parent, std::vector<std::unique_ptr<CWindow>>& controls, int top) {
  auto ok = std::make_unique<CButton>();
  ok->Create(parent, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{116, top, 196, top + 25}, IDOK, "OK");
  controls.push_back(std::move(ok));
  auto cancel = std::make_unique<CButton>();
  cancel->Create(parent, WS_CHILD | WS_VISIBLE, RECT{208, top, 288, top + 25}, IDCANCEL, "Cancel");
  controls.push_back(std::move(cancel));
}

}  // namespace

// ---- New Field ----------------------------------------------------------------

CNewFieldDlg::CNewFieldDlg(CTagTable* tags) : CDialogBase(IDD_NEW_FIELD, "New Field", kNewFieldSize), m_tags(tags) {}

// The window is destroyed in the destructor's body, while the member control objects still exist;
// members are released only after the body has run.
CNewFieldDlg::~CNewFieldDlg() { DestroyWindow(); }

BOOL CNewFieldDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  // Drops the controls of an earlier opening. The edit pointers dangle from here until they are
  // assigned again below.
  m_controls.clear();
  AddStatic(this, m_controls, IDC_TAG_LABEL_1003, RECT{12, 10, 288, 26}, "Enter New Field Name:");
  m_fieldEdit = AddEdit(this, m_controls, IDC_NEW_FIELD_NAME, RECT{12, 28, 288, 50});
  AddStatic(this, m_controls, IDC_TAG_LABEL_1007, RECT{12, 58, 288, 74}, "Enter Default Tag Name:");
  m_tagEdit = AddEdit(this, m_controls, IDC_TAG_NAME, RECT{12, 76, 288, 98});
  AddButtons(this, m_controls, 112);
  m_fieldEdit->SetLimitText(static_cast<int>(kNewFieldTextLimit));
  m_tagEdit->SetLimitText(static_cast<int>(kNewFieldTextLimit));
  m_fieldEdit->SetText("New Field");
  m_tagEdit->SetText("Tag 1");
  m_tagEdit->SetSel(0, -1);
  m_fieldEdit->SetSel(0, -1);
  m_fieldEdit->SetFocus();
  ReleaseCapture();
  // FALSE tells the dialog that the focus was already set here, so it does not move it to the
  // default control.
  return FALSE;
}

void CNewFieldDlg::OnOK() {
  const std::string field = TrimName(Limited(m_fieldEdit->GetText(), kNewFieldTextLimit));
  const std::string tag = TrimName(Limited(m_tagEdit->GetText(), kNewFieldTextLimit));
  // The first failed check decides the message, and zero means that none failed. Without a tag
  // table a pair of filled names is still refused, with the message for an existing field.
  UINT refusal = 0;
  if (field.empty()) {
    refusal = kFieldNameEmpty;
  } else if (tag.empty()) {
    refusal = kTagDialogNameEmpty;
  } else if (m_tags == nullptr || m_tags->FindFieldByName(field) >= 0) {
    refusal = kFieldExists;
  }
  if (refusal != 0) {
    MessageBox(GetSafeHwnd(), LoadSkinText(refusal), {}, MB_OK);
    return;
  }
  m_fieldName = field;
  m_tagName = tag;
  CDialogBase::OnOK();
}

// ---- Tag Editor ---------------------------------------------------------------

CTagEditorDlg::CTagEditorDlg(CTagTable* tags)
    : CDialogBase(IDD_TAG_EDITOR, "Tag Editor", kTagEditorSize), m_tags(tags) {}

CTagEditorDlg::~CTagEditorDlg() { DestroyWindow(); }

// Must be called before the dialog opens, since OnInitDialog reads all three values. A negative
// tag means a new one; otherwise it is the index of the value being edited.
void CTagEditorDlg::SetTarget(int field, int tag, int mode) {
  m_field = field;
  m_tag = tag;
  m_mode = mode;
}

BOOL CTagEditorDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  AddStatic(this, m_controls, IDC_TAG_LABEL_1003, RECT{12, 10, 288, 26}, "Belong to Parent Tag:");
  auto combo = std::make_unique<CGraphCombo>();
  combo->CreateAt(this, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, RECT{12, 28, 288, 50}, IDC_TAG_PARENT);
  m_combo = Keep(m_controls, std::move(combo));
  AddStatic(this, m_controls, IDC_TAG_LABEL_1007, RECT{12, 82, 288, 98}, "Enter Tag Name:");
  m_nameEdit = AddEdit(this, m_controls, IDC_TAG_NAME, RECT{12, 100, 288, 122});
  m_nameEdit->SetLimitText(static_cast<int>(kTagEditorTextLimit));
  AddButtons(this, m_controls, 138);

  CTagField* field = m_tags != nullptr ? m_tags->GetField(m_field) : nullptr;
  if (m_mode == kTagEditorFieldMode) {
    SetWindowText(LoadSkinText(kFieldEditorTitle));
    m_combo->ShowWindow(SW_HIDE);
    if (CWindow* label = GetDlgItem(IDC_TAG_LABEL_1003)) label->ShowWindow(SW_HIDE);
    if (CWindow* label = GetDlgItem(IDC_TAG_LABEL_1007)) label->SetWindowText(LoadSkinText(kFieldNamePrompt));
    // Closes the gap left by the hidden combo. Top and bottom move by the same amount, so each
    // control keeps its height, and the window then loses that amount at its bottom edge. Ids
    // without a control are skipped.
    for (UINT id : {IDC_TAG_LABEL_1007, IDC_TAG_NAME, static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL), 9u}) {
      CWindow* control = GetDlgItem(id);
      RECT rect{};
      if (control == nullptr || !GetDlgItemRect(id, &rect)) continue;
      rect.top -= kFieldModeShrink;
      rect.bottom -= kFieldModeShrink;
      control->MoveWindow(rect, FALSE);
    }
    RECT window{};
    GetWindowRect(&window);
    window.bottom -= kFieldModeShrink;
    MoveWindow(window, FALSE);
    if (field != nullptr) m_nameEdit->SetText(field->m_name);
  } else {
    // Without a field there are no parents to list and no name to propose, and FillParents would
    // dereference null.
    if (field == nullptr) return TRUE;
    FillParents();
    if (m_tag >= 0) {
      const std::string* name = m_tags->GetTagValueName(m_field, m_tag);
      m_nameEdit->SetText(name != nullptr ? *name : std::string());
    } else {
      char text[300];
      // A new tag is proposed as the field's name and 1, so a field "Places" gives "Places 1". The
      // number is not counted up; if that name is taken, OnOK refuses it.
      std::snprintf(text, sizeof(text), "%s %d", field->m_name.c_str(), 1);
      m_nameEdit->SetText(text);
    }
  }
  m_nameEdit->SetFocus();
  m_nameEdit->SetSel(0, -1);
  ReleaseCapture();
  return FALSE;
}

// Inserts before the first item that sorts after the text, so equal texts keep the order they were
// added in: "beta" goes to place 2 in "Alpha", "Beta", "gamma". The data, -1 for the field or a
// value's index, travels with the item because its row says nothing about the index.
void CTagEditorDlg::AddParentSorted(const std::string& text, int data) {
  int at = 0;
  while (at < m_combo->GetCount() && !LessNoCase(text, m_combo->GetLBText(at))) ++at;
  const int index = m_combo->InsertItem(nullptr, text, at);
  if (index >= 0) m_combo->SetItemValue(index, data);
}

void CTagEditorDlg::FillParents() {
  CTagField* field = m_tags->GetField(m_field);
  m_combo->ResetContent();
  AddParentSorted(field->m_name, -1);
  for (int i = 0; i < field->m_values.GetUpper(); ++i) {
    const CTagValue* value = field->GetValue(i);
    if (value == nullptr) continue;
    // A tag may not become its own parent or move below one of its descendants, as either would
    // close a loop in the tree. A new tag has no such values to leave out.
    if (m_tag >= 0 && (i == m_tag || field->IsValueUnder(i, m_tag))) continue;
    AddParentSorted(value->m_name, i);
  }
  // Item data compare as 16-bit values: 0xFFFF and -1 both stand for the
  // field itself.
  int wanted = m_defaultParent;
  if (m_tag >= 0) wanted = field->GetValueParent(m_tag);
  const auto want16 = static_cast<std::uint16_t>(wanted);
  for (int i = 0; i < m_combo->GetCount(); ++i) {
    if (static_cast<std::uint16_t>(m_combo->GetItemValue(i)) == want16) {
      m_combo->SetCurSel(i);
      break;
    }
  }
}

void CTagEditorDlg::OnOK() {
  const int selection = m_combo != nullptr ? m_combo->GetCurSel() : -1;
  // Written before the checks, so it also changes when the name is refused; it counts only once OK
  // has closed the dialog. No selection gives -1, the field itself.
  m_chosenParent = selection >= 0 ? static_cast<int>(m_combo->GetItemValue(selection)) : -1;
  const std::string name = TrimName(Limited(m_nameEdit->GetText(), kTagEditorTextLimit));
  const bool tagMode = m_mode != kTagEditorFieldMode;
  UINT refusal = 0;
  if (name.empty()) {
    refusal = tagMode ? kTagDialogNameEmpty : kFieldNameEmpty;
  } else if (tagMode) {
    const CTagField* field = m_tags != nullptr ? m_tags->GetField(m_field) : nullptr;
    // Looks through the whole field and not just the chosen parent, so a name can occur once per
    // field. The edited tag is passed over, which lets "paris" be renamed to "Paris".
    for (int i = 0; field != nullptr && i < field->m_values.GetUpper(); ++i) {
      const CTagValue* value = field->GetValue(i);
      if (value != nullptr && i != m_tag && EqualNoCase(value->m_name, name)) {
        refusal = kTagExists;
        break;
      }
    }
  } else if (m_tags != nullptr) {
    // Goes through all field slots and skips empty ones. The edited field is passed over, so it
    // can keep its name or change only its case.
    for (int i = 0; i < kMaxTagFields; ++i) {
      const CTagField* field = m_tags->GetField(i);
      if (field != nullptr && i != m_field && EqualNoCase(field->m_name, name)) {
        refusal = kFieldExists;
        break;
      }
    }
  }
  if (refusal != 0) {
    MessageBox(GetSafeHwnd(), LoadSkinText(refusal), {}, MB_OK);
    return;
  }
  // Stored only after the checks and before the base class ends the dialog, so a refused name
  // never replaces the earlier value.
  m_name = name;
  CDialogBase::OnOK();
}
