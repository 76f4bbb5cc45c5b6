/*
 * Runs the snapshot dialog and the steps around it. TakeVideoSnapshot first gets a request through
 * AskSnapshotWithSettings, which reads the stored settings and shows the dialog only when they ask
 * for it, then saves the frame and tells a failure. The dialog edits its own copy of the settings:
 * Browse and OnOK check entries through the window-free functions of snapshot_entries, and the
 * copy and the request change only once OnOK accepts them. Callers therefore read GetSettings and
 * GetRequest after DoModal has returned IDOK.
 */
#include "viewers/video/snapshot_dialog.h"

#include <string_view>

#include "platform/win/drive_model.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "viewers/video/snapshot_library.h"
#include "viewers/viewer_host.h"

namespace {

// Four digits hold the largest sizes, 3999 and 2999; ParseSnapshotSizeField refuses longer text.
constexpr int kSnapshotSizeFieldChars = 4;

}  // namespace

unsigned SystemSnapshotDriveType(std::string_view path) { return CDriveModel().GetDriveType(path); }

// Scans the text once, left to right, so inserted numbers are not searched for placeholders. With
// {1, 3999, 1, 2999} the range text reads "Width must be between 1 and 3999, height must be
// between 1 and 2999." A "%d" beyond the last number stays as written, and surplus numbers are
// dropped.
std::string FormatSnapshotText(UINT id, const std::vector<int>& numbers) {
  const std::string text = LoadResString(id);
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && next < numbers.size()) {
      out += std::to_string(numbers[next++]);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

CSnapshotDialog::CSnapshotDialog(const CSnapshotSettings& settings)
    : CDialogBase(kSnapshotDialogId, "Snapshot", SIZE{380, 200}), m_settings(settings) {}

CSnapshotDialog::~CSnapshotDialog() {
  DestroyControls();
  DestroyWindow();
}

// Matches type and id together; null when no edit has the id, so callers test the result.
CEdit* CSnapshotDialog::GetEdit(UINT id) const {
  for (const auto& control : GetControls()) {
    if (auto* edit = dynamic_cast<CEdit*>(control.get()); edit != nullptr && edit->GetDlgCtrlID() == id) {
      return edit;
    }
  }
  return nullptr;
}

CButton* CSnapshotDialog::GetButton(UINT id) const {
  for (const auto& control : GetControls()) {
    if (auto* button = dynamic_cast<CButton*>(control.get());
        button != nullptr && button->GetDlgCtrlID() == id) {
      return button;
    }
  }
  return nullptr;
}

BOOL CSnapshotDialog::OnInitDialog() {
  CDialogBase::OnInitDialog();
  // Clears controls left by an earlier run, since GetEdit and GetButton return the first match and
  // could find an old one.
  DestroyControls();
  AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 12, 90, 32}, static_cast<UINT>(-1), "Snapshot to:");
  auto* folder = static_cast<CEdit*>(
      AddControl(std::make_unique<CEdit>(), ES_AUTOHSCROLL, RECT{92, 10, 330, 32}, kSnapshotFolderEdit, ""));
  folder->SetText(m_settings.folder);
  AddControl(std::make_unique<CButton>(), 0, RECT{336, 10, 370, 32}, kSnapshotBrowse, "...");
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{10, 40, 370, 120}, static_cast<UINT>(-1),
             "Snapshot settings");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON | WS_GROUP, RECT{20, 58, 360, 78}, kSnapshotKeepSize,
      "Keep original size");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON, RECT{20, 86, 110, 106}, kSnapshotResize, "Resize to:");
  auto* width = static_cast<CEdit*>(
      AddControl(std::make_unique<CEdit>(), ES_NUMBER, RECT{114, 84, 170, 106}, kSnapshotWidthEdit, ""));
  AddControl(std::make_unique<CStaticText>(), 0, RECT{176, 86, 190, 106}, static_cast<UINT>(-1), "x");
  auto* height = static_cast<CEdit*>(
      AddControl(std::make_unique<CEdit>(), ES_NUMBER, RECT{194, 84, 250, 106}, kSnapshotHeightEdit, ""));
  auto* show = static_cast<CButton*>(AddControl(std::make_unique<CButton>(), BS_AUTOCHECKBOX, RECT{10, 128, 370, 148},
                                         kSnapshotShowDialog, "Display setting dialog when taking snapshot"));
  AddControl(std::make_unique<CButton>(), BS_DEFPUSHBUTTON, RECT{200, 162, 280, 188}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), 0, RECT{290, 162, 370, 188}, IDCANCEL, "Cancel");

  // Keep size is the starting choice; 320 x 240 is only prefilled, in fields disabled until
  // "Resize to:" is picked.
  CheckRadioButton(kSnapshotKeepSize, kSnapshotResize, kSnapshotKeepSize);
  width->SetLimitText(kSnapshotSizeFieldChars);
  height->SetLimitText(kSnapshotSizeFieldChars);
  width->SetText("320");
  height->SetText("240");
  // EnableSize looks the fields up by id, so it must follow their creation.
  EnableSize(false);
  show->SetCheck(m_settings.showDialog ? TRUE : FALSE);
  return TRUE;
}

void CSnapshotDialog::EnableSize(bool enabled) {
  for (UINT id : {kSnapshotWidthEdit, kSnapshotHeightEdit}) {
    if (CEdit* edit = GetEdit(id)) edit->EnableWindow(enabled ? TRUE : FALSE);
  }
}

void CSnapshotDialog::Tell(const std::string& text) { MessageBox(GetSafeHwnd(), text, "", MB_OK); }

