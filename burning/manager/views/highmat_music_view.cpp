/*
 * Lists the audio items of a HighMAT document and turns drops, deletions and column clicks into
 * changes of that document or of the row order. Additions go to the document by path and removals
 * by id; Refill then rebuilds the rows from it. Each row's item data is a raw pointer to the
 * document's item, which ItemOfRow and Sort cast back, so after a removal the rows must be rebuilt
 * before they are read again. Without a document Refill leaves the list empty.
 */
#include "burning/manager/views/highmat_music_view.h"

#include <algorithm>
#include <memory>

#include "browser/collection/collection_messages.h"
#include "burning/manager/views/burn_view_hooks.h"
#include "burning/manager/views/mpv_base_view.h"
#include "burning/manager/views/mpv_views.h"
#include "burning/project/highmat_document.h"
#include "platform/shell/shell_pidl.h"
#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/gdi/system_image_list.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "skin/pages/prompt_dlg.h"
#include "skin/pages/skin_resources.h"

namespace highmat_view {

struct SColumn {
  UINT textId;
  int width;
  int format;
};
constexpr SColumn kColumns[] = {
    {13000, 180, LVCFMT_LEFT}, {13018, 160, LVCFMT_LEFT}, {13002, 120, LVCFMT_LEFT}, {13014, 100, LVCFMT_RIGHT}};

constexpr std::size_t kMaxDroppedPath = 260;
constexpr UINT kNotHighMatText = 13019;
constexpr UINT kCapacityText = 13007;

std::string WithoutExtension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Needs only operator<, so one template serves numbers and strings; values of which neither is
// less give 0. Strings compare by character code: "Zebra" comes before "apple".
template <class T>
int ThreeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace highmat_view

CHighMATMusicView::CHighMATMusicView() = default;

// The window goes while this class is still whole; by the time the base destructor runs, virtual
// calls no longer reach its overrides.
CHighMATMusicView::~CHighMATMusicView() { DestroyWindow(); }

// Only stores the pointers. The rows keep pointing at the previous document's items until Refill
// runs.
void CHighMATMusicView::SetDocument(CHighMATDocument* document, CBurnProject* project) {
  m_document = document;
  m_project = project;
}

void CHighMATMusicView::InitView() {
  while (GetColumnCount() > 0) DeleteColumn(0);
  for (int i = 0; i < static_cast<int>(std::size(highmat_view::kColumns)); ++i) {
    const highmat_view::SColumn& column = highmat_view::kColumns[i];
    InsertColumn(i, LoadSkinText(column.textId), column.format, column.width);
  }
  CDataBaseView::InitView();
}

// Cuts after the first backslash and at the last dot: "Music\Live.One.mp3" gives "Live.One".
// Without a backslash the whole path counts as the name.
std::string CHighMATMusicView::NameOfDiscPath(const std::string& discPath) {
  const std::size_t slash = discPath.find('\\');
  return highmat_view::WithoutExtension(slash == std::string::npos ? discPath : discPath.substr(slash + 1));
}

const CAudioTrackItem* CHighMATMusicView::ItemOfRow(int row) const {
  return reinterpret_cast<const CAudioTrackItem*>(GetItemData(row));
}

int CHighMATMusicView::Refill() {
  SetRedraw(FALSE);
  DeleteAllItems();
  // Counts the rows whose source exists, which is also the place for the next such row. With A
  // present, B gone and C present, A goes to 0, B to 1, and C to 1 again, pushing B to 2.
  int present = 0;
  if (m_document) {
    for (std::size_t i = 0; const CAudioTrackItem* item = m_document->GetFile(i); ++i) {
      if (item->kind != kHighMatAudio) continue;
      FileStatus status;
      const bool exists = QueryFileStatus(item->sourcePath, &status);
      const int row = InsertItem(exists ? present++ : GetItemCount(), NameOfDiscPath(item->discPath),
                                 GetSystemIconIndex(item->sourcePath, false));
      SetItemText(row, 1, FormatTrackTime(ItemFileInfo(*item).lDuration));
      SetItemText(row, 2, item->artist);
      SetItemText(row, 3, item->album);
      SetItemData(row, reinterpret_cast<LPARAM>(item));
    }
  }
  NotifyChanged();
  SetRedraw(TRUE);
  Invalidate();
  return GetItemCount();
}

int CHighMATMusicView::AddDroppedFiles(const std::vector<BYTE>& drop) {
  if (!m_document) return 0;
  bool missingForAll = false, duplicateForAll = false, notHighMatForAll = false, refusedForAll = false;
  auto prompt = [this](bool* forAll, UINT textId, const std::string& path) {
    if (*forAll) return;
    const std::unique_ptr<CPromptDlg> dialog =
        path.empty() ? std::make_unique<CPromptDlg>(textId) : std::make_unique<CPromptDlg>(textId, path);
    // Once set, the flag silences later refusals of the same kind in this drop; the other kinds
    // still prompt.
    if (dialog->DoModal(this) == IDC_PROMPT_OK_FOR_ALL) *forAll = true;
  };
  int answer = 1;
  const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr);
  for (UINT i = 0; i < count; ++i) {
    std::string path;
    if (!DragQueryFile(drop, i, &path)) continue;
    // A path of more than 260 characters is not resolved. It stays empty, AddFile is skipped, and
    // the initial E_FAIL leads to the general refusal at the end of the chain.
    const std::string resolved =
        path.size() <= highmat_view::kMaxDroppedPath ? CShellPidl(path, GetSafeHwnd()).GetPath() : std::string();
    HRESULT hr = E_FAIL;
    std::uint32_t id = 0;
    if (!resolved.empty()) hr = m_document->AddFile(kHighMatAudio, resolved, &id);
    if (SUCCEEDED(hr)) continue;
    // A full disc refuses the remaining files too, so the loop ends here instead of prompting for
    // each. The break still reaches Refill, which shows the files added before.
    if (hr == BURN_E_TOO_MANY_FILES) {
      MessageBox(GetSafeHwnd(), LoadSkinText(highmat_view::kCapacityText), kAppTitle, MB_OK | MB_ICONERROR);
      answer = 0;
      break;
    }
    if (hr == BURN_E_UNSUPPORTED_FORMAT) {
      prompt(&notHighMatForAll, highmat_view::kNotHighMatText, path);
    } else if (hr == BURN_E_FILE_MISSING) {
      prompt(&missingForAll, 13006, std::string());
    } else if (hr == BURN_E_DUPLICATE_FILE) {
      prompt(&duplicateForAll, 13145, path);
    } else {
      prompt(&refusedForAll, 13008, std::string());
    }
  }
  Refill();
  return answer;
}

