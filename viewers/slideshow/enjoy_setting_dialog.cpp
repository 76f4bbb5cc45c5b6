/*
 * Edits the options and the music list of a slide show through its driver. OnInitDialog fills the
 * controls from the settings pointers and the driver; after that, row i of the list box stands for
 * entry i of the driver's list, and import, move and delete change both together to keep it so.
 * The options stay in the controls until OnOK, which checks the picture time, then saves the list
 * and applies the rest. OnCancel throws the list edits away by loading the list again.
 */
#include "viewers/slideshow/enjoy_setting_dialog.h"

#include <cstdint>
#include <cstdio>

#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"
#include "viewers/slideshow/slide_show_driver.h"

namespace {

// The edit's number: the decimal digits it starts with (at most 10
// characters read); 0 for an empty or non-numeric text.
int EnjoySecondsOf(const std::string& text) {
  // Ten digits can reach 9,999,999,999, more than an int holds, so the sum is kept in 64 bits. The
  // result is capped at 2,147,483 so that the caller's multiplication by 1000 still fits an int.
  std::int64_t value = 0;
  for (std::size_t i = 0; i < text.size() && i < 10; ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    value = value * 10 + (text[i] - '0');
  }
  return value > INT32_MAX / 1000 ? INT32_MAX / 1000 : static_cast<int>(value);
}

}  // namespace

CEnjoySettingDialog::CEnjoySettingDialog(CSlideShowDriver& driver, SSlideShowSettings settings)
    : CDialogBase(kEnjoySettingDialogId, "Slideshow Settings", SIZE{360, 330}), m_driver(driver), m_settings(settings) {}

CEnjoySettingDialog::~CEnjoySettingDialog() {
  DestroyControls();
  DestroyWindow();
}

CButton* CEnjoySettingDialog::GetCheck(UINT id) const {
  switch (id) {
    case kEnjoyTransition: return m_transition;
    case kEnjoyEffect: return m_effect;
    case kEnjoyText: return m_text;
    default: return nullptr;
  }
}

BOOL CEnjoySettingDialog::OnInitDialog() {
  CDialogBase::OnInitDialog();
  // Existing controls go before new ones are added, and the member pointers are then set again.
  // Those pointers own nothing: each control is handed over to AddControl.
  DestroyControls();
  const UINT none = static_cast<UINT>(-1);
  AddControl(std::make_unique<CStaticText>(), 0, RECT{12, 14, 170, 34}, none, "Picture Display Duration:");
  m_time = static_cast<CEdit*>(
      AddControl(std::make_unique<CEdit>(), ES_NUMBER | ES_CENTER, RECT{175, 12, 215, 34}, kEnjoyPictureTime, ""));
  AddControl(std::make_unique<CStaticText>(), 0, RECT{222, 14, 320, 34}, none, "Second(s)");
  m_transition = static_cast<CButton*>(
      AddControl(std::make_unique<CButton>(), BS_AUTOCHECKBOX, RECT{12, 44, 200, 64}, kEnjoyTransition,
                 "Enable Transition"));
  m_effect = static_cast<CButton*>(
      AddControl(std::make_unique<CButton>(), BS_AUTOCHECKBOX, RECT{12, 68, 200, 88}, kEnjoyEffect, "Enable Effects"));
  m_text = static_cast<CButton*>(
      AddControl(std::make_unique<CButton>(), BS_AUTOCHECKBOX, RECT{12, 92, 200, 112}, kEnjoyText, "Display Text"));
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{8, 120, 352, 284}, none, "Music");
  m_list = static_cast<CListBox*>(AddControl(std::make_unique<CListBox>(), LBS_EXTENDEDSEL | LBS_NOTIFY,
                                      RECT{16, 140, 250, 276}, kEnjoyMusicList, ""));
  AddControl(std::make_unique<CButton>(), 0, RECT{258, 140, 344, 164}, kEnjoyImport, "Import");
  AddControl(std::make_unique<CButton>(), 0, RECT{258, 172, 344, 196}, kEnjoyMoveUp, "Move Up");
  AddControl(std::make_unique<CButton>(), 0, RECT{258, 204, 344, 228}, kEnjoyMoveDown, "Move Down");
  AddControl(std::make_unique<CButton>(), 0, RECT{258, 236, 344, 260}, kEnjoyDelete, "Delete");
  AddControl(std::make_unique<CButton>(), BS_DEFPUSHBUTTON, RECT{176, 294, 256, 320}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), 0, RECT{264, 294, 344, 320}, IDCANCEL, "Cancel");

  m_time->SetLimitText(2);
  char seconds[16];
  // Whole seconds only: a stored 4500 is shown as 4, and OK would then write back 4000. Without a
  // stored time the edit starts at 5.
  std::snprintf(seconds, sizeof seconds, "%d", (m_settings.pictureTime != nullptr ? *m_settings.pictureTime : 5000) / 1000);
  m_time->SetText(seconds);
  m_transition->SetCheck(m_settings.transition != nullptr && *m_settings.transition != 0);
  m_effect->SetCheck(m_settings.effect != nullptr && *m_settings.effect != 0);
  m_text->SetCheck(m_settings.text != nullptr && *m_settings.text != 0);
  // GetMusicName gives null past the end, which stops the loop; adding the names in driver order
  // is what makes row and entry numbers agree.
  for (int i = 0; const char* name = m_driver.GetMusicName(i); ++i) m_list->AddString(name);
  return TRUE;
}

