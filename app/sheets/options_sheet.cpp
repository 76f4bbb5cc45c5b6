/*
 * Shows the program's options on tabbed pages, with a message panel that opens at the sheet's
 * left. The general, directory and burning pages fill their controls from the settings record in
 * OnInitDialog and write them back in Apply, which OnOK runs for them before it closes the sheet.
 * A page whose controls were not built skips Apply through m_initialized, so its settings stay as
 * they are. Effects outside the settings go through the optional callbacks in the services. The
 * panel's state is separate: it is kept in the registry and written at the click, not on OK.
 */
#include "app/sheets/options_sheet.h"

#include <filesystem>
#include <system_error>

#include "app/app_profile.h"
#include "app/app_settings.h"
#include "app/main_app.h"
#include "idl/messages.h"
#include "platform/win/drive_model.h"
#include "platform/registry/registry.h"
#include "platform/ui/controls/edit.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "resources/strings/string_table.h"

namespace {

constexpr UINT IDS_TIP_SHOW_HIDDEN = 12744;
constexpr UINT IDS_TIP_TAG_ICONS = 12745;
constexpr UINT IDS_TIP_CDDB = 12746;
constexpr UINT IDS_SELECT_FOLDER = 13123;
constexpr UINT IDS_NO_CDROM = 24417;
constexpr UINT IDS_HIDE_BOARD = 24443;
constexpr UINT IDS_SHOW_BOARD = 24444;
constexpr UINT IDS_BURN_TEXT = 24472;
constexpr UINT IDS_RIP_GROUP = 24453;
constexpr UINT IDS_RIP_TO = 24454;
constexpr UINT IDS_DOWNLOAD_GROUP = 24455;
constexpr UINT IDS_DOWNLOAD_TO = 24456;

constexpr DWORD kOptionsChild = WS_CHILD | WS_VISIBLE;
// The controls below are placed with fixed coordinates inside this 340 by 230 area.
constexpr SIZE kPageSize{340, 230};
// The message-board panel's width.
constexpr int kPanelWidth = 220;
// The toggle button as the sheet makes it, before it is moved beside OK.
constexpr RECT kToggleRect{20, 428, 95, 449};

const char* kPromotionValue = "PROMOTION_SERVICE";
const char* kPanelValue = "SHOWMSGPANEL";

// A program folder given in the services takes precedence; an empty one means the folder the
// program itself reports.
std::string DefaultPagePath(const OptionsSheetServices& services, const char* relative) {
  return PathJoin(services.programFolder.empty() ? GetProgramFolder() : services.programFolder, relative);
}

// Any value other than 0 checks the box. A null window or one that is not a button is passed over,
// so callers can hand in GetDlgItem's result directly.
void SetCheck(CWindow* window, int value) {
  if (auto* button = dynamic_cast<CButton*>(window)) button->SetCheck(value != 0 ? TRUE : FALSE);
}


}  // namespace

// ---- CMoveButton ------------------------------------------------------------------------------

void CMoveButton::OnMouseMove(UINT flags, POINT point) {
  CButton::OnMouseMove(flags, point);
  // Posted, not sent, so the page handles it after this mouse message is finished. The button's
  // handle travels in wParam, from which the page finds the control id. It is posted at every
  // move; ShowTip drops the repeats.
  if (CWindow* parent = GetParent()) {
    ::PostMessage(parent->GetSafeHwnd(), WM_OPTIONS_BROWSE, reinterpret_cast<WPARAM>(GetSafeHwnd()), 0);
  }
}

// ---- COptionsPage -----------------------------------------------------------------------------

COptionsPage::COptionsPage(UINT templateId, std::string_view title, const OptionsSheetServices& services)
    : CPropertyPage(templateId, title, kPageSize), m_services(services) {}

// Creates the control as a child and keeps it in m_controls, which owns it. The returned pointer
// stays good when the list grows, since only the unique_ptrs move and not the controls.
CWindow* COptionsPage::AddControl(std::unique_ptr<CWindow> control, DWORD style, const RECT& rect, UINT id,
                                  std::string_view text) {
  control->Create(this, style, rect, id, text);
  m_controls.push_back(std::move(control));
  return m_controls.back().get();
}

