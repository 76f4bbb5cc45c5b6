/*
 * Shows library media of one kind as report rows. m_items is the real content, and Refill rebuilds
 * the rows from it in the same order, so a row number is also an index into m_items. Adding,
 * moving and deleting rely on this: they change m_items first and then call Refill. Media enter
 * through AddItems, either from the window or from a drop, and the cell texts come from FieldText.
 * The music and document views differ in their kind and column table.
 */
#include "export/backup/export_list_views.h"

#include <algorithm>
#include <cstdio>

#include "browser/collection/collection_host.h"
#include "browser/collection/collection_list.h"
#include "burning/manager/views/data_cd_view.h"
#include "library/default_field_table.h"
#include "skin/pages/prompt_dlg.h"
#include "skin/pages/skin_resources.h"

namespace {

// Default field slots of the library's tag table.
constexpr int kSlotFileType = 0;
constexpr int kSlotArtist = 1;
// Maps slots to negative numbers so that they can't clash with field numbers: slot 1 becomes -2,
// and FieldText turns it back with -(-2) - 1 = 1. The extra one keeps slot 0 apart from field 0.
constexpr int SlotField(int slot) { return -slot - 1; }

constexpr CExportListView::SColumn kMusicColumns[] = {
    {13017, 60, LVCFMT_LEFT, kExportFieldFilename},
    {13018, 160, LVCFMT_LEFT, kExportFieldDuration},
    {13002, 120, LVCFMT_LEFT, SlotField(kSlotArtist)},
    {13014, 100, LVCFMT_RIGHT, kExportFieldAlbum},
};
constexpr CExportListView::SColumn kDocColumns[] = {
    {13020, 120, LVCFMT_LEFT, kExportFieldFilename},  {13021, 100, LVCFMT_RIGHT, kExportFieldSize},
    {13022, 120, LVCFMT_LEFT, SlotField(kSlotFileType)}, {13004, 120, LVCFMT_LEFT, kExportFieldModified},
    {13005, 180, LVCFMT_LEFT, kExportFieldPath},
};

constexpr DWORD kExportListExStyle = 0x2020;

// Accepts either slash: "a/b\c.mp3" gives "c.mp3". A path without a slash comes back whole, one
// ending in a slash gives an empty name.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The column table is not copied, so it must outlive the view; the two tables above are static.
CExportListView::CExportListView(std::int32_t kind, const SColumn* columns, int columnCount)
    : m_kind(kind), m_columns(columns), m_columnCount(columnCount),
      m_items(std::make_unique<CCollectionList>(nullptr, nullptr)) {}

CExportListView::~CExportListView() {
  // Revoked while the window it belongs to still exists.
  GetDropTarget().Revoke();
  DestroyWindow();
}

void CExportListView::InitView() {
  // Existing columns are removed below before new ones are inserted, so a second call does not
  // double them.
  SetExtendedStyle(kExportListExStyle);
  while (GetColumnCount() > 0) DeleteColumn(0);
  for (int i = 0; i < m_columnCount; ++i) {
    InsertColumn(i, LoadSkinText(m_columns[i].textId), m_columns[i].format, m_columns[i].width);
  }
  CDataAudioBaseView::InitView();
}

std::string CExportListView::FieldText(std::int32_t id, int field) const {
  // The callback receives the resolved index, but the fallback switch below tests the original
  // field. Without a callback, slot columns such as the artist therefore stay empty, as do album
  // and modification time.
  const int resolved = field < 0 ? DefaultFieldIndex(-field - 1) : field;
  if (m_fieldText) return m_fieldText(id, resolved);
  if (!m_host) return {};
  CollectionMediaFacts facts;
  if (!m_host->GetMedia().GetMediaFacts(id, &facts)) return {};
  switch (field) {
    case kExportFieldFilename: return FileNameOf(facts.path);
    case kExportFieldPath: return facts.path;
    case kExportFieldSize: return FormatKilobytes(facts.fileSize);
    case kExportFieldDuration: {
      // Negative durations count as zero and parts of a second are dropped. 185400 ms is 185 s,
      // shown as "3:05"; hours are not split off, so 3723000 ms shows as "62:03".
      const std::int64_t seconds = std::max<std::int64_t>(facts.durationMs, 0) / 1000;
      char text[32];
      std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                    static_cast<long long>(seconds % 60));
      return text;
    }
    default: return {};
  }
}

bool CExportListView::Contains(std::int32_t id) const {
  for (int i = 0; i < m_items->GetCount(); ++i) {
    if (m_items->GetAt(i)->libraryId == id) return true;
  }
  return false;
}

// Without a host nothing is accepted.
bool CExportListView::AcceptsKind(std::int32_t id) const {
  return m_host && m_host->GetMedia().GetMediaKind(id) == m_kind;
}

