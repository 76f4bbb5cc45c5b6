// The application object's library view services: after a window changed
// the library (tags, names, rotations, imports, searches, removals) these
// keep the media tree, the thumbnail view, the tag tree and the tool bars in
// step with it. The panes come from the main frame's module container
// (GetBrowserPanes); every pane may be missing.

#include <algorithm>
#include <utility>
#include <vector>

#include "app/app_profile.h"
#include "app/app_settings.h"
#include "app/browser_panes.h"
#include "app/main_app.h"
#include "app/main_frame_host.h"
#include "browser/collection/project_types.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_copy.h"
#include "imaging/pixels/blit.h"
#include "library/items/audio_item.h"
#include "library/items/media_item.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/recognition/face_index.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"
#include "library/tree/tree_grouping_state.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"

namespace {

constexpr UINT IDS_OPEN_PROJECT_FAILED = 12759;
// The module button that shows the Photo module.
constexpr UINT kPhotoModuleCommand = 500;
// Values that m_currentModule is compared with below: the edit button needs 0, the desktop search
// view needs 3.
constexpr int kPhotoModule = 0;
constexpr int kDocumentModule = 3;

// Face pictures shown for the Auto Categorize group: the large view wants
// at least 400 x 300, a cell at least 96 x 96.
constexpr int kLargeFaceWidth = 400;
constexpr int kLargeFaceHeight = 300;
constexpr int kCellFaceSize = 96;

// Holds the scan worker paused for one scope.
class CScanPause {
 public:
  // The destructor ends the pause, so an early return in the guarded scope still lets the worker
  // go on. Copying is deleted because a copy's destructor would end the same pause a second time.
  explicit CScanPause(CMainApp& app) : m_app(app) { m_app.PauseMediaDetection(true); }
  ~CScanPause() { m_app.PauseMediaDetection(false); }
  CScanPause(const CScanPause&) = delete;
  CScanPause& operator=(const CScanPause&) = delete;

 private:
  CMainApp& m_app;
};

// Keeps the media tree view hidden for one scope (when there is one).
class CTreeDisplayPause {
 public:
  // The view may be null, in which case both ends of the scope do nothing and callers need no test
  // of their own. The pointer is not owned, so the view has to outlive the scope.
  explicit CTreeDisplayPause(IMediaTreeView* view) : m_view(view) {
    if (m_view != nullptr) m_view->SuspendDisplay();
  }
  ~CTreeDisplayPause() {
    if (m_view != nullptr) m_view->ResumeDisplay();
  }
  CTreeDisplayPause(const CTreeDisplayPause&) = delete;
  CTreeDisplayPause& operator=(const CTreeDisplayPause&) = delete;