// Only the four music buttons are handled here; every other command goes to the base class.
BOOL CEnjoySettingDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kEnjoyImport: OnImport(); return TRUE;
    case kEnjoyMoveUp: OnMoveUp(); return TRUE;
    case kEnjoyMoveDown: OnMoveDown(); return TRUE;
    case kEnjoyDelete: OnDelete(); return TRUE;
    default: return CDialogBase::OnCommand(wParam, lParam);
  }
}

bool CEnjoySettingDialog::AskFiles(std::vector<std::string>* paths) {
  if (m_asker) return m_asker(paths);
  OpenFileNameOptions options;
  options.owner = GetSafeHwnd();
  options.multiSelect = true;
  options.maxFiles = kEnjoyImportMaxFiles;
  options.filters.push_back(OpenFileNameFilter{LoadResString(kEnjoyAudioFilesText), {"*.mp3", "*.wav", "*.wma"}});
  return ShowOpenFileNameDialog(options, *paths);
}

void CEnjoySettingDialog::OnImport() {
  std::vector<std::string> paths;
  if (!AskFiles(&paths) || paths.empty()) return;
  Invalidate();
  // Declared before `progress`, whose lambda holds a plain pointer to the window, so the window is
  // destroyed after the lambda.
  std::unique_ptr<CProgressWindow> window;
  ImportProgress progress = m_progress;
  if (!progress) {
    window = std::make_unique<CProgressWindow>(GetSafeHwnd());
    window->SetCaptionId(kEnjoyImportingText, TRUE);
    CProgressWindow* shown = window.get();
    progress = [shown](int current, int total) {
      return shown->SetPos(static_cast<DWORD>(current), static_cast<DWORD>(total)) != 0;
    };
  }
  const int total = static_cast<int>(paths.size());
  // Progress is reported before each file. A false answer stops the import there, and the files
  // added so far stay in the list.
  for (int i = 0; i < total && progress(i + 1, total); ++i) {
    // Files listed already, missing or without a duration are passed over.
    if (!m_driver.AddMusicFile(paths[static_cast<std::size_t>(i)], true)) continue;
    // The new entry is read back as the last one, and its name goes to the end of the list box, so
    // both keep the same number.
    if (const char* name = m_driver.GetMusicName(m_driver.GetMusicCount() - 1)) m_list->AddString(name);
    Invalidate();
  }
}

void CEnjoySettingDialog::Move(bool up) {
  const std::vector<int> selected = m_list->GetSelItems();
  if (selected.empty()) return;
  const int line = selected.front();
  for (std::size_t i = 1; i < selected.size(); ++i) m_list->SetSel(selected[i], false);
  if (up && line == 0) return;
  if (!up && line >= m_list->GetCount() - 1) return;
  const std::string text = m_list->GetText(line);
  const int target = up ? line - 1 : line + 1;
  m_list->DeleteString(line);
  m_list->InsertString(target, text);
  m_list->SetSel(target, true);
  m_driver.MoveMusic(line, up);
}

void CEnjoySettingDialog::OnDelete() {
  const int count = m_list->GetSelCount();
  if (count == 0) return;
  m_driver.StopMusic();
  for (int n = 0; n < count; ++n) {
    // The selection is read again on each round because a deletion shifts the lines below: with 1
    // and 3 selected, removing 1 turns 3 into 2.
    const std::vector<int> selected = m_list->GetSelItems();
    if (selected.empty()) break;
    const int line = selected.front();
    m_driver.RemoveMusicAt(line);
    m_list->DeleteString(line);
  }
  // Tells OnCancel that the music was stopped here and has to be started anew; imports and moves
  // do not stop it and leave the flag alone.
  m_listChanged = true;
}

void CEnjoySettingDialog::OnOK() {
  const bool transitions = m_transition->GetCheck() != 0;
  const bool effects = m_effect->GetCheck() != 0;
  const bool text = m_text->GetCheck() != 0;
  int time = EnjoySecondsOf(m_time->GetText()) * 1000;
  // At least one second, or three with transitions: an empty edit gives 0 and becomes 1000, and
  // "2" with transitions on becomes 3000.
  if (time < 1000) time = 1000;
  if (transitions && time < 3000) time = 3000;
  // A picture time the show cannot hold is refused before anything is
  // applied: the dialog stays open for another.
  if (!m_driver.FitsPictureDuration(time)) {
    MessageBox(GetSafeHwnd(), SlideShowPictureTimeTooLongText(time, m_driver.GetElementCount()), "",
               MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  m_driver.SaveMusicList();
  m_driver.SetTransitions(transitions);
  if (m_settings.transition != nullptr) *m_settings.transition = transitions ? 1 : 0;
  m_driver.SetEffects(effects);
  if (m_settings.effect != nullptr) *m_settings.effect = effects ? 1 : 0;
  m_driver.SetText(text);
  if (m_settings.text != nullptr) *m_settings.text = text ? 1 : 0;
  // Comes after the other show settings because they may stop the player; the reseek asked for
  // here plays again from the current element.
  m_driver.SetPictureDuration(time, true);
  if (m_settings.pictureTime != nullptr) *m_settings.pictureTime = time;
  m_driver.RestartMusic();
  CDialogBase::OnOK();
}

void CEnjoySettingDialog::OnCancel() {
  // Cleared first, so that the entries loaded from the file are not mixed with those edited in the
  // dialog.
  m_driver.ClearMusicList();
  m_driver.LoadMusicList();
  if (m_listChanged) {
    m_driver.RebuildPlayList();
    if (m_driver.IsMusicEnabled()) m_driver.StartMusic(true);
  } else if (m_driver.IsMusicEnabled()) {
    m_driver.ResumeMusic();
  }
  CDialogBase::OnCancel();
}
