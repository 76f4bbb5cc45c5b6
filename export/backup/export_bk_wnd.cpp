/*
 * Hosts the folder tree on the left and, right of a split bar, one of three views: thumbnails for
 * pictures and videos, or the music or document list. OnCreate makes the children with empty
 * rectangles; Relayout, OnSize and ShowTab give them their places. A WM_BURNVIEW_LAYOUT message
 * brings a tab number to ShowTab, which stores it in m_tab, and adding, deleting and clearing the
 * selection are then routed by m_tab. Modules come from the host as 0-3 and tabs are 1-4, so the
 * two are converted by adding or subtracting one.
 */
#include "export/backup/export_bk_wnd.h"

#include <algorithm>

#include "browser/collection/collection_host.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_messages.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "burning/manager/views/directory_tree.h"
#include "idl/messages.h"
#include "imaging/core/my_error.h"
#include "imaging/model/base_image.h"
#include "skin/pages/focus_manager.h"

namespace {

constexpr char kSection[] = "ExportBkWnd";

// Tab numbers run from 1 to 4, so 0 is refused and can stand for "no tab".
bool IsTab(int tab) { return tab >= CExportBkWnd::kTabPictures && tab <= CExportBkWnd::kTabDocuments; }

}  // namespace

CExportBkWnd::CExportBkWnd(ICollectionHost& host) : CCollectionContentPage(kSection), m_host(host) {}

CExportBkWnd::~CExportBkWnd() {
  // The children go before the window that is their parent.
  m_splitter.reset();
  // The bar was handed plain pointers to the tree and a view as its panes, so it goes before them.
  m_tree.reset();
  m_audio.reset();
  m_doc.reset();
  m_thumbs.reset();
  DestroyWindow();
}

// The texts are also kept in m_fieldText, because the lists may not exist yet; OnCreate then
// passes them on.
void CExportBkWnd::SetFieldText(const ExportFieldText& text) {
  m_fieldText = text;
  if (m_audio) m_audio->SetFieldText(text);
  if (m_doc) m_doc->SetFieldText(text);
}

void CExportBkWnd::SetClock(std::function<bool(std::tm*)> clock) {
  m_clock = std::move(clock);
  if (m_tree) m_tree->SetClock(m_clock);
}

// Returning -1 makes the window's creation fail. Children left from an earlier creation are
// dropped first, the bar before its panes; no new bar is made here, that is left to Relayout.
int CExportBkWnd::OnCreate(const CREATESTRUCT& create) {
  if (CCollectionContentPage::OnCreate(create) == -1) return -1;
  m_splitter.reset();
  m_tree.reset();
  m_audio.reset();
  m_doc.reset();
  m_thumbs.reset();
  const RECT none{0, 0, 0, 0};
  m_tree = std::make_unique<CDirectoryTree>();
  if (!m_tree->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_SHOWSELALWAYS, none,
                      IDC_DIRECTORY_TREE)) {
    return -1;
  }
  m_tree->SetClock(m_clock);
  // Tabs are categories (1-4), modules are 0-3.
  m_tree->SetModuleHooks(
      [this] {
        const int module = m_host.GetCurrentModule();
        // Module 2 gives 3, the music tab; module -1 or 4 gives 0, which is no tab.
        return module >= 0 && module <= 3 ? module + 1 : 0;
      },
      [this](int tab) {
        // m_switchModule is read when the hook runs, not when it is installed, and may be unset.
        // Tab 4 asks for module 3.
        if (m_switchModule && IsTab(tab)) m_switchModule(tab - 1);
      });
  m_doc = std::make_unique<CDocExportView>();
  m_audio = std::make_unique<CAudioExportView>();
  const DWORD listStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT;
  if (!m_doc->Create(this, listStyle | WS_TABSTOP | LVS_SHOWSELALWAYS | LVS_EDITLABELS, none, IDC_DOC_EXPORT_VIEW) ||
      !m_audio->Create(this, listStyle, none, IDC_AUDIO_EXPORT_VIEW)) {
    return -1;
  }
  // Host and field texts are set before InitView. Both lists start hidden, since m_tab begins at
  // pictures.
  for (CExportListView* view : {static_cast<CExportListView*>(m_doc.get()), static_cast<CExportListView*>(m_audio.get())}) {
    view->SetHost(&m_host);
    if (m_fieldText) view->SetFieldText(m_fieldText);
    view->InitView();
    view->ShowWindow(SW_HIDE);
  }
  m_thumbs = std::make_unique<CCollectionThumbnailView>(m_host, 0);
  if (!m_thumbs->CreateCollectionView(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL, none)) return -1;
  m_tree->InitTree();
  return 0;
}

