/*
 * Lets the user choose format, folder and whether the dialog appears before later rips. The
 * constructor and OnInitDialog take the starting values from the host's settings, and the controls
 * are built in code on each start. Clicks and Browse change only the members; OnOK alone writes
 * settings back, and the caller then reads folder and format from the dialog.
 */
#include "capture/audiocd/rip_audio_dlg.h"

#include <filesystem>

#include "capture/audiocd/audio_cd_host.h"
#include "platform/ui/controls/edit.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"

namespace {

// The value of DRIVE_CDROM in the Windows drive types.
constexpr unsigned kRipDriveCdRom = 5;

}  // namespace

CRipAudioDlg::CRipAudioDlg(IAudioCdHost& host)
    : CDialogBase(kRipAudioDialogId, "Rip Audio File", SIZE{400, 230}),
      m_host(host),
      m_format(host.ReadSettings().ripFormat) {}

CRipAudioDlg::~CRipAudioDlg() {
  // The controls go before the window that is their parent.
  DestroyControls();
  DestroyWindow();
}

// Finds by type and number together, so a control of another class is passed over. Null until
// OnInitDialog has made the controls.
CEdit* CRipAudioDlg::GetEdit(UINT id) const {
  for (const auto& control : GetControls()) {
    if (auto* edit = dynamic_cast<CEdit*>(control.get()); edit != nullptr && edit->GetDlgCtrlID() == id) return edit;
  }
  return nullptr;
}

CButton* CRipAudioDlg::GetButton(UINT id) const {
  for (const auto& control : GetControls()) {
    if (auto* button = dynamic_cast<CButton*>(control.get()); button != nullptr && button->GetDlgCtrlID() == id) {
      return button;
    }
  }
  return nullptr;
}

BOOL CRipAudioDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  // Clears the controls of an earlier run, so a dialog shown twice does not hold each of them
  // double.
  DestroyControls();
  const AudioCdSettings settings = m_host.ReadSettings();
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 10, 390, 28}, static_cast<UINT>(-1), "Audio File Type:");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON | WS_GROUP, RECT{20, 32, 390, 52}, kRipAudioMp3,
             "MPEG Layer-3 compressed Audio (*.mp3)");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON, RECT{20, 56, 390, 76}, kRipAudioWma,
             "Windows Media Audio (*.wma)");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON, RECT{20, 80, 390, 100}, kRipAudioWav,
             "Wave Files (*.wav)");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 108, 390, 126}, static_cast<UINT>(-1), "File Path:");
  auto* folder = static_cast<CEdit*>(
      AddControl(std::make_unique<CEdit>(), ES_AUTOHSCROLL, RECT{10, 130, 300, 152}, kRipAudioFolderEdit, ""));
  AddControl(std::make_unique<CButton>(), 0, RECT{306, 130, 390, 152}, kRipAudioBrowse, "Browse...");
  auto* show = static_cast<CButton*>(AddControl(std::make_unique<CButton>(), BS_AUTOCHECKBOX, RECT{10, 160, 390, 180},
                                                kRipAudioShowDialog,
                                                "Display setting dialog when ripping from audio CD"));
  AddControl(std::make_unique<CButton>(), BS_DEFPUSHBUTTON, RECT{220, 194, 300, 220}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), 0, RECT{310, 194, 390, 220}, IDCANCEL, "Cancel");
  // Any format other than WMA and WAV selects the MP3 button.
  const UINT radio = m_format == kRipFormatWma ? kRipAudioWma : m_format == kRipFormatWav ? kRipAudioWav : kRipAudioMp3;
  // Clears each button numbered from the first to the second before setting the one, so the three
  // numbers must stay together in this order.
  CheckRadioButton(kRipAudioMp3, kRipAudioWav, radio);
  m_folder = settings.captureAudioPath;
  folder->SetText(m_folder);
  show->SetCheck(settings.showRipUI != 0 ? TRUE : FALSE);
  return TRUE;
}

void CRipAudioDlg::Browse() {
  std::filesystem::path start(m_folder);
  // The chooser opens one level above the current folder: "D:\Music\Rips" opens at "D:\Music". A
  // path without a parent is used itself.
  const std::string parent = start.has_parent_path() ? start.parent_path().string() : m_folder;
  std::string chosen;
  if (!m_host.ChooseFolder(GetSafeHwnd(), LoadResString(kAudioCdFolderTitleText), parent, &chosen) ||
      chosen.empty()) {
    return;
  }
  std::error_code error;
  // A folder on an optical drive is refused with a message. m_folder then keeps its old value,
  // which the edit box shows again below.
  if (std::filesystem::exists(chosen, error) && m_host.DriveType(chosen) == kRipDriveCdRom) {
    MessageBox(GetSafeHwnd(), LoadResString(kAudioCdOpticalFolderText), kAppTitle, MB_OK);
  } else {
    // The chosen folder is the rip's.
    m_folder = chosen;
  }
  if (CEdit* edit = GetEdit(kRipAudioFolderEdit)) edit->SetText(m_folder);
}

BOOL CRipAudioDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    // The buttons are automatic and move their own mark, so only the format has to be noted.
    case kRipAudioMp3:
      m_format = kRipFormatMp3;
      return TRUE;
    case kRipAudioWma:
      m_format = kRipFormatWma;
      return TRUE;
    case kRipAudioWav:
      m_format = kRipFormatWav;
      return TRUE;
    case kRipAudioBrowse:
      Browse();
      return TRUE;
    default:
      return CDialogBase::OnCommand(wParam, lParam);
  }
}

void CRipAudioDlg::OnOK() {
  // The text in the box counts, so a path typed by hand is taken as well as one from Browse.
  if (CEdit* edit = GetEdit(kRipAudioFolderEdit)) m_folder = edit->GetText();
  std::error_code error;
  if (!m_folder.empty()) std::filesystem::create_directories(m_folder, error);
  // Read afresh so that the fields this dialog does not edit are written back unchanged.
  AudioCdSettings settings = m_host.ReadSettings();
  if (CButton* show = GetButton(kRipAudioShowDialog)) settings.showRipUI = show->GetCheck() != FALSE ? 1 : 0;
  settings.ripFormat = m_format;
  m_host.WriteSettings(settings);
  // Comes last, after the settings are stored, because it ends the dialog.
  CDialogBase::OnOK();
}
