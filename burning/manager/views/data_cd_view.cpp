/*
 * Shows the children of one project folder as rows and turns user actions into changes of the
 * project's node tree. Fill() makes a folder the shown one, builds its rows, sorts them and fits
 * the name column; adding, deleting, renaming and moving change the project first and then refill.
 * Each row's item data is a bare node pointer, so rows must be refilled after nodes are deleted
 * and before their data is read again. A drag collects its nodes at the start, UpdateDropTarget()
 * tracks the target during moves, and MoveDraggedNodes() uses both at the release. The parent
 * hears of changes through WM_DISC_CHANGED.
 */
#include "burning/manager/views/data_cd_view.h"

#include <sys/stat.h>

#include <QMimeDatabase>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "browser/collection/collection_messages.h"
#include "burning/manager/dialogs/file_existed_info_dlg.h"
#include "burning/manager/dialogs/file_info_dlg.h"
#include "burning/manager/views/burn_view_hooks.h"
#include "burning/manager/views/directory_tree.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "idl/messages.h"
#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/gdi/system_image_list.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "resources/strings/app_title.h"
#include "skin/pages/prompt_dlg.h"
#include "skin/pages/skin_resources.h"

namespace {

struct FileColumn {
  UINT textId;
  int width;
  int format;
};
// The order fixes the column numbers: the constants below and the literal 4 used for the source
// path index this table, so an inserted column shifts them. The first width is also the lower
// limit in FitNameColumn().
constexpr FileColumn kFileColumns[] = {{13020, 120, LVCFMT_LEFT},
                                       {13021, 100, LVCFMT_RIGHT},
                                       {13022, 120, LVCFMT_LEFT},
                                       {13004, 120, LVCFMT_LEFT},
                                       {13005, 180, LVCFMT_LEFT}};
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

bool IsFolderNode(const CBurnNode* node) { return (node->GetFlags() & (kNodeFolder | kNodeRoot)) != 0; }
bool IsImported(const CBurnNode* node) { return (node->GetFlags() & kNodeImported) != 0; }
bool IsFixed(const CBurnNode* node) { return (node->GetFlags() & kNodeFixed) != 0; }

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only A to Z and compares the rest as unsigned bytes, so UTF-8 letters outside ASCII sort
// after the ASCII ones and do not match across case. When one text is the start of the other, the
// shorter comes first: "Ab" against "abc" gives -1.
int CompareAsciiFolded(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(FoldCase(a[i]));
    const auto cb = static_cast<unsigned char>(FoldCase(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Returns the part after the last dot, without the dot: "x.tar.gz" gives "gz". A dot in a
// directory name does not count, so "a.b/c" has no extension.
std::string Extension(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot + 1);
}

// Local time to the minute, or an empty text when the conversion fails. Sort() takes an empty date
// on an ordinary file row as the sign that its source is gone.
std::string FileDateText(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&time, &local)) return {};
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) ? std::string(text) : std::string();
}

std::string FormatWithPath(UINT textId, const std::string& path) {
  return FillPlaceholders(LoadSkinText(textId), {path});
}

// Type names and icons by extension: a folder of thousands of files shares
// a handful of types, and the MIME database lookup is the costly part.
struct TypeInfo {
  std::string name;
  int icon = -1;
};

// The returned reference stays valid while the cache grows, because an unordered_map does not move
// its elements on a rehash and nothing is erased here. The cache has no lock and relies on the
// single UI thread. Keys are folded, so "JPG" and "jpg" share one entry.
const TypeInfo& TypeForName(const std::string& name) {
  static std::unordered_map<std::string, TypeInfo> cache;
  std::string key = Extension(name);
  for (char& c : key) c = FoldCase(c);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  static const QMimeDatabase mimes;
  TypeInfo info;
  const QMimeType type = mimes.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
  // The MIME database answers an unknown extension with its default type, which says nothing
  // useful; such a file gets its extension as type name instead, so "a.xyz" shows "XYZ File".
  if (type.isValid() && !type.isDefault()) {
    info.name = type.comment().toStdString();
    info.icon = GetSystemThemeIconIndex(type.iconName().toStdString(), -1);
    if (info.icon < 0) info.icon = GetSystemThemeIconIndex(type.genericIconName().toStdString(), -1);
  }
  if (info.name.empty()) {
    std::string upper = Extension(name);
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    info.name = upper.empty() ? std::string("File") : upper + " File";
  }
  if (info.icon < 0) info.icon = GetSystemThemeIconIndex("text-x-generic", -1);
  return cache.emplace(key, std::move(info)).first->second;
}

}  // namespace

// Rounds up, so one byte already shows "1 KB" and only an empty file "0 KB". The number is split
// into groups of three digits, lowest first: 1234567 bytes are 1206 KB, the groups are 206 and 1,
// and the text becomes "1,206 KB".
std::string FormatKilobytes(std::uint64_t bytes) {
  std::uint64_t kb = bytes / 1024 + (bytes % 1024 ? 1 : 0);
  std::vector<unsigned> groups;
  do {
    groups.push_back(static_cast<unsigned>(kb % 1000));
    kb /= 1000;
  } while (kb > 0);
  char part[8];
  std::snprintf(part, sizeof part, "%u", groups.back());
  std::string text = part;
  // The highest group is already written without padding; the ones below it, taken downwards, need
  // their leading zeros, or 1005 would read "1,5".
  for (std::size_t i = groups.size() - 1; i-- > 0;) {
    std::snprintf(part, sizeof part, ",%03u", groups[i]);
    text += part;
  }
  return text + " KB";
}

CDataCDView::CDataCDView() = default;

// The window goes while this body runs, when the members still exist and virtual calls still reach
// this class; in a base destructor neither would hold.
CDataCDView::~CDataCDView() { DestroyWindow(); }

