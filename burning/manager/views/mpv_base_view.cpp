/*
 * Shows the items of one asset type from a disc document, in a music or a file layout chosen by
 * the family given to the constructor. Drops and deletions change the document first, and Refill
 * then rebuilds the rows through InsertRow. A row's item data is the address of the document's own
 * item, so ItemOfRow and Sort depend on that item staying alive until the next Refill. Helpers at
 * the top derive the type name, icon, date, time and size texts; the type lookup is shared by
 * drawing and sorting.
 */
#include "burning/manager/views/mpv_base_view.h"

#include <sys/stat.h>

#include <QMimeDatabase>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "browser/collection/collection_messages.h"
#include "burning/manager/views/burn_view_hooks.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/project/burn_project.h"
#include "burning/project/disc_name_rules.h"
#include "burning/project/mpv_document.h"
#include "platform/shell/shell_pidl.h"
#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/gdi/system_image_list.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/text.h"
#include "skin/pages/prompt_dlg.h"
#include "skin/pages/skin_resources.h"

namespace mpv_view {

struct SColumn {
  UINT textId;
  int width;
  int format;
};
// The order of these entries sets the column indexes that InsertRow writes and CompareItems
// switches on, so a column moved here must be moved there too.
constexpr SColumn kMusicColumns[] = {
    {13000, 180, LVCFMT_LEFT}, {13018, 160, LVCFMT_LEFT}, {13002, 120, LVCFMT_LEFT}, {13014, 100, LVCFMT_RIGHT}};
constexpr SColumn kFileColumns[] = {{13020, 120, LVCFMT_LEFT},
                                    {13021, 100, LVCFMT_RIGHT},
                                    {13022, 120, LVCFMT_LEFT},
                                    {13004, 120, LVCFMT_LEFT},
                                    {13005, 180, LVCFMT_LEFT}};

constexpr std::size_t kMaxDroppedPath = 260;

// A dot before the last slash belongs to a folder: "/a.b/readme" has no extension. The result
// comes without the dot.
std::string ExtensionOf(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot + 1);
}

std::string WithoutExtension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Gives local time, or an empty text when the time cannot be converted.
std::string DateText(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&time, &local)) return {};
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) ? std::string(text) : std::string();
}

std::string FormatWithPath(UINT textId, const std::string& path) {
  return FillPlaceholders(LoadSkinText(textId), {path});
}

// The desktop's type name and icon of a file by its extension (cached: a
// list holds a handful of types).
struct STypeInfo {
  std::string name;
  // -1: no icon found yet, which makes TypeOfName try the next fallback.
  int icon = -1;
};

// The key is the upper-case extension, so "a.txt" and "b.TXT" share one entry. The lookup goes by
// name alone and works for files that are gone. An extension unknown to the desktop, say "qqq", is
// called "QQQ File", and a name without one is "File"; the icon falls back from the type's own to
// its generic one and then to plain text. The returned reference stays valid as the cache grows,
// since unordered_map never moves its elements, so a caller may hold two at once.
const STypeInfo& TypeOfName(const std::string& name) {
  static std::unordered_map<std::string, STypeInfo> cache;
  const std::string key = ToUpperAscii(ExtensionOf(name));
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  static const QMimeDatabase mimes;
  STypeInfo info;
  const QMimeType type = mimes.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
  if (type.isValid() && !type.isDefault()) {
    info.name = type.comment().toStdString();
    info.icon = GetSystemThemeIconIndex(type.iconName().toStdString(), -1);
    if (info.icon < 0) info.icon = GetSystemThemeIconIndex(type.genericIconName().toStdString(), -1);
  }
  if (info.name.empty()) info.name = key.empty() ? std::string("File") : key + " File";
  if (info.icon < 0) info.icon = GetSystemThemeIconIndex("text-x-generic", -1);
  return cache.emplace(key, std::move(info)).first->second;
}

template <class T>
int ThreeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace mpv_view

// Negative times count as 0. The division rounds down, so 999 ms gives frame 74 and never 75.
// Minutes do not roll over into hours: 3,600,000 ms is "60:00.00".
std::string FormatTrackTime(int milliseconds) {
  const int ms = std::max(milliseconds, 0);
  const int seconds = ms / 1000;
  const int frames = (ms % 1000) * 75 / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d.%02d", seconds / 60, seconds % 60, frames);
  return text;
}

// A started sector counts in full: 1 byte gives 2,048 bytes, or 2 KB, while 0 stays 0.
std::string FormatSectorKilobytes(std::uint64_t bytes) {
  // Whole sectors, then the list's KB text (a whole number of KB already).
  return FormatKilobytes((bytes / 2048 + (bytes % 2048 ? 1 : 0)) * 2048);
}

