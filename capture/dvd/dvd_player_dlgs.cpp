/*
 * Builds three modal DVD dialogs in code, with controls at fixed positions, and carries their
 * results back on OK. Each OnInitDialog makes the controls first and then fills them, because the
 * later steps look controls up or measure them. The configuration and snapshot dialogs work on a
 * settings record held by reference, so it must outlive them, and they write to it only in OnOK.
 * The time seek dialog keeps no settings: it checks the typed time against the title length and
 * passes it to the player.
 */
#include "capture/dvd/dvd_player_dlgs.h"

#include <filesystem>
#include <vector>

#include "capture/dvd/dravionx.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/drive_model.h"
#include "imaging/settings/path_helpers.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/graph_text_button.h"

namespace {

constexpr DWORD kDvdDialogList = WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
// First of two consecutive strings. The offset from it is both the list position and the resume
// mode exchanged with the player.
constexpr UINT kDvdResumeFromStart = 24420;
constexpr UINT kDvdEnvironmentNormal = 24427;
constexpr UINT kDvdSnapFolderTitle = 12433;
constexpr UINT kDvdSnapNoCdrom = 24417;
constexpr std::size_t kDvdSnapPathMax = 260;

// Matches on class and id together, and returns null if no control fits. The pointer is borrowed:
// the control list keeps ownership.
CEdit* DvdDialogEdit(const std::vector<std::unique_ptr<CWindow>>& controls, UINT id) {
  for (const auto& control : controls) {
    if (auto* edit = dynamic_cast<CEdit*>(control.get()); edit != nullptr && edit->GetDlgCtrlID() == id) return edit;
  }
  return nullptr;
}

CButton* DvdDialogButton(const std::vector<std::unique_ptr<CWindow>>& controls, UINT id) {
  for (const auto& control : controls) {
    if (auto* b = dynamic_cast<CButton*>(control.get()); b != nullptr && b->GetDlgCtrlID() == id) return b;
  }
  return nullptr;
}

}  // namespace

// ---- configuration ---------------------------------------------------------------------------------

CDVDConfigurationDialog::CDVDConfigurationDialog(DvdDialogSettings& settings, CDravionX* player)
    : CDialogBase(kDvdConfigDialogId, "Configuration", SIZE{380, 200}), m_settings(settings), m_player(player) {}

CDVDConfigurationDialog::~CDVDConfigurationDialog() = default;

CGraphCombo* CDVDConfigurationDialog::GetCombo(UINT id) const {
  // The slots are null until OnInitDialog has run, so an earlier call returns null.
  for (CGraphCombo* combo : m_combos) {
    if (combo != nullptr && combo->GetDlgCtrlID() == id) return combo;
  }
  return nullptr;
}

BOOL CDVDConfigurationDialog::OnInitDialog() {
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{8, 6, 372, 90}, static_cast<UINT>(-1),
             "Default Configuration");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 26, 130, 46}, static_cast<UINT>(-1), "Audio Language");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 56, 130, 76}, static_cast<UINT>(-1), "Subtitle Language");
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{8, 96, 372, 160}, static_cast<UINT>(-1), "Audio");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 110, 130, 128}, static_cast<UINT>(-1), "Auto Resume");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 134, 130, 152}, static_cast<UINT>(-1), "Environment ");
  // The order here fixes the slots used below and in OnOK: 0 audio, 1 subtitle, 2 resume, 3
  // environment. Ids and rectangles must be reordered together.
  const UINT ids[4] = {kDvdAudioLanguageCombo, kDvdSubtitleLanguageCombo, kDvdResumeCombo, kDvdEnvironmentCombo};
  const RECT rects[4] = {RECT{140, 24, 360, 44}, RECT{140, 54, 360, 74}, RECT{140, 108, 360, 128},
                         RECT{140, 132, 360, 152}};
  for (int i = 0; i < 4; ++i) {
    m_combos[i] = AddControl(std::make_unique<CGraphCombo>(static_cast<int>(ids[i])), kDvdDialogList, rects[i],
                             ids[i], "");
  }
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{210, 168, 286, 192}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{294, 168, 370, 192}, IDCANCEL, "Cancel");
  // All controls exist by now, so a dialog without a player still has its layout, only with empty
  // lists.
  if (m_player == nullptr) return FALSE;
  const short audioCount = m_player->GetAudioLanguageCount();
  // Names are added in the player's own order, so a list position is the language index kept in
  // the settings. Sorting the list would break that match.
  for (short i = 0; i < audioCount; ++i) m_combos[0]->AddItem(nullptr, m_player->GetAudioLanguageName(i));
  m_combos[0]->SetCurSel(m_settings.audioLanguage);
  const short subtitleCount = m_player->GetSubtitleLanguageCount();
  for (short i = 0; i < subtitleCount; ++i) m_combos[1]->AddItem(nullptr, m_player->GetSubtitleLanguageName(i));
  m_combos[1]->SetCurSel(m_settings.subtitleLanguage);
  for (UINT s = 0; s < 2; ++s) m_combos[2]->AddItem(nullptr, LoadResString(kDvdResumeFromStart + s));
  // The resume mode is read from the player, not from the settings record; OnOK writes it back to
  // the same place.
  m_combos[2]->SetCurSel(m_player->GetResumeMode());
  // Strings 24427 to 24429 become items 0 to 2, matching the values of the environment setting.
  for (UINT s = 0; s < 3; ++s) m_combos[3]->AddItem(nullptr, LoadResString(kDvdEnvironmentNormal + s));
  m_combos[3]->SetCurSel(m_settings.environment);
  return TRUE;
}