// ---- layout ----------------------------------------------------------------------------------------------

RECT CExportBkWnd::ViewArea() const {
  RECT client{};
  GetClientRect(&client);
  // Without a bar the view starts where the tree's fixed width ends. The right edge is held at or
  // beyond the left one: a client 150 wide gives 200 to 200, an empty area instead of a negative
  // width.
  int left = kTreeWidth;
  if (m_splitter && m_splitter->GetSafeHwnd()) left = ChildRectInParent(m_splitter.get()).right;
  return RECT{left, 0, std::max<int>(client.right, left), client.bottom};
}

void CExportBkWnd::Relayout(int /*mode*/) {
  if (!m_tree) return;
  RECT client{};
  GetClientRect(&client);
  // The old bar is destroyed before the new one is made over the same panes.
  m_splitter.reset();
  try {
    auto splitter = std::make_unique<CCollectionSplitWnd>(this);
    if (splitter->SetPanes(this, TRUE, FALSE, m_tree.get(), m_thumbs.get(), kTreeWidth, 0, client.bottom, kTreeWidth,
                           kMinimumViewWidth)) {
      // The bar is kept only when SetPanes succeeded, so elsewhere a null m_splitter means that
      // the fixed width of 200 applies.
      m_splitter = std::move(splitter);
    }
  } catch (const EMyUIError&) {
    // A skin without the bar: the panes lie side by side at 200.
  }
  // The project type must reach the tree before Rebuild, which lists the tabs for it.
  m_tree->SetProjectCode(m_host.GetProjectType());
  m_tree->ShowWindow(SW_SHOW);
  m_tree->Rebuild();
  m_tree->MoveWindow(0, 0, kTreeWidth, client.bottom, TRUE);
  // Read only now, because ViewArea depends on the bar made or dropped above.
  const RECT area = ViewArea();
  if (CWindow* shown = GetShownView()) shown->MoveWindow(area, TRUE);
  // An e-mail started in the photo or video module with nothing gathered
  // yet starts from the library's selection: it goes in once the tab of
  // the module is shown (the view then takes the module's kind).
  const int module = m_host.GetCurrentModule();
  // Assigned on each Relayout, so a request left over from an earlier task does not survive into
  // the next one.
  m_takeSelection = m_host.GetProjectType() == kTaskEmail && (module == 0 || module == 1) && GetTotalCount() == 0;
}

// Sizes can arrive before OnCreate has made the tree, hence the early return. The bar is moved
// first: the tree then ends at the bar's left edge and the views begin at its right edge, both
// read from its new position. Hidden views are moved as well.
void CExportBkWnd::OnSize(UINT type, int cx, int cy) {
  CCollectionContentPage::OnSize(type, cx, cy);
  if (!m_tree) return;
  if (m_splitter) m_splitter->ResizeTo(cx, cy);
  const RECT area = ViewArea();
  const int treeRight = m_splitter ? ChildRectInParent(m_splitter.get()).left : kTreeWidth;
  m_tree->MoveWindow(0, 0, treeRight, cy, TRUE);
  for (CWindow* view : {static_cast<CWindow*>(m_audio.get()), static_cast<CWindow*>(m_doc.get()),
                        static_cast<CWindow*>(m_thumbs.get())}) {
    if (view) view->MoveWindow(area, TRUE);
  }
}