// Removing the old columns first lets the method run again without doubling them. The base call
// fetches the folder icon that InsertRow() uses, so it has to come before the first Fill().
void CDataCDView::InitView() {
  while (GetColumnCount() > 0) DeleteColumn(0);
  for (int i = 0; i < static_cast<int>(std::size(kFileColumns)); ++i) {
    InsertColumn(i, LoadSkinText(kFileColumns[i].textId), kFileColumns[i].format, kFileColumns[i].width);
  }
  CDataBaseView::InitView();
}

// ---- filling and sorting ------------------------------------------------------------------------------------

void CDataCDView::InsertRow(int index, CBurnNode* node) {
  const std::string& name = node->GetName(0);
  if (IsFolderNode(node)) {
    const int row = InsertItem(index, name, GetFolderIcon());
    SetItemText(row, kTypeColumn, LoadSkinText(13024));
    SetItemText(row, 4, node->GetSourcePath());
    SetItemData(row, reinterpret_cast<LPARAM>(node));
    return;
  }
  const std::string& source = node->GetSourcePath();
  std::error_code error;
  // The link itself is examined, not what it points to, so a dangling link counts as existing
  // here. The stat() further down does follow it and fails, the date stays empty, and Sort() then
  // places the row among those without a source.
  const auto status = std::filesystem::symlink_status(source, error);
  const bool exists = !error && std::filesystem::exists(status);
  // The disc name decides the type when it no longer has the source's
  // extension (a file renamed to .txt shows as text).
  const bool sameType = exists && CompareAsciiFolded(Extension(source), Extension(name)) == 0;
  const TypeInfo& type = TypeForName(sameType ? source : name);
  int icon = type.icon;
  if (sameType) {
    // Applies to a node not flagged as a folder whose source is nevertheless a directory: it gets
    // that directory's own icon instead of one chosen by extension.
    const int own = GetSystemIconIndex(source, false);
    if (own >= 0 && std::filesystem::is_directory(source, error)) icon = own;
  }
  const int row = InsertItem(exists ? index : GetItemCount(), name, icon);
  SetItemText(row, kSizeColumn, FormatKilobytes(node->GetSize(0)));
  SetItemText(row, kTypeColumn, type.name);
  if (exists) {
    struct stat info{};
    if (::stat(source.c_str(), &info) == 0) SetItemText(row, kDateColumn, FileDateText(info.st_mtime));
  }
  SetItemText(row, 4, source);
  SetItemData(row, reinterpret_cast<LPARAM>(node));
}

// Also navigates: the folder passed becomes m_folder, the place later pastes, drops and new
// folders go to. Null leaves an empty list. The drop row is forgotten because its index means
// nothing in the new rows, and redrawing is off so that the intermediate states do not show.
void CDataCDView::Fill(CBurnNode* folder) {
  m_folder = folder;
  SetRedraw(FALSE);
  DeleteAllItems();
  m_dropItem = -1;
  if (folder) {
    for (unsigned i = 0; i < folder->GetChildCount(); ++i) InsertRow(GetItemCount(), folder->GetChild(i));
  }
  Sort();
  FitNameColumn();
  SetRedraw(TRUE);
  NotifyChanged();
}

// The fixed part adds up to 32 pixels, so a widest name of 200 pixels gives a column of 232, while
// names up to 88 pixels leave it at 120. The column also shrinks again when the long names are
// gone.
void CDataCDView::FitNameColumn() {
  auto dc = CDC::CreateCompatibleDC(nullptr);
  if (!dc) return;
  int widest = 0;
  for (int row = 0; row < GetItemCount(); ++row) {
    widest = std::max(widest, static_cast<int>(dc->GetTextExtent(GetItemText(row, 0)).cx));
  }
  // The cell's padding, the icon and its padding before the text, and the
  // padding after it; never narrower than the column's first width.
  constexpr int kIconAndPadding = 4 + 16 + 4 + 4 + 4;
  const int width = std::max(kFileColumns[0].width, widest + kIconAndPadding);
  if (width != GetColumnWidth(0)) SetColumnWidth(0, width);
}