 private:
  IMediaTreeView* m_view;
};

// Null stands for a missing pane as well as a missing view, so callers test just the final
// pointer.
ITagTreeView* TagTreeViewOf(IBrowserPanes* panes) {
  ILeftTreePane* pane = LeftPaneOf(panes);
  return pane != nullptr ? pane->GetTagTreeView() : nullptr;
}
IThumbnailView* ThumbnailViewOf(IBrowserPanes* panes) {
  IMediaPane* pane = MediaPaneOf(panes);
  return pane != nullptr ? pane->GetThumbnailView() : nullptr;
}
ICollectionContainer* CollectionContainerOf(IBrowserPanes* panes) {
  return panes != nullptr ? panes->GetCollectionContainer() : nullptr;
}

// The node whose key (its field path) is `key`; -1 none.
int FindNodeByKey(const CMediaTree& tree, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& key) {
  // Node slots can be empty, so the null test comes before the key is read. The lowest matching
  // slot wins.
  for (int i = 0; i < tree.GetNodeSlotCount(); ++i) {
    if (tree.GetNode(i) != nullptr && tree.GetNodeKey(i) == key) return i;
  }
  return -1;
}

// When some node of the tree groups by the field, the media are placed
// again by their values (the grouping kept) and the current node stays the
// node of the same key (the root when it went); false when the field groups
// nothing.
bool RegroupForField(CMediaLibrary& library, int field) {
  CMediaTree* tree = library.GetMediaTree();
  const CTagTable* tags = library.GetTagTable();
  // A negative field is accepted and answers false, so the result of a slot lookup that found no
  // field can be passed straight in.
  if (tree == nullptr || field < 0 || !tree->IsGroupedBy(tags, field, -1)) return false;
  // The key is taken before the regrouping, because a node's index may stand for another node
  // afterwards. The field path is what identifies the node across the change.
  const auto key = tree->GetNodeKey(tree->GetCurrentNode());
  CTreeGroupingState grouping;
  grouping.CaptureGrouping(*tree);
  grouping.ApplyGrouping(*tree, tags);
  const int current = FindNodeByKey(*tree, key);
  // Node 0 is the root, the fallback when no node has the old key any more.
  tree->SelectNode(current >= 0 ? current : 0);
  library.SetModified();
  return true;
}

// The face picture fitted for a cell or the large view; unchanged when it
// is large enough already.
std::unique_ptr<CBaseImage> FitFacePicture(std::unique_ptr<CBaseImage> face, bool large) {
  // For the large view, a face 300 wide is resized with 400 x 300 as the target, while one 400
  // wide is returned as it came. For a cell, 120 x 95 is resized and 96 x 96 is kept. When
  // ResizeImage yields nothing, the unfitted face is still returned, so a failed resize does not
  // lose the picture.
  if (large && face->GetWidth() < kLargeFaceWidth) {
    if (auto fitted = ResizeImage(*face, kLargeFaceWidth, kLargeFaceHeight, true)) return fitted;
  } else if (!large && (face->GetWidth() < kCellFaceSize || face->GetHeight() <= kCellFaceSize - 1)) {
    if (auto fitted = ResizeImage(*face, kCellFaceSize, kCellFaceSize, true)) return fitted;
  }
  return face;
}

}  // namespace

IBrowserPanes* CMainApp::GetBrowserPanes() const { return m_frame != nullptr ? m_frame->GetBrowserPanes() : nullptr; }

void CMainApp::RefreshMediaPane() {
  // Declared first so that the scan stays paused until the pane has finished refreshing.
  CScanPause pause(*this);
  if (IMediaPane* pane = MediaPaneOf(GetBrowserPanes())) pane->RefreshForLibraryView();
}

// The mode is handed to the media pane's Navigate; callers here pass 0, 3 or 4. The two guards end
// in reverse order, so the tree is displayed again before the scan worker resumes.
void CMainApp::RefreshMediaTree(int mode) {
  CScanPause pause(*this);
  IBrowserPanes* panes = GetBrowserPanes();
  IMediaTreeView* view = MediaTreeViewOf(panes);
  if (view == nullptr) return;
  CTreeDisplayPause hidden(view);
  // The counts are brought up to date even when no tree item is selected; the pane and the frame
  // follow only with a selection.
  view->UpdateNodeCounts();
  if (view->HasSelectedItem()) {
    if (IMediaPane* pane = MediaPaneOf(panes)) pane->Navigate(mode);
    panes->RepaintFrame();
  }
}

void CMainApp::RefreshMediaView() {
  if (IMediaPane* pane = MediaPaneOf(GetBrowserPanes())) pane->FocusThumbnailView();
}

// Returns view ids, not record indexes: a caller has to convert them with RecordIndexOf before
// using the media table, as ApplyFieldValue does. The view's order is kept.
std::vector<std::int32_t> CMainApp::GetCurrentNodeMediaIds() const {
  std::vector<std::int32_t> ids;
  const CMediaLibrary* library = GetMediaLibrary();
  if (library == nullptr) return ids;
  // Without settings, hidden media are left out.
  const bool showHidden = m_settings != nullptr && m_settings->ShowHiddenMedia != 0;
  const CMediaTable* table = library->GetMediaTable();
  const CTagTable* tags = library->GetTagTable();
  for (const std::int32_t id : library->GetViewIds(false)) {
    const std::int32_t index = RecordIndexOf(id);
    // This test has to come first, since the filter and the hidden test below look the index up in
    // the table.
    if (index < 0 || table->GetRecord(index) == nullptr) continue;
    if (!library->GetFilterList().Passes(tags, table, index)) continue;
    if (!showHidden && table->IsHidden(index)) continue;
    ids.push_back(id);
  }
  return ids;
}

