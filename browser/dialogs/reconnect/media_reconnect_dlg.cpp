/*
 * Lists the library's missing files beside the files matched to them, and lets the user locate,
 * reconnect or delete them. FindMissingItems has to run before the dialog opens, because
 * OnInitDialog builds the list from the entries in m_state. Row i of the list is entry i there.
 * AutoLocate and ManualLocate change the matches in m_state, and the rows, counts and pictures are
 * then drawn again from it. Reconnect and Cancel both end in Commit, while Delete goes through the
 * host.
 */
#include "browser/dialogs/reconnect/media_reconnect_dlg.h"

#include <cstdio>

#include "imaging/model/image_buffer.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_list_ctrl.h"
#include "skin/controls/image_static.h"
#include "skin/pages/progress_window.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr SIZE kDialogSize{560, 430};
// The frame's WM_LIBRARY_UPDATED.
constexpr UINT kLibraryUpdatedMessage = 0x532;
constexpr UINT kCheckTitle = 12669;
constexpr UINT kOriginalColumn = 12670;
constexpr UINT kMatchedColumn = 12671;
constexpr UINT kMatchingTitle = 12672;
constexpr UINT kMonitoredFolderRefusal = 12127;
constexpr char kMissingLabel[] = "missing file(s):";
constexpr char kMatchedLabel[] = "matched file(s):";
// After a matched path that another record of the library holds.
constexpr char kHeldNote[] = " (already in the library)";

// The number goes in front of the label: 3 gives "3 missing file(s):". The buffer holds any int.
std::string CountText(int count, const std::string& label) {
  char text[64];
  std::snprintf(text, sizeof text, "%d ", count);
  return text + label;
}

// Column 1 of an entry: its matched path, with a note when another record
// holds that file (Reconnect then leaves the entry missing).
std::string MatchColumnText(const ReconnectEntry& entry) {
  return entry.heldBy >= 0 ? entry.matchedPath + kHeldNote : entry.matchedPath;
}

// "/a/b.jpg" gives "/a". A path without a separator gives an empty folder, and so does a file
// directly under "/".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

CMediaReconnectDlg::CMediaReconnectDlg(CMediaLibrary& library, IReconnectHost& host)
    : CDialogBase(IDD_MEDIA_RECONNECT, "Media Reconnect", kDialogSize),
      m_library(library),
      m_host(host),
      m_state(library) {
  // ManualLocate opens the chooser through this function, so a replacement can supply a result
  // without a modal window.
  m_runFileDialog = [](CEFileDialog& dialog) { return dialog.RunModal(); };
}

CMediaReconnectDlg::~CMediaReconnectDlg() { DestroyWindow(); }

void CMediaReconnectDlg::RequestReconnect(CMediaLibrary& library, HWND frame, std::int32_t id) {
  // Negative ids and ids without a record are dropped. Otherwise the id travels as an unsigned
  // 32-bit number, and the call returns only after the frame has handled the message.
  if (id < 0 || library.GetLinkState(id) == kLinkNoRecord) return;
  ::SendMessage(frame, kLibraryUpdatedMessage, static_cast<WPARAM>(static_cast<std::uint32_t>(id)), 0);
}

int CMediaReconnectDlg::FindMissingItems() {
  // Belongs to the frame because this dialog may not have a window yet.
  CProgressWindow progress(m_host.GetFrameHwnd());
  progress.Reset(LoadSkinText(kCheckTitle));
  progress.SetPos(0, 100);
  const int result = m_state.FindMissingItems([&progress](int index, int size) {
    // A FALSE from the progress window is passed on as false, which tells the search to stop.
    return progress.SetPos(static_cast<DWORD>(index), static_cast<DWORD>(size)) != FALSE;
  });
  // A negative result does not fill the bar to its end.
  if (result >= 0) progress.SetPos(100, 100);
  return result;
}

