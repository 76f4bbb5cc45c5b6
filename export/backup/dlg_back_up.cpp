/*
 * Lets the user pick a folder, a recorder or an image file as the place of a backup, then copies
 * the media of up to four lists there. OnOK marks the program busy and calls Stage, which makes a
 * target writer and feeds it the items one by one. A folder backup finishes inside Stage. A disc
 * or image write goes on after Stage returns, and its end arrives as a window message that leads
 * through OnBurnDone to EndRun. The target is deleted before the progress window, because a disc
 * write holds a pointer to that window.
 */
#include "export/backup/dlg_back_up.h"

#include "browser/collection/collection_list.h"
#include "components/burnengine/tallyra.h"
#include "export/backup/backup_disc_writer.h"
#include "export/backup/backup_folder_writer.h"
#include "export/backup/backup_name_edit.h"
#include "export/backup/backup_target.h"
#include "idl/messages.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/model/image_buffer.h"
#include "imaging/settings/path_helpers.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/progress_window.h"

namespace {

// Dialog units of the 229 x 223 resource: 3/2 pixels across, 13/8 down.
RECT Dlu(int x, int y, int width, int height) {
  // Both edges are scaled from the sums, not the size on its own, so controls that touch in dialog
  // units still touch in pixels. Division drops the fraction: (14, 20, 72, 12) gives left 21, top
  // 32, right 129 and bottom 52.
  return RECT{x * 3 / 2, y * 13 / 8, (x + width) * 3 / 2, (y + height) * 13 / 8};
}

// For the static labels, which are never looked up again by id.
constexpr UINT kNoId = static_cast<UINT>(-1);

// "Burning" and "Erasing", loaded by the first dialog and kept for the
// process; the disc writer shows them.
std::string& BurningCaption() {
  static std::string text;
  return text;
}
std::string& ErasingCaption() {
  static std::string text;
  return text;
}

// The text's one "%s" (or "%d") replaced; texts come from the string table.
std::string FormatWithPath(const std::string& format, const std::string& path) {
  return FillPlaceholders(format, {path});
}

// Replaces the first "%d" only; the 2 skips its two characters. A text without the mark comes back
// unchanged, so the count is then not shown.
std::string FormatWithCount(const std::string& format, int count) {
  const std::size_t at = format.find("%d");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + std::to_string(count) + format.substr(at + 2);
}

}  // namespace

// Both captions stay empty until SetUpControls has run once in the process.
const std::string& GetBackupBurningCaption() { return BurningCaption(); }
const std::string& GetBackupErasingCaption() { return ErasingCaption(); }

// What OnOK shows after a failed Stage. With final set the dialog closes after the message;
// otherwise it comes back for another try.
struct CDlgBackUp::Failure {
  std::string text;
  bool final = true;
};

CDlgBackUp::CDlgBackUp(SBackupContext context)
    : CDialogBase(kBackupDialogId, "Export", SIZE{229 * 3 / 2, 223 * 13 / 8}), m_context(std::move(context)) {}

CDlgBackUp::~CDlgBackUp() {
  // The writer's worker (if any) ends before the dialog's parts go.
  DeleteTarget();
  // The writer was handed this window as a raw pointer, so the window may go only after
  // DeleteTarget.
  m_progress.reset();
  // Destroying the dialog in the middle of a run must not leave the program's busy flag set.
  if (m_busy) SetBusy(false);
  DestroyWindow();
}

// Only the length is limited here. Characters are filtered in SetUpControls, and from then on the
// name edit is the source of the name.
void CDlgBackUp::SetBackupName(std::string_view name) { m_backupName = CutUtf8(name, kBackupNameLimit); }
void CDlgBackUp::SetBaseFolder(std::string folder) { m_baseFolder = std::move(folder); }
void CDlgBackUp::SetImagePath(std::string path) { m_imagePath = std::move(path); }

// No flag is kept for this. It holds from the moment Stage has both the writer and the progress
// window, so the staging of a disc or image counts too, until EndRun or a failed OnOK drops them.
bool CDlgBackUp::IsWriting() const {
  return m_location != kBackupToFolder && m_target != nullptr && m_progress != nullptr;
}

