/*
 * Lists the child nodes of a root as audio tracks and turns user actions into changes of the burn
 * project. Rows hold raw node pointers, and the project is reached through the root, so SetRoot
 * must come before any editing or dropping has an effect. Drops and added files change the project
 * first and then rebuild the rows with Refill. Dragging spans two calls: CreateDragImage records
 * the nodes and DropAtIndex consumes them. In-place editing runs from EditSubItem to EndEdit,
 * which is reached through a notification in WindowProc and retires the editor object without
 * deleting it at once.
 */
#include "burning/manager/views/audio_cd_view.h"

#include <algorithm>
#include <ctime>

#include "browser/collection/collection_messages.h"
#include "burning/manager/dialogs/file_info_dlg.h"
#include "burning/manager/dialogs/in_place_edit.h"
#include "burning/manager/views/burn_view_hooks.h"
#include "burning/project/audio_duration_reader.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "platform/ui/controls/header_ctrl.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/transfer/ole_drop_source.h"
#include "skin/pages/prompt_dlg.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kVkF2 = 0x71;

struct TrackColumn {
  UINT textId;
  int width;
  int format;
};
// The position in this table is the column number used elsewhere: Refill writes columns 0 to 5 in
// this order, and the editing code takes 1 as the title and 2 as the artist. Reordering the
// entries means changing those numbers too.
constexpr TrackColumn kTrackColumns[] = {{13001, 60, LVCFMT_LEFT},  {13000, 160, LVCFMT_LEFT},
                                         {13002, 120, LVCFMT_LEFT}, {13003, 100, LVCFMT_RIGHT},
                                         {13004, 120, LVCFMT_LEFT}, {13005, 200, LVCFMT_LEFT}};

std::string ModifiedText(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  // A time of zero or less, or one that cannot be converted, gives an empty cell.
  if (seconds <= 0 || !localtime_r(&time, &local)) return {};
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) ? std::string(text) : std::string();
}

}  // namespace

CAudioCDView::CAudioCDView() = default;

CAudioCDView::~CAudioCDView() {
  // The editors are child windows of this list, so they go before its window is destroyed.
  m_editor.reset();
  m_retiredEditor.reset();
  DestroyWindow();
}

CBurnProject* CAudioCDView::Project() const { return m_root ? m_root->GetProject() : nullptr; }

void CAudioCDView::InitView() {
  while (GetColumnCount() > 0) DeleteColumn(0);
  for (int i = 0; i < static_cast<int>(std::size(kTrackColumns)); ++i) {
    const TrackColumn& column = kTrackColumns[i];
    InsertColumn(i, LoadSkinText(column.textId), column.format, column.width);
  }
  CDataAudioBaseView::InitView();
}

void CAudioCDView::SetRoot(CBurnNode* root) {
  m_root = root;
  Refill();
}

int CAudioCDView::Refill() {
  // Without a root the existing rows stay as they are; a caller that unbinds the view has to
  // delete them itself, as CBurnManagerWnd::ClearViews does.
  if (!m_root) return 0;
  SetRedraw(FALSE);
  DeleteAllItems();
  const unsigned count = m_root->GetChildCount();
  for (unsigned i = 0; i < count; ++i) {
    CBurnNode* node = m_root->GetChild(i);
    const int row = InsertItem(GetItemCount(), "No. " + std::to_string(node->GetIndex() + 1));
    // The row keeps a plain pointer that it does not own. Once the project deletes a node, its row
    // must be removed or the list refilled before the data is read again.
    SetItemData(row, reinterpret_cast<LPARAM>(node));
    SetItemText(row, 1, node->GetName(0));
    SetItemText(row, 2, node->GetArtist());
    auto* track = dynamic_cast<CAudioTrackNode*>(node);
    SetItemText(row, 3, track ? track->FormatLength() : std::string());
    FileStatus status;
    node->GetFileRecord(&status);
    SetItemText(row, 4, ModifiedText(status.written));
    SetItemText(row, 5, node->GetSourcePath());
    NotifyChanged();
  }
  // The loop notifies once per row, so an empty list needs its own call for listeners to learn
  // that the tracks are gone.
  if (count == 0) NotifyChanged();
  SetRedraw(TRUE);
  Invalidate();
  return 1;
}