BOOL CMediaReconnectDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  auto list = std::make_unique<CGraphListCtrl>();
  list->CreateAt(this, WS_VISIBLE | WS_TABSTOP, RECT{12, 12, 548, 222}, IDC_RECONNECT_LIST);
  // m_controls owns the list; m_list only points to it, as m_matchText does to its control.
  m_list = list.get();
  m_controls.push_back(std::move(list));

  // The labels are kept without a number, since every count change builds the whole text again.
  m_missingLabel = kMissingLabel;
  m_matchedLabel = kMatchedLabel;
  const struct {
    UINT id;
    const char* text;
    RECT rect;
  } labels[] = {{IDC_RECONNECT_MISSING_COUNT, kMissingLabel, RECT{12, 230, 272, 248}},
                {IDC_RECONNECT_MATCHED_COUNT, kMatchedLabel, RECT{288, 230, 548, 248}}};
  for (const auto& spec : labels) {
    auto label = std::make_unique<CStaticText>();
    label->Create(this, WS_CHILD | WS_VISIBLE, spec.rect, spec.id, spec.text);
    m_controls.push_back(std::move(label));
  }
  m_original = std::make_unique<CImageStatic>();
  m_original->Create(this, WS_CHILD | WS_VISIBLE, RECT{12, 256, 124, 368}, IDC_RECONNECT_ORIGINAL_IMAGE, "");
  m_matchImage = std::make_unique<CImageStatic>();
  m_matchImage->Create(this, WS_CHILD | WS_VISIBLE, RECT{288, 256, 400, 368}, IDC_RECONNECT_MATCH_IMAGE, "");
  auto text = std::make_unique<CStaticText>();
  // Takes the same corner as the match picture and starts hidden. ShowImages shows one of the two
  // and hides the other.
  text->Create(this, WS_CHILD, RECT{288, 256, 548, 368}, IDC_RECONNECT_MATCH_TEXT, "");
  m_matchText = text.get();
  m_controls.push_back(std::move(text));

  const struct {
    UINT id;
    const char* text;
    int left;
  } buttons[] = {{IDC_RECONNECT_AUTO, "Auto Locate", 12},
                 {IDC_RECONNECT_MANUAL, "Manual Locate", 112},
                 {IDOK, "Reconnect", 268},
                 {IDC_RECONNECT_DELETE, "Delete", 362},
                 {IDCANCEL, "Cancel", 456}};
  for (const auto& spec : buttons) {
    auto button = std::make_unique<CButton>();
    button->Create(this, WS_CHILD | WS_VISIBLE | (spec.id == IDOK ? BS_DEFPUSHBUTTON : 0),
                   RECT{spec.left, 390, spec.left + 92, 415}, spec.id, spec.text);
    m_controls.push_back(std::move(button));
  }

  RECT client{};
  m_list->GetClientRect(&client);
  // The list is 536 wide, so each column gets at most 268.
  const int half = (client.right - client.left) / 2;
  m_list->AddColumn(LoadSkinText(kOriginalColumn), half);
  m_list->AddColumn(LoadSkinText(kMatchedColumn), half);
  // Needs the columns and the picture controls made above, because it fills both columns and calls
  // ShowImages.
  FillList();
  SetDlgItemText(IDC_RECONNECT_MISSING_COUNT, CountText(m_state.GetEntryCount(), m_missingLabel));
  SetDlgItemText(IDC_RECONNECT_MATCHED_COUNT, CountText(0, m_matchedLabel));
  return TRUE;
}

void CMediaReconnectDlg::FillList() {
  m_list->DeleteAllItems();
  for (int i = 0; i < m_state.GetEntryCount(); ++i) {
    m_list->SetItemText(i, 0, m_state.GetOriginalPath(i));
    m_list->SetItemText(i, 1, MatchColumnText(m_state.GetEntries()[static_cast<std::size_t>(i)]));
  }
  // ShowImages draws the current entry, so that is set first. With no entries it returns early and
  // no row is selected.
  m_state.SetCurrentEntry(0);
  ShowImages();
  if (m_list->GetItemCount() > 0) m_list->SelectItem(0);
}

// An index outside the entries is ignored, so callers may pass on a row number unchecked.
void CMediaReconnectDlg::SelectEntry(int entry) {
  if (entry < 0 || entry >= m_state.GetEntryCount()) return;
  m_state.SetCurrentEntry(entry);
  if (m_list != nullptr) m_list->SelectItem(entry);
  ShowImages();
}

void CMediaReconnectDlg::ShowImages() {
  const int entry = m_state.GetCurrentEntry();
  if (!m_original || entry < 0 || entry >= m_state.GetEntryCount()) return;
  const ReconnectEntry& current = m_state.GetEntries()[static_cast<std::size_t>(entry)];
  // release() gives up ownership here; the control receives the bare pointer.
  m_original->SetImage(m_library.GetThumbnailImage(current.mediaId).release(), TRUE);
  // State 1 is an entry still without a match and shows the "Miss" picture. The other entries show
  // the holding record's thumbnail, or the matched path as text when no record holds the file.
  if (current.state == 1) {
    m_matchText->ShowWindow(SW_HIDE);
    m_matchImage->ShowWindow(SW_SHOW);
    m_matchImage->SetImage(LoadSkinImage("Miss").release(), TRUE);
  } else if (current.heldBy >= 0) {
    // The file is another record's: that record is what the library has of
    // it, so its picture is shown in place of the match.
    m_matchText->ShowWindow(SW_HIDE);
    m_matchImage->ShowWindow(SW_SHOW);
    m_matchImage->SetImage(m_library.GetThumbnailImage(current.heldBy).release(), TRUE);
  } else {
    m_matchImage->ShowWindow(SW_HIDE);
    m_matchText->SetWindowText(current.matchedPath);
    m_matchText->ShowWindow(SW_SHOW);
  }
}

void CMediaReconnectDlg::UpdateCounts(int matched) {
  // Of 5 entries with 2 matched, the labels read 3 missing and 2 matched.
  SetDlgItemText(IDC_RECONNECT_MISSING_COUNT, CountText(m_state.GetEntryCount() - matched, m_missingLabel));
  SetDlgItemText(IDC_RECONNECT_MATCHED_COUNT, CountText(matched, m_matchedLabel));
}