// Copies the rows out, sorts the copies and writes them back in place, as no row is inserted or
// removed. The comparison reads both nodes without a test, so each row must carry a node, which
// InsertRow() ensures.
void CDataCDView::Sort() {
  struct Row {
    CBurnNode* node;
    std::string type;
    std::vector<std::string> texts;
    int image;
    bool missing;
  };
  const int count = GetItemCount();
  if (count < 2) return;
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Row row{reinterpret_cast<CBurnNode*>(GetItemData(i)), GetItemText(i, kTypeColumn), {}, GetItemImage(i), false};
    for (int c = 0; c < GetColumnCount(); ++c) row.texts.push_back(GetItemText(i, c));
    // Folder rows have no date by design and imported nodes do not depend on a source on disk for
    // their place, so both are excluded before an empty date counts as a lost source.
    row.missing = row.node && !IsFolderNode(row.node) && !IsImported(row.node) && row.texts.size() > kDateColumn &&
                  row.texts[kDateColumn].empty();
    rows.push_back(std::move(row));
  }
  const int column = GetSortState() & 0xFF;
  const bool descending = (GetSortState() & kDescending) != 0;
  // A strict three-way order: equal sizes and equal times are equal and
  // fall back to the name, as the sort requires.
  auto compare = [column](const Row& a, const Row& b) -> int {
    const CBurnNode* x = a.node;
    const CBurnNode* y = b.node;
    const int byName = CompareAsciiFolded(x->GetName(0), y->GetName(0));
    const bool fx = IsFolderNode(x);
    const bool fy = IsFolderNode(y);
    // Folders come first, then imported nodes, then the other files, whatever the column; the
    // chosen column only decides within that last group. A descending sort turns the whole result
    // round, so folders then follow the files.
    if (fx || fy) return fx && fy ? byName : (fx ? -1 : 1);
    const bool ix = IsImported(x);
    const bool iy = IsImported(y);
    if (ix || iy) return ix && iy ? byName : (ix ? -1 : 1);
    switch (column) {
      case kSizeColumn: {
        const std::uint64_t sx = const_cast<CBurnNode*>(x)->GetSize(0);
        const std::uint64_t sy = const_cast<CBurnNode*>(y)->GetSize(0);
        return sx != sy ? (sx < sy ? -1 : 1) : byName;
      }
      case kTypeColumn: {
        const int byType = CompareAsciiFolded(a.type, b.type);
        return byType != 0 ? byType : byName;
      }
      case kDateColumn: {
        // The times come from the file records, not from the shown text, which stops at the minute
        // and would make files written seconds apart look equal.
        FileStatus sx;
        FileStatus sy;
        x->GetFileRecord(&sx);
        y->GetFileRecord(&sy);
        return sx.written != sy.written ? (sx.written < sy.written ? -1 : 1) : byName;
      }
      default: return byName;
    }
  };
  // Rows whose source is gone stay at the end, in the sorted order.
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    // Tested before the direction is applied, so these rows stay last in a descending sort too,
    // even behind the folders.
    if (a.missing != b.missing) return !a.missing;
    const int result = compare(a, b);
    return descending ? result > 0 : result < 0;
  });
  const UINT selectedMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_DROPHILITED;
  std::vector<UINT> states;
  for (int i = 0; i < count; ++i) states.push_back(GetItemState(i, selectedMask));
  // The states are keyed by node because the rows are about to receive other nodes: if the
  // selected node moves from row 5 to row 1, row 1 must end up selected and row 5 not. The map has
  // to be filled before the item data are overwritten.
  std::unordered_map<const CBurnNode*, UINT> stateOf;
  for (int i = 0; i < count; ++i) stateOf[reinterpret_cast<CBurnNode*>(GetItemData(i))] = states[i];
  for (int i = 0; i < count; ++i) {
    const Row& row = rows[static_cast<std::size_t>(i)];
    for (int c = 0; c < static_cast<int>(row.texts.size()); ++c) SetItemText(i, c, row.texts[c]);
    SetItemImage(i, row.image);
    SetItemData(i, reinterpret_cast<LPARAM>(row.node));
  }
  for (int i = 0; i < count; ++i) {
    const UINT state = stateOf[rows[static_cast<std::size_t>(i)].node];
    if (GetItemState(i, selectedMask) != state) SetItemState(i, state, selectedMask);
  }
}

// Imported nodes are grey, the others black; the custom draw step of OnNotifyReflect() asks for
// this colour row by row.
COLORREF CDataCDView::RowTextColour(int row) const {
  const auto* node = reinterpret_cast<const CBurnNode*>(GetItemData(row));
  return node && IsImported(node) ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0);
}

// ---- messages to the user and the parent -------------------------------------------------------------------

void CDataCDView::ShowText(const std::string& text, UINT icon) const {
  MessageBox(GetSafeHwnd(), text, kAppTitle, MB_OK | icon);
}

void CDataCDView::ShowError(UINT textId, UINT icon) const { ShowText(LoadSkinText(textId), icon); }

// Callers here pass 1 after the contents of the folder changed and 0 after showing a folder or
// finishing a drop or paste into one. The message is sent, not posted, so the parent's handler has
// finished before the caller continues.
void CDataCDView::NotifyDiscChanged(WPARAM wParam, CBurnNode* folder) {
  if (CWindow* parent = GetParent()) parent->SendMessage(WM_DISC_CHANGED, wParam, reinterpret_cast<LPARAM>(folder));
}

// Without the hook the scene list counts as not shown, and drops and pastes go ahead.
bool CDataCDView::IsSceneListShown() const {
  const BurnViewHooks& hooks = GetBurnViewHooks();
  return hooks.isVideoSceneListShown && hooks.isVideoSceneListShown();
}

// ---- adding ----------------------------------------------------------------------------------------------

int CDataCDView::AddPrompt(const std::string& path, int* answer, int question) {
  if (question == 4 || path.empty()) return 1;
  if (question == 1) {
    // The file is already in the target folder: Yes, Yes to all, No or
    // Cancel.
    CFileExistedInfoDlg ask(path, this);
    const INT_PTR shown = ask.Run();
    // Closing the dialog counts as Cancel, whatever answer the dialog holds at that moment.
    if (answer) *answer = shown == IDCANCEL ? CFileExistedInfoDlg::kCancel : ask.GetAnswer();
    return 1;
  }
  if (question == 2) {
    // The flag is shared by the prompts of the add: once the user picks OK for all, this prompt,
    // the one for a vanished file and the one for left-out paths in AddFiles() stay silent. It is
    // not reset here.
    if (!AddFlowOkForAllRefused()) {
      CPromptDlg prompt(13043, path);
      if (prompt.DoModal(this) == IDC_PROMPT_OK_FOR_ALL) AddFlowOkForAllRefused() = true;
    }
    return 0;
  }
  // The name is shown before the file is looked for, so the progress dialog also names a file that
  // turns out to be gone. A negative result leaves the caller's answer as it was.
  const int shown = ShowAddProgressFile(path);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    if (!AddFlowOkForAllRefused()) {
      CPromptDlg prompt(13042, path);
      if (prompt.DoModal(this) == IDC_PROMPT_OK_FOR_ALL) AddFlowOkForAllRefused() = true;
    }
    if (answer) *answer = 4;
    return 0;
  }
  if (answer && shown >= 0) *answer = shown;
  return 1;
}