void CDVDConfigurationDialog::OnOK() {
  // Without a control there is nothing to set: the dialog stays open.
  if (m_player == nullptr) return;
  const int audio = m_combos[0]->GetCurSel();
  const int subtitle = m_combos[1]->GetCurSel();
  // The languages take effect when the playback window is next made.
  if (audio != m_settings.audioLanguage) m_settings.audioLanguage = audio;
  if (subtitle != m_settings.subtitleLanguage) m_settings.subtitleLanguage = subtitle;
  // Sent on every OK, changed or not, since the record holds no copy to compare with.
  m_player->SetResumeMode(static_cast<short>(m_combos[2]->GetCurSel()));
  const int environment = m_combos[3]->GetCurSel();
  // The player is told only of a real change. Going from 0 to 2 stores 2 and calls
  // SetAudioEnvironment(2); leaving it at 0 makes no call.
  if (environment != m_settings.environment) {
    m_settings.environment = environment;
    m_player->SetAudioEnvironment(static_cast<short>(environment));
  }
  EndDialog(IDOK);
}

// ---- snapshot --------------------------------------------------------------------------------------

CDVDSnapShotDialog::CDVDSnapShotDialog(DvdDialogSettings& settings)
    : CDialogBase(kDvdSnapShotDialogId, "SnapShot", SIZE{380, 150}), m_settings(settings) {
  // Working defaults, so the setters are needed only to replace them. Both functions are called
  // without a null test and must not be set empty.
  m_chooser = [](HWND owner, const std::string& title, const std::string& start, std::string& folder) {
    return ShowBrowseForFolderDialog(owner, title, start, folder);
  };
  m_driveType = [](std::string_view path) { return CDriveModel().GetDriveType(path); };
}

CDVDSnapShotDialog::~CDVDSnapShotDialog() = default;

BOOL CDVDSnapShotDialog::OnInitDialog() {
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{8, 6, 372, 96}, static_cast<UINT>(-1),
             "SnapShot settings");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 28, 100, 48}, static_cast<UINT>(-1), "SnapShot to:");
  auto* edit = AddControl(std::make_unique<CEdit>(), WS_TABSTOP | ES_AUTOHSCROLL, RECT{100, 26, 320, 48},
                          kDvdSnapFolderEdit, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{326, 26, 360, 48}, kDvdSnapBrowse, "...");
  auto* ask = AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_AUTOCHECKBOX, RECT{20, 60, 360, 80},
                         kDvdSnapAskCheck, "Display setting dialog when taking snapshot");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{210, 110, 286, 134}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{294, 110, 370, 134}, IDCANCEL, "Cancel");
  edit->SetText(m_settings.capturePicPath);
  ask->SetCheck(m_settings.showSnapUI != 0 ? TRUE : FALSE);
  return TRUE;
}

void CDVDSnapShotDialog::OnBrowse() {
  CEdit* edit = DvdDialogEdit(GetControls(), kDvdSnapFolderEdit);
  if (edit == nullptr) return;
  std::string folder = edit->GetText();
  // If the chooser returns false, the method ends here and the edit keeps its text.
  if (!m_chooser(GetSafeHwnd(), LoadResString(kDvdSnapFolderTitle), folder, folder)) return;
  // An optical drive is turned down before the edit is touched, so the previous folder remains
  // after the message.
  if (m_driveType(folder) == DRIVE_CDROM) {
    MessageBox(GetSafeHwnd(), LoadResString(kDvdSnapNoCdrom), "SnapShot", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // With an error_code, is_directory reports a failure as false instead of throwing, so a path
  // that cannot be queried leaves the edit unchanged.
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) edit->SetText(folder);
}

BOOL CDVDSnapShotDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word holds the control id; the high word carries the notification code and is ignored
  // here.
  if (LOWORD(wParam) == kDvdSnapBrowse) {
    OnBrowse();
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}

void CDVDSnapShotDialog::OnOK() {
  CEdit* edit = DvdDialogEdit(GetControls(), kDvdSnapFolderEdit);
  std::string folder = edit != nullptr ? edit->GetText() : std::string();
  // Cut before the folder is tested, so the path created and the path stored are the same string.
  // A text of 300 characters is reduced to its first 260.
  if (folder.size() > kDvdSnapPathMax) folder.resize(kDvdSnapPathMax);
  std::error_code error;
  // An empty text skips the creation and is stored as an empty folder.
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) CreateFolderTree(folder);
  m_settings.capturePicPath = folder;
  CButton* ask = DvdDialogButton(GetControls(), kDvdSnapAskCheck);
  m_settings.showSnapUI = ask != nullptr && ask->GetCheck() != FALSE ? 1 : 0;
  EndDialog(IDOK);
}