void CMediaReconnectDlg::ShowMatchInList(int entry) {
  if (m_list == nullptr || entry < 0 || entry >= m_state.GetEntryCount()) return;
  m_list->SetItemText(entry, 1, MatchColumnText(m_state.GetEntries()[static_cast<std::size_t>(entry)]));
}

// Writes every row again, not just one, so that the list, the counts and the pictures all agree
// with m_state.
void CMediaReconnectDlg::ShowAllMatches() {
  for (int i = 0; i < m_state.GetEntryCount(); ++i) ShowMatchInList(i);
  UpdateCounts(m_state.GetMatchedCount());
  ShowImages();
}

void CMediaReconnectDlg::AutoLocate() {
  CProgressWindow progress(GetSafeHwnd());
  progress.Reset(LoadSkinText(kMatchingTitle));
  // The first callback reports progress and can stop the search. The second redraws everything and
  // selects the given entry while the search is still running.
  m_state.AutoLocate(
      [&progress](int percent) { return progress.SetPos(static_cast<DWORD>(percent), 100) != FALSE; },
      [this](int entry) {
        ShowAllMatches();
        SelectEntry(entry);
      });
  // Read before the redraw, so that the entry current at the end of the search is the one selected
  // again.
  const int current = m_state.GetCurrentEntry();
  ShowAllMatches();
  SelectEntry(current);
}

void CMediaReconnectDlg::ManualLocate() {
  const int entry = m_state.GetCurrentEntry();
  // BeginLocate sets up the search for this entry, so it must succeed before the search's original
  // path is read below.
  if (entry < 0 || entry >= m_state.GetEntryCount() || !m_state.BeginLocate(entry)) return;
  const std::string original = m_state.GetOriginalPathOfSearch();
  const std::string folder = FolderOf(original);
  // The chooser starts in the folder where the missing file used to be.
  auto dialog = std::make_unique<CEFileDialog>(this, true, "*.*", folder.c_str(), "*.*");
  dialog->SetSearcher(this);
  dialog->SetMissingImage(m_library.GetThumbnailImage(m_state.GetEntries()[static_cast<std::size_t>(entry)].mediaId));
  const INT_PTR result = m_runFileDialog(*dialog);
  dialog.reset();
  // The match is taken from m_state, not from the chooser. It is applied only when the chooser
  // ended with OK and a match was found.
  const std::string match = m_state.GetMatch();
  if (result != IDOK || match.empty()) return;
  m_state.ApplyMatch();
  ShowAllMatches();
}

// Runs for both answers, so the media view is reloaded after Cancel as well.
void CMediaReconnectDlg::Commit(bool reconnect) {
  m_state.Commit(reconnect);
  m_host.ReloadMediaView();
}

bool CMediaReconnectDlg::DeleteAll() {
  // The removal is checked before anything changes: a refused one leaves
  // every record as it was.
  for (int i = 0; i < m_state.GetEntryCount(); ++i) {
    // One watched folder refuses the whole removal: if only the last of ten entries lies in one,
    // none of the ten is deleted.
    if (m_host.IsFolderWatched(FolderOf(m_state.GetOriginalPath(i)))) {
      MessageBox(GetSafeHwnd(), LoadSkinText(kMonitoredFolderRefusal), {}, MB_OK);
      return false;
    }
  }
  m_host.ShowWaitCursor(true);
  // Comes before the host deletes the records, while the entries still refer to existing ones.
  m_state.PrepareRemoval();
  const bool removed = m_host.DeleteMediaItems(m_state.GetEntryIds());
  // The tree is refreshed and the cursor restored whether or not the deletion succeeded.
  m_host.RefreshMediaTree(0);
  m_host.ShowWaitCursor(false);
  return removed;
}

void CMediaReconnectDlg::OnOK() {
  // The state is committed before the base class closes the dialog.
  Commit(true);
  CDialogBase::OnOK();
}

void CMediaReconnectDlg::OnCancel() {
  // Cancel passes false, so the state is told to finish without reconnecting.
  Commit(false);
  CDialogBase::OnCancel();
}

BOOL CMediaReconnectDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_RECONNECT_AUTO:
      AutoLocate();
      return TRUE;
    case IDC_RECONNECT_MANUAL:
      ManualLocate();
      return TRUE;
    case IDC_RECONNECT_DELETE:
      // Closes directly instead of through OnCancel, which would run Commit on entries just
      // deleted. After a refusal the dialog stays open.
      if (DeleteAll()) EndDialog(IDCANCEL);
      return TRUE;
    default:
      return CDialogBase::OnCommand(wParam, lParam);
  }
}

LRESULT CMediaReconnectDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PREVIEW_NOTIFY) {
    // wParam carries the row, which is also the entry index. A value such as -1 is dropped by the
    // range check in SelectEntry.
    SelectEntry(static_cast<int>(wParam));
    return 0;
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}