std::unique_ptr<CDragImage> CAudioCDView::CreateDragImage(POINT* hotSpot) {
  // Nodes are recorded in row order and not as row numbers, which would shift while DropAtIndex
  // moves the tracks one by one.
  m_dragged.clear();
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
    m_dragged.push_back(reinterpret_cast<CBurnNode*>(GetItemData(row)));
  }
  return CAudioBaseView::CreateDragImage(hotSpot);
}

void CAudioCDView::DropAtIndex(int index) {
  CBurnProject* project = Project();
  if (index < 0 || !project || !m_root || m_dragged.empty()) {
    m_dragged.clear();
    return;
  }
  const int count = GetItemCount();
  const bool atEnd = index >= count;
  CBurnNode* target = count == 0 ? nullptr : reinterpret_cast<CBurnNode*>(GetItemData(atEnd ? count - 1 : index));
  // Dropping on one of the dragged tracks changes nothing, since the target would be detached
  // along with them. Below the last row the target is the last track, so a drag that includes it
  // is dropped without effect too.
  if (!target || std::find(m_dragged.begin(), m_dragged.end(), target) != m_dragged.end()) {
    m_dragged.clear();
    return;
  }
  // Each dragged track goes before the target row, keeping their order;
  // below the last row they follow the last track in their order.
  CBurnNode* after = target;
  for (CBurnNode* node : m_dragged) {
    // Detaching passes ownership here and InsertNodeNear takes it back; the raw pointer stays the
    // same and can serve as the next anchor. Dragging A and C from A B C D onto D gives B C A D,
    // then B A C D. Below the last row, A follows D and C follows A, giving B D A C.
    std::unique_ptr<CBurnNode> detached = project->DetachNode(node);
    if (!detached) continue;
    if (atEnd) {
      project->InsertNodeNear(after, std::move(detached), 0);
      after = node;
    } else {
      project->InsertNodeNear(target, std::move(detached), 1);
    }
  }
  m_dragged.clear();
  Refill();
}

LRESULT CAudioCDView::OnDragOver(COleDropInfo* info) {
  const BurnViewHooks& hooks = GetBurnViewHooks();
  // A hook that is not set counts as no library drag, so drops from elsewhere are refused even
  // when they carry files.
  const bool libraryDrag = hooks.isLibraryDragRunning && hooks.isLibraryDragRunning();
  // Move for the media tree's drag, which offers only that; the thumbnail
  // view offers only copy, and the drop layer keeps what the source offers.
  return libraryDrag && info && info->m_pDataObject && info->m_pDataObject->IsDataAvailable(CF_HDROP)
             ? DROPEFFECT_MOVE | DROPEFFECT_COPY
             : DROPEFFECT_NONE;
}

void CAudioCDView::DeleteSelected() {
  CBurnProject* project = Project();
  // The nodes are collected before the first deletion, so the selection is not walked while the
  // project changes. The rows themselves are left to the base class at the end.
  std::vector<CBurnNode*> nodes;
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
    nodes.push_back(reinterpret_cast<CBurnNode*>(GetItemData(row)));
  }
  if (project) {
    for (CBurnNode* node : nodes) project->DeleteNode(node);
  }
  if (IsReadOnly()) {
    // In a write page, CBurnManagerWnd passes this message on to its owner page. It is sent
    // synchronously, after the project has dropped the nodes and before the base class call.
    if (CWindow* parent = GetParent()) parent->SendMessage(WM_COLLECTION_ITEMS_REMOVED, 0, 0);
  }
  CAudioBaseView::DeleteSelected();
}