CMpvBaseView::CMpvBaseView(const SFamily& family) : m_family(family) {}

CMpvBaseView::~CMpvBaseView() { DestroyWindow(); }

// Only stores the pointers; the rows change with the next Refill.
void CMpvBaseView::SetDocument(CMpvDocument* document, CBurnProject* project) {
  m_document = document;
  m_project = project;
}

void CMpvBaseView::InitView() {
  while (GetColumnCount() > 0) DeleteColumn(0);
  // Generic because the two layouts are arrays of different lengths; taking them by reference
  // keeps the length for std::size.
  auto insert = [this](const auto& columns) {
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i) {
      InsertColumn(i, LoadSkinText(columns[i].textId), columns[i].format, columns[i].width);
    }
  };
  if (m_family.musicColumns) {
    insert(mpv_view::kMusicColumns);
  } else {
    insert(mpv_view::kFileColumns);
  }
  CDataBaseView::InitView();
}

const CMpvItem* CMpvBaseView::ItemOfRow(int row) const {
  return reinterpret_cast<const CMpvItem*>(GetItemData(row));
}

// The short name is used only when the project's file system flags are exactly 2; for another
// value, or without a project, it is the disc name. The music layout drops the extension.
std::string CMpvBaseView::NameOf(const CMpvItem& item) const {
  const bool isoOnly = m_project && m_project->GetFileSystemFlags() == 2;
  const std::string& name = isoOnly ? item.shortName : item.discName;
  return m_family.musicColumns ? mpv_view::WithoutExtension(name) : name;
}

void CMpvBaseView::InsertRow(int index, const CMpvItem& item, bool exists) {
  const std::string& source = item.sourcePath;
  // The source describes the row only if it exists and has the extension of the disc name. With a
  // source "a.wav" listed as "a.mp3", type and icon come from the disc name, and the file's own
  // icon is not asked for.
  const bool sameType =
      exists && EqualsNoCase(mpv_view::ExtensionOf(source), mpv_view::ExtensionOf(item.discName));
  const mpv_view::STypeInfo& type = mpv_view::TypeOfName(sameType ? source : item.discName);
  int icon = type.icon;
  if (sameType) {
    const int own = GetSystemIconIndex(source, false);
    if (own >= 0) icon = own;
  }
  const int row = InsertItem(index, NameOf(item), icon);
  if (m_family.musicColumns) {
    SetItemText(row, kTimeColumn, FormatTrackTime(item.durationMs));
    SetItemText(row, 2, item.creatorText);
    SetItemText(row, 3, item.albumText);
  } else {
    SetItemText(row, kSizeColumn, FormatSectorKilobytes(item.status.size));
    SetItemText(row, kTypeColumn, exists ? type.name : LoadSkinText(13023));
    struct stat info {};
    // The date is read from the file now, while the size comes from the item's stored status. A
    // file that is gone therefore keeps its size but has an empty date.
    if (exists && ::stat(source.c_str(), &info) == 0) SetItemText(row, kDateColumn, mpv_view::DateText(info.st_mtime));
    SetItemText(row, kPathColumn, source);
  }
  SetItemData(row, reinterpret_cast<LPARAM>(&item));
}

int CMpvBaseView::Refill() {
  SetRedraw(FALSE);
  DeleteAllItems();
  // The next position for a row whose source exists. With A present, B gone and C present, C is
  // inserted at 1 and moves B down to 2.
  int present = 0;
  bool any = false;
  if (m_document) {
    for (std::uint32_t i = 0; const CMpvItem* item = m_document->GetItem(i); ++i) {
      any = true;
      if (item->assetType != m_family.assetType) continue;
      FileStatus status;
      const bool exists = QueryFileStatus(item->sourcePath, &status);
      // Files that are gone go to the end, the others keep document order.
      InsertRow(exists ? present++ : GetItemCount(), *item, exists);
      NotifyChanged();
    }
  }
  if (!any) NotifyChanged();
  SetRedraw(TRUE);
  Invalidate();
  return GetItemCount();
}