// Feeds the paths of a DROPFILES block to the project one at a time. The result counts inserted
// top-level paths, so a folder with a hundred files adds 1. Only when something was added does the
// list switch to `target` and the parent get its notice; callers that want the refill in any case
// do it themselves.
int CDataCDView::AddFiles(CBurnNode* target, const std::vector<BYTE>& drop) {
  if (!m_project || !target) return 0;
  m_project->SetAddAnswer(-1);
  OpenAddProgress();
  int added = 0;
  // Lives for this call only, so files of an unacceptable kind are reported again on the next add.
  bool refusedForAll = false;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr);
  // An answer of 3 ends the whole add, not just the current path; it is tested before each new
  // path, and files added up to then stay. Setting the answer to -1 beforehand keeps one from an
  // earlier add from ending this one at once.
  for (UINT i = 0; i < count && m_project->GetAddAnswer() != 3; ++i) {
    std::string path;
    if (!DragQueryFile(drop, i, &path)) continue;
    if (!IsAcceptableFile(path)) {
      if (!refusedForAll) {
        CPromptDlg prompt(13008);
        if (prompt.DoModal(this) == IDC_PROMPT_OK_FOR_ALL) refusedForAll = true;
      }
      continue;
    }
    CBurnNode* node = nullptr;
    const HRESULT hr = m_project->InsertNode(
        target, path, 0,
        [this](const std::string& file, int, int* answer, int question) { return AddPrompt(file, answer, question); },
        &node);
    // Every path the add left out is named, also one met inside a folder
    // (a dangling link, a link back into the folders above).
    std::vector<std::string> leftOut = m_project->TakeLeftOut();
    // When the insert failed with reason 2 but recorded no path, the dropped path itself is named,
    // so the failure does not go unreported.
    if ((FAILED(hr) || !node) && leftOut.empty() && m_project->GetFailureReason() == 2) leftOut.push_back(path);
    for (const std::string& missing : leftOut) {
      if (AddFlowOkForAllRefused()) break;
      CPromptDlg prompt(13027, missing);
      if (prompt.DoModal(this) == IDC_PROMPT_OK_FOR_ALL) AddFlowOkForAllRefused() = true;
    }
    // Cleared after each path, otherwise the next failure could be judged by this one's reason.
    m_project->SetFailureReason(-1);
    if (SUCCEEDED(hr) && node) ++added;
  }
  if (m_project->GetAddAnswer() == 3) m_project->SetAddAnswer(-1);
  CloseAddProgress();
  if (added > 0) {
    Fill(target);
    NotifyDiscChanged(1, target);
  }
  return added;
}

// The target is the row OnDragOver() remembered, or the shown folder when there was none. A file
// row stands for the folder it is in. A folder row is opened by the drop, even if none of the
// files was added, because Fill() runs again after AddFiles().
LRESULT CDataCDView::OnDrop(COleDropInfo* info) {
  if (IsSceneListShown()) {
    ShowError(13207, MB_ICONINFORMATION);
    return 0;
  }
  if (!info || !info->m_pDataObject || !info->m_pDataObject->IsDataAvailable(CF_HDROP)) return 0;
  // Read before SetDropItem(-1) below, which forgets the row.
  CBurnNode* target = m_dropItem >= 0 ? reinterpret_cast<CBurnNode*>(GetItemData(m_dropItem)) : m_folder;
  if (!target) return 0;
  const std::vector<BYTE> drop = info->m_pDataObject->GetGlobalData(CF_HDROP);
  SetDropItem(-1);
  if (!IsFolderNode(target)) {
    AddFiles(m_folder, drop);
    Fill(m_folder);
    return 1;
  }
  if (IsImported(target)) {
    ShowError(13026, MB_ICONERROR);
    Fill(m_folder);
    return 0;
  }
  AddFiles(target, drop);
  SetFocus();
  Fill(target);
  NotifyDiscChanged(0, target);
  return 1;
}

LRESULT CDataCDView::OnDragOver(COleDropInfo* info) {
  const int code = GetProjectCode();
  const BurnViewHooks& hooks = GetBurnViewHooks();
  const bool libraryDrag = hooks.isLibraryDragRunning && hooks.isLibraryDragRunning();
  // These two project codes take files only from a drag that started in the library; drags from
  // elsewhere get no drop effect.
  if ((code == 34 || code == 35) && !libraryDrag) return DROPEFFECT_NONE;
  if (!info || !info->m_pDataObject || !info->m_pDataObject->IsDataAvailable(CF_HDROP) || IsReadOnly()) {
    return DROPEFFECT_NONE;
  }
  POINT point = info->m_point;
  const int row = HitTest(point);
  const auto* node = row >= 0 ? reinterpret_cast<const CBurnNode*>(GetItemData(row)) : nullptr;
  SetDropItem(node && IsFolderNode(node) ? row : -1);
  // A file row is remembered without a highlight: SetDropItem(-1) has just removed the old one,
  // and OnDrop() later sees the file node and adds to the shown folder.
  if (!node || !IsFolderNode(node)) m_dropItem = row;
  return DROPEFFECT_COPY;
}

// Keeps at most one row highlighted by clearing the old one first. The range test covers an index
// left from a longer list.
void CDataCDView::SetDropItem(int row) {
  if (m_dropItem >= 0 && m_dropItem < GetItemCount()) SetItemState(m_dropItem, 0, LVIS_DROPHILITED);
  m_dropItem = row;
  if (row >= 0) SetItemState(row, LVIS_DROPHILITED, LVIS_DROPHILITED);
}