int CAudioCDView::AddPrompt(const std::string& path, int* answer, int question) {
  // Returns 1 to let the file go on and 0 to refuse it. Question 4 and an empty path pass without
  // a check of the format.
  if (question == 4 || path.empty()) return 1;
  if (IsSupportedAudioTrackFile(path)) {
    const int shown = ShowAddProgressFile(path);
    // A negative result carries no answer from the progress dialog, so the caller's value is kept.
    if (answer && shown >= 0) *answer = shown;
    return 1;
  }
  // The function returns a reference to a shared flag. Once the user chooses OK for all, further
  // refused files are skipped without a prompt, including those refused in AddDroppedFiles.
  if (!AddFlowOkForAllRefused()) {
    CPromptDlg prompt(13109, path);
    if (prompt.DoModal(this) == IDC_PROMPT_OK_FOR_ALL) AddFlowOkForAllRefused() = true;
  }
  if (answer) *answer = 4;
  return 0;
}

int CAudioCDView::AddDroppedFiles(const std::vector<BYTE>& drop) {
  CBurnProject* project = Project();
  if (!project || !m_root) return 0;
  CWindow* owner = GetBurnViewHooks().mainWindow ? GetBurnViewHooks().mainWindow() : nullptr;
  OpenAddProgress(owner);
  int added = 0;
  const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr);
  for (UINT i = 0; i < count; ++i) {
    // An answer of 3 ends the whole batch before the next file. It is reset so that the next batch
    // does not stop at once, and the break still reaches CloseAddProgress.
    if (project->GetAddAnswer() == 3) {
      project->SetAddAnswer(-1);
      break;
    }
    std::string path;
    if (!DragQueryFile(drop, i, &path)) continue;
    if (!IsAcceptableFile(path)) continue;
    CBurnNode* node = nullptr;
    const HRESULT hr = project->InsertNode(
        m_root, path, 0,
        [this](const std::string& file, int, int* answer, int question) { return AddPrompt(file, answer, question); },
        &node);
    // A file that was not added answers S_FALSE without a node.
    if (FAILED(hr) || !node) {
      if (project->GetFailureReason() == 2 && !AddFlowOkForAllRefused()) {
        CPromptDlg prompt(13027, path);
        if (prompt.DoModal(this) == IDC_PROMPT_OK_FOR_ALL) AddFlowOkForAllRefused() = true;
      }
      // Cleared after every failed file; otherwise an old reason 2 could bring up the prompt for a
      // later file that failed for another cause.
      project->SetFailureReason(-1);
    } else {
      ++added;
    }
  }
  CloseAddProgress();
  if (added > 0) Refill();
  return added;
}

// ---- in-place editing ---------------------------------------------------------------------------------------

void CAudioCDView::SubItemHitTest(POINT point, int* row, int* column) const {
  *row = -1;
  *column = 0;
  const int first = GetTopIndex();
  const int last = std::min(first + GetCountPerPage(), GetItemCount());
  for (int i = first; i < last; ++i) {
    RECT bounds{};
    if (!GetItemRect(i, &bounds) || point.y < bounds.top || point.y >= bounds.bottom) continue;
    std::vector<int> order;
    // Columns can be dragged into another order, so x is matched against the displayed sequence
    // and the logical column is returned. With widths 60, 160 and 120 shown as 0, 2, 1, x = 70
    // falls in 60 to 180 and gives column 2. An order of the wrong length is replaced by the
    // natural one.
    if (CHeaderCtrl* header = GetHeaderCtrl()) order = header->GetOrderArray();
    if (static_cast<int>(order.size()) != GetColumnCount()) {
      order.clear();
      for (int c = 0; c < GetColumnCount(); ++c) order.push_back(c);
    }
    int left = bounds.left;
    for (int c : order) {
      const int width = GetColumnWidth(c);
      if (point.x >= left && point.x < left + width) {
        *row = i;
        *column = c;
        return;
      }
      left += width;
    }
    return;
  }
}