std::int32_t CMainApp::GetCurrentMediaId() const {
  IMediaPane* pane = MediaPaneOf(GetBrowserPanes());
  return pane != nullptr ? pane->GetCurrentMediaId() : -1;
}

CMediaItemList* CMainApp::GetCurrentViewItems() const {
  IMediaPane* pane = MediaPaneOf(GetBrowserPanes());
  return pane != nullptr ? pane->GetItemList() : nullptr;
}

// Either pointer may be null when the caller wants just one value. A tag tree that is missing or
// not visible gives -1 for both.
void CMainApp::GetCurrentTag(int* field, int* tag) const {
  ITagTreeView* view = TagTreeViewOf(GetBrowserPanes());
  const bool shown = view != nullptr && view->IsVisible();
  if (field != nullptr) *field = shown ? view->GetCurrentField() : -1;
  if (tag != nullptr) *tag = shown ? view->GetCurrentValue() : -1;
}

void CMainApp::ClearViewSelection() {
  IBrowserPanes* panes = GetBrowserPanes();
  if (IMediaPane* pane = MediaPaneOf(panes)) {
    // The id -1 stands for no media, so this clears the selection rather than choosing something.
    pane->SelectMedia(-1, false);
    if (IThumbnailView* view = pane->GetThumbnailView(); view != nullptr && view->IsVisible()) {
      view->Redraw();
      view->NotifySelectionChanged(0);
    }
  }
  if (ICollectionContainer* container = CollectionContainerOf(panes)) container->EnableAddFile(false);
}

void CMainApp::UpdateMediaFromItem(CMediaItem& item) {
  if (m_library == nullptr) return;
  // The library takes the item's values before the cell is refreshed; in the other order the cell
  // could be drawn from the old ones.
  m_library->UpdateFromItem(&item, item.m_mediaId);
  if (IMediaPane* pane = MediaPaneOf(GetBrowserPanes())) pane->RefreshMediaCell(item.m_mediaId);
}

void CMainApp::RebuildMediaThumbnails(std::int32_t media) {
  if (m_library == nullptr) return;
  m_library->RebuildThumbnails(media);
  if (IMediaPane* pane = MediaPaneOf(GetBrowserPanes())) pane->RefreshMediaCell(media);
}

// The result is 1 on every path, even without a library, so it does not tell whether a picture was
// set. A substitute picture comes first; the library's own thumbnail is fetched only when there is
// none.
int CMainApp::LoadItemThumbnail(CMediaItem& item, bool large, int /*extra*/) {
  if (m_library == nullptr) return 1;
  if (LoadItemSubstituteThumbnail(item, large)) return 1;
  if (large) {
    item.SetThumbnail(m_library->GetLargeThumbnail(item.m_mediaId));
  } else {
    m_library->GetItemThumbnail(item, 0);
  }
  return 1;
}