// A missing control or one that is not a button counts as unchecked, so Apply would store 0 for
// it.
BOOL COptionsPage::GetCheck(UINT id) const {
  const auto* button = dynamic_cast<const CButton*>(GetDlgItem(id));
  return button && button->GetCheck() ? TRUE : FALSE;
}

CEdit* COptionsPage::GetEdit(UINT id) const { return dynamic_cast<CEdit*>(GetDlgItem(id)); }

// Lets the user pick a folder, starting from the edit's present text. The edit changes only at the
// end: a missing callback, a cancelled dialog or a CD drive leaves the old path in place.
void COptionsPage::BrowseFolderInto(UINT editId) {
  CEdit* edit = GetEdit(editId);
  if (!edit || !m_services.browseForFolder) return;
  const std::string start = edit->GetText();
  // A start folder that cannot be made is still offered.
  std::error_code error;
  // The error_code overloads report failure without throwing, and the result is ignored on purpose
  // of offering the path anyway. A folder made here remains even when the user then cancels.
  if (!start.empty() && !std::filesystem::is_directory(start, error)) std::filesystem::create_directories(start, error);
  std::string chosen;
  if (!m_services.browseForFolder(this, LoadResString(IDS_SELECT_FOLDER), start, chosen)) return;
  // Snapshots and temporary files need a folder that can be written, so a choice on a CD drive is
  // refused with a message. Without a drive model the choice is taken unchecked.
  if (m_services.drives && m_services.drives->GetDriveType(chosen) == DRIVE_CDROM) {
    MessageBox(GetSafeHwnd(), LoadResString(IDS_NO_CDROM), kAppTitle, MB_OK);
    return;
  }
  edit->SetText(chosen);
}

// ---- CGeneralOptionPage -----------------------------------------------------------------------

CGeneralOptionPage::CGeneralOptionPage(const OptionsSheetServices& services)
    : COptionsPage(281, "General", services) {}

CGeneralOptionPage::~CGeneralOptionPage() { DestroyWindow(); }

BOOL CGeneralOptionPage::OnInitDialog() {
  const CAppSettings& s = *m_services.settings;
  const DWORD check = kOptionsChild | WS_TABSTOP | BS_AUTOCHECKBOX;
  AddControl(std::make_unique<CMoveButton>(), check, RECT{12, 12, 320, 30}, IDC_GENERAL_SHOW_HIDDEN,
             "Show hidden media files");
  AddControl(std::make_unique<CMoveButton>(), check, RECT{12, 36, 320, 54}, IDC_GENERAL_TAG_ICONS, "Show tag icons");
  AddControl(std::make_unique<CMoveButton>(), check, RECT{12, 60, 320, 78}, IDC_GENERAL_CDDB,
             "Get audio CD information from CDDB");
  AddControl(std::make_unique<CStaticText>(), kOptionsChild, RECT{12, 150, 328, 220}, IDC_GENERAL_TIP);
  SetCheck(GetDlgItem(IDC_GENERAL_TAG_ICONS), s.ShowTagIcons);
  SetCheck(GetDlgItem(IDC_GENERAL_SHOW_HIDDEN), s.ShowHiddenMedia);
  SetCheck(GetDlgItem(IDC_GENERAL_CDDB), s.ReadFromCDDB);
  if (CWindow* first = GetDlgItem(IDC_GENERAL_SHOW_HIDDEN)) first->SetFocus();
  ShowTip(0, IDS_TIP_SHOW_HIDDEN);
  // Set once the boxes hold the stored values; from here on Apply may read them back.
  m_initialized = true;
  // No audio CD reading in this program: the box stays, hidden, so its
  // setting keeps its value.
  if (CWindow* cddb = GetDlgItem(IDC_GENERAL_CDDB)) cddb->ShowWindow(SW_HIDE);
  return TRUE;
}

// Mouse moves arrive in quick succession, so the text is loaded and set only when the index
// differs from the tip on show.
void CGeneralOptionPage::ShowTip(int index, UINT stringId) {
  if (index == m_tip) return;
  SetDlgItemText(IDC_GENERAL_TIP, LoadResString(stringId));
  m_tip = index;
}