bool CAudioCDView::EditSubItem(int row, int column, int limit) {
  if (row < 0 || row >= GetItemCount()) return false;
  // Scrolling comes first because the cell rectangle below is read from the row's position on
  // screen.
  EnsureVisible(row);
  if (column >= GetColumnCount() || GetColumnWidth(column) < 5) return false;
  std::vector<int> order;
  if (CHeaderCtrl* header = GetHeaderCtrl()) order = header->GetOrderArray();
  if (static_cast<int>(order.size()) != GetColumnCount()) {
    order.clear();
    for (int c = 0; c < GetColumnCount(); ++c) order.push_back(c);
  }
  int left = 0;
  for (int c : order) {
    if (c == column) break;
    left += GetColumnWidth(c);
  }
  RECT bounds{};
  if (!GetItemRect(row, &bounds)) return false;
  RECT client{};
  GetClientRect(&client);
  // With the table's widths in natural order, the artist cell runs from 220 to 340; in a client
  // area 300 wide its right edge is cut to 300.
  const RECT cell{left, bounds.top, std::min<int>(left + GetColumnWidth(column), client.right), bounds.bottom};
  DWORD alignment = ES_LEFT;
  // The Duration column is the only right-aligned one.
  if (kTrackColumns[column].format == LVCFMT_RIGHT) alignment = ES_RIGHT;
  m_retiredEditor.reset();
  m_editor = std::make_unique<CInPlaceEdit>(row, column, GetItemText(row, column), limit);
  // Set before the window is created, so that code running during creation already sees an edit in
  // progress; a failed creation undoes it.
  m_editing = 1;
  if (!m_editor->CreateIn(this, cell, alignment)) {
    m_editor.reset();
    m_editing = 0;
    return false;
  }
  return true;
}

void CAudioCDView::EndEdit(const NMLVDISPINFO& notice) {
  CBurnProject* project = Project();
  const int row = notice.item.iItem;
  // A null text means the edit was cancelled. The row is checked again because the list may have
  // changed while the editor was open.
  if (notice.item.pszText && project && row >= 0 && row < GetItemCount()) {
    auto* node = reinterpret_cast<CBurnNode*>(GetItemData(row));
    const std::string text = notice.item.pszText;
    // An empty title is ignored and the old one stays, whereas an empty artist is stored and
    // clears the field.
    if (notice.item.iSubItem == 1 && !text.empty()) {
      project->SetNodeTitle(node, text);
      SetItemText(row, 1, text);
    } else if (notice.item.iSubItem == 2) {
      project->SetNodeArtist(node, text);
      SetItemText(row, 2, text);
    }
  }
  m_contextItem = -1;
  m_editing = 0;
  // Its own handler is still running: deleted at the next edit or with the view.
  m_retiredEditor = std::move(m_editor);
}

void CAudioCDView::OnLButtonDown(UINT flags, POINT point) {
  int row = -1;
  int column = 0;
  SubItemHitTest(point, &row, &column);
  // The row must already be focused and selected, so a first click selects and a second one edits.
  // This is read before SetFocus: if the focus change ends a running edit, the same click does not
  // open another.
  const bool editable = row >= 0 && GetItemState(row, LVIS_FOCUSED | LVIS_SELECTED) == (LVIS_FOCUSED | LVIS_SELECTED) &&
                        !m_editing && (column == 1 || column == 2);
  SetFocus();
  if (!GetRunningDragImage() && GetSelectedCount() == 1 && editable) {
    EditSubItem(row, column, column == 1 ? kTitleLimit : kArtistLimit);
    return;
  }
  CAudioBaseView::OnLButtonDown(flags, point);
}

void CAudioCDView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if ((vk == VK_RETURN || vk == kVkF2) && GetSelectedCount() == 1) {
    EditSubItem(GetNextItem(-1, LVNI_SELECTED), 1, kTitleLimit);
    return;
  }
  CAudioBaseView::OnKeyDown(vk, repeat, flags);
}

// ---- context menu -------------------------------------------------------------------------------------------