// Decides by m_tab, not by what is visible. For pictures and videos the result is null, which
// callers take as the sign to use the thumbnail view.
CExportListView* CExportBkWnd::ShownList() const {
  if (m_tab == kTabMusic) return m_audio.get();
  if (m_tab == kTabDocuments) return m_doc.get();
  return nullptr;
}

// m_tab starts at pictures, so this gives the thumbnail view as soon as it exists, even before
// ShowTab has run.
CWindow* CExportBkWnd::GetShownView() const {
  if (CExportListView* list = ShownList()) return list;
  return m_thumbs.get();
}

void CExportBkWnd::ShowTab(int tab) {
  if (!IsTab(tab) || !m_thumbs || !m_audio || !m_doc) return;
  // Set before anything else, because ShownList and AddItems below choose their view by it.
  m_tab = tab;
  CWindow* shown = nullptr;
  if (tab == kTabPictures || tab == kTabVideos) {
    m_audio->ShowWindow(SW_HIDE);
    m_doc->ShowWindow(SW_HIDE);
    // One view serves both tabs: mode 0 is for pictures, mode 1 for videos.
    m_thumbs->SetMode(tab == kTabPictures ? 0 : 1, false);
    m_thumbs->Activate();
    m_thumbs->UpdateDeleteButton();
    shown = m_thumbs.get();
  } else {
    CExportListView* list = ShownList();
    CExportListView* other = tab == kTabMusic ? static_cast<CExportListView*>(m_doc.get()) : m_audio.get();
    m_thumbs->ShowWindow(SW_HIDE);
    other->ShowWindow(SW_HIDE);
    list->ShowWindow(SW_SHOW);
    list->NotifySelection();
    shown = list;
  }
  // Relayout built the bar with the thumbnail view as its second pane, so the bar must be told
  // which view stands there now.
  if (m_splitter) m_splitter->SetPane(FALSE, shown, -1);
  shown->MoveWindow(ViewArea(), TRUE);
  if (m_takeSelection && (tab == kTabPictures || tab == kTabVideos)) {
    // Cleared before the selection is read, so the request is used up even when the library has
    // nothing selected.
    m_takeSelection = false;
    const std::vector<std::int32_t> selection = m_host.GetLibrarySelection();
    // The first element is the count: {2, 11, 12} is added, while {0} or an empty vector is not.
    // m_tab is already the new tab, so AddItems reaches the view just shown.
    if (selection.size() > 1 && selection[0] > 0) AddItems(selection);
  }
}

// Selects the tree's category and leaves the switching of views to ShowTab. A module outside 0-3
// leaves the current tab as it is.
void CExportBkWnd::SelectModuleTab() {
  const int module = m_host.GetCurrentModule();
  if (module < 0 || module > 3 || !m_tree) return;
  m_tree->SelectCategory(module + 1);
}

// ---- media -----------------------------------------------------------------------------------------------

void CExportBkWnd::AddItems(const std::vector<std::int32_t>& ids) {
  if (ids.empty()) return;
  // A copy is needed because the views take a changeable vector, and the list views overwrite the
  // ids of missing media with -1.
  std::vector<std::int32_t> media = ids;
  if (m_tab == kTabPictures || m_tab == kTabVideos) {
    if (m_thumbs) {
      m_thumbs->AddMedia(&media, -1, {}, true);
      m_thumbs->Repaint();
    }
  } else if (CExportListView* list = ShownList()) {
    list->AddItems(media);
  }
}

void CExportBkWnd::DeleteSelected() {
  if (m_tab == kTabPictures || m_tab == kTabVideos) {
    if (m_thumbs) m_thumbs->DeleteSelected();
  } else if (CExportListView* list = ShownList()) {
    list->DeleteSelected();
  }
}