LRESULT CGeneralOptionPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_OPTIONS_BROWSE) {
    // The message was posted, so the button may be gone by now; a handle that finds no window
    // gives id 0 and leaves the tip alone.
    const CWindow* button = CWindow::FromHandle(reinterpret_cast<HWND>(wParam));
    switch (button ? button->GetDlgCtrlID() : 0) {
      case IDC_GENERAL_SHOW_HIDDEN: ShowTip(0, IDS_TIP_SHOW_HIDDEN); break;
      case IDC_GENERAL_TAG_ICONS: ShowTip(1, IDS_TIP_TAG_ICONS); break;
      case IDC_GENERAL_CDDB: ShowTip(2, IDS_TIP_CDDB); break;
      default: break;
    }
    return 0;
  }
  return COptionsPage::WindowProc(message, wParam, lParam);
}

// Stores the three boxes and tells the program what changed. The setting is written before its
// callback runs, so a callback that reads the settings sees the new value.
void CGeneralOptionPage::Apply() {
  if (!m_initialized) return;
  CAppSettings& s = *m_services.settings;
  const int hidden = GetCheck(IDC_GENERAL_SHOW_HIDDEN) ? 1 : 0;
  // The comparison is with 0 or 1: a stored 2 shows as checked, then counts as changed, becomes 1
  // and triggers the callback once.
  if (hidden != s.ShowHiddenMedia) {
    s.ShowHiddenMedia = hidden;
    if (m_services.setShowHidden) m_services.setShowHidden(hidden != 0);
  }
  const int icons = GetCheck(IDC_GENERAL_TAG_ICONS) ? 1 : 0;
  if (icons != s.ShowTagIcons) {
    s.ShowTagIcons = icons;
    if (m_services.reloadTagIcons) m_services.reloadTagIcons();
  }
  s.ReadFromCDDB = GetCheck(IDC_GENERAL_CDDB) ? 1 : 0;
  // Runs at every OK, whether or not a box on this page was changed.
  if (m_services.refreshMediaTree) m_services.refreshMediaTree(0);
}

// ---- CDirectoryOptionPage ---------------------------------------------------------------------

CDirectoryOptionPage::CDirectoryOptionPage(const OptionsSheetServices& services)
    : COptionsPage(282, "Directories", services) {}

CDirectoryOptionPage::~CDirectoryOptionPage() { DestroyWindow(); }