// m_busy is the dialog's own guard against a second OK or a Cancel during a run. The callback is
// tested first because calling an empty std::function throws.
void CDlgBackUp::SetBusy(bool busy) {
  m_busy = busy;
  if (m_context.setBusy) m_context.setBusy(busy);
}

void CDlgBackUp::ShowText(const std::string& text, UINT type) { MessageBox(GetSafeHwnd(), text, "", type); }

// ---- initialisation ----------------------------------------------------------------------

void CDlgBackUp::BuildControls() {
  // Creation order is tab order, and WS_GROUP marks where a radio group starts. The three location
  // buttons form one group, ended by the name label; the two size buttons form the next, ended by
  // the size list. A control added in between must not break these runs.
  AddControl(std::make_unique<CStaticText>(), 0, Dlu(7, 7, 200, 10), kNoId, "Location of BackUp:");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, Dlu(14, 20, 72, 12),
             kBackupDiscRadio, "CD-R/RW Driver:");
  // CBS_SORT lets the list reorder its entries, so a list index is not an index into m_drives.
  // SetUpControls therefore stores the drive letter with each entry.
  m_driveList = AddControl(std::make_unique<CGraphCombo>(kBackupDriveCombo),
                           WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS | CBS_SORT, Dlu(90, 19, 132, 14),
                           kBackupDriveCombo, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_AUTORADIOBUTTON, Dlu(14, 38, 72, 12), kBackupFolderRadio,
             "Folder:");
  m_folderEdit = AddControl(std::make_unique<CEdit>(), ES_AUTOHSCROLL | ES_READONLY, Dlu(90, 37, 94, 14),
                            kBackupFolderEdit, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, Dlu(188, 37, 34, 14), kBackupBrowseFolder, "Browse...");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_AUTORADIOBUTTON, Dlu(14, 56, 72, 12), kBackupImageRadio,
             "Image file:");
  m_imageEdit = AddControl(std::make_unique<CEdit>(), ES_AUTOHSCROLL | ES_READONLY, Dlu(90, 55, 94, 14),
                           kBackupImageEdit, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, Dlu(188, 55, 34, 14), kBackupBrowseImage, "Browse...");
  AddControl(std::make_unique<CStaticText>(), WS_GROUP, Dlu(7, 80, 200, 10), kNoId, "Name of Backed folder:");
  m_nameEdit = AddControl(std::make_unique<CBackupNameEdit>(), WS_TABSTOP | ES_AUTOHSCROLL, Dlu(14, 93, 208, 14),
                          kBackupNameEditId, "");
  AddControl(std::make_unique<CStaticText>(), 0, Dlu(7, 117, 200, 10), kNoId, "Image size of Backup:");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, Dlu(14, 130, 100, 12),
             kBackupKeepRadio, "Keep original size");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_AUTORADIOBUTTON, Dlu(14, 147, 72, 12), kBackupResizeRadio,
             "Resize to");
  // Unlike the drive list this one is not sorted, so the sizes stay in the order of
  // kBackupResizeLengths.
  m_sizeList = AddControl(std::make_unique<CGraphCombo>(kBackupSizeCombo),
                          WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST | CBS_HASSTRINGS, Dlu(90, 146, 110, 14),
                          kBackupSizeCombo, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_DEFPUSHBUTTON, Dlu(116, 200, 50, 14), IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, Dlu(172, 200, 50, 14), IDCANCEL, "Cancel");
}

BOOL CDlgBackUp::OnInitDialog() {
  CDialogBase::OnInitDialog();
  BuildControls();
  // The base folder must be known before the change callback and SetUpControls, since both lead to
  // UpdateTarget, which builds the target folder from it.
  if (m_baseFolder.empty()) m_baseFolder = DefaultBackupBaseFolder();
  m_nameEdit->SetLimitText(static_cast<int>(kBackupNameEditLimit));
  m_nameEdit->SetChangeCallback([this](CBackupNameEdit&, int reason) { OnNameChanged(reason); });
  SetUpControls();
  if (GetResult() != -1) return TRUE;  // the burning engine could not start
  if (m_imagePath.empty()) m_imagePath = DefaultBackupImagePath();
  m_imageEdit->SetText(m_imagePath);
  return TRUE;
}

