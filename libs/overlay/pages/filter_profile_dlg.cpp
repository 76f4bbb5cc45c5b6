/*
 * Runs the profile list and the name prompt behind it. Fill loads the list from the profile store
 * and keeps a parallel vector of ids, so a line number finds its profile. OnCommand turns the
 * selected line into an id and passes the button's action to the store.
 */
#include "libs/overlay/pages/filter_profile_dlg.h"

#include <cstring>
#include <memory>

#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/window/messages.h"

namespace overlay {

CProfileNameDlg::CProfileNameDlg(std::string name)
    : CDialogBase(216, "Profile Name", SIZE{260, 96}), name_(std::move(name)) {}

BOOL CProfileNameDlg::OnInitDialog() {
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 10, 250, 26}, 0xFFFF, "Please enter the name of the profle");
  AddControl(std::make_unique<CEdit>(), WS_TABSTOP, RECT{10, 30, 250, 52}, kNameEdit, name_);
  AddControl(std::make_unique<CButton>(), BS_DEFPUSHBUTTON | WS_TABSTOP, RECT{90, 62, 165, 86}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{175, 62, 250, 86}, IDCANCEL, "Cancel");
  return TRUE;
}

void CProfileNameDlg::OnOK() {
  // The text is read before the base ends the dialog, so Name() still answers after DoModal
  // returns.
  name_ = GetDlgItemText(kNameEdit);
  CDialogBase::OnOK();
}

CFilterProfileDlg::CFilterProfileDlg(IEffectProfiles* profiles)
    : CDialogBase(215, "Filter Profile", SIZE{300, 200}), profiles_(profiles) {}

BOOL CFilterProfileDlg::OnInitDialog() {
  list_ = AddControl(std::make_unique<CListBox>(), WS_TABSTOP | WS_VSCROLL, RECT{10, 10, 190, 190}, kList, "");
  const struct {
    UINT id;
    const char* text;
  } buttons[] = {{kSave, "Save"}, {kLoad, "Load"}, {kDelete, "Delete"}, {kSaveAs, "Save As"}, {IDOK, "Done"}};
  int top = 10;
  for (const auto& b : buttons) {
    AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{200, top, 290, top + 24}, b.id, b.text);
    top += 32;
  }
  return Fill() ? TRUE : FALSE;
}

// Line i of the list and ids_[i] must describe the same profile, so both are cleared and filled
// together.
bool CFilterProfileDlg::Fill() {
  list_->ResetContent();
  ids_.clear();
  int count = 0;
  if (profiles_ == nullptr || FAILED(profiles_->GetProfileCount(&count))) return false;
  if (count <= 0) {
    list_->AddString("DEFAULT");
    ids_.push_back(0);
    return true;
  }
  int id = 0;
  char name[kProfileNameBytes];
  std::memset(name, 0, sizeof name);
  for (HRESULT hr = profiles_->GetFirstProfile(&id, name); SUCCEEDED(hr); hr = profiles_->GetNextProfile(&id, name)) {
    // Forces a terminator, so a name that fills the whole buffer still ends inside it.
    name[kProfileNameBytes - 1] = '\0';
    list_->AddString(name);
    ids_.push_back(id);
    // A store never holds more records than it counted.
    if (static_cast<int>(ids_.size()) >= count) break;
  }
  return true;
}

int CFilterProfileDlg::Selected() const {
  const std::vector<int> selected = list_->GetSelItems();
  return selected.empty() ? -1 : selected.front();
}

BOOL CFilterProfileDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) != BN_CLICKED || profiles_ == nullptr || list_ == nullptr) {
    return CDialogBase::OnCommand(wParam, lParam);
  }
  const int line = Selected();
  // No selection, or a line without an id, becomes 0, the same value as the "DEFAULT" entry;
  // Delete, Load and Save all skip it.
  const int profile = line >= 0 && line < static_cast<int>(ids_.size()) ? ids_[static_cast<std::size_t>(line)] : 0;
  switch (id) {
    case kDelete:
      // The line and its id are removed only after the store has deleted the profile, and both
      // together, so later lines keep matching their ids.
      if (profile != 0 && SUCCEEDED(profiles_->DeleteProfile(profile))) {
        list_->DeleteString(line);
        ids_.erase(ids_.begin() + line);
      }
      return TRUE;
    case kLoad:
      if (profile != 0) profiles_->LoadProfile(profile);
      return TRUE;
    case kSave:
      if (profile != 0) profiles_->SaveProfile(list_->GetText(line).c_str(), TRUE);
      return TRUE;
    case kSaveAs: {
      // The prompt starts with the selected line's text, or empty when nothing is selected.
      CProfileNameDlg ask(line >= 0 ? list_->GetText(line) : std::string());
      // Refilling gives the list the store's ids, including that of a newly saved profile.
      if (ask.DoModal(this) == IDOK && SUCCEEDED(profiles_->SaveProfile(ask.Name().c_str(), FALSE))) Fill();
      return TRUE;
    }
    default: return CDialogBase::OnCommand(wParam, lParam);
  }
}

}  // namespace overlay