// Creates the controls, fills them from the settings and then hides those that are not offered.
// The group and label controls 1392 to 1395 are made without text and get theirs from the string
// table.
BOOL CDirectoryOptionPage::OnInitDialog() {
  const CAppSettings& s = *m_services.settings;
  const DWORD edit = kOptionsChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD check = kOptionsChild | WS_TABSTOP | BS_AUTOCHECKBOX;
  AddControl(std::make_unique<CStaticText>(), kOptionsChild, RECT{12, 10, 320, 26}, 0, "Save snapshot to:");
  AddControl(std::make_unique<CEdit>(), edit, RECT{12, 28, 290, 48}, IDC_DIR_SNAPSHOT);
  AddControl(std::make_unique<CButton>(), kOptionsChild | WS_TABSTOP, RECT{296, 28, 326, 48}, IDC_DIR_SNAPSHOT_BROWSE,
             "...");
  AddControl(std::make_unique<CButton>(), check, RECT{12, 54, 326, 72}, IDC_DIR_SNAPSHOT_UI,
             "Display setting dialog when taking snapshot");
  AddControl(std::make_unique<CButton>(), kOptionsChild | BS_GROUPBOX, RECT{6, 84, 334, 150}, 1392);
  AddControl(std::make_unique<CStaticText>(), kOptionsChild, RECT{12, 100, 80, 116}, 1393);
  AddControl(std::make_unique<CEdit>(), edit, RECT{84, 98, 290, 118}, IDC_DIR_RIP);
  AddControl(std::make_unique<CButton>(), kOptionsChild | WS_TABSTOP, RECT{296, 98, 326, 118}, IDC_DIR_RIP_BROWSE,
             "...");
  AddControl(std::make_unique<CButton>(), check, RECT{12, 124, 326, 142}, IDC_DIR_RIP_UI,
             "Display setting dialog when ripping from audio CD");
  AddControl(std::make_unique<CButton>(), kOptionsChild | BS_GROUPBOX, RECT{6, 156, 334, 196}, 1394);
  AddControl(std::make_unique<CStaticText>(), kOptionsChild, RECT{12, 172, 80, 188}, 1395);
  AddControl(std::make_unique<CEdit>(), edit, RECT{84, 170, 290, 190}, IDC_DIR_DOWNLOAD);
  AddControl(std::make_unique<CButton>(), kOptionsChild | WS_TABSTOP, RECT{296, 170, 326, 190}, IDC_DIR_DOWNLOAD_BROWSE,
             "...");
  // The edits are used without a null check, so they must have been added above under these ids.
  GetEdit(IDC_DIR_SNAPSHOT)->SetText(s.CapturePicPath);
  GetEdit(IDC_DIR_RIP)->SetText(s.CaptureAudioPath);
  GetEdit(IDC_DIR_DOWNLOAD)->SetText(s.DownloadPath);
  SetCheck(GetDlgItem(IDC_DIR_SNAPSHOT_UI), s.ShowSnapUI);
  SetCheck(GetDlgItem(IDC_DIR_RIP_UI), s.ShowRipUI);
  SetDlgItemText(1392, LoadResString(IDS_RIP_GROUP));
  SetDlgItemText(1393, LoadResString(IDS_RIP_TO));
  SetDlgItemText(1394, LoadResString(IDS_DOWNLOAD_GROUP));
  SetDlgItemText(1395, LoadResString(IDS_DOWNLOAD_TO));
  // Ripping and downloading are not part of this program: their controls
  // are hidden but still written back, so their settings keep their values.
  for (const UINT id : {IDC_DIR_RIP, IDC_DIR_DOWNLOAD, IDC_DIR_RIP_UI, IDC_DIR_RIP_BROWSE, IDC_DIR_DOWNLOAD_BROWSE,
                        1392u, 1393u, 1394u, 1395u}) {
    if (CWindow* control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
  }
  m_initialized = true;
  return TRUE;
}

// Only the control id is compared, not the notification code in the high word. Each browse button
// is paired with the edit that receives the folder.
BOOL CDirectoryOptionPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_DIR_SNAPSHOT_BROWSE: BrowseFolderInto(IDC_DIR_SNAPSHOT); return TRUE;
    case IDC_DIR_RIP_BROWSE: BrowseFolderInto(IDC_DIR_RIP); return TRUE;
    case IDC_DIR_DOWNLOAD_BROWSE: BrowseFolderInto(IDC_DIR_DOWNLOAD); return TRUE;
    default: return COptionsPage::OnCommand(wParam, lParam);
  }
}

// Writes the page back, hidden controls included. The paths are stored as typed, without looking
// at the disk.
void CDirectoryOptionPage::Apply() {
  if (!m_initialized) return;
  CAppSettings& s = *m_services.settings;
  s.CapturePicPath = GetEdit(IDC_DIR_SNAPSHOT)->GetText();
  s.CaptureAudioPath = GetEdit(IDC_DIR_RIP)->GetText();
  s.DownloadPath = GetEdit(IDC_DIR_DOWNLOAD)->GetText();
  s.ShowSnapUI = GetCheck(IDC_DIR_SNAPSHOT_UI) ? 1 : 0;
  s.ShowRipUI = GetCheck(IDC_DIR_RIP_UI) ? 1 : 0;
}

// ---- CBurningOptionPage -----------------------------------------------------------------------

CBurningOptionPage::CBurningOptionPage(const OptionsSheetServices& services)
    : COptionsPage(283, "Burning", services) {}

CBurningOptionPage::~CBurningOptionPage() { DestroyWindow(); }

BOOL CBurningOptionPage::OnInitDialog() {
  const CAppSettings& s = *m_services.settings;
  AddControl(std::make_unique<CStaticText>(), kOptionsChild, RECT{12, 10, 328, 70}, IDC_BURN_TEXT);
  AddControl(std::make_unique<CEdit>(), kOptionsChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, RECT{12, 76, 290, 96},
             IDC_BURN_TEMP);
  AddControl(std::make_unique<CButton>(), kOptionsChild | WS_TABSTOP, RECT{296, 76, 326, 96}, IDC_BURN_TEMP_BROWSE,
             "...");
  AddControl(std::make_unique<CButton>(), kOptionsChild | WS_TABSTOP | BS_AUTOCHECKBOX, RECT{12, 106, 326, 124},
             IDC_BURN_OVERBURN, "Enable overburn for Disc-At-Once");
  GetEdit(IDC_BURN_TEMP)->SetText(s.TempPath);
  SetCheck(GetDlgItem(IDC_BURN_OVERBURN), s.Overburn);
  // Apply reads the edit and the box only after this point; the description text set below is not
  // a setting and does not matter to it.
  m_initialized = true;
  SetDlgItemText(IDC_BURN_TEXT, LoadResString(IDS_BURN_TEXT));
  return TRUE;
}