// Fills the controls in a fixed order: the name first, since UpdateTarget reads it back from the
// edit, then the drives, which decide the starting location, and only then the size rule, which
// depends on that location.
void CDlgBackUp::SetUpControls() {
  if (m_backupName.empty()) m_backupName = LoadResString(kBackupDefaultNameText);
  m_backupName = FilterBackupName(m_backupName);
  m_nameEdit->SetText(CutUtf8(m_backupName, kBackupNameEditLimit));

  if (BurningCaption().empty()) BurningCaption() = CutUtf8(LoadResString(kBackupBurningText), 260);
  if (ErasingCaption().empty()) ErasingCaption() = CutUtf8(LoadResString(kBackupErasingText), 260);

  m_drives.clear();
  {
    // This writer serves only to list the recorders and is gone at the end of the block. Each run
    // makes its own in Stage.
    auto writer = std::make_unique<CBackupDiscWriter>();
    if (!writer->Init(GetSafeHwnd())) {
      EndDialog(IDCANCEL);
      return;
    }
    std::vector<BackupDriveRecord> records;
    // A listing that fails is treated like an empty one: m_drives stays empty and the dialog falls
    // back to a folder backup.
    if (writer->ListRecorders(&records)) {
      for (const BackupDriveRecord& record : records) m_drives.push_back({record.letter, record.vendor, record.model});
    }
  }
  m_driveList->ResetContent();
  for (const SBackupDrive& drive : m_drives) {
    const int index = m_driveList->AddItem(nullptr, BackupDriveEntry(drive.letter, drive.vendor, drive.model));
    // The cast to unsigned char keeps the stored value from turning negative where char is signed.
    // Stage turns the value back into a letter.
    m_driveList->SetItemValue(index, static_cast<unsigned char>(drive.letter));
  }
  if (!m_drives.empty()) {
    m_driveList->SetCurSel(0);
    CheckRadioButton(kBackupDiscRadio, kBackupImageRadio, kBackupDiscRadio);
    m_location = kBackupToDisc;
  } else {
    // Only the disc choice is switched off without a recorder; an image file can still be chosen.
    GetDlgItem(kBackupDiscRadio)->EnableWindow(FALSE);
    m_driveList->EnableWindow(FALSE);
    CheckRadioButton(kBackupDiscRadio, kBackupImageRadio, kBackupFolderRadio);
    m_location = kBackupToFolder;
  }
  ApplySizeRule();
  UpdateTarget();
  m_sizeList->ResetContent();
  for (int length : kBackupResizeLengths) {
    const int index = m_sizeList->AddItem(nullptr, BackupSizeEntry(length));
    m_sizeList->SetItemValue(index, length);
    // The entry equal to m_resizeLength, 800 at first, is preselected. Without a match nothing is
    // selected and m_resizeLength keeps its value.
    if (length == m_resizeLength) m_sizeList->SetCurSel(index);
  }
}

// ---- the rules ---------------------------------------------------------------------------

void CDlgBackUp::ApplySizeRule() {
  CWindow* resize = GetDlgItem(kBackupResizeRadio);
  if (m_location != kBackupToFolder) {
    m_keepOriginal = 1;
    CheckRadioButton(kBackupKeepRadio, kBackupResizeRadio, kBackupKeepRadio);
    resize->EnableWindow(FALSE);
    m_sizeList->EnableWindow(FALSE);
  } else {
    CheckRadioButton(kBackupKeepRadio, kBackupResizeRadio, m_keepOriginal ? kBackupKeepRadio : kBackupResizeRadio);
    resize->EnableWindow(TRUE);
    m_sizeList->EnableWindow(TRUE);
  }
}

void CDlgBackUp::UpdateTarget() {
  // The name is always taken from the edit, with the same cut and filter as at the start, so
  // m_backupName can differ from what the edit displays. Dependent values must be refreshed
  // through this method, not set apart.
  m_backupName = FilterBackupName(CutUtf8(m_nameEdit->GetText(), kBackupNameEditLimit));
  m_targetFolder = BackupTargetFolder(m_baseFolder, m_backupName);
  m_folderEdit->SetText(m_targetFolder);
}

