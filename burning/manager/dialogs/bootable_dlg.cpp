/*
 * Lets the user choose what a bootable disc starts from, a floppy drive or an image file, and
 * hands the choice to the project. The members hold the state and UpdateControls copies it into
 * the controls, so handlers change members first and call it afterwards. The drive list is filled
 * by a short timer after OnInitDialog and again on WM_DISC_CHANGED; m_floppyType from that list
 * leads through ShowEmulation to m_emulation. The fields of the advanced part are checked partly
 * while typing and read in OnOK, which changes the project once its checks have passed.
 */
#include "burning/manager/dialogs/bootable_dlg.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "burning/jobs/boot_image.h"
#include "burning/jobs/floppy_drives.h"
#include "burning/project/burn_project.h"
#include "idl/messages.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"

namespace {

constexpr UINT kNoFloppyDriveText = 13110;
constexpr UINT kUnknownSizeText = 13116;
constexpr UINT kAdvancedClosedText = 13117;
constexpr UINT kAdvancedOpenText = 13118;
constexpr UINT kInvalidImageText = 13119;
constexpr UINT kInvalidSegmentText = 13121;
constexpr UINT kIsoMessageText = 13122;
constexpr UINT kSelectFolderText = 13123;
constexpr UINT kImageFilterText = 13127;

constexpr UINT kFloppy120Text = 13111;
constexpr UINT kFloppy144Text = 13113;
constexpr UINT kFloppy288Text = 13114;
constexpr UINT kNoEmulationText = 13115;

// The size in MB shown for each floppy type.
constexpr double kFloppySizeTable[] = {1.20, 0.36, 0.32, 0.18, 0.16, 1.44, 2.88, 20.8, 0.72};

constexpr DWORD kDriveList = WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
constexpr SIZE kFullSize{360, 312};

// Empty text passes, so the field can be cleared while typing; ParseLoadSegment turns it into
// 0x7C0.
bool IsHexText(const std::string& text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// "Boot Image File (*.img)|*.img||" as the open dialog's type list.
std::vector<OpenFileNameFilter> FiltersOf(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Text after the last bar is not kept. The example gives three parts, the name, "*.img" and an
  // empty one, and the pairing below makes one filter of them.
  for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
    parts.push_back(text.substr(start, bar - start));
  }
  std::vector<OpenFileNameFilter> filters;
  for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) filters.push_back({parts[i], {parts[i + 1]}});
  return filters;
}

}  // namespace

// Reads the text as hexadecimal: "07c0" and "7C0" both give 1984. A result of 0, from "0", empty
// text or text that does not start as a hex number, becomes the default 0x7C0, so segment 0 cannot
// be chosen.
int ParseLoadSegment(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 16);
  return value == 0 ? 0x7C0 : static_cast<int>(value);
}

// The types are indexes into kFloppySizeTable: 0 is 1.20 MB, 5 is 1.44 and 6 is 2.88. Type 1 and
// -1, the value for no known floppy, mean no emulation. For the rest, such as 8 (0.72 MB), the
// outputs stay untouched and false is returned.
bool EmulationOfFloppyType(int type, int* emulation, UINT* textId) {
  switch (type) {
    case 0: *emulation = kBootFloppy120, *textId = kFloppy120Text; return true;
    case 5: *emulation = kBootFloppy144, *textId = kFloppy144Text; return true;
    case 6: *emulation = kBootFloppy288, *textId = kFloppy288Text; return true;
    case 1:
    case -1: *emulation = kBootNoEmulation, *textId = kNoEmulationText; return true;
    default: return false;
  }
}

// Works on UTF-8. For the bytes 41 C3 A9 the last one is a continuation byte, so the cut moves
// back to C3 and 41 remains. Text ending in ASCII is left as it is and gives false, which tells
// OnMessageChanged that there is nothing to put back.
bool DropLastNonAsciiCharacter(std::string* text) {
  if (text->empty() || static_cast<unsigned char>(text->back()) < 0x80) return false;
  std::size_t at = text->size() - 1;
  // Back over continuation bytes to the sequence's lead byte (at most three).
  for (int i = 0; i < 3 && at > 0 && (static_cast<unsigned char>((*text)[at]) & 0xC0) == 0x80; ++i) --at;
  text->erase(at);
  return true;
}

