/*
 * Runs the dialog in which the user picks folders and sets how each is scanned. Edits go straight
 * to the shared media detect manager, while a copy of its folder list taken at start lets a cancel
 * undo them. Tree notifications refresh the preview, the group caption and the radio buttons;
 * radio buttons and clicks on a folder's state picture write states back. OK keeps the list and
 * starts a scan, and in each case the window's destruction saves the configuration.
 */
#include "import/dialogs/detect_set_dlg.h"

#include "import/dialogs/dir_tree_ctrl.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/controls/image_static.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kIntroText = 24474;
constexpr UINT kOptionsTitle = 12719;

// A function-local static is built on first use, so a hook can be installed even while other
// files' globals are still being initialised.
ImportOptionsHook& OptionsHook() {
  static ImportOptionsHook hook;
  return hook;
}

// The dialog's layout in pixels.
constexpr SIZE kDialogSize{520, 400};
constexpr RECT kIntroRect{10, 10, 510, 40};
constexpr RECT kTreeRect{10, 45, 300, 350};
constexpr RECT kGroupRect{310, 45, 510, 150};
constexpr RECT kPreviewLabelRect{310, 160, 510, 176};
constexpr RECT kPreviewRect{330, 180, 426, 276};
constexpr RECT kOptionsRect{310, 300, 410, 325};
constexpr RECT kOkRect{340, 362, 420, 387};
constexpr RECT kCancelRect{430, 362, 510, 387};

}  // namespace

// Returns the replaced hook so that a caller can put it back. Install it before the dialog opens:
// OnInitDialog decides just once whether the Options button is enabled.
ImportOptionsHook SetImportOptionsHook(ImportOptionsHook hook) {
  ImportOptionsHook previous = std::move(OptionsHook());
  OptionsHook() = std::move(hook);
  return previous;
}

CDetectSetDlg::CDetectSetDlg(CMediaDetectManager& manager)
    : CDialogBase(IDD_DETECT_SET, "Import media files", kDialogSize), m_manager(manager) {}

// Destroying the window here, not in the base destructor, lets OnDestroy of this class run while
// the tree and the backup still exist.
CDetectSetDlg::~CDetectSetDlg() { DestroyWindow(); }

BOOL CDetectSetDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  // Reset so that the same object can be shown again; otherwise OnOK and OnCancel would return at
  // once.
  m_ended = false;
  DestroyControls();
  // No scan runs while the folder list is edited.
  m_manager.StopScan();

  AddControl(std::make_unique<CStaticText>(), 0, kIntroRect, IDC_DETECT_TEXT, "");
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, kGroupRect, IDC_DETECT_GROUP, "For current folder  ");
  // WS_GROUP starts the set in which the automatic radio buttons clear one another. The three ids
  // must stay in ascending order, since CheckRadioButton and OnCommand treat them as a range.
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON | WS_GROUP, RECT{320, 65, 505, 85}, IDC_DETECT_SCAN_ONCE,
      "Scan once");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON, RECT{320, 90, 505, 110}, IDC_DETECT_WATCH,
      "Scan and monitor for changes");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON, RECT{320, 115, 505, 135}, IDC_DETECT_NO_SCAN,
             "Do not scan");
  AddControl(std::make_unique<CStaticText>(), 0, kPreviewLabelRect, IDC_DETECT_PREVIEW_LABEL, "Preview:");
  AddControl(std::make_unique<CStaticText>(), 0, kPreviewRect, IDC_DETECT_PREVIEW, "");
  AddControl(std::make_unique<CButton>(), 0, kOptionsRect, IDC_DETECT_OPTIONS, "Options...");
  AddControl(std::make_unique<CButton>(), BS_DEFPUSHBUTTON, kOkRect, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), 0, kCancelRect, IDCANCEL, "Cancel");
  if (!OptionsHook()) GetDlgItem(IDC_DETECT_OPTIONS)->EnableWindow(FALSE);

  // The preview over the place kept for it, on the dialog's face colour.
  m_preview = std::make_unique<CImageStatic>();
  RECT place{};
  GetDlgItemRect(IDC_DETECT_PREVIEW, &place);
  m_preview->Create(this, WS_CHILD | WS_VISIBLE, place, 0, "");
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  m_preview->SetBkColor(face);

  // Created after the preview because a selection notification leads to UpdateSelectionInfo, which
  // tests m_tree for null but uses m_preview unchecked.
  m_tree = std::make_unique<CDirTreeCtrl>(m_manager);
  m_tree->Create(this, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                 kTreeRect, IDC_DETECT_TREE);
  m_tree->Init();

  SetDlgItemText(IDC_DETECT_TEXT, LoadSkinText(kIntroText));
  if (m_manager.CountFolders(3) < 1) GetDlgItem(IDOK)->EnableWindow(FALSE);
  // The copy must precede any user edit, as it is the state that OnCancel and OnDestroy return to.
  m_backup.clear();
  m_manager.CopyFolderList(m_backup);
  m_tree->SelectPath(m_manager.GetTreeSelPath());
  return TRUE;
}