BOOL CBurningOptionPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_BURN_TEMP_BROWSE) {
    BrowseFolderInto(IDC_BURN_TEMP);
    return TRUE;
  }
  return COptionsPage::OnCommand(wParam, lParam);
}

// Until OnInitDialog has run there is no edit to read, so the early return also protects the
// unchecked GetEdit call.
void CBurningOptionPage::Apply() {
  if (!m_initialized) return;
  CAppSettings& s = *m_services.settings;
  s.Overburn = GetCheck(IDC_BURN_OVERBURN) ? 1 : 0;
  s.TempPath = GetEdit(IDC_BURN_TEMP)->GetText();
}

// ---- COptionsSheet ----------------------------------------------------------------------------

COptionsSheet::COptionsSheet(std::string_view caption, OptionsSheetServices services)
    : CPropertySheet(0, caption),
      m_services(std::move(services)),
      m_general(m_services),
      m_directories(m_services),
      m_burning(m_services),
      m_solution(m_services.messageStore, DefaultPagePath(m_services, kDefaultSolutionPage)) {
  // The pages and the solution page were built from m_services, not from the parameter, which has
  // been moved from. m_services must therefore stay declared ahead of them in the class.
  AddPages();
}

COptionsSheet::~COptionsSheet() { DestroyWindow(); }

void COptionsSheet::AddPages() {
  AddPage(&m_general);
  AddPage(&m_directories);
  AddPage(&m_burning);
  // The user's values, else the machine's; made in the user's key when
  // missing in both.
  m_promotion = static_cast<int>(ReadProductValue(kPromotionValue, static_cast<DWORD>(m_promotion)));
  // The panel counts as shown when no value is stored yet.
  m_panelShown = static_cast<int>(ReadProductValue(kPanelValue, 1));
  // A promotion value of 0 leaves out this page, and OnInitDialog then makes no toggle button, so
  // the message panel cannot be opened either.
  if (m_promotion != 0) AddPage(&m_solution);
}

BOOL COptionsSheet::OnInitDialog() {
  // The base must run first: the tab control and the OK button are measured below to place the
  // toggle.
  CPropertySheet::OnInitDialog();
  if (m_promotion == 0) return TRUE;
  m_toggle = std::make_unique<CButton>();
  if (!m_toggle->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, kToggleRect, IDC_OPTIONS_TOGGLE, "<")) {
    // A sheet whose toggle cannot be made is closed as if cancelled, so nothing is applied.
    EndDialog(IDCANCEL);
    return FALSE;
  }
  SetToolTip();
  // Beside OK: at the tab row's left edge, in OK's row, with OK's size.
  RECT tabs{}, ok{};
  GetTabControl()->GetWindowRect(&tabs);
  GetOkButton()->GetWindowRect(&ok);
  // GetWindowRect gives screen coordinates, while MoveWindow on a child expects the sheet's client
  // coordinates.
  ScreenToClient(&tabs);
  ScreenToClient(&ok);
  m_toggle->MoveWindow(tabs.left, ok.top, ok.Width(), ok.Height());
  // Must come after the toggle is placed, because ToggleMessagePanel records its position and
  // restores it. The tooltip set above already fits, as m_panelShown was read before the window
  // was made.
  if (m_panelShown != 0) ToggleMessagePanel(false);
  return TRUE;
}

void COptionsSheet::SetToolTip() {
  // The button's one tool over its whole face.
  if (!m_toggle) return;
  // The tip names what the next click does: with the panel shown it offers to hide it. It must be
  // set again whenever m_panelShown changes.
  m_toggle->AddToolTip(IDC_OPTIONS_TOGGLE, nullptr, LoadResString(m_panelShown != 0 ? IDS_HIDE_BOARD : IDS_SHOW_BOARD));
}

// Asks for the tip at a point just inside the button. Empty when there is no toggle, as with
// promotion switched off.
std::string COptionsSheet::GetToggleToolTip() const {
  return m_toggle && m_toggle->GetSafeHwnd() ? m_toggle->GetToolTipAt(POINT{1, 1}) : std::string();
}