// True means the item's thumbnail has been set here and the caller must not load another; false
// sends LoadItemThumbnail on to the library's pictures.
bool CMainApp::LoadItemSubstituteThumbnail(CMediaItem& item, bool large) {
  if (m_library == nullptr) return false;
  const std::int32_t media = item.m_mediaId;

  // A media the Auto Categorize group holds as a face shows that face.
  const CTagTable* tags = m_library->GetTagTable();
  const CMediaTable* table = m_library->GetMediaTable();
  const int autoField = tags != nullptr ? tags->GetFieldIndexBySlot(kSlotAutoCategorize) : -1;
  // The face is used only while the view is grouped by this field and the media's value in it is
  // 0. The test for a negative id stands before the table lookup that uses it as an index.
  if (autoField >= 0 && m_library->GetGroupField() == autoField && media >= 0 &&
      table->GetFieldValue(media, autoField) == 0) {
    const CMediaRecord* record = table->GetRecord(media);
    CFaceIndex* faces = m_library->GetFaceIndex();
    if (record != nullptr && faces != nullptr && record->m_faceId >= 0) {
      // Without a stored face picture the code falls through to the audio test instead of giving
      // up.
      if (auto face = faces->GetFirstFacePicture(record->m_faceId)) {
        item.SetThumbnail(FitFacePicture(std::move(face), large));
        return true;
      }
    }
  }

  if (item.GetKind() == kMediaKindAudio) {
    // Music with cover art has thumbnails of its own (the stored small one,
    // the large one the loader makes); the rest shows the music picture.
    const CMediaRecord* record = media >= 0 ? table->GetRecord(media) : nullptr;
    // Stays -1 when the media has no record, so such an item cannot pass the cover art test and
    // goes on to the music picture.
    std::int32_t kind = -1;
    if (record != nullptr) m_library->GetMediaPathAndKind(media, nullptr, &kind);
    if (record != nullptr && kind == kMediaKindAudio && record->m_smallThumbId >= 0) return false;
    IBrowserPanes* panes = GetBrowserPanes();
    if (CBaseImage* music = panes != nullptr ? panes->GetMusicThumbnail() : nullptr) {
      // Each item's copy carries its own file name.
      std::unique_ptr<CBaseImage> picture = CloneImage(music);
      // The text is drawn on the copy because the panes' music picture is shared; drawn on the
      // original, one item's name would show up on the others.
      if (picture) WriteMusicPictureText(*picture, item.m_info.m_path);
      item.SetThumbnail(std::move(picture));
      return true;
    }
    // Without the icon cache the library's own picture of the file serves.
  }
  return false;
}

// A visible tag tree takes over the whole change through AttachTag; the direct path below runs
// only without it.
void CMainApp::SetMediaFieldValue(std::int32_t media, int field, int value) {
  ITagTreeView* view = TagTreeViewOf(GetBrowserPanes());
  if (view != nullptr && view->IsVisible()) {
    view->AttachTag(media, 1, field, value);
    return;
  }
  ApplyFieldValue(media, field, value, false);
}

// The id -1 means the media of the current node. Here the toggle only takes a value away: with
// value 3, media holding 3 are set to -1, and media holding 5 or nothing stay as they are.
void CMainApp::ToggleFieldValueForNode(int field, int value) {
  ApplyFieldValue(-1, field, value, true);
}

// With a media id of 0 or more, that one record is set and toggle has no effect. A negative id
// works through the current node's media.
void CMainApp::ApplyFieldValue(std::int32_t media, int field, int value, bool toggle) {
  if (m_library == nullptr) return;
  if (media >= 0) {
    m_library->SetFieldValue(RecordIndexOf(media), field, value, nullptr);
  } else {
    const CMediaTable* table = m_library->GetMediaTable();
    // The ids are collected into a list before the first change, so setting values cannot disturb
    // the loop even if it alters what the filter lets through.
    for (const std::int32_t id : GetCurrentNodeMediaIds()) {
      const std::int32_t index = RecordIndexOf(id);
      if (table->GetRecord(index) == nullptr) continue;
      // The first media with a record becomes the one the tree follows afterwards, whether or not
      // its value changes. If the node is empty, media stays negative and the tree is refreshed
      // without following one.
      if (media < 0) media = id;
      if (!toggle) {
        m_library->SetFieldValue(index, field, value, nullptr);
      } else if (table->GetFieldValue(index, field) == value) {
        m_library->SetFieldValue(index, field, -1, nullptr);
      }
    }
  }
  if (IThumbnailView* view = ThumbnailViewOf(GetBrowserPanes())) view->Redraw();
  RefreshTreeAfterFieldChange(field, media);
}