void CDetectSetDlg::UpdateSelectionInfo(HTREEITEM item) {
  if (!item || !m_tree) return;
  const std::string path = m_tree->GetItemPath(item);
  const std::string media = CDirTreeCtrl::FindFirstMediaFile(path);
  m_preview->SetImageName(media, TRUE);

  RECT group{};
  GetDlgItemRect(IDC_DETECT_GROUP, &group);
  const int width = static_cast<int>(group.right - group.left);
  // Estimates how many characters fit: a group 200 pixels wide with a base unit of 8 gives (200 -
  // 10) / 8 = 23. The path's size counts bytes, so a path with multi-byte characters is cut
  // sooner.
  const int fit = std::max(0, (width - 10) / GetBaseUnitX());
  // Cut on a character boundary, never inside a UTF-8 sequence.
  if (path.size() > static_cast<std::size_t>(fit)) {
    SetDlgItemText(IDC_DETECT_GROUP, CutText(path, static_cast<std::size_t>(fit)) + "...");
  } else {
    SetDlgItemText(IDC_DETECT_GROUP, path);
  }

  const std::uint8_t state = DecodeState(static_cast<std::uint8_t>(m_tree->GetItemData(item)));
  const UINT radio = state == kScanOnce ? IDC_DETECT_SCAN_ONCE : state == kScanWatch ? IDC_DETECT_WATCH
                                                                                     : IDC_DETECT_NO_SCAN;
  CheckRadioButton(IDC_DETECT_SCAN_ONCE, IDC_DETECT_NO_SCAN, radio);
}

void CDetectSetDlg::OnStateRadio(UINT id) {
  const HTREEITEM item = m_tree ? m_tree->GetSelectedItem() : nullptr;
  if (!item) return;
  const std::uint8_t state = id == IDC_DETECT_WATCH ? kScanWatch : id == IDC_DETECT_SCAN_ONCE ? kScanOnce : kScanNone;
  // Compares the raw item byte, not its decoded state, so a folder whose byte merely decodes to
  // the chosen state still gets that state written.
  if (state == static_cast<std::uint8_t>(m_tree->GetItemData(item))) return;
  EnableOK(true);
  m_manager.SetFolderState(item, state, m_tree->GetFolderTree());
}

void CDetectSetDlg::OnTreeClick() {
  const POINT point = m_tree->GetLastClickPoint();
  const HTREEITEM item = m_tree->HitTest(point);
  if (!item) return;
  RECT text{};
  if (!m_tree->GetItemRect(item, &text, TRUE)) return;
  // Just the strip at the left edge of the item's text rectangle counts as the picture. With
  // text.left at 60 and a width of 16, x from 60 to 75 toggles the state; further right the click
  // changes nothing here.
  const bool onPicture = point.x >= text.left && point.x < text.left + CDirTreeCtrl::kStateImageWidth &&
                         point.y >= text.top && point.y < text.bottom;
  if (!onPicture) return;
  const std::uint8_t state = DecodeState(static_cast<std::uint8_t>(m_tree->GetItemData(item)));
  // Toggles between two states: no scan becomes scan once, while scan once and watch both become
  // no scan. Watching can be chosen only with the radio button.
  m_manager.SetFolderState(item, state == kScanNone ? kScanOnce : kScanNone, m_tree->GetFolderTree());
  EnableOK(true);
  // Clicking the picture of the folder already selected changes no selection, so the radio buttons
  // are refreshed here.
  UpdateSelectionInfo(item);
}

void CDetectSetDlg::OnOptions() {
  // Calls a copy, so replacing the hook during the call does not destroy the one running.
  if (const ImportOptionsHook hook = OptionsHook()) hook(this, LoadSkinText(kOptionsTitle));
}

void CDetectSetDlg::EnableOK(bool enable) {
  CWindow* ok = GetDlgItem(IDOK);
  // The comparison with FALSE turns any nonzero BOOL into true before it is matched against the
  // flag.
  if (ok && (ok->IsWindowEnabled() != FALSE) != enable) ok->EnableWindow(enable ? TRUE : FALSE);
}

void CDetectSetDlg::OnOK() {
  if (m_ended) return;
  // Set before EndDialog so that OnDestroy does not take the close for an abandoned dialog and
  // restore the old list.
  m_ended = true;
  EndDialog(IDOK);
  m_manager.StartImportScan(3);
}

void CDetectSetDlg::OnCancel() {
  if (m_ended) return;
  m_ended = true;
  m_manager.RestoreFolderList(m_backup);
  EndDialog(IDCANCEL);
}

void CDetectSetDlg::OnDestroy() {
  // A window that goes without OK or Cancel (its owner destroyed) keeps the
  // list as it was too.
  if (!m_ended) {
    m_ended = true;
    m_manager.RestoreFolderList(m_backup);
  }
  // Read before the base class handles the destruction, while the tree window can still be asked.
  // With nothing selected the manager keeps its earlier path.
  if (m_tree && m_tree->GetSafeHwnd()) {
    const std::string selected = m_tree->GetSelectedPath();
    if (!selected.empty()) m_manager.SetTreeSelPath(selected);
  }
  CDialogBase::OnDestroy();
  // Comes last so that the restored or edited list and the new selection path are what gets saved.
  m_manager.SaveConfig();
}

BOOL CDetectSetDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id >= IDC_DETECT_SCAN_ONCE && id <= IDC_DETECT_NO_SCAN) {
    OnStateRadio(id);
    return TRUE;
  }
  if (id == IDC_DETECT_OPTIONS) {
    OnOptions();
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}

LRESULT CDetectSetDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && wParam == IDC_DETECT_TREE) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == TVN_SELCHANGED) {
      UpdateSelectionInfo(reinterpret_cast<const NMTREEVIEW*>(lParam)->itemNew.hItem);
      return 0;
    }
    // Returning 0 for a click lets the tree control go on with its own handling, such as selecting
    // the item.
    if (header->code == NM_CLICK) {
      OnTreeClick();
      return 0;
    }
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}