LRESULT CHighMATMusicView::OnDragOver(COleDropInfo* info) {
  const BurnViewHooks& hooks = GetBurnViewHooks();
  // An unset hook counts as no library drag, so the drop is refused.
  const bool libraryDrag = hooks.isLibraryDragRunning && hooks.isLibraryDragRunning();
  // Move for the media tree's drag, which offers only that; the thumbnail
  // view offers only copy, and the drop layer keeps what the source offers.
  return libraryDrag && info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(CF_HDROP)
             ? DROPEFFECT_MOVE | DROPEFFECT_COPY
             : DROPEFFECT_NONE;
}

void CHighMATMusicView::DeleteSelected() {
  // The ids are collected before anything is removed, because the rows lead to the items through
  // pointers that a removal can leave dangling.
  std::vector<std::uint32_t> ids;
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
    if (const CAudioTrackItem* item = ItemOfRow(row)) ids.push_back(static_cast<std::uint32_t>(item->id));
  }
  if (m_document) {
    for (std::uint32_t id : ids) m_document->RemoveItem(id);
  }
  if (IsReadOnly()) {
    if (CWindow* parent = GetParent()) parent->SendMessage(WM_COLLECTION_ITEMS_REMOVED, 0, 0);
  }
  Refill();
  NotifySelection();
}

int CHighMATMusicView::CompareItems(const CAudioTrackItem& a, const CAudioTrackItem& b, int column) {
  using highmat_view::ThreeWay;
  switch (column) {
    case 0: return ThreeWay(highmat_view::WithoutExtension(a.discPath), highmat_view::WithoutExtension(b.discPath));
    case 1: return ThreeWay(ItemFileInfo(a).lDuration, ItemFileInfo(b).lDuration);
    case 2: return ThreeWay(a.artist, b.artist);
    case 3: return ThreeWay(a.album, b.album);
    default: return 0;
  }
}

void CHighMATMusicView::Sort() {
  SortRowsByData([this](LPARAM a, LPARAM b, int column) {
    return CompareItems(*reinterpret_cast<const CAudioTrackItem*>(a), *reinterpret_cast<const CAudioTrackItem*>(b), column);
  });
}

BOOL CHighMATMusicView::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_MPVMUSIC_SELECT_ALL: SelectAll(); return TRUE;
    case ID_MPVMUSIC_DELETE: DeleteSelected(); return TRUE;
    default: return CDataBaseView::OnCommand(wParam, lParam);
  }
}

BOOL CHighMATMusicView::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  if (header->code == LVN_BEGINDRAG) {
    // Rows are not reordered here: a drag from a row does nothing.
    *result = 0;
    return TRUE;
  }
  return CDataBaseView::OnNotifyReflect(header, result);
}