void CDlgBackUp::OnNameChanged(int reason) {
  // Losing the focus changes no text, so the target folder is still right.
  if (reason == kBackupNameFocusLost) return;
  UpdateTarget();
}

void CDlgBackUp::ChooseLocation(int location) {
  m_location = location;
  const UINT radio = location == kBackupToDisc    ? kBackupDiscRadio
                     : location == kBackupToImage ? kBackupImageRadio
                                                  : kBackupFolderRadio;
  CheckRadioButton(kBackupDiscRadio, kBackupImageRadio, radio);
  // Has to follow the change of m_location, which decides whether resizing is offered.
  ApplySizeRule();
}

void CDlgBackUp::BrowseFolder() {
  const std::string title = LoadResString(kBackupBrowseTitleText);
  std::string chosen;
  // A chooser that was put in replaces the system dialog completely; the checks below apply to
  // both.
  const bool accepted = m_folderChooser ? m_folderChooser(GetSafeHwnd(), m_baseFolder, chosen)
                                        : ShowBrowseForFolderDialog(GetSafeHwnd(), title, m_baseFolder, chosen);
  // On cancel, an empty answer or a folder that does not exist, the old base folder stays.
  if (!accepted || chosen.empty() || !PathExists(chosen)) return;
  // Drops one closing slash, so "/media/out/" becomes "/media/out", while the root "/" is kept.
  if (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
  m_baseFolder = chosen;
  UpdateTarget();
}

void CDlgBackUp::BrowseImage() {
  std::string chosen;
  bool accepted = false;
  if (m_imageChooser) {
    accepted = m_imageChooser(GetSafeHwnd(), m_imagePath, chosen);
  } else {
    // A new image file may be named: the file need not exist.
    SaveFileNameOptions options;
    options.owner = GetSafeHwnd();
    options.title = LoadResString(kBackupImageTitleText);
    // This is a view into m_imagePath, so that string must not change until the folder and the
    // name have been copied out below.
    const std::string_view name = GetFileNamePart(m_imagePath);
    options.initialFolder = m_imagePath.substr(0, m_imagePath.size() - name.size());
    const std::size_t dot = name.rfind('.');
    // Cuts at the last dot: "trip.may.iso" is offered as "trip.may", and the extension comes from
    // the filter or the default.
    options.initialName = std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
    options.defaultExtension = "iso";
    options.filters = {{"*.iso", {"*.iso"}}, {"*.cdi", {"*.cdi"}}};
    accepted = ShowSaveFileNameDialog(options, chosen);
  }
  if (!accepted || chosen.empty()) return;
  m_imagePath = chosen;
  m_imageEdit->SetText(m_imagePath);
}

// ---- commands ----------------------------------------------------------------------------

BOOL CDlgBackUp::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  switch (id) {
    case kBackupDiscRadio:
      ChooseLocation(kBackupToDisc);
      return TRUE;
    case kBackupFolderRadio:
      ChooseLocation(kBackupToFolder);
      return TRUE;
    case kBackupImageRadio:
      ChooseLocation(kBackupToImage);
      return TRUE;
    case kBackupBrowseFolder:
      BrowseFolder();
      return TRUE;
    case kBackupBrowseImage:
      BrowseImage();
      return TRUE;
    case kBackupKeepRadio:
      m_keepOriginal = 1;
      return TRUE;
    case kBackupResizeRadio:
      m_keepOriginal = 0;
      return TRUE;
    case kBackupSizeCombo:
      // Other notifications of the list are swallowed without effect. The selection is tested
      // because an index below zero has no value to read.
      if (code == CBN_SELCHANGE && m_sizeList->GetCurSel() >= 0) {
        m_resizeLength = m_sizeList->GetItemValue(m_sizeList->GetCurSel());
      }
      return TRUE;
    default:
      return CDialogBase::OnCommand(wParam, lParam);
  }
}

LRESULT CDlgBackUp::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_EXPORT_BURN_DONE) {
    OnBurnDone(lParam);
    return 0;
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}

void CDlgBackUp::OnCancel() {
  // Cancel closes the dialog only while no run holds it.
  if (m_busy) return;
  CDialogBase::OnCancel();
}