// The first selected row decides the target: a folder receives the files, a file row or no
// selection means the shown folder, and an imported node is refused with a message.
void CDataCDView::Paste() {
  if (IsReadOnly()) return;
  if (IsSceneListShown()) {
    ShowError(13207, MB_ICONINFORMATION);
    return;
  }
  COleDataObject clipboard;
  if (!clipboard.AttachClipboard() || !clipboard.IsDataAvailable(CF_HDROP)) return;
  const std::vector<BYTE> drop = clipboard.GetGlobalData(CF_HDROP);
  const int first = GetNextItem(-1, LVNI_SELECTED);
  CBurnNode* target = m_folder;
  if (first >= 0) {
    m_contextItem = first;
    target = reinterpret_cast<CBurnNode*>(GetItemData(first));
  }
  if (!target) return;
  if (IsImported(target)) {
    ShowError(13026, MB_ICONERROR);
    Fill(m_folder);
    return;
  }
  if (!IsFolderNode(target)) {
    AddFiles(m_folder, drop);
    return;
  }
  AddFiles(target, drop);
  NotifyDiscChanged(0, target);
  SetFocus();
  m_contextItem = -1;
}

// ---- deleting, new folders, renaming ---------------------------------------------------------------------

void CDataCDView::DeleteSelected() {
  std::vector<CBurnNode*> nodes;
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
    nodes.push_back(reinterpret_cast<CBurnNode*>(GetItemData(row)));
  }
  for (CBurnNode* node : nodes) {
    if (!node) continue;
    if (IsImported(node)) {
      ShowError(13037, MB_ICONERROR);
      break;
    }
    if (IsFixed(node)) {
      ShowError(13038, MB_ICONERROR);
      break;
    }
    if (m_project) m_project->DeleteNode(node);
  }
  if (IsReadOnly()) {
    if (CWindow* parent = GetParent()) parent->SendMessage(WM_COLLECTION_ITEMS_REMOVED, 0, 0);
  }
  // From the first DeleteNode() until this refill the rows may point to deleted nodes, so their
  // item data must not be read in between.
  Fill(m_folder);
  NotifyDiscChanged(1, m_folder);
  CDataBaseView::DeleteSelected();
}

CBurnNode* CDataCDView::NewFolder() {
  if (!m_project || !m_folder) return nullptr;
  CBurnNode* added = nullptr;
  if (FAILED(m_project->NewFolder(m_folder, LoadSkinText(13039), &added)) || !added) return nullptr;
  Fill(m_folder);
  // The refill has sorted the new folder to its place by name, so its row is found by node pointer
  // and not assumed to be the last.
  for (int row = 0; row < GetItemCount(); ++row) {
    if (reinterpret_cast<CBurnNode*>(GetItemData(row)) == added) {
      // Row -1 addresses all rows, clearing the old selection before the new folder becomes the
      // only selected one.
      SetItemState(-1, 0, LVIS_SELECTED);
      SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      BeginRename(row);
      break;
    }
  }
  NotifyDiscChanged(1, m_folder);
  return added;
}

// EditLabel() raises LVN_BEGINLABELEDIT, whose handler in OnNotifyReflect() sets m_renameLimit or
// refuses the edit. The limit can therefore be applied only afterwards, and a refusal resets the
// rename fields.
bool CDataCDView::BeginRename(int row) {
  if (row < 0 || row >= GetItemCount() || !GetItemData(row)) return false;
  m_renameText = GetItemText(row, 0);
  m_renameRow = row;
  CEdit* edit = EditLabel(row);
  if (!edit) {
    m_renameRow = -1;
    m_renameLimit = 0;
    return false;
  }
  edit->SetLimitText(m_renameLimit);
  return true;
}

// A null text means the edit was cancelled, and a node without a parent, the root, keeps its name.
// In each of these cases, as with an empty text, the rename ends silently.
void CDataCDView::EndRename(const NMLVDISPINFO& info) {
  const int row = info.item.iItem;
  m_renameRow = -1;
  m_renameLimit = 0;
  auto* node = reinterpret_cast<CBurnNode*>(info.item.lParam);
  if (!node || !node->GetParent() || !m_project || !info.item.pszText) return;
  std::string text = info.item.pszText;
  if (text.empty()) return;
  CBurnNode* parent = node->GetParent();
  const HRESULT result = m_project->MakeValidNodeName(node, &text);
  // 1 is a success code to FAILED(), so this refusal needs its own test ahead of the general one.
  if (result == 1) {
    ShowError(13028, MB_ICONINFORMATION);
    return;
  }
  if (FAILED(result)) {
    ShowText(FormatWithPath(13029, info.item.pszText), 0);
    return;
  }
  node->SetUserRenamed(1);
  m_contextItem = -1;
  if (row >= 0 && row < GetItemCount()) SetItemText(row, 0, node->GetName(0));
  Fill(parent);
  NotifyDiscChanged(1, parent);
}

// ---- internal drags and moves ---------------------------------------------------------------------------

std::unique_ptr<CDragImage> CDataCDView::CreateDragImage(POINT* hotSpot) {
  m_dragged.clear();
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
    if (auto* node = reinterpret_cast<CBurnNode*>(GetItemData(row))) m_dragged.push_back(node);
  }
  return CDataBaseView::CreateDragImage(hotSpot);
}

// The insertion index is ignored, as the list is kept sorted; the target comes from the state
// UpdateDropTarget() left. The source is the tree item of the shown folder.
void CDataCDView::DropAtIndex(int) {
  MoveDraggedNodes(m_tree ? m_tree->FindItemOfNode(m_folder) : nullptr);
}

// Starts a drag whose load is a tree folder instead of rows. The list selection is cleared as it
// has no part in it, and the cursor shows a refusal until UpdateDropTarget() finds a target.
void CDataCDView::BeginTreeDrag(CBurnNode* folder) {
  ClearDragState();
  m_dragged.clear();
  if (folder) m_dragged.push_back(folder);
  SetItemState(-1, 0, LVIS_SELECTED);
  m_dropCursor.Show(kDropRefusedCursor);
}