// ---- time seek -------------------------------------------------------------------------------------

CDvdTimeSeekDlg::CDvdTimeSeekDlg(CDravionX* player, int titleLengthMs)
    : CDialogBase(kDvdTimeSeekDialogId, "Time Seek", SIZE{260, 90}), m_player(player), m_maximum(titleLengthMs) {}

// Destroys the step buttons before the edit that their commands act on, while the dialog object is
// still whole.
CDvdTimeSeekDlg::~CDvdTimeSeekDlg() {
  m_up.reset();
  m_down.reset();
  m_edit.reset();
}

int CDvdTimeSeekDlg::TimeSeekValidate(int value) const {
  // One unsigned comparison covers both bounds, because a negative value turns into a very large
  // one. With a maximum of 5400000, both 0 and 5400000 pass, while 5400001 and -1 fail.
  return static_cast<unsigned>(value) <= static_cast<unsigned>(m_maximum) ? 1 : 0;
}

// Places the edit 6 to the right of the label, 100 wide and 20 high. A label at 10, 14, 100, 34
// gives 106, 14, 206, 34. The label must exist first.
RECT CDvdTimeSeekDlg::GetTimeEditRect() const {
  RECT label{};
  GetDlgItemRect(kDvdSeekLabel, &label);
  return RECT{label.right + 6, label.top, label.right + 106, label.top + 20};
}

void CDvdTimeSeekDlg::CreateTimeEdit() {
  const RECT r = GetTimeEditRect();
  m_edit = std::make_unique<CTimeCodeEdit>();
  m_edit->Create(this, r, WS_CHILD | WS_VISIBLE, 0, FALSE);
  // The step buttons sit 7 to the right of the edit, one at its top and one at its bottom. For an
  // edit spanning 14 to 34 they take 14 to 22 and 26 to 34.
  m_up = std::make_unique<CGraphTextButton>(static_cast<int>(kDvdSeekUp));
  m_up->LoadImages("", "btnAdd");
  m_up->Create(this, "", WS_CHILD | WS_VISIBLE, RECT{r.right + 7, r.top, r.right + 16, r.top + 8}, kDvdSeekUp);
  m_up->SetAutoRepeat(TRUE);
  m_down = std::make_unique<CGraphTextButton>(static_cast<int>(kDvdSeekDown));
  m_down->LoadImages("", "btnReduce");
  m_down->Create(this, "", WS_CHILD | WS_VISIBLE, RECT{r.right + 7, r.bottom - 8, r.right + 16, r.bottom},
                 kDvdSeekDown);
  m_down->SetAutoRepeat(TRUE);
  m_edit->SetMinTime(0, 0, 0, 0);
  m_edit->SetTimeMs(0, TRUE);
  // The callback captures this, which holds because the dialog owns the edit and destroys it in
  // its destructor.
  m_edit->SetValidateCallback([this](CWindow*, int tested, int) { return TimeSeekValidate(tested); });
}

BOOL CDvdTimeSeekDlg::OnInitDialog() {
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 14, 100, 34}, kDvdSeekLabel, "Seek To Time:");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{90, 56, 166, 80}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{174, 56, 250, 80}, IDCANCEL, "Cancel");
  CreateTimeEdit();
  return TRUE;
}

BOOL CDvdTimeSeekDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Until CreateTimeEdit has made the edit, step commands go to the base class like other
  // commands.
  if (m_edit && (id == kDvdSeekUp || id == kDvdSeekDown)) {
    if (id == kDvdSeekUp) {
      m_edit->StepUp(-1);
    } else {
      m_edit->StepDown(-1);
    }
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}

void CDvdTimeSeekDlg::OnOK() {
  // The edit counts milliseconds and PlayAtTime is given whole seconds, so the fraction is
  // dropped: 90500 plays at 90. Without a player the dialog just closes.
  if (m_player != nullptr && m_edit) m_player->PlayAtTime(m_edit->GetTimeMs() / 1000);
  EndDialog(IDOK);
}