std::vector<std::pair<UINT, bool>> CAudioCDView::ContextMenuEntries() const {
  std::vector<std::pair<UINT, bool>> entries;
  // The separator belongs to the selection entries, so with nothing selected a writable list
  // offers just Paste and Select All. A read-only list leaves Paste out, while a clipboard without
  // files greys it.
  if (GetSelectedCount() > 0) {
    entries = {{ID_AUDIOCD_EDIT_TITLE, true}, {ID_AUDIOCD_EDIT_ARTIST, true}, {ID_AUDIOCD_DELETE, true}, {0, true}};
  }
  if (!IsReadOnly()) {
    COleDataObject clipboard;
    const bool files = clipboard.AttachClipboard() && clipboard.IsDataAvailable(CF_HDROP);
    entries.emplace_back(ID_AUDIOCD_PASTE, files);
  }
  entries.emplace_back(ID_AUDIOCD_SELECT_ALL, GetItemCount() > 0);
  return entries;
}

void CAudioCDView::ShowContextMenu(POINT screen) {
  // Ends on the last selected row: with rows 2 and 5 selected, the edit commands act on row 5.
  // OnCommand reads this value when the chosen entry arrives.
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) m_contextItem = row;
  static const std::pair<UINT, const char*> kTexts[] = {{ID_AUDIOCD_EDIT_TITLE, "Edit Title"},
                                                        {ID_AUDIOCD_EDIT_ARTIST, "Edit Artist"},
                                                        {ID_AUDIOCD_DELETE, "Delete\tDel"},
                                                        {ID_AUDIOCD_PASTE, "Paste\tCtrl+V"},
                                                        {ID_AUDIOCD_SELECT_ALL, "Select All\tCtrl+A"}};
  CMenu menu;
  menu.CreatePopupMenu();
  for (const auto& [id, enabled] : ContextMenuEntries()) {
    if (id == 0) {
      menu.AppendMenu(MF_SEPARATOR);
      continue;
    }
    for (const auto& [textId, text] : kTexts) {
      if (textId == id) menu.AppendMenu(MF_STRING | (enabled ? 0 : MF_GRAYED), id, text);
    }
  }
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

BOOL CAudioCDView::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_AUDIOCD_EDIT_TITLE: EditSubItem(m_contextItem, 1, kTitleLimit); return TRUE;
    case ID_AUDIOCD_EDIT_ARTIST: EditSubItem(m_contextItem, 2, kArtistLimit); return TRUE;
    case ID_AUDIOCD_DELETE: DeleteSelected(); return TRUE;
    case ID_AUDIOCD_PASTE: Paste(); return TRUE;
    case ID_AUDIOCD_SELECT_ALL: SelectAll(); return TRUE;
    default: return CAudioBaseView::OnCommand(wParam, lParam);
  }
}

LRESULT CAudioCDView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == LVN_ENDLABELEDIT && header->idFrom == IDC_IN_PLACE_EDIT) {
      EndEdit(*reinterpret_cast<const NMLVDISPINFO*>(lParam));
      return 0;
    }
  }
  if (message == WM_CONTEXTMENU) {
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Both coordinates are -1 when the menu is opened from the keyboard; it then appears at the
    // left edge just below the header.
    if (screen.x == -1 && screen.y == -1) {
      screen = POINT{0, CHeaderCtrl::kHeight};
      ClientToScreen(&screen);
    }
    POINT client = screen;
    ScreenToClient(&client);
    RECT rect{};
    GetClientRect(&rect);
    // The keyboard position lies exactly at the header height, so the lower bound has to be
    // inclusive. Clicks on the header or outside the client area show no menu, yet the message
    // still counts as handled.
    if (client.y >= CHeaderCtrl::kHeight && client.y < rect.bottom && client.x >= 0 && client.x < rect.right) {
      ShowContextMenu(screen);
    }
    return 0;
  }
  return CAudioBaseView::WindowProc(message, wParam, lParam);
}
