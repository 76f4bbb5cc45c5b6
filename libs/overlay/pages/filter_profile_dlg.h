#pragma once
// The filter profile dialogs of the effect pages. CFilterProfileDlg
// (dialog 215 "Filter Profile": the list 234 of saved profiles, "Save"
// 235, "Load" 236, "Delete" 237, "Save As" 238, "Done") lists the effect's
// profiles, or one entry "DEFAULT" (id 0, which Save, Load and Delete
// ignore) when there are none. Save As asks for a name in CProfileNameDlg
// (dialog 216 "Profile Name", edit 239) and, when the profile was saved,
// fills the list again. Failures show nothing and leave the list.
//
// UI thread only.

#include <string>
#include <vector>

#include "libs/overlay/effects/effect_profiles.h"
#include "platform/ui/dialogs/dialog.h"

class CListBox;

namespace overlay {

class CProfileNameDlg : public CDialogBase {
 public:
  static constexpr UINT kNameEdit = 239;
  explicit CProfileNameDlg(std::string name);
  const std::string& Name() const { return name_; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  std::string name_;
};

class CFilterProfileDlg : public CDialogBase {
 public:
  static constexpr UINT kList = 234;
  static constexpr UINT kSave = 235;
  static constexpr UINT kLoad = 236;
  static constexpr UINT kDelete = 237;
  static constexpr UINT kSaveAs = 238;

  // `profiles` may be null: the list stays empty.
  explicit CFilterProfileDlg(IEffectProfiles* profiles);

  CListBox& List() { return *list_; }
  // The id kept with each line of the list.
  const std::vector<int>& Ids() const { return ids_; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // Fills the list from the profiles; false when they cannot be counted.
  bool Fill();
  // The selected line, -1 when none.
  int Selected() const;

  IEffectProfiles* profiles_;
  CListBox* list_ = nullptr;
  std::vector<int> ids_;
};

}  // namespace overlay
