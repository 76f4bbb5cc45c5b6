/*
 * Builds three modal dialogs, each started with Run, which returns the value given to EndDialog.
 * The first two grey out the choices that do not apply in OnInitDialog and check again in
 * OnCommand before ending with the button's own id. The third has no buttons: a timer started in
 * OnInitDialog runs the import and turns its result into 1 or 2. The project and the device
 * manager are held by reference, so they must outlive the dialog.
 */
#include "burning/manager/dialogs/disc_prompts.h"

#include <cstdio>

#include "burning/burn_services.h"
#include "burning/project/burn_project.h"

namespace {

constexpr char kBurnOptionText[] = "The disc in drive %s contains multiple sessions and not blank";
constexpr char kOverburnText[] =
    "Sorry! This compilation contains too much data to fit on the CD \nwith respect to the normal CD capacity. "
    "Do you want to try \noverburn writing at your own risk (this might cause read \nerrors at the end of the CD "
    "or might even damage your recorder)?";
constexpr char kOverburnNote[] =
    "Note: SCSI/ATAPI errors may also occur at the end of the simulation or burning. Even then, the CD may still "
    "be readable.";

void Enable(CDialogBase& dialog, UINT id, bool enable) {
  if (CWindow* control = dialog.GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
}

}  // namespace

// The name is cut to 599 bytes plus the terminator, because snprintf stops at the size it is
// given. A failed read gives an empty string, which CBurnOptionDlg prints as it is.
std::string RecorderDisplayName(const IBurnDeviceManager& devices, int index) {
  RecorderInfo info;
  if (!devices.GetRecorderInfo(index, &info)) return {};
  char text[600] = {};
  std::snprintf(text, sizeof(text), "%c: %s %s", info.driveLetter, info.vendor.c_str(), info.model.c_str());
  return text;
}

CBurnOptionDlg::CBurnOptionDlg(CWindow* parent, IBurnDeviceManager& devices, int projectKind, int spanning,
                               int overburn)
    : CDialogBase(IDD_BURN_OPTION, "Action to Take", SIZE{360, 120}),
      m_parent(parent),
      m_devices(devices),
      m_kind(projectKind),
      m_spanning(spanning),
      m_overburn(overburn) {}

BOOL CBurnOptionDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{56, 14, 348, 62}, IDC_BURN_OPTION_TEXT,
             "");
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{100, 80, 180, 104},
             IDC_BURN_OPTION_ERASE, "Erase");
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{186, 80, 266, 104},
             IDC_BURN_OPTION_PROCEED, "Procceed");
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{272, 80, 348, 104}, IDCANCEL,
             "Cancel");
  const int current = m_devices.GetCurrentRecorder();
  DiscInfo disc;
  const bool hasDisc = m_devices.GetDiscInfo(current, &disc);
  // Both choices start allowed and are then taken away: the disc's state and the project rule on
  // Proceed, the media rules on Erase. A write-once disc left incomplete, with a data project and
  // both flags 0, ends with Proceed on and Erase off. Without a disc only Cancel is left.
  bool erase = true;
  bool proceed = true;
  if (!hasDisc) {
    proceed = false;
  } else if (disc.state == kDiscIncomplete) {
    proceed = true;
  } else if (disc.state == kDiscComplete) {
    proceed = false;
  } else if (disc.state == kDiscUnreadable) {
    erase = true;
    proceed = false;
  }
  // Appending a session is for data discs written in one piece.
  if (m_kind != kBurnKindData || m_spanning != 0 || m_overburn != 0) proceed = false;
  if (!hasDisc || !IsRewritableMedia(disc.mediaType)) erase = false;
  Enable(*this, IDC_BURN_OPTION_ERASE, erase);
  Enable(*this, IDC_BURN_OPTION_PROCEED, proceed);
  char text[800] = {};
  // The name is at most 599 bytes and the fixed words take 59, so the 800-byte buffer holds the
  // whole sentence.
  std::snprintf(text, sizeof(text), kBurnOptionText, RecorderDisplayName(m_devices, current).c_str());
  SetDlgItemText(IDC_BURN_OPTION_TEXT, text);
  CenterWindow();
  return TRUE;
}

BOOL CBurnOptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id == IDC_BURN_OPTION_ERASE || id == IDC_BURN_OPTION_PROCEED) {
    // The button is asked for its state because a command message can arrive without a click; a
    // disabled choice is swallowed and the dialog stays open.
    if (CWindow* button = GetDlgItem(id); button && button->IsWindowEnabled()) EndDialog(id);
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}

COverBurnDlg::COverBurnDlg(CWindow* parent, int spanAllowed)
    : CDialogBase(IDD_OVERBURN, "Overburn Writing", SIZE{420, 190}), m_parent(parent), m_spanAllowed(spanAllowed) {}

BOOL COverBurnDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{56, 12, 408, 84}, 0, kOverburnText);
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{56, 90, 408, 126}, 0, kOverburnNote);
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{84, 152, 174, 176},
             IDC_OVERBURN_SPAN, "Span disc");
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{180, 152, 318, 176}, IDOK,
             "Write overburn CD");
  AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{324, 152, 408, 176}, IDCANCEL,
             "Cancel");
  Enable(*this, IDC_OVERBURN_SPAN, m_spanAllowed != 0);
  CenterWindow();
  return TRUE;
}

BOOL COverBurnDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_OVERBURN_SPAN) {
    // The stored flag decides here, not the button's state. The other two buttons have standard
    // ids and go to the base class.
    if (m_spanAllowed != 0) EndDialog(IDC_OVERBURN_SPAN);
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}

CLoadDiscDlg::CLoadDiscDlg(CWindow* parent, CBurnProject& project, SessionImport import, std::uint32_t deviceKey,
                           int trackCount)
    : CDialogBase(IDD_LOAD_DISC, "Disc loading...", SIZE{260, 100}),
      m_parent(parent),
      m_project(project),
      m_import(std::move(import)),
      m_deviceKey(deviceKey),
      m_trackCount(trackCount) {}

BOOL CLoadDiscDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{12, 10, 248, 50}, 0,
             "Loading data from disc,\nPlease wait...");
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{12, 54, 248, 90}, IDC_LOAD_DISC_ANIMATION,
             "");
  CenterWindow();
  // The delay gives the dialog time to appear before the import, which holds up the UI thread
  // until it returns.
  SetTimer(kLoadDiscTimer, kLoadDiscDelayMs);
  return TRUE;
}

void CLoadDiscDlg::OnTimer(UINT_PTR id) {
  if (id != kLoadDiscTimer) return CDialogBase::OnTimer(id);
  // Stopped first, so that the timer cannot fire again and start a second import while this one
  // runs.
  KillTimer(kLoadDiscTimer);
  SetCursor(IDC_WAIT);
  const long result = m_import ? m_import(m_deviceKey, m_trackCount) : -1;
  SetCursor(IDC_ARROW);
  // Zero and above count as read; an empty import function has already become -1. The project is
  // updated before EndDialog, so its state matches the result when Run returns.
  if (result < 0) {
    m_project.SetImportedSession(0, 0);
    EndDialog(2);
  } else {
    m_project.SetImportedSession(1, m_trackCount);
    EndDialog(1);
  }
}