CBootableDlg::CBootableDlg(CWindow* /*parent*/, CBurnProject* project, std::string uiFolder)
    : CDialogBase(IDD_BOOTABLE, "Choose type of bootable disc", kFullSize),
      m_project(project),
      m_uiFolder(std::move(uiFolder)) {}

CBootableDlg::~CBootableDlg() { DestroyWindow(); }

CEdit* CBootableDlg::Edit(UINT id) const { return dynamic_cast<CEdit*>(GetDlgItem(id)); }

void CBootableDlg::Enable(UINT id, bool enable) {
  if (CWindow* control = GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
}

BOOL CBootableDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  const UINT none = static_cast<UINT>(-1);
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, RECT{10, 10, 350, 28},
             IDC_BOOT_FROM_FLOPPY, "Bootable logical drive(must fit on the CD)");
  m_drives = AddControl(std::make_unique<CGraphCombo>(IDC_BOOT_DRIVE), kDriveList, RECT{30, 32, 220, 52}, IDC_BOOT_DRIVE,
                        "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_AUTOCHECKBOX, RECT{30, 58, 340, 76}, IDC_BOOT_RETAIN,
             "Retain the image file");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{30, 82, 70, 98}, IDC_BOOT_RETAIN_LABEL, "Path:");
  AddControl(std::make_unique<CEdit>(), WS_TABSTOP | ES_AUTOHSCROLL, RECT{70, 80, 260, 100}, IDC_BOOT_RETAIN_FOLDER, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{266, 78, 350, 102}, IDC_BOOT_RETAIN_BROWSE, "Browse...");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, RECT{10, 110, 350, 128},
             IDC_BOOT_FROM_IMAGE, "Image file");
  AddControl(std::make_unique<CEdit>(), ES_AUTOHSCROLL | ES_READONLY, RECT{30, 132, 260, 152}, IDC_BOOT_IMAGE, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{266, 130, 350, 154}, IDC_BOOT_IMAGE_BROWSE, "Browse...");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{30, 160, 350, 178}, IDC_BOOT_EMULATION, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{96, 186, 176, 210}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{182, 186, 262, 210}, IDCANCEL, "Cancel");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{268, 186, 350, 210}, IDC_BOOT_ADVANCED,
             LoadResString(kAdvancedClosedText));
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 220, 350, 222}, IDC_BOOT_SEPARATOR, "");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 232, 118, 250}, none, "Boot message:");
  AddControl(std::make_unique<CEdit>(), WS_TABSTOP | ES_AUTOHSCROLL, RECT{120, 230, 350, 250}, IDC_BOOT_MESSAGE,
             m_bootMessage);
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 256, 118, 274}, none, "Load segment:");
  AddControl(std::make_unique<CEdit>(), WS_TABSTOP, RECT{120, 254, 200, 274}, IDC_BOOT_SEGMENT, m_segmentText);
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 280, 118, 298}, none, "Loaded sectors:");
  AddControl(std::make_unique<CEdit>(), WS_TABSTOP, RECT{120, 278, 200, 298}, IDC_BOOT_SECTORS,
             std::to_string(m_loadedSectors));
  // The advanced part is hidden below the separator.
  RECT separator{};
  GetDlgItemRect(IDC_BOOT_SEPARATOR, &separator);
  // The separator's top doubles as the height of the collapsed dialog: with the layout above that
  // is 220, against 312 when opened. Controls of the advanced part must therefore stay below it.
  m_collapsedHeight = separator.top;
  m_fullHeight = kFullSize.cy;
  SetWindowPos(nullptr, 0, 0, kFullSize.cx, m_collapsedHeight, SWP_NOMOVE | SWP_NOZORDER);
  UpdateControls();
  // The hook receives the dialog here and null in OnDestroy, so its owner can drop the pointer
  // before the window is gone.
  if (m_listenerHook) m_listenerHook(this);
  SetTimer(kBootListTimer, 10);
  return TRUE;
}

void CBootableDlg::OnDestroy() {
  if (m_listenerHook) m_listenerHook(nullptr);
  m_drives = nullptr;
  CDialogBase::OnDestroy();
}