int CMpvBaseView::AddDroppedFiles(const std::vector<BYTE>& drop) {
  if (!m_document) return 0;
  bool missingForAll = false, duplicateForAll = false, refusedForAll = false;
  // Each refusal has its own "OK for all" for this drop.
  auto prompt = [this](bool* forAll, UINT textId, const std::string& path) {
    if (*forAll) return;
    const std::unique_ptr<CPromptDlg> dialog =
        path.empty() ? std::make_unique<CPromptDlg>(textId) : std::make_unique<CPromptDlg>(textId, path);
    if (dialog->DoModal(this) == IDC_PROMPT_OK_FOR_ALL) *forAll = true;
  };
  const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr);
  for (UINT i = 0; i < count; ++i) {
    std::string path;
    if (!DragQueryFile(drop, i, &path)) continue;
    if (!IsAcceptableFile(path)) continue;
    // A path over 260 characters is left unresolved; the empty result skips AddFile, and E_FAIL
    // ends in the general refusal.
    const std::string resolved =
        path.size() <= mpv_view::kMaxDroppedPath ? CShellPidl(path, GetSafeHwnd()).GetPath() : std::string();
    HRESULT hr = E_FAIL;
    std::uint32_t id = 0;
    if (!resolved.empty()) hr = m_document->AddFile(resolved, m_family.assetType, &id);
    if (SUCCEEDED(hr)) {
      // Refilled after each added file, so a prompt for a later one opens over a list that already
      // shows it.
      Refill();
    } else if (hr == BURN_E_FILE_MISSING) {
      prompt(&missingForAll, 13006, std::string());
    } else if (hr == BURN_E_DUPLICATE_FILE) {
      prompt(&duplicateForAll, 13145, path);
    } else {
      prompt(&refusedForAll, 13008, std::string());
    }
  }
  return 1;
}

LRESULT CMpvBaseView::OnDragOver(COleDropInfo* info) {
  // Families that also take drags from outside the library leave the decision to the base class.
  if (!m_family.libraryDragsOnly) return CDataBaseView::OnDragOver(info);
  const BurnViewHooks& hooks = GetBurnViewHooks();
  const bool libraryDrag = hooks.isLibraryDragRunning && hooks.isLibraryDragRunning();
  // Move for the media tree's drag, which offers only that; the thumbnail
  // view offers only copy, and the drop layer keeps what the source offers.
  return libraryDrag && info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(CF_HDROP)
             ? DROPEFFECT_MOVE | DROPEFFECT_COPY
             : DROPEFFECT_NONE;
}

void CMpvBaseView::DeleteSelected() {
  // Ids first, removal second: the selection is walked through item pointers that must still be
  // valid.
  std::vector<std::uint32_t> ids;
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
    if (const CMpvItem* item = ItemOfRow(row)) ids.push_back(item->id);
  }
  if (m_document) {
    for (std::uint32_t id : ids) m_document->RemoveItem(kMpvListItems, id);
  }
  // SendMessage returns only after the parent has handled the message. The parent finds the
  // document already reduced, while this list is rebuilt just after.
  if (IsReadOnly()) {
    if (CWindow* parent = GetParent()) parent->SendMessage(WM_COLLECTION_ITEMS_REMOVED, 0, 0);
  }
  Refill();
  NotifySelection();
}

// Compares the values behind the cells rather than their texts, so 900 KB sorts before 1,000 KB.
// Size and date come from the stored status, which means sorting reads no files. An unknown column
// makes all items equal.
int CMpvBaseView::CompareItems(const CMpvItem& a, const CMpvItem& b, int column) const {
  using mpv_view::ThreeWay;
  switch (column) {
    case 0: return ThreeWay(mpv_view::WithoutExtension(a.discName), mpv_view::WithoutExtension(b.discName));
    case 1:
      return m_family.musicColumns ? ThreeWay(a.durationMs, b.durationMs) : ThreeWay(a.status.size, b.status.size);
    case 2:
      return m_family.musicColumns
                 ? ThreeWay(a.creatorText, b.creatorText)
                 : ThreeWay(mpv_view::TypeOfName(a.sourcePath).name, mpv_view::TypeOfName(b.sourcePath).name);
    case 3:
      return m_family.musicColumns ? ThreeWay(a.albumText, b.albumText) : ThreeWay(a.status.written, b.status.written);
    case 4: return ThreeWay(a.sourcePath, b.sourcePath);
    default: return 0;
  }
}

void CMpvBaseView::Sort() {
  SortRowsByData([this](LPARAM a, LPARAM b, int column) {
    return CompareItems(*reinterpret_cast<const CMpvItem*>(a), *reinterpret_cast<const CMpvItem*>(b), column);
  });
}

BOOL CMpvBaseView::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  switch (header->code) {
    case LVN_BEGINDRAG:
      // Rows are not reordered here: a drag from a row does nothing.
      *result = 0;
      return TRUE;
    case NM_CUSTOMDRAW: {
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
      // The list asks for drawing instructions in stages: the answer to the first one requests a
      // notification for each item, without which the item stage below would not arrive. There,
      // unselected rows get black text and selected ones keep the control's colour.
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return TRUE;
      }
      if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const int row = static_cast<int>(draw->nmcd.dwItemSpec);
        if (!(GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)) draw->clrText = RGB(0, 0, 0);
        *result = CDRF_DODEFAULT;
        return TRUE;
      }
      return FALSE;
    }
    default: return CDataBaseView::OnNotifyReflect(header, result);
  }
}