// Opens or closes the panel by moving the sheet's left edge while its right edge stays. Screen
// positions are recorded first, then the sheet is resized, then the controls are put back. For
// example, a sheet from 300 to 700 opens to 80 to 700, and a button at screen x 320 moves from
// about 20 to about 240 in client coordinates.
void COptionsSheet::ToggleMessagePanel(bool hide) {
  GetWindowRect(&m_sheetRect);
  // The tab row and the buttons keep their places on the screen.
  std::vector<std::pair<CWindow*, RECT>> kept;
  for (CWindow* window : {static_cast<CWindow*>(GetTabControl()), static_cast<CWindow*>(GetOkButton()),
                          static_cast<CWindow*>(GetCancelButton()), static_cast<CWindow*>(m_toggle.get())}) {
    if (!window || !window->GetSafeHwnd()) continue;
    RECT rect{};
    window->GetWindowRect(&rect);
    kept.emplace_back(window, rect);
    // Hidden until it has its new place, so it is not seen shifted along with the sheet's left
    // edge.
    window->ShowWindow(SW_HIDE);
  }
  RECT sheet = m_sheetRect;
  if (hide) {
    int width = kPanelWidth;
    // An existing panel is measured, since its real width may differ from kPanelWidth; the sheet
    // must change by the same amount that the panel covers.
    if (m_panel && m_panel->GetSafeHwnd()) {
      m_panel->GetWindowRect(&m_panelRect);
      width = m_panelRect.Width();
      // The panel is hidden and not destroyed, so the next opening shows the same window again.
      m_panel->ShowWindow(SW_HIDE);
    }
    sheet.left += width;
    m_panelShown = 0;
    if (m_toggle) m_toggle->SetWindowText("<<");
  } else {
    int width = kPanelWidth;
    if (m_panel && m_panel->GetSafeHwnd()) {
      m_panel->GetWindowRect(&m_panelRect);
      width = m_panelRect.Width();
    }
    sheet.left -= width;
    m_panelShown = 1;
    if (m_toggle) m_toggle->SetWindowText(">>");
  }
  MoveWindow(sheet);
  for (auto& [window, rect] : kept) {
    RECT client = rect;
    // Must follow the sheet's move: the client origin has shifted, and converting earlier would
    // give the old coordinates.
    ScreenToClient(&client);
    window->MoveWindow(client);
    window->ShowWindow(SW_SHOW);
  }
  if (!hide) {
    RECT client{};
    // Read after the resize. The panel is made at its first opening and takes the client height of
    // that moment.
    GetClientRect(&client);
    if (!m_panel || !m_panel->GetSafeHwnd()) {
      // The panel spans the new strip at the left with the sheet's height;
      // it places its browser and buttons over itself.
      m_panel = std::make_unique<CPromotionMessagePage>(m_services.messageStore,
                                                        DefaultPagePath(m_services, kDefaultMessagePage));
      // Created without WS_VISIBLE; the ShowWindow below serves a new panel and a reused one
      // alike.
      m_panel->Create(this, WS_CHILD, RECT{0, 0, kPanelWidth, client.bottom}, IDD_PROMOTION_MESSAGE);
    }
    m_panel->ShowWindow(SW_SHOW);
  }
}

// The general page comes last because its Apply calls out to the program and refreshes the media
// tree; by then the directory and burning settings are already stored.
void COptionsSheet::ApplyAll() {
  m_directories.Apply();
  m_burning.Apply();
  m_general.Apply();
}

void COptionsSheet::OnOK() {
  // Must precede EndDialog, as the pages read the new values from their controls.
  ApplyAll();
  EndDialog(IDOK);
}

BOOL COptionsSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_OPTIONS_TOGGLE && m_toggle) {
    // Passing the present state reverses it: a shown panel is hidden. This call updates
    // m_panelShown, which the tooltip and the registry write below both read, so it has to come
    // first.
    ToggleMessagePanel(m_panelShown != 0);
    SetToolTip();
    // Saved at the click, so the choice holds for the next opening even if the sheet is then
    // cancelled.
    corvala::registry::WriteDword(HKEY_CURRENT_USER, kProductKey, kPanelValue, static_cast<DWORD>(m_panelShown));
    return TRUE;
  }
  return CPropertySheet::OnCommand(wParam, lParam);
}
