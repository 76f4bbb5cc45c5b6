/*
 * Collects a save target for an edited picture and hands it to an IPictureSaver. The constructor
 * works out the "_fixed" name and whether overwriting is allowed, OnInitDialog builds the
 * controls, and Choose keeps the radio buttons, path display and OK caption in step, both for
 * clicks and for the initial choice. OnOK reads the choice back from the radio buttons, not from
 * m_choice, which holds just the starting choice. A refusal, a cancelled file dialog or a failed
 * save returns before the base OnOK, so the dialog stays open.
 */
#include "viewers/editor/fix_setting_dialog.h"

#include <cctype>
#include <filesystem>

#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "resources/strings/string_table.h"
#include "viewers/editor/picture_saver.h"
#include "viewers/editor/save_paths.h"

namespace {

constexpr UINT kFileSavingErrorText = 24397;
constexpr UINT kSuffixSavingErrorText = 24399;
constexpr UINT kEmptyNameText = 24400;
constexpr UINT kExportTitleText = 24401;
constexpr UINT kOkText = 24402;
constexpr UINT kSaveAsText = 24403;
constexpr UINT kReplaceQuestionText = 24469;
constexpr UINT kUntitledText = 13203;

// Cuts at the last slash of either kind: "D:\pics\a.jpg" gives "D:\pics". A bare file name has no
// separator and gives an empty folder.
std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

}  // namespace

CFixSettingDialog::CFixSettingDialog(IPictureSaver& saver, const char* path, int choice)
    : CDialogBase(kFixSettingDialogId, "Save Image", SIZE{500, 210}), m_saver(saver), m_choice(choice) {
  if (path != nullptr) {
    m_currentPath = path;
    m_canOverwrite = CanOverwritePicture(m_currentPath) ? 1 : 0;
    m_newName = FixedNameFor(m_currentPath);
  }
  // With a null path m_canOverwrite is still 0, so a requested overwrite falls back to the suffix
  // choice there too.
  if (m_choice == kFixChoiceOverwrite && m_canOverwrite == 0) m_choice = kFixChoiceSuffix;
}

CFixSettingDialog::~CFixSettingDialog() {
  DestroyControls();
  DestroyWindow();
}

CButton* CFixSettingDialog::GetChoiceButton(UINT id) const {
  // The three ids are consecutive, so the distance from kFixOverwrite is the array index: 1290
  // gives 2. The range check must come first, because a smaller id would wrap round in the
  // unsigned subtraction.
  if (id < kFixOverwrite || id > kFixNewFile) return nullptr;
  return m_choices[id - kFixOverwrite];
}

std::string CFixSettingDialog::GetShownPath() const {
  return m_pathDisplay != nullptr ? m_pathDisplay->GetWindowText() : std::string();
}

BOOL CFixSettingDialog::OnInitDialog() {
  CDialogBase::OnInitDialog();
  DestroyControls();
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{10, 6, 490, 150}, static_cast<UINT>(-1), "");
  const char* texts[] = {"Overwrite the original file",
                         "Save as a new file with postfix \"_fixed.jpg\" and update original thumbnail",
                         "Save as a new file and import it as a new thumbnail"};
  // WS_GROUP on the first button alone puts all three in one group, where BS_AUTORADIOBUTTON lets
  // one be checked at a time. The rows are 28 apart, so the third spans 76 to 98.
  for (int i = 0; i < 3; ++i) {
    m_choices[static_cast<std::size_t>(i)] = static_cast<CButton*>(
        AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0),
            RECT{20, 20 + 28 * i, 480, 42 + 28 * i}, kFixOverwrite + static_cast<UINT>(i), texts[i]));
  }
  m_pathDisplay = static_cast<CStaticText*>(
      AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 110, 480, 140}, kFixPathDisplay, ""));
  AddControl(std::make_unique<CButton>(), BS_DEFPUSHBUTTON, RECT{310, 165, 390, 192}, IDOK, LoadResString(kOkText));
  AddControl(std::make_unique<CButton>(), 0, RECT{400, 165, 480, 192}, IDCANCEL, "Cancel");
  // The data exchange: the handler of the initial choice's control.
  Choose(m_choice == kFixChoiceOverwrite ? kFixOverwrite : m_choice == kFixChoiceNewFile ? kFixNewFile : kFixSuffix);
  return TRUE;
}