// Fills the combo, selects the first entry and sets m_bootDrive and m_floppyType to match it.
// Returns -1 when there is no combo or no drive, else 1, even when no floppy size is known.
int CBootableDlg::ListFloppyDrives() {
  if (!m_drives) return -1;
  const std::vector<FloppyDrive> drives = ListFloppyDrivesOfMachine();
  if (drives.empty()) return -1;
  bool found = false;
  m_floppyType = -1;
  for (const FloppyDrive& drive : drives) {
    const int index = drive.letter - 'A';
    const int type = ::GetFloppyType(index + 1);
    if (type < 0 || type > 8) continue;
    char text[32];
    std::snprintf(text, sizeof text, "%c:\\ %.2f MB", drive.letter, kFloppySizeTable[type]);
    m_drives->SetItemValue(m_drives->AddItem(nullptr, text), index);
    // The type of the entry selected below (the first).
    if (!found) m_floppyType = type;
    found = true;
  }
  // Drives exist but none reported a usable type: a single entry stands for the first drive, and
  // m_floppyType stays -1, which ShowEmulation shows as no emulation.
  if (!found) m_drives->SetItemValue(m_drives->AddItem(nullptr, LoadResString(kUnknownSizeText)), drives[0].letter - 'A');
  m_drives->SetCurSel(0);
  m_bootDrive = std::string(1, static_cast<char>('A' + m_drives->GetItemValue(0)));
  m_drives->SetDroppedReach(m_drives->GetCount() * 20);
  return 1;
}

void CBootableDlg::NoFloppyDrive() {
  if (m_drives) {
    m_drives->ResetContent();
    m_drives->AddItem(nullptr, LoadResString(kNoFloppyDriveText));
    m_drives->SetCurSel(0);
  }
  m_floppyType = -1;
  // The image file becomes the source because the floppy's radio button stays disabled until a
  // WM_DISC_CHANGED finds a drive.
  Enable(IDC_BOOT_FROM_FLOPPY, false);
  m_source = 1;
}

void CBootableDlg::ShowEmulation() {
  UINT textId = 0;
  // Starts from the present value, so a type that EmulationOfFloppyType does not know leaves both
  // emulation and text as they were.
  int emulation = m_emulation;
  if (EmulationOfFloppyType(m_floppyType, &emulation, &textId)) {
    m_emulation = emulation;
    m_emulationText = LoadResString(textId);
  }
  SetDlgItemText(IDC_BOOT_EMULATION, m_emulationText);
}

void CBootableDlg::UpdateControls() {
  const bool floppy = m_source == 0;
  if (auto* radio = dynamic_cast<CButton*>(GetDlgItem(IDC_BOOT_FROM_FLOPPY))) radio->SetCheck(floppy);
  if (auto* radio = dynamic_cast<CButton*>(GetDlgItem(IDC_BOOT_FROM_IMAGE))) radio->SetCheck(!floppy);
  if (auto* retain = dynamic_cast<CButton*>(GetDlgItem(IDC_BOOT_RETAIN))) retain->SetCheck(m_retain);
  Enable(IDC_BOOT_DRIVE, floppy);
  Enable(IDC_BOOT_RETAIN, floppy);
  // The image path is shown but not typed; OnTimer and BrowseImage set it.
  Enable(IDC_BOOT_IMAGE, false);
  Enable(IDC_BOOT_IMAGE_BROWSE, !floppy);
  Enable(IDC_BOOT_RETAIN_LABEL, m_retain != 0);
  Enable(IDC_BOOT_RETAIN_FOLDER, m_retain != 0);
  Enable(IDC_BOOT_RETAIN_BROWSE, m_retain != 0);
  m_settingText = true;
  SetDlgItemText(IDC_BOOT_IMAGE, m_bootImageFile);
  SetDlgItemText(IDC_BOOT_RETAIN_FOLDER, m_retainFolder);
  m_settingText = false;
}