void CExportBkWnd::ClearSelection() {
  if (m_tab == kTabPictures || m_tab == kTabVideos) {
    if (m_thumbs) m_thumbs->ClearSelection();
  } else if (CExportListView* list = ShownList()) {
    // Index -1 addresses all rows at once.
    list->SetItemState(-1, 0, LVIS_SELECTED);
    list->NotifySelection();
  }
}

void CExportBkWnd::ClearAll() {
  if (m_tree) {
    // The qualified call goes straight to the tree control's own DeleteItem; TVI_ROOT removes the
    // whole tree.
    m_tree->CTreeCtrl::DeleteItem(TVI_ROOT);
    m_tree->ShowWindow(SW_HIDE);
  }
  for (CExportListView* list : {static_cast<CExportListView*>(m_audio.get()), static_cast<CExportListView*>(m_doc.get())}) {
    if (!list) continue;
    list->ClearAll();
    list->ShowWindow(SW_HIDE);
  }
  // The thumbnail view is just hidden here; its two lists are left as they are.
  if (m_thumbs) m_thumbs->ShowWindow(SW_HIDE);
  if (m_splitter) m_splitter->ShowWindow(SW_HIDE);
}

// These four return pointers into lists that the views own, or null before the views are made.
// Don't keep them past the window, or past a new OnCreate, which replaces the views.
CCollectionList* CExportBkWnd::GetSelectedPictures() const { return m_thumbs ? m_thumbs->GetList() : nullptr; }
CCollectionList* CExportBkWnd::GetSelectedVideos() const { return m_thumbs ? m_thumbs->GetSecondList() : nullptr; }
CCollectionList* CExportBkWnd::GetAudioItems() const { return m_audio ? &m_audio->GetItems() : nullptr; }
CCollectionList* CExportBkWnd::GetDocItems() const { return m_doc ? &m_doc->GetItems() : nullptr; }

// Lists that don't exist yet count as zero, so this can be called before the window is made.
int CExportBkWnd::GetTotalCount() const {
  int total = 0;
  for (CCollectionList* list : {GetSelectedPictures(), GetSelectedVideos(), GetAudioItems(), GetDocItems()}) {
    if (list) total += list->GetCount();
  }
  return total;
}

// The tree is given the current project type first, so that the root name fits the task even if no
// Relayout has followed a change of type.
std::string CExportBkWnd::GetFolderName() const {
  if (!m_tree) return {};
  m_tree->SetProjectCode(m_host.GetProjectType());
  return m_tree->GetRootName();
}

// ---- focus and messages -------------------------------------------------------------------------------------

void CExportBkWnd::RegisterFocusPages(CGraphFocusManager& manager) {
  // Hidden views are registered too; just those without a window are passed over.
  for (CWindow* page : {static_cast<CWindow*>(m_tree.get()), static_cast<CWindow*>(m_thumbs.get()),
                        static_cast<CWindow*>(m_audio.get()), static_cast<CWindow*>(m_doc.get())}) {
    if (page && page->GetSafeHwnd()) manager.RegisterPage(page, FALSE, -1);
  }
}

void CExportBkWnd::RegisterFocus() { RegisterFocusPages(GetGraphFocusManager()); }

LRESULT CExportBkWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_BURNVIEW_LAYOUT:
      // A zero lParam carries no tab and leaves the view alone, but the message still counts as
      // handled.
      if (lParam != 0) ShowTab(static_cast<int>(lParam));
      return 0;
    case WM_COLLECTION_SELCHANGE:
      m_host.EnableCollectionDelete(lParam != 0);
      return 1;
    case WM_COLLECTION_CHANGED:
      // The change is passed on unaltered, and synchronously, to the parent.
      if (CWindow* parent = GetParent()) parent->SendMessage(message, wParam, lParam);
      return 0;
    default: return CCollectionContentPage::WindowProc(message, wParam, lParam);
  }
}