// Clears every check before setting the new one, so the result does not depend on what was checked
// before. When overwriting is not allowed, the first button is disabled and gets no check even if
// its id is passed in.
void CFixSettingDialog::Choose(UINT id) {
  for (CButton* button : m_choices) {
    if (button != nullptr) button->SetCheck(FALSE);
  }
  CButton* clicked = GetChoiceButton(id);
  if (m_canOverwrite == 0) {
    if (m_choices[0] != nullptr) m_choices[0]->EnableWindow(FALSE);
    if (clicked != nullptr && id != kFixOverwrite) clicked->SetCheck(TRUE);
  } else if (clicked != nullptr) {
    clicked->SetCheck(TRUE);
  }
  if (id == kFixOverwrite) {
    ShowPath(m_currentPath);
    SetDlgItemText(IDOK, LoadResString(kOkText));
  } else if (id == kFixSuffix) {
    ShowPath(m_newName);
    SetDlgItemText(IDOK, LoadResString(kOkText));
  } else {
    // The new file's path is not known until OnOK asks for it, so the display is emptied and the
    // button reads as "save as" instead.
    ShowPath(std::string());
    SetDlgItemText(IDOK, LoadResString(kSaveAsText));
  }
}

void CFixSettingDialog::ShowPath(const std::string& path) {
  if (m_pathDisplay == nullptr) return;
  // The path's width in the display's font over the display's width.
  int textWidth = 0;
  if (std::unique_ptr<CDC> dc = CDC::CreateScreenDC()) {
    std::unique_ptr<CFont> font = CFont::CreateFontIndirect(GetDialogFont());
    // The old font goes back before the block ends, because the new font is destroyed ahead of the
    // device context and must not still be selected then. Without a screen context the measured
    // width stays 0.
    CFont* old = dc->SelectObject(font.get());
    textWidth = static_cast<int>(dc->GetTextExtent(path).cx);
    dc->SelectObject(old);
  }
  RECT client{};
  m_pathDisplay->GetClientRect(&client);
  m_pathDisplay->SetWindowText(PathForDisplay(path, textWidth, static_cast<int>(client.right - client.left)));
  m_pathDisplay->Invalidate();
}

BOOL CFixSettingDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Just the control id is looked at, not the notification code. Other commands, OK and Cancel
  // included, go on to the base class.
  if (id >= kFixOverwrite && id <= kFixNewFile) {
    Choose(id);
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}

bool CFixSettingDialog::ConfirmReplace() {
  // Anything but Yes counts as a refusal, including closing the box.
  return MessageBox(GetSafeHwnd(), LoadResString(kReplaceQuestionText), "", MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

bool CFixSettingDialog::AskNewPath(std::string* path) {
  // An asker that has been put in replaces the system dialog completely; the options below are
  // then not built.
  if (m_asker) return m_asker(path);
  SaveFileNameOptions options;
  options.owner = GetSafeHwnd();
  options.title = LoadResString(kExportTitleText);
  options.initialFolder = FolderOf(m_currentPath);
  options.initialName = LoadResString(kUntitledText);
  options.defaultExtension = "jpg";
  for (const char* extension : {"jpg", "bmp", "png", "tga", "pcx"}) {
    const std::string pattern = std::string("*.") + extension;
    options.filters.push_back(OpenFileNameFilter{pattern, {pattern}});
  }
  options.filterIndex = 1;
  return ShowSaveFileNameDialog(options, *path);
}

void CFixSettingDialog::OnOK() {
  std::string path;
  bool newFile = false;
  UINT errorText = kFileSavingErrorText;
  // An overwrite leaves path empty, which becomes the null path given to SavePicture below.
  if (m_choices[0] != nullptr && m_choices[0]->GetCheck()) {
    // Over its own file.
  } else if (m_choices[1] != nullptr && m_choices[1]->GetCheck()) {
    // Another entry's file, or a file on disk the library does not hold,
    // is replaced only when the user says so (the picture's own file, the
    // "_fixed" one edited again, is not asked about).
    const bool onDisk = std::filesystem::exists(m_newName) && !EqualsNoCaseAscii(m_newName, m_currentPath);
    // The question comes up once even when both conditions hold, and a No leaves the dialog open
    // with nothing written.
    if ((m_saver.IsOtherLibraryFile(m_newName) || onDisk) && !ConfirmReplace()) return;
    path = m_newName;
    errorText = kSuffixSavingErrorText;
  } else {
    if (!AskNewPath(&path)) return;
    // Shown before the checks below, so after a refused replacement or a failed save the display
    // still holds the chosen path.
    ShowPath(path);
    if (path.empty()) {
      MessageBox(GetSafeHwnd(), LoadResString(kEmptyNameText), "", MB_OK);
      return;
    }
    if (std::filesystem::exists(path) && !ConfirmReplace()) return;
    newFile = true;
  }
  // A result of 0 means the save failed. errorText then tells a failed "_fixed" save apart from
  // the other two kinds.
  if (m_saver.SavePicture(path.empty() ? nullptr : path.c_str(), newFile) == 0) {
    MessageBox(GetSafeHwnd(), LoadResString(errorText), "", MB_OK);
    return;
  }
  CDialogBase::OnOK();
}