void CBootableDlg::OnTimer(UINT_PTR id) {
  if (id != kBootListTimer) {
    CDialogBase::OnTimer(id);
    return;
  }
  KillTimer(kBootListTimer);
  EnableWindow(FALSE);
  const int listed = ListFloppyDrives();
  EnableWindow(TRUE);
  if (listed < 0) NoFloppyDrive();
  // The image file is preselected even when a floppy drive was found; a later WM_DISC_CHANGED that
  // finds one selects the floppy instead.
  m_source = 1;
  ShowEmulation();
  m_retainFolder = GetXdgUserFolder("XDG_DOCUMENTS_DIR", "Documents");
  const std::size_t cut = m_uiFolder.find_last_of("/\\");
  // BootImg lies beside the UI folder: "/opt/app/ui" gives "/opt/app/BootImg/boot.img", and a name
  // without a separator gives "./BootImg/boot.img". m_uiFolder must not end in a separator, or the
  // path would lie inside it.
  m_bootImageFile = (cut == std::string::npos ? std::string(".") : m_uiFolder.substr(0, cut)) + "/BootImg/boot.img";
  UpdateControls();
}

LRESULT CBootableDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DISC_CHANGED) {
    // ListFloppyDrives appends to the combo, so the old entries have to go first.
    if (m_drives) m_drives->ResetContent();
    if (ListFloppyDrives() < 0) {
      NoFloppyDrive();
    } else {
      Enable(IDC_BOOT_FROM_FLOPPY, true);
      m_source = 0;
    }
    ShowEmulation();
    UpdateControls();
    return 0;
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}

BOOL CBootableDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  switch (id) {
    case IDC_BOOT_FROM_FLOPPY:
    case IDC_BOOT_FROM_IMAGE:
      m_source = id == IDC_BOOT_FROM_FLOPPY ? 0 : 1;
      // UpdateControls enables the retain box for the floppy source alone, so the choice must not
      // stay on behind a disabled box.
      if (m_source == 1) m_retain = 0;
      UpdateControls();
      return TRUE;
    case IDC_BOOT_RETAIN:
      m_retain = m_retain ? 0 : 1;
      UpdateControls();
      return TRUE;
    case IDC_BOOT_DRIVE:
      if (code == CBN_SELCHANGE && m_drives && m_drives->GetCurSel() >= 0) {
        const int index = m_drives->GetItemValue(m_drives->GetCurSel());
        m_bootDrive = std::string(1, static_cast<char>('A' + index));
        // The emulation follows the floppy of the chosen drive.
        m_floppyType = ::GetFloppyType(index + 1);
        ShowEmulation();
      }
      return TRUE;
    case IDC_BOOT_RETAIN_BROWSE: BrowseRetainFolder(); return TRUE;
    case IDC_BOOT_IMAGE_BROWSE: BrowseImage(); return TRUE;
    case IDC_BOOT_ADVANCED: ToggleAdvanced(); return TRUE;
    case IDC_BOOT_MESSAGE:
      if (code == EN_CHANGE && !m_settingText) OnMessageChanged();
      return TRUE;
    case IDC_BOOT_SEGMENT:
      if (code == EN_CHANGE && !m_settingText) OnSegmentChanged();
      return TRUE;
    default: return CDialogBase::OnCommand(wParam, lParam);
  }
}

void CBootableDlg::OnMessageChanged() {
  std::string text = GetDlgItemText(IDC_BOOT_MESSAGE);
  if (!DropLastNonAsciiCharacter(&text)) return;
  if (m_warnOnce) {
    m_warnOnce = 0;
    MessageBox(GetSafeHwnd(), LoadResString(kIsoMessageText), kAppTitle, MB_OK | MB_ICONWARNING);
  }
  // Setting the text raises EN_CHANGE again; the flag keeps OnCommand from calling this method for
  // its own change.
  m_settingText = true;
  SetDlgItemText(IDC_BOOT_MESSAGE, text);
  m_settingText = false;
}

void CBootableDlg::OnSegmentChanged() {
  if (IsHexText(GetDlgItemText(IDC_BOOT_SEGMENT))) return;
  MessageBox(GetSafeHwnd(), LoadResString(kInvalidSegmentText), kAppTitle, MB_OK | MB_ICONERROR);
  if (CWindow* edit = GetDlgItem(IDC_BOOT_SEGMENT)) edit->SetFocus();
  m_settingText = true;
  // The whole entry is replaced, and 07c0 parses to the same 0x7C0 that empty text gives.
  SetDlgItemText(IDC_BOOT_SEGMENT, "07c0");
  m_settingText = false;
}