void CMainApp::RefreshTreeAfterFieldChange(int field, std::int32_t media) {
  if (m_library == nullptr) return;
  IMediaTreeView* view = MediaTreeViewOf(GetBrowserPanes());
  // The calls below can reach RefreshMediaTree, which hides the tree again for its own scope, so
  // SuspendDisplay and ResumeDisplay come in nested pairs.
  CTreeDisplayPause hidden(view);
  bool regrouped = RegroupForField(*m_library, field);
  // A changed time can also move media between year groups, so the year field is tried when no
  // node groups by time itself.
  if (!regrouped && field == kFieldTime) {
    const CTagTable* tags = m_library->GetTagTable();
    regrouped = tags != nullptr && RegroupForField(*m_library, tags->GetFieldIndexBySlot(kSlotYear));
  }
  // When no node groups by the field, the media's places in the tree do not depend on it and the
  // tree is left alone.
  if (!regrouped) return;
  if (media < 0) {
    RefreshMediaTree(0);
    return;
  }
  // The regrouping placed every media by its values again; the node that
  // now holds the media is shown.
  const int node = m_library->GetMediaTree()->FindMediaNode(RecordIndexOf(media));
  SelectTreeMedia(node);
  if (view != nullptr && node >= 0) view->SelectNode(node, 0);
}

// The node only decides which way to go and is not passed on. If it is the current node or lies
// below it, and the view has no special selection, a refresh of the tree is enough; otherwise the
// left pane is asked to show node -1.
void CMainApp::SelectTreeMedia(int node) {
  const CMediaTree* tree = m_library != nullptr ? m_library->GetMediaTree() : nullptr;
  IMediaTreeView* view = MediaTreeViewOf(GetBrowserPanes());
  const int current = tree != nullptr ? tree->GetCurrentNode() : -1;
  const bool inBranch =
      tree != nullptr && node >= 0 && (node == current || tree->IsAncestor(current, node));
  const bool special = view != nullptr && view->GetSelectionKind() != 0;
  if (inBranch && !special) {
    RefreshMediaTree(4);
  } else {
    SelectTreeNode(-1);
  }
}

void CMainApp::SelectTreeNode(int node) {
  if (ILeftTreePane* pane = LeftPaneOf(GetBrowserPanes())) pane->ShowMediaNode(node);
}

void CMainApp::MoveTreeNode(std::int32_t media, std::int32_t other) {
  if (m_library == nullptr) return;
  CMediaTree* tree = m_library->GetMediaTree();
  const int node = tree->FindMediaNode(RecordIndexOf(media));
  const int otherNode = tree->FindMediaNode(RecordIndexOf(other));
  // Two media that are both in no node would compare equal as -1, so the test for a found node is
  // needed before the move.
  if (node >= 0 && node == otherNode) {
    tree->MoveMedia(RecordIndexOf(media), RecordIndexOf(other));
    m_library->SetModified();
    RefreshMediaTree(3);
  } else {
    SelectTreeMedia(otherNode);
  }
}

// Null ids may come with a count of 0; groups and reverse then go unused. With ids, the array is
// copied, so the caller may free it afterwards, while ownership of the groups passes to the
// library.
void CMainApp::ShowSearchResult(const std::int32_t* ids, int count,
                                std::unique_ptr<COwnedPtrArray<CGroupRecord>> groups, bool reverse) {
  if (m_library == nullptr || count < 0) return;
  // Without ids the library has filled its search result itself (its text
  // search): only the tree's list view follows.
  if (ids != nullptr) {
    m_library->SetSearchResult(std::vector<std::int32_t>(ids, ids + count), std::move(groups), reverse);
  }
  if (ILeftTreePane* pane = LeftPaneOf(GetBrowserPanes())) pane->ShowSearchResult();
}