void CDataCDView::OnMouseMove(UINT flags, POINT point) {
  CDragImage* image = GetRunningDragImage();
  if (!image) {
    // The base handler can start a drag on this very move, so the picture is asked for again after
    // it.
    CDataBaseView::OnMouseMove(flags, point);
    // The move that started a drag shows its first feedback.
    if (!GetRunningDragImage()) return;
    POINT screen = point;
    ClientToScreen(&screen);
    UpdateDropTarget(screen, false);
    return;
  }
  POINT screen = point;
  ClientToScreen(&screen);
  UpdateDropTarget(screen, false);
  image->DragMove(screen);
}

void CDataCDView::OnRButtonDown(UINT flags, POINT point) {
  // The right button cancels a running drag: nothing moves.
  const bool dragging = GetRunningDragImage() != nullptr;
  // Whether a drag runs is read before this call because the base handler may end it, after which
  // it could no longer be told.
  CDataBaseView::OnRButtonDown(flags, point);
  if (dragging) CancelDrag();
}

void CDataCDView::CancelDrag() {
  m_dragged.clear();
  ClearDragState();
}

// Keeps the target of the running drag, in two halves: inside the list a folder row, outside it an
// item of the tree. m_feedbackRow is -2 outside the list and -1 over its empty space, so entering
// the list differs from the last value and refreshes the cursor even where no row is hit.
void CDataCDView::UpdateDropTarget(POINT screen, bool fromTree) {
  POINT client = screen;
  ScreenToClient(&client);
  RECT area{};
  GetClientRect(&area);
  const bool inside = client.x >= area.left && client.x < area.right && client.y >= area.top && client.y < area.bottom;
  if (inside) {
    if (!m_insideList && m_tree && m_treeDropItem) m_tree->Select(nullptr, TVGN_DROPHILITE);
    m_insideList = 1;
    m_treeDropItem = nullptr;
    // A folder dragged from the tree may be dropped anywhere in the list. No row is chosen;
    // MoveDraggedNodes() then takes the folder selected in the tree.
    if (fromTree) {
      m_dropValid = 1;
      m_dropCursor.Show(kDropAllowedCursor);
      return;
    }
    const int row = HitTest(client);
    if (row == m_feedbackRow) return;
    m_feedbackRow = row;
    const auto* node = row >= 0 ? reinterpret_cast<const CBurnNode*>(GetItemData(row)) : nullptr;
    // A selected folder is part of what is being dragged, so it is not offered as its own target.
    const bool folder = node && IsFolderNode(node) && !(GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED);
    SetDropItem(folder ? row : -1);
    // Over a file row, a selected folder or empty space the drop is invalid, and a release there
    // moves nothing.
    m_dropValid = folder ? 1 : 0;
    m_dropCursor.Show(folder ? kDropAllowedCursor : kDropRefusedCursor);
    return;
  }
  const bool fromList = m_insideList != 0;
  if (fromList || m_feedbackRow != -2) SetDropItem(-1);
  m_insideList = 0;
  m_feedbackRow = -2;
  HTREEITEM item = nullptr;
  if (m_tree && m_tree->GetSafeHwnd()) {
    POINT treePoint = screen;
    m_tree->ScreenToClient(&treePoint);
    RECT treeArea{};
    m_tree->GetClientRect(&treeArea);
    if (treePoint.x >= 0 && treePoint.x < treeArea.right && treePoint.y >= 0 && treePoint.y < treeArea.bottom) {
      item = m_tree->HitTest(treePoint);
    }
  }
  // Nothing is repeated while the cursor stays on the same tree item, except right after leaving
  // the list or before a drag cursor is shown.
  if (!fromList && item == m_treeDropItem && m_dropCursor.GetShown()) return;
  m_treeDropItem = item;
  if (m_tree) m_tree->Select(item, TVGN_DROPHILITE);
  m_dropValid = item ? 1 : 0;
  // The root and the audio part are still highlighted but get the refusal cursor;
  // MoveDraggedNodes() excludes the same two items at the release. A non-null item implies a tree,
  // so m_tree is not read when it is null.
  const bool refused = !item || item == m_tree->GetRootItem() || item == m_tree->GetAudioPartItem();
  m_dropCursor.Show(refused ? kDropRefusedCursor : kDropAllowedCursor);
}

void CDataCDView::ClearDragState() {
  SetDropItem(-1);
  if (m_tree && m_treeDropItem) m_tree->Select(nullptr, TVGN_DROPHILITE);
  m_treeDropItem = nullptr;
  m_feedbackRow = -2;
  m_dropValid = 0;
  m_insideList = 0;
  m_dropCursor.End();
}

// The load and the target are copied out first, because ClearDragState() wipes the target. It runs
// before any early return, so highlights and cursor are gone even when nothing moves, and the load
// is used up either way.
void CDataCDView::MoveDraggedNodes(HTREEITEM sourceItem) {
  std::vector<CBurnNode*> nodes;
  nodes.swap(m_dragged);
  const bool valid = m_dropValid != 0;
  const bool inside = m_insideList != 0;
  CBurnNode* rowTarget = m_dropItem >= 0 ? reinterpret_cast<CBurnNode*>(GetItemData(m_dropItem)) : nullptr;
  HTREEITEM treeTarget = m_treeDropItem;
  ClearDragState();
  if (!valid || nodes.empty()) return;
  CBurnNode* target = nullptr;
  if (inside) {
    // No folder row under the cursor: the folder the tree shows.
    target = rowTarget;
    if (!target && m_tree) target = m_tree->NodeOf(m_tree->GetSelectedItem());
    if (!target && !m_tree) target = m_folder;
  } else if (m_tree && treeTarget && treeTarget != m_tree->GetRootItem() && treeTarget != m_tree->GetAudioPartItem()) {
    target = m_tree->NodeOf(treeTarget);
  }
  if (!target || !IsFolderNode(target)) return;
  // Without a tree the nodes come from the shown folder.
  CBurnNode* source = m_tree && sourceItem ? m_tree->NodeOf(sourceItem) : m_folder;
  if (!source) return;
  MoveNodes(nodes, source, target);
}