void CBootableDlg::ToggleAdvanced() {
  m_advancedShown = m_advancedShown ? 0 : 1;
  // SWP_NOMOVE makes the 0, 0 position count for nothing. The hidden fields keep their contents,
  // and OnOK reads them in either state.
  SetWindowPos(nullptr, 0, 0, kFullSize.cx, m_advancedShown ? m_fullHeight : m_collapsedHeight,
               SWP_NOMOVE | SWP_NOZORDER);
  SetDlgItemText(IDC_BOOT_ADVANCED, LoadResString(m_advancedShown ? kAdvancedOpenText : kAdvancedClosedText));
}

void CBootableDlg::BrowseRetainFolder() {
  std::string folder;
  if (ShowBrowseForFolderDialog(GetSafeHwnd(), LoadResString(kSelectFolderText), m_retainFolder, folder)) {
    m_retainFolder = folder;
    UpdateControls();
  }
}

void CBootableDlg::BrowseImage() {
  OpenFileNameOptions options;
  options.owner = GetSafeHwnd();
  options.filters = FiltersOf(LoadResString(kImageFilterText));
  const std::size_t cut = m_bootImageFile.find_last_of("/\\");
  if (cut != std::string::npos) options.initialFolder = m_bootImageFile.substr(0, cut);
  std::vector<std::string> paths;
  if (ShowOpenFileNameDialog(options, paths) && !paths.empty()) {
    m_bootImageFile = paths.front();
    UpdateControls();
  }
}

void CBootableDlg::OnOK() {
  m_bootMessage = GetDlgItemText(IDC_BOOT_MESSAGE);
  m_segmentText = GetDlgItemText(IDC_BOOT_SEGMENT);
  m_retainFolder = GetDlgItemText(IDC_BOOT_RETAIN_FOLDER);
  const std::string sectors = GetDlgItemText(IDC_BOOT_SECTORS);
  char* end = nullptr;
  const long count = std::strtol(sectors.c_str(), &end, 10);
  // The empty test is needed because strtol leaves end at the terminator for empty text too. "4"
  // passes, "4x" stops at the x and is refused, 65535 passes and 65536 does not.
  if (sectors.empty() || *end != '\0' || count < 0 || count > 0xFFFF) {
    MessageBox(GetSafeHwnd(), "Please enter an integer.", kAppTitle, MB_OK | MB_ICONERROR);
    if (CWindow* edit = GetDlgItem(IDC_BOOT_SECTORS)) edit->SetFocus();
    return;
  }
  m_loadedSectors = static_cast<int>(count);
  // Opening the file shows that it exists and can be read; the stream is closed at once. A failure
  // keeps the dialog open and the project unchanged.
  if (m_source == 1 && !std::ifstream(m_bootImageFile, std::ios::binary)) {
    char text[1024];
    std::snprintf(text, sizeof text, LoadResString(kInvalidImageText).c_str(), m_bootImageFile.c_str());
    MessageBox(GetSafeHwnd(), text, kAppTitle, MB_OK | MB_ICONERROR);
    return;
  }
  const int segment = ParseLoadSegment(m_segmentText);
  // The emulation an image file calls for: a floppy emulation of another
  // size is refused by the engine and boots nowhere.
  if (m_source == 1) m_emulation = BootEmulationOfImage(m_bootImageFile);
  if (m_project) {
    // With a floppy source m_emulation is still what ShowEmulation left there. The image path is
    // passed in both cases, and SetBootFromFloppy tells which source was chosen.
    m_project->SetBootParameters({m_bootImageFile, m_bootMessage, m_emulation, segment, m_loadedSectors});
    m_project->SetBootFromFloppy(m_source == 0 ? 1 : 0);
    m_project->SetRetainBootImage(m_retain);
    m_project->SetBootImagePath(m_retainFolder);
    m_project->SetBootDrive(m_bootDrive);
  }
  EndDialog(IDOK);
}