void CMainApp::OpenLibraryFile(const char* mediaTablePath) {
  if (mediaTablePath == nullptr || m_library == nullptr) return;
  IBrowserPanes* panes = GetBrowserPanes();
  if (panes != nullptr) panes->ShowWaitCursor(true);
  m_library->OpenLibraryFile(mediaTablePath);
  // The tree is rebuilt after the library has been opened, so that it shows the new library's
  // nodes.
  if (IMediaTreeView* view = MediaTreeViewOf(panes)) view->Rebuild(1);
  // Reset before the command below runs, so that no module counts as current while the Photo
  // module is being shown.
  m_currentModule = kNoModule;
  if (panes != nullptr) panes->RunFrameCommand(kPhotoModuleCommand);
  RefreshMediaPane();
  RefreshTagTreeIfVisible();
  // No scope guard restores the cursor, so a return added above this line would leave the wait
  // cursor on.
  if (panes != nullptr) panes->ShowWaitCursor(false);
}

// A result of 0 has two sources: no project exists, which is silent, or the load failed, which
// shows the message box.
int CMainApp::OpenCollectionFile(const std::string& path) {
  ICollectionProject* project = GetCollectionProject();
  if (project == nullptr) return 0;
  const int result = project->LoadProjectFile(path);
  if (result == 0) {
    const HWND owner = m_frame != nullptr ? m_frame->GetHwnd() : nullptr;
    MessageBox(owner, LoadResString(IDS_OPEN_PROJECT_FAILED), kAppTitle, MB_OK);
  }
  return result;
}

void CMainApp::InsertTagTreeValue(int field, int tag) {
  if (ITagTreeView* view = TagTreeViewOf(GetBrowserPanes())) view->InsertTagItem(field, tag);
}

void CMainApp::RefreshTagTreeIfVisible() {
  ITagTreeView* view = TagTreeViewOf(GetBrowserPanes());
  if (view != nullptr && view->IsVisible()) view->Rebuild();
}

// Without a left pane nothing is updated, the thumbnail tool bar included.
void CMainApp::UpdateToolbarForSelection(const CViewSelection* selection) {
  if (selection == nullptr) return;
  IBrowserPanes* panes = GetBrowserPanes();
  ILeftTreePane* left = LeftPaneOf(panes);
  if (left == nullptr) return;
  const bool any = selection->count > 0;
  IMediaPane* pane = MediaPaneOf(panes);
  if (IThumbnailToolBar* bar = pane != nullptr ? pane->GetToolBar() : nullptr) {
    // Module 0 lets both buttons follow the selection, modules 1 to 3 keep editing off, and with
    // another value, such as no module, the buttons stay as they were.
    if (m_currentModule == kPhotoModule) {
      bar->EnableEdit(any);
      bar->EnableDelete(any);
    } else if (m_currentModule >= 1 && m_currentModule <= 3) {
      bar->EnableEdit(false);
      bar->EnableDelete(any);
    }
  }
  // An empty selection passes -1, so firstMedia is not read when the count is 0.
  left->UpdateTagButtons(selection->count < 1 ? -1 : selection->firstMedia);
  if (ICollectionContainer* container = CollectionContainerOf(panes)) container->EnableAddFile(selection->count >= 1);
  if (selection->update != 0) {
    if (IThumbnailView* view = ThumbnailViewOf(panes)) view->Redraw();
  }
}

// The project type decides what is selected: burn items for a disc, nothing for a collection view,
// export items for an export. Another type returns before the repaint, since nothing has changed.
void CMainApp::RefreshTaskPanel() {
  ICollectionContainer* container = CollectionContainerOf(GetBrowserPanes());
  if (container == nullptr) return;
  const int type = m_currentProjectType;
  if (IsDiscProjectType(type)) {
    container->SelectAllBurnItems();
  } else if (IsCollectionViewProjectType(type)) {
    container->ClearCollectionSelection();
  } else if (IsExportProjectType(type)) {
    container->SelectAllExportItems();
  } else {
    return;
  }
  container->RepaintBody();
}

bool CMainApp::IsDesktopSearchView() const {
  // The availability test comes last because it builds a new client on each call; the two cheap
  // comparisons usually settle the answer first.
  return m_library != nullptr && m_library->GetViewSource() == kViewSearchResult &&
         m_currentModule == kDocumentModule && IsDesktopSearchAvailable();
}