void CDlgBackUp::OnOK() {
  if (m_busy) return;
  SetBusy(true);
  // Set up front so that each early way out counts as a failure. Only a finished folder backup or
  // the complete message in EndRun settles it otherwise.
  m_runFailed = true;  // until the backup completes
  m_leftOut = 0;
  Failure failure{LoadResString(kBackupFailedText), true};
  // True means that a folder backup has already closed the dialog, or that a write has been handed
  // over. In the second case the dialog stays hidden and busy until WM_EXPORT_BURN_DONE arrives.
  if (Stage(failure)) return;
  DeleteTarget();
  SetBusy(false);
  m_progress.reset();
  ShowText(failure.text, MB_OK);
  if (failure.final) {
    // The dialog ends with IDOK even after a failure, so a caller has to ask RunFailed for the
    // outcome.
    EndDialog(IDOK);
  } else {
    ShowWindow(SW_SHOW);
  }
}

// ---- the staging -------------------------------------------------------------------------

bool CDlgBackUp::Stage(Failure& failure) {
  UpdateTarget();
  // 1. An image file that exists is replaced only after OK.
  if (m_location == kBackupToImage && PathExists(m_imagePath)) {
    const int answer = MessageBox(GetSafeHwnd(), FormatWithPath(LoadResString(kBackupReplaceText), m_imagePath), "",
                                  MB_OKCANCEL | MB_ICONWARNING);
    if (answer != IDOK) return false;
  }
  // 2. The target.
  DeleteTarget();
  if (m_location == kBackupToFolder) {
    m_target = std::make_unique<CBackupFolderWriter>();
    if (!PathExists(m_targetFolder)) CreateFolderTree(m_targetFolder);
  } else {
    auto writer = std::make_unique<CBackupDiscWriter>();
    // The hook runs before Init so that its settings are in place when the writer starts.
    if (m_writerHook) m_writerHook(*writer);
    if (!writer->Init(GetSafeHwnd())) return false;
    // Taken before the move, which leaves the unique_ptr empty. CheckDisc reaches the writer
    // through m_target, so ownership has to pass first.
    CBackupDiscWriter* disc = writer.get();
    m_target = std::move(writer);
    if (m_location == kBackupToDisc) {
      const int selection = m_driveList->GetCurSel();
      if (selection < 0) return false;
      // The braces build a string of two characters: a stored value of 68 gives "D:".
      const std::string drive{static_cast<char>(m_driveList->GetItemValue(selection)), ':'};
      disc->SetTarget(drive);
      if (!CheckDisc(failure)) {
        // A missing or unsuitable disc can be put right by the user, so the dialog comes back
        // instead of closing.
        failure.final = false;
        return false;
      }
    } else {
      disc->SelectImageRecorder();
      // The image's folder (the user's Pictures by default) is made when
      // missing, as a folder backup makes its target.
      const std::string_view name = GetFileNamePart(m_imagePath);
      std::string folder = m_imagePath.substr(0, m_imagePath.size() - name.size());
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      // A path without a folder part leaves this empty and nothing is made. For "/x.iso" the loop
      // above keeps "/".
      if (!folder.empty() && !PathExists(folder)) CreateFolderTree(folder);
    }
    if (!disc->SetDiscParams(m_backupName)) return false;
  }
  // 3. The progress window; the dialog steps aside.
  m_progress = std::make_unique<CProgressWindow>(GetSafeHwnd());
  m_progress->SetCaption(LoadResString(kBackupCaptionText), FALSE);
  ShowWindow(SW_HIDE);
  if (m_context.mainFrame) {
    m_context.mainFrame->Invalidate(TRUE);
    m_context.mainFrame->UpdateWindow();
  }
  // 4. The media folders of a disc or image.
  if (m_location != kBackupToFolder && !static_cast<CBackupDiscWriter*>(m_target.get())->CreateMediaFolders()) {
    return false;
  }
  // 5. Every item, videos first.
  CCollectionList* const lists[] = {m_context.videos, m_context.pictures, m_context.audio, m_context.documents};
  DWORD total = 0;
  // Counted ahead so that the progress runs over all four lists as one row; null lists add
  // nothing.
  for (CCollectionList* list : lists) total += list ? static_cast<DWORD>(list->GetCount()) : 0;
  DWORD done = 0;
  for (CCollectionList* list : lists) {
    if (!list) continue;
    for (int i = 0; i < list->GetCount(); ++i) {
      const CCollectionItem* item = list->GetAt(i);
      // A null item is passed on as id -1 instead of being skipped, which keeps done in step with
      // total.
      const std::int32_t id = item ? item->libraryId : -1;
      const bool exported = list == m_context.pictures ? ExportPicture(id) : ExportFile(id);
      // Items that cannot be copied are counted and return true. False comes only from
      // ExportPicture, when no resize box can be worked out, and ends the run.
      if (!exported) return false;
      if (m_itemHook) m_itemHook(static_cast<int>(done));
      // False stops the staging. The position is the count before this item: three items report 0,
      // 1 and 2 of 3, and step 6 reports 3 of 3.
      if (!m_progress->SetPos(done, total)) return false;
      ++done;
    }
  }
  // 6.
  m_progress->SetPos(total, total);
  // The folder writer keeps its own count of failed copies, which is added once here. For a disc
  // writer the cast gives null, since its failures were counted item by item.
  if (auto* folder = dynamic_cast<CBackupFolderWriter*>(m_target.get())) m_leftOut += folder->GetFailedCount();
  // 7. The write.
  if (m_location == kBackupToFolder) {
    m_progress.reset();
    SetBusy(false);
    // Follows the ShellExecute convention, where a result above 32 means success.
    const bool shown = GetShellLauncher().Open(m_targetFolder, "") > 32;
    // A folder backup ends silently unless files were left out or no file
    // manager could show the folder: then one message says all of it.
    std::string text;
    if (m_leftOut > 0) text = FormatWithCount(LoadResString(kBackupLeftOutText), m_leftOut);
    if (!shown) {
      if (!text.empty()) text += "\n";
      text += FormatWithPath(LoadResString(kBackupNotShownText), m_targetFolder);
    }
    if (!text.empty()) ShowText(text, MB_OK);
    m_runFailed = false;
    EndDialog(IDOK);
    return true;
  }
  auto* disc = static_cast<CBackupDiscWriter*>(m_target.get());
  // The same window is used again, now for the write instead of the staging.
  m_progress->Reset(LoadResString(kBackupCaptionText));
  if (m_location == kBackupToDisc) return disc->StartDiscWrite(m_progress.get());
  m_imageResult = 0;
  // A write the engine refuses ends the run as failed through the writer's notice.
  disc->StartImageWrite(m_progress.get(), BackupImageFormat(m_imagePath), m_imagePath, &m_imageResult);
  return true;
}