void CSnapshotDialog::Browse() {
  CEdit* edit = GetEdit(kSnapshotFolderEdit);
  const std::string start = edit != nullptr ? edit->GetText() : std::string();
  std::string chosen;
  const bool accepted = m_chooser ? m_chooser(GetSafeHwnd(), LoadResString(kSnapshotFolderTitleText), start, chosen)
                                  : ShowBrowseForFolderDialog(GetSafeHwnd(), LoadResString(kSnapshotFolderTitleText),
                                                              start, chosen);
  // An accepted but empty choice counts as a cancel, so the folder field keeps its text.
  if (!accepted || chosen.empty()) return;
  const SnapshotDriveType driveType = m_driveType ? m_driveType : SnapshotDriveType(SystemSnapshotDriveType);
  // An optical drive is refused before its path reaches the field; OnOK checks again because the
  // folder can also be typed.
  if (const unsigned refused = CheckSnapshotFolderChoice(chosen, driveType)) {
    Tell(LoadResString(refused));
    return;
  }
  if (edit != nullptr) edit->SetText(chosen);
}

BOOL CSnapshotDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kSnapshotKeepSize:
      CheckRadioButton(kSnapshotKeepSize, kSnapshotResize, kSnapshotKeepSize);
      EnableSize(false);
      return TRUE;
    case kSnapshotResize:
      CheckRadioButton(kSnapshotKeepSize, kSnapshotResize, kSnapshotResize);
      EnableSize(true);
      return TRUE;
    case kSnapshotBrowse:
      Browse();
      return TRUE;
    default:
      return CDialogBase::OnCommand(wParam, lParam);
  }
}

// Gathers the entries, has them checked, and only then changes the settings and the request. Each
// refusal returns before CDialogBase::OnOK, so the dialog stays open and the user can correct the
// entry.
void CSnapshotDialog::OnOK() {
  CSnapshotEntries entries;
  if (CEdit* folder = GetEdit(kSnapshotFolderEdit)) entries.folder = folder->GetText();
  entries.keepSize = GetCheckedRadioButton(kSnapshotKeepSize, kSnapshotResize) != kSnapshotResize;
  if (CEdit* width = GetEdit(kSnapshotWidthEdit)) entries.widthText = width->GetText();
  if (CEdit* height = GetEdit(kSnapshotHeightEdit)) entries.heightText = height->GetText();
  const SnapshotDriveType driveType = m_driveType ? m_driveType : SnapshotDriveType(SystemSnapshotDriveType);
  int width = 0;
  int height = 0;
  const unsigned refused = AcceptSnapshotEntries(entries, driveType, &width, &height);
  // This text carries placeholders for the limits, width first, then height.
  if (refused == kSnapshotSizeRangeText) {
    Tell(FormatSnapshotText(refused, {1, kSnapshotMaxWidth, 1, kSnapshotMaxHeight}));
    return;
  }
  if (refused != 0) {
    Tell(LoadResString(refused));
    return;
  }
  m_settings.folder = entries.folder;
  m_request.folder = entries.folder;
  m_request.keepSize = entries.keepSize;
  // With keep size these still hold whatever the fields read, such as the prefilled 320 x 240;
  // ChooseSnapshotSize ignores them while keepSize is set.
  m_request.width = width;
  m_request.height = height;
  if (CButton* show = GetButton(kSnapshotShowDialog)) m_settings.showDialog = show->GetCheck() != FALSE;
  CDialogBase::OnOK();
}

bool ShowSnapshotDialog(CWindow* parent, CSnapshotSettings& settings, CSnapshotRequest* request,
                        SnapshotFolderChooser chooser, SnapshotDriveType driveType) {
  CSnapshotDialog dialog(settings);
  dialog.SetFolderChooser(std::move(chooser));
  dialog.SetDriveType(std::move(driveType));
  // The dialog worked on copies, so returning here leaves the caller's settings and request
  // untouched.
  if (dialog.DoModal(parent) != IDOK) return false;
  settings = dialog.GetSettings();
  if (request != nullptr) *request = dialog.GetRequest();
  return true;
}

bool AskSnapshotWithSettings(CWindow* parent, ISnapshotSettingsStore& store, CSnapshotRequest* request,
                             SnapshotFolderChooser chooser, SnapshotDriveType driveType) {
  if (request == nullptr) return false;
  CSnapshotSettings settings = store.ReadSnapshotSettings();
  *request = CSnapshotRequest{};
  // Without the dialog the blank request stands, so keepSize is true and the frame's own size is
  // used.
  if (settings.showDialog) {
    // Cancel returns before the write, so the stored settings stay; the caller's request has
    // already been reset.
    if (!ShowSnapshotDialog(parent, settings, request, std::move(chooser), std::move(driveType))) return false;
    store.WriteSnapshotSettings(settings);
  }
  // Needed when the dialog was skipped; after OK it repeats the folder the dialog returned.
  // Without the dialog the folder is neither checked nor made here, so a missing one shows up as a
  // failed save.
  request->folder = settings.folder;
  return true;
}

std::string TakeVideoSnapshot(CWindow* parent, IViewerHost& host, ISnapshotSettingsStore& store, CBaseImage& frame,
                              const CVideoSnapshotOptions& options) {
  CSnapshotRequest request;
  if (!AskSnapshotWithSettings(parent, store, &request, options.chooser, options.driveType)) return {};
  const SnapshotClock clock = options.clock ? options.clock : SystemSnapshotClock();
  const CSnapshotOutcome outcome =
      SaveSnapshotToLibrary(host, frame, request.folder, clock, request.keepSize, request.width, request.height);
  // A message means the file was not written, so the path returned below is then empty.
  if (outcome.message != 0) {
    MessageBox(parent != nullptr ? parent->GetSafeHwnd() : nullptr, LoadResString(outcome.message), "", MB_OK);
  }
  return outcome.path;
}