void CExportListView::AddItems(std::vector<std::int32_t>& ids) {
  if (!m_host || ids.empty()) return;
  // The leading count is not relied on: a negative one becomes 0, and {5, 11, 12} is cut to the
  // two ids that are present.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(ids[0], 0)), ids.size() - 1);
  // Media whose files are gone go to the main frame in one batch and are
  // left out; a media whose file came back has its mark cleared by the check.
  std::vector<std::int32_t> missing;
  for (std::size_t i = 1; i <= count; ++i) {
    if (m_host->GetMedia().CheckMissing(ids[i])) missing.push_back(ids[i]);
  }
  if (!missing.empty()) {
    for (std::size_t i = 1; i <= count; ++i) {
      // The mark -1 makes the adding loop below skip the id. It must be set before the batch is
      // moved away to the host.
      if (std::find(missing.begin(), missing.end(), ids[i]) != missing.end()) ids[i] = -1;
    }
    m_host->ReportMissingMedia(std::move(missing));
  }
  bool quiet = false;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::int32_t id = ids[i];
    if (id < 0 || !AcceptsKind(id)) continue;
    // Items appended earlier in this same call are found too, so an id that occurs twice in ids is
    // prompted for as well. After "OK for all" further duplicates are passed over silently.
    if (Contains(id)) {
      if (!quiet && m_host->ShowPrompt(this, 13145, m_host->GetMedia().GetMediaPath(id)) == IDC_PROMPT_OK_FOR_ALL) {
        quiet = true;
      }
      continue;
    }
    CCollectionItem item;
    item.libraryId = id;
    item.kind = m_kind;
    m_items->Append(item, false);
  }
  // One rebuild for the whole batch. It also runs when nothing was added, so the change notice
  // goes out then too.
  Refill();
  m_host->ClearViewSelection();
}

// Each row's item data points at an item owned by m_items, which is why the rows have to be
// rebuilt whenever that list changes. Drawing is off meanwhile, and the Invalidate at the end
// repaints what was held back.
int CExportListView::Refill() {
  SetRedraw(FALSE);
  DeleteAllItems();
  for (int i = 0; i < m_items->GetCount(); ++i) {
    CCollectionItem* item = m_items->GetAt(i);
    const int row = InsertItem(i, FieldText(item->libraryId, m_columns[0].field));
    SetItemData(row, reinterpret_cast<LPARAM>(item));
    for (int c = 1; c < m_columnCount; ++c) SetItemText(row, c, FieldText(item->libraryId, m_columns[c].field));
  }
  SetRedraw(TRUE);
  Invalidate();
  NotifyChanged();
  return GetItemCount();
}

// A negative row just clears the selection.
void CExportListView::MoveItemsTo(int row) {
  if (row < 0) {
    SetItemState(-1, 0, LVIS_SELECTED);
    return;
  }
  const int rows = GetItemCount();
  if (rows == 0) return;
  // A drop below the last row is taken as one on the last row: with 5 rows, row 5 becomes 4.
  if (row >= rows) row = rows - 1;
  std::vector<int> selected;
  for (int r = GetNextItem(-1, LVNI_SELECTED); r >= 0; r = GetNextItem(r, LVNI_SELECTED)) {
    if (r == row) return;  // the target is part of the selection: nothing moves
    selected.push_back(r);
  }
  if (selected.empty()) return;
  m_items->Move(selected, row, static_cast<int>(selected.size()), false);
  SetItemState(-1, 0, LVIS_SELECTED);
  Refill();
}

void CExportListView::DeleteSelected() {
  int removed = 0;
  for (int r = GetNextItem(-1, LVNI_SELECTED); r >= 0; r = GetNextItem(r, LVNI_SELECTED)) {
    // The rows stay in place until Refill while m_items shrinks, so each index is lowered by the
    // number already removed. Selected rows 1, 3 and 4 are removed at 1, 2 and 2.
    m_items->RemoveAt(r - removed, false);
    ++removed;
  }
  if (removed == 0) return;
  Refill();
  NotifySelection();
}

// Unlike Refill, this does not call NotifyChanged.
void CExportListView::ClearAll() {
  m_items->Clear();
  DeleteAllItems();
}

// Both conditions are needed: a file list dragged from elsewhere lacks the library's drag flag and
// is shown as refused.
LRESULT CExportListView::OnDragOver(COleDropInfo* info) {
  const bool libraryDrag = m_host && m_host->IsDragFlagSet(BrowserDragKind::kThumbnailView);
  return libraryDrag && info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(CF_HDROP)
             ? DROPEFFECT_COPY
             : DROPEFFECT_NONE;
}

LRESULT CExportListView::OnDrop(COleDropInfo* info) {
  if (!m_host) return 0;
  if (!m_host->IsDragFlagSet(BrowserDragKind::kThumbnailView) || !info || !info->m_pDataObject ||
      !info->m_pDataObject->IsDataAvailable(CF_HDROP)) {
    return 1;
  }
  // The dropped file list is not read. It just shows that the drag carries files; the ids come
  // from the library's selection, and AddItems leaves out other kinds.
  std::vector<std::int32_t> ids = m_host->GetLibrarySelection();
  if (ids.empty()) return 0;  // no library view
  AddItems(ids);
  return 1;
}

CAudioExportView::CAudioExportView()
    : CExportListView(kCollectionKindAudio, kMusicColumns, static_cast<int>(std::size(kMusicColumns))) {}

void CAudioExportView::OnLButtonDown(UINT flags, POINT point) {
  // The host is null until SetHost was called; the click is still handled then.
  if (Host()) Host()->ClearViewSelection();
  SetFocus();
  CExportListView::OnLButtonDown(flags, point);
}

CDocExportView::CDocExportView()
    : CExportListView(kCollectionKindDocument, kDocColumns, static_cast<int>(std::size(kDocColumns))) {}