// Decides in this order: recorder not ready, state unreadable, blank disc accepted, erasable disc
// only after a yes, anything else refused. Each refusal leaves in failure.text the message OnOK
// will show.
bool CDlgBackUp::CheckDisc(Failure& failure) {
  auto* disc = static_cast<CBackupDiscWriter*>(m_target.get());
  failure.text = LoadResString(kBackupFailedText);
  if (!disc->OpenRecorder()) {
    failure.text = LoadResString(kBackupNotReadyText);
    return false;
  }
  bool erasable = false;
  bool blank = false;
  if (!disc->GetDiscState(&erasable, &blank)) return false;
  if (blank) return true;
  if (erasable) {
    return MessageBox(GetSafeHwnd(), LoadResString(kBackupEraseQuestionText), "", MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  failure.text = LoadResString(kBackupNoDiscText);
  return false;
}

// Returns true in each case, so one bad file never stops the run; losses show up in m_leftOut or
// in the folder writer's count.
bool CDlgBackUp::ExportFile(std::int32_t id) {
  std::string path;
  std::int32_t kind = kBackupKindUnknown;
  if (!m_context.library || m_context.library->GetMediaPathAndKind(id, &path, &kind) < 0 || path.empty()) {
    ++m_leftOut;  // an item the library no longer knows
    return true;
  }
  bool added = false;
  if (m_location == kBackupToFolder) {
    m_target->SetTarget(m_targetFolder);
    added = m_target->AddFile(path, nullptr, kind);
  } else {
    // The disc writer skips a source that is gone; it is left out all the same.
    const std::string name(GetFileNamePart(path));
    // AddFile may succeed for a source that is gone, so the path is tested as well. Both must hold
    // for the file to count as backed up.
    added = m_target->AddFile(path, name.c_str(), kind) && PathExists(path);
    if (!added) ++m_leftOut;
  }
  (void)added;  // the folder writer counts its own failures
  return true;
}

bool CDlgBackUp::ExportPicture(std::int32_t id) {
  // Repeats the rule of ApplySizeRule, so no resized image is ever made for a disc or image file.
  if (m_location != kBackupToFolder) m_keepOriginal = 1;
  std::string path;
  int width = 0;
  int height = 0;
  if (m_context.library) {
    if (const CMediaFileInfo* info = m_context.library->GetFileInfo(id)) {
      path = info->m_path;
      width = info->m_width;
      height = info->m_height;
    }
  }
  if (path.empty()) {
    ++m_leftOut;
    return true;
  }
  std::unique_ptr<CImageBuffer> image;
  if (!m_keepOriginal) {
    int boxWidth = 0;
    int boxHeight = 0;
    // The library's size is the picture as it is shown; the copy is
    // written upright, the way it is shown.
    if (!BackupResizeBox(width, height, m_resizeLength, &boxWidth, &boxHeight)) return false;
    image = std::make_unique<CImageBuffer>(boxWidth, boxHeight, 32);
    if (!LoadUprightImageFileScaled(path.c_str(), *image, 0, 0, -1, true)) {
      // A picture that cannot be read is left out; the backup goes on.
      ++m_leftOut;
      return true;
    }
  }
  if (m_location != kBackupToFolder) {
    const std::string name(GetFileNamePart(path));
    // Either failure counts the picture once; the path is not tested when AddFile has already
    // failed.
    if (!m_target->AddFile(path, name.c_str(), kBackupKindPicture) || !PathExists(path)) ++m_leftOut;
    return true;
  }
  auto* folder = static_cast<CBackupFolderWriter*>(m_target.get());
  folder->SetTarget(m_targetFolder);
  if (image) {
    // The results of both calls are left unused on purpose of the count: Stage adds the folder
    // writer's own failures after the last item.
    folder->SaveResizedPicture(*image, path, nullptr, kBackupKindPicture);
  } else {
    folder->AddFile(path, nullptr, kBackupKindPicture);
  }
  return true;
}

// ---- the end of a run --------------------------------------------------------------------

void CDlgBackUp::OnBurnDone(LPARAM result) {
  UINT text = 0;
  switch (result) {
    case 0:
      text = kBackupFailedText;
      break;
    case 1:
      text = kBackupCompleteText;
      break;
    case 2:
      text = kBackupCancelText;
      break;
    default:
      // An unknown result is ignored and leaves the run as it is.
      return;
  }
  EndRun(text);
}

// Reads the reason, deletes the writer, drops the window and clears the busy flag before the
// message appears, so nothing of the run is still held while the user reads it.
void CDlgBackUp::EndRun(UINT messageId) {
  // The engine's words for a failure, taken before the writer goes.
  std::string reason;
  if (auto* disc = dynamic_cast<CBackupDiscWriter*>(m_target.get()); disc && messageId == kBackupFailedText) {
    reason = disc->GetFailureReason();
  }
  // The worker posted its end: it is joined before its writer goes.
  DeleteTarget();
  m_progress.reset();
  SetBusy(false);
  std::string text = WithTallyraFailureReason(LoadResString(messageId), reason);
  // A cancelled run counts as failed too, which lets the caller keep the selection.
  m_runFailed = messageId != kBackupCompleteText;
  if (messageId == kBackupCompleteText && m_leftOut > 0) {
    // Replaces the plain complete text: with m_leftOut at 3 the user reads the left-out message
    // with a 3 in it. The run still counts as a success.
    text = FormatWithCount(LoadResString(kBackupLeftOutText), m_leftOut);
  }
  ShowText(text, MB_OK);
  EndDialog(IDOK);
}

void CDlgBackUp::DeleteTarget() {
  // Deleting a disc writer stops its worker and joins it (bounded) first.
  m_target.reset();
}