// Works in two passes: the first checks every node and the second moves them, so one forbidden
// node refuses the whole move before anything has changed. These early returns neither refill the
// list nor call the move listener.
CDataCDView::MoveResult CDataCDView::MoveNodes(const std::vector<CBurnNode*>& nodes, CBurnNode* sourceFolder,
                                               CBurnNode* targetFolder) {
  MoveResult result;
  if (!m_project || !sourceFolder || !targetFolder || nodes.empty()) return result;
  for (CBurnNode* node : nodes) {
    UINT reason = 0;
    // The order picks the message when several reasons fit: first a folder going into its own
    // subtree, then onto itself, then a move within the same folder, and last the imported and
    // fixed nodes.
    if (targetFolder->IsAncestor(node, 0)) reason = 13030;
    else if (node == targetFolder) reason = 13031;
    else if (targetFolder == sourceFolder) reason = 13032;
    else if (IsImported(node)) reason = 13033;
    else if (IsFixed(node)) reason = 13034;
    if (reason) {
      ShowText(node->GetName(0) + LoadSkinText(reason), MB_ICONERROR);
      return result;
    }
  }
  if (IsImported(targetFolder)) {
    ShowError(13026, MB_ICONERROR);
    return result;
  }
  if (targetFolder->IsAncestor(sourceFolder, 0)) result.relation = kSourceAboveTarget;
  else if (sourceFolder->IsAncestor(targetFolder, 0)) result.relation = kTargetAboveSource;
  for (CBurnNode* node : nodes) {
    CBurnNode* same = nullptr;
    for (unsigned i = 0; i < targetFolder->GetChildCount(); ++i) {
      // Names must match exactly, so "A.txt" and "a.txt" do not clash here.
      if (targetFolder->GetChild(i)->GetName(0) == node->GetName(0)) same = targetFolder->GetChild(i);
    }
    if (same) {
      const int button = MessageBox(GetSafeHwnd(), FormatWithPath(13035, node->GetName(0)), kAppTitle,
                                    MB_YESNOCANCEL | MB_ICONQUESTION);
      // Cancel ends the loop but leaves the nodes already moved where they are; No skips just this
      // node. `moved` is set if at least one node went over.
      if (button == IDCANCEL) break;
      if (button != IDYES) continue;
      if (IsImported(same)) {
        ShowError(13036, MB_ICONERROR);
        continue;
      }
      // The replaced child is deleted with its subtree, not left behind.
      m_project->DeleteNode(same);
    }
    if (SUCCEEDED(m_project->MoveNode(node, targetFolder))) result.moved = true;
  }
  // With a listener set, refreshing this view after the move is left to it.
  if (m_moveListener) {
    m_moveListener(result, sourceFolder, targetFolder);
  } else {
    Fill(m_folder);
  }
  return result;
}

// ---- menus and notifications ------------------------------------------------------------------------------

std::vector<std::pair<UINT, bool>> CDataCDView::ContextMenuEntries() const {
  std::vector<std::pair<UINT, bool>> entries;
  COleDataObject clipboard;
  const bool hasFiles = clipboard.AttachClipboard() && clipboard.IsDataAvailable(CF_HDROP);
  const bool pastes = !IsReadOnly() && GetProjectCode() != 34 && GetProjectCode() != 35;
  const int last = [this] {
    int found = -1;
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) found = row;
    return found;
  }();
  if (last >= 0) {
    const auto* node = reinterpret_cast<const CBurnNode*>(GetItemData(last));
    const bool locked = node && (IsImported(node) || IsFixed(node));
    entries.emplace_back(ID_DATACD_RENAME, !locked);
    entries.emplace_back(ID_DATACD_DELETE, !(locked && !IsReadOnly()));
    // Paste is left out altogether in a read-only list and for project codes 34 and 35, and only
    // greyed when the clipboard holds no files.
    if (pastes) entries.emplace_back(ID_DATACD_PASTE, hasFiles);
    entries.emplace_back(ID_DATACD_SELECT_ALL, GetItemCount() > 0);
  } else {
    for (UINT id : {ID_DATACD_VIEW_LARGE, ID_DATACD_VIEW_SMALL, ID_DATACD_VIEW_LIST, ID_DATACD_VIEW_DETAILS}) {
      entries.emplace_back(id, true);
    }
    if (pastes) entries.emplace_back(ID_DATACD_PASTE, hasFiles);
    entries.emplace_back(ID_DATACD_SELECT_ALL_2, GetItemCount() > 0);
    entries.emplace_back(ID_DATACD_NEW_FOLDER, true);
  }
  return entries;
}

void CDataCDView::ShowContextMenu(POINT screen) {
  static const std::pair<UINT, const char*> kTexts[] = {
      {ID_DATACD_RENAME, "Rename"},           {ID_DATACD_DELETE, "Delete\tDel"},
      {ID_DATACD_PASTE, "Paste\tCtrl+V"},     {ID_DATACD_SELECT_ALL, "Select All\tCtrl+A"},
      {ID_DATACD_VIEW_LARGE, "Large Icon"},   {ID_DATACD_VIEW_SMALL, "Small Icon"},
      {ID_DATACD_VIEW_LIST, "List"},          {ID_DATACD_VIEW_DETAILS, "Details"},
      {ID_DATACD_SELECT_ALL_2, "Select All\tCtrl+A"}, {ID_DATACD_NEW_FOLDER, "New folder"}};
  const int last = [this] {
    int found = -1;
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) found = row;
    return found;
  }();
  // A Rename chosen from the menu arrives later in OnCommand(), which takes its row from here.
  if (last >= 0) m_contextItem = last;
  CMenu menu;
  menu.CreatePopupMenu();
  CMenu views;
  views.CreatePopupMenu();
  bool viewsAdded = false;
  for (const auto& [id, enabled] : ContextMenuEntries()) {
    // Relies on the four view ids being consecutive, with List the lowest and Details the highest.
    const bool isView = id >= ID_DATACD_VIEW_LIST && id <= ID_DATACD_VIEW_DETAILS;
    for (const auto& [textId, text] : kTexts) {
      if (textId != id) continue;
      const UINT flags = MF_STRING | (enabled ? 0 : MF_GRAYED) |
                         (static_cast<int>(id) == m_viewCommand ? MF_CHECKED : 0);
      if (isView) {
        views.AppendMenu(flags, id, text);
      } else {
        // The view entries come first in the list, so the submenu is complete when the first other
        // entry arrives and is hung in just before it. With a selection there are no view entries
        // and no submenu.
        if (!viewsAdded && views.GetMenuItemCount() > 0) {
          menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&views), "View");
          viewsAdded = true;
        }
        menu.AppendMenu(flags, id, text);
      }
    }
  }
  // The chosen command comes back to this window as WM_COMMAND and is handled in OnCommand().
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

LRESULT CDataCDView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_CONTEXTMENU) return CDataBaseView::WindowProc(message, wParam, lParam);
  POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // Position -1, -1 means the menu was asked for by keyboard; it then opens at the left edge just
  // below the header, the first point the area test below accepts.
  if (screen.x == -1 && screen.y == -1) {
    screen = POINT{0, CHeaderCtrl::kHeight};
    ClientToScreen(&screen);
  }
  POINT client = screen;
  ScreenToClient(&client);
  RECT rect{};
  GetClientRect(&rect);
  if (client.y >= CHeaderCtrl::kHeight && client.y < rect.bottom && client.x >= 0 && client.x < rect.right) {
    ShowContextMenu(screen);
  }
  return 0;
}

BOOL CDataCDView::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case ID_DATACD_VIEW_LIST:
    case ID_DATACD_VIEW_SMALL:
    case ID_DATACD_VIEW_LARGE:
    case ID_DATACD_VIEW_DETAILS: {
      m_viewCommand = static_cast<int>(id);
      const DWORD view = id == ID_DATACD_VIEW_LIST    ? LV_VIEW_LIST
                         : id == ID_DATACD_VIEW_SMALL ? LV_VIEW_SMALLICON
                         : id == ID_DATACD_VIEW_LARGE ? LV_VIEW_ICON
                                                      : LV_VIEW_DETAILS;
      if (GetView() != view) SetView(view);
      return TRUE;
    }
    case ID_DATACD_RENAME: BeginRename(m_contextItem); return TRUE;
    case ID_DATACD_DELETE: DeleteSelected(); return TRUE;
    case ID_DATACD_SELECT_ALL:
    case ID_DATACD_SELECT_ALL_2: SelectAll(); return TRUE;
    case ID_DATACD_PASTE: Paste(); return TRUE;
    case ID_DATACD_NEW_FOLDER: NewFolder(); return TRUE;
    default: return CDataBaseView::OnCommand(wParam, lParam);
  }
}

BOOL CDataCDView::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  switch (header->code) {
    case LVN_BEGINLABELEDIT: {
      const auto* info = reinterpret_cast<const NMLVDISPINFO*>(header);
      m_contextItem = info->item.iItem;
      const auto* node = reinterpret_cast<const CBurnNode*>(info->item.lParam);
      // A result of 1 keeps the label edit from opening, so imported and fixed nodes cannot be
      // renamed by any route that raises this notice.
      if (info->item.iItem < 0 || !node || IsImported(node) || IsFixed(node)) {
        *result = 1;
        return TRUE;
      }
      const int flags = m_project ? m_project->GetFileSystemFlags() : 0;
      // Flags of exactly 2 allow 8 characters for a folder and 12 for a file. Otherwise bit 0
      // decides between 127 and 63, so flags of 3 give 127. BeginRename() applies the value to the
      // edit box.
      if (flags == 2) m_renameLimit = IsFolderNode(node) ? 8 : 12;
      else m_renameLimit = (flags & 1) ? 127 : 63;
      *result = 0;
      return TRUE;
    }
    case LVN_ENDLABELEDIT:
      EndRename(*reinterpret_cast<const NMLVDISPINFO*>(header));
      // The row's text is written by the rename itself.
      *result = 0;
      return TRUE;
    case NM_DBLCLK: {
      // Only a single selected folder is opened; a double click on a file does nothing. The shown
      // folder changes but not the project, hence the 0 in the notice.
      if (GetSelectedCount() == 1) {
        const int row = GetNextItem(-1, LVNI_SELECTED);
        auto* node = reinterpret_cast<CBurnNode*>(GetItemData(row));
        if (node && IsFolderNode(node)) {
          Fill(node);
          NotifyDiscChanged(0, node);
        }
      }
      *result = 0;
      return TRUE;
    }
    case NM_CUSTOMDRAW: {
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
      // Asking for item notices at this stage is what makes the per-row stage below arrive;
      // without it the imported rows would not turn grey.
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return TRUE;
      }
      if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        draw->clrText = RowTextColour(static_cast<int>(draw->nmcd.dwItemSpec));
        *result = CDRF_DODEFAULT;
        return TRUE;
      }
      return FALSE;
    }
    default: return CDataBaseView::OnNotifyReflect(header, result);
  }
}
