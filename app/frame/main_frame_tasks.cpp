// The main frame's task mode and task pages: the collection container in
// the task area's place, the stack of task pages with back and forward,
// and the single page.

#include <algorithm>

#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_host.h"
#include "browser/collection/collection_manager.h"
#include "browser/collection/collection_messages.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "platform/win/trace_file.h"
#include "skin/controls/graph_split_wnd.h"
#include "skin/pages/graph_button.h"

namespace {

// Disc tasks: on the way back from their pages the burn manager shows the
// views of no project.
constexpr int kNoProjectViews = -1;
// The first pane's minimum in task mode.
constexpr int kTaskModeFirstMinimum = 260;
// The task panel's Cancel command.
constexpr WORD kTaskPanelCancelCommand = 501;

// An empty slot counts as a page without a window, so callers get a null handle in both cases.
HWND HandleOf(const std::unique_ptr<CWindow>& window) { return window ? window->GetSafeHwnd() : nullptr; }

}  // namespace

// The mode is not stored in the frame: it follows the host's project type, where -1 means no task.
// Setting that type therefore enters or leaves the mode for each caller of this method.
bool CMainFrame::IsTaskMode() const { return m_host.GetCurrentProjectType() != -1; }

// Slots are answered by count, not by what shows, so pages of a stack hidden by PopTaskPage can
// still be reached.
HWND CMainFrame::GetTaskPage(int index) const {
  if (index < 0 || index >= m_pageCount) return nullptr;
  return HandleOf(m_taskPages[static_cast<std::size_t>(index)]);
}

HWND CMainFrame::GetSinglePage() const { return HandleOf(m_singlePage); }

CWindow* CMainFrame::BottomPane() const {
  // In task mode the collection container is the split's bottom pane, also
  // while pages hide it.
  if (m_collection && (m_collection->IsWindowVisible() || IsTaskMode())) return m_collection.get();
  return m_taskArea.get();
}

// ---- task mode ---------------------------------------------------------------------------------

void CMainFrame::BeginTaskMode() {
  // Each early return here leaves the layout as it was and reports nothing; StartDvdVideoTask
  // learns the outcome by testing whether the container is visible.
  if (!m_taskArea || !m_mainSplit || !m_container) return;
  ICollectionHost* host = m_host.GetCollectionHost();
  ICollectionPages* pages = m_host.GetCollectionPages();
  if (!host || !pages) return;
  const bool vertical = m_mainSplit->IsVertical() != FALSE;
  const RECT taskRect = ChildRectInParent(m_taskArea.get());
  // Entering again while the container shows keeps the remembered size.
  if (!m_collection || !m_collection->IsWindowVisible()) {
    // The size across the bar is remembered: width for a vertical split, height otherwise.
    // EndTaskMode hands it back to SetPaneSize.
    m_taskAreaSize = vertical ? taskRect.Width() : taskRect.Height();
    // The module container may give up room down to its task-mode minimum.
    m_mainSplit->SetPane(TRUE, m_container.get(), kTaskModeFirstMinimum);
    m_mainSplit->SetPaneSize(FALSE, m_mainSplit->GetMinimum(FALSE) + 150, TRUE);
  }
  // Read after SetPaneSize, so that the container gets the rectangle the task area has now, not
  // the one in taskRect.
  const RECT bottom = m_collection && m_collection->IsWindowVisible() ? ChildRectInParent(m_collection.get())
                                                                       : ChildRectInParent(m_taskArea.get());
  if (m_collection) {
    m_collection->Refresh();
    m_collection->MoveWindow(bottom, TRUE);
  } else {
    auto collection = std::make_unique<CCollectionCommonWnd>(*host, *pages);
    // The member is set only once the window exists; if Create fails, the task area stays visible
    // and the next call tries again.
    if (!collection->Create(this, WS_CHILD | WS_CLIPCHILDREN, bottom, 0)) return;
    m_collection = std::move(collection);
  }
  const bool wasShown = m_collection->IsWindowVisible() != FALSE;
  ShowAndEnable(m_collection.get(), true);
  ShowAndEnable(m_taskArea.get(), false);
  // Only a container that was not yet visible raises the minimum, since EndTaskMode takes the 10
  // off once. With a minimum of 100, 110 is passed; entering again without this test would add
  // another 10.
  if (!wasShown) {
    m_mainSplit->SetPane(FALSE, m_collection.get(), m_mainSplit->GetMinimum(FALSE) + 10);
  }
  m_mainSplit->SetPane(TRUE, m_container.get(), kTaskModeFirstMinimum);
  m_mainSplit->EnableWindow(TRUE);
  m_mainSplit->Invalidate(FALSE);
  // The button mask depends on the project type, so callers must set the type in the host before
  // they call BeginTaskMode.
  EnableModuleButtons(m_host.GetCurrentProjectType());
  m_host.NotifyStateChange();
}

void CMainFrame::EndTaskMode() {
  if (!m_taskArea || !m_collection || !m_mainSplit) return;
  if (m_collection->IsWindowVisible()) {
    // Takes back the 10 that BeginTaskMode added and stays at 1 or more: 110 gives 100, while 8
    // gives 1.
    m_mainSplit->SetPane(FALSE, m_collection.get(), std::max(m_mainSplit->GetMinimum(FALSE) - 10, 1));
    m_mainSplit->SetPane(TRUE, m_container.get(), kTaskModeFirstMinimum);
    // The old size is applied while the container is still the pane; the task area then takes over
    // the container's resulting rectangle.
    m_mainSplit->SetPaneSize(FALSE, m_taskAreaSize, TRUE);
    m_taskArea->MoveWindow(ChildRectInParent(m_collection.get()), TRUE);
  }
  ShowAndEnable(m_taskArea.get(), true);
  ShowAndEnable(m_collection.get(), false);
  m_mainSplit->SetPane(FALSE, m_taskArea.get(), 0);
  // A disabled window gets no mouse input, so the bar can be dragged only in task mode.
  m_mainSplit->EnableWindow(FALSE);
  m_mainSplit->Invalidate(FALSE);
  EnableModuleButtons(-1);
  // The type is cleared after the panes are swapped, so IsTaskMode stays true up to here, and
  // before the notification, so listeners find no task.
  m_host.SetCurrentProjectType(-1);
  m_host.NotifyStateChange();
}

bool CMainFrame::StartDvdVideoTask() {
  const bool shown = m_collection && m_collection->IsWindowVisible();
  // A page lying over the container makes shown false, so a DVD-Video task in that state is ended
  // and begun anew.
  if (IsTaskMode() && m_host.GetCurrentProjectType() == kProjectTypeDvdVideo && shown) return true;
  if (IsTaskMode()) {
    // The other task ends as the user's Cancel would end it.
    CCollectionContentPage* panel = m_collection ? m_collection->GetTaskPanel() : nullptr;
    if (panel && panel->GetSafeHwnd()) {
      // SendMessage returns only after the panel has handled the command, so the mode can be
      // tested straight afterwards.
      panel->SendMessage(WM_COMMAND, MAKEWPARAM(kTaskPanelCancelCommand, BN_CLICKED), 0);
    }
    // Covers a missing panel and a Cancel that left the task mode on.
    if (IsTaskMode()) EndTaskMode();
  }
  m_host.SetCurrentProjectType(kProjectTypeDvdVideo);
  BeginTaskMode();
  return m_collection && m_collection->IsWindowVisible();
}

void CMainFrame::ShowStoryboardInCollection() {
  ICollectionHost* host = m_host.GetCollectionHost();
  if (!host) return;
  // The project is purged before the view is looked for, so this happens even when there is no
  // thumbnail view to reload.
  std::vector<std::int32_t> ids = host->GetCollectionManager().GetStoryProject().RemoveMissingClips();
  CCollectionBodyWnd* body = m_collection ? m_collection->GetBody() : nullptr;
  CCollectionThumbnailView* view = body ? body->GetThumbnailView() : nullptr;
  if (!view) return;
  view->Reload(std::move(ids));
  view->SyncFromStoryboard();
}

void CMainFrame::EnableModuleButtons(int projectType) {
  // As a mask, -1 has all bits set, so without a project each known module button is enabled. A
  // mask of 5 would enable only the buttons of bits 1 and 4.
  const std::int32_t mask = projectType == -1 ? -1 : m_host.GetTaskModuleMask(projectType);
  for (const auto& button : m_moduleButtons) {
    const ModuleButtonInfo* info = nullptr;
    // Walks the module bits 1, 2, 4 and so on up to kModuleBitCapture until the command of one
    // equals the button's control id.
    for (std::int32_t bit = 1; bit <= kModuleBitCapture && !info; bit <<= 1) {
      const ModuleButtonInfo* candidate = FindModuleButtonInfo(bit);
      if (candidate && static_cast<int>(candidate->command) == button->GetControlId()) info = candidate;
    }
    // A button that matches no module keeps its present state.
    if (!info) continue;
    const bool enabled = mask == -1 || (mask & info->bit) != 0;
    button->EnableWindow(enabled ? TRUE : FALSE);
  }
}

// ---- pages ------------------------------------------------------------------------------------------

RECT CMainFrame::TaskPageRect() const {
  const RECT first = ChildRectInParent(m_container.get());
  const RECT second = ChildRectInParent(BottomPane());
  // The larger right and bottom edges make this work for both directions of the split. Panes at
  // (0, 0, 800, 400) and (0, 410, 800, 600) give a page of (0, 0, 800, 600).
  return RECT{first.left, first.top, std::max(first.right, second.right), std::max(first.bottom, second.bottom)};
}

bool CMainFrame::PlacePage(CWindow& page) {
  const RECT rect = TaskPageRect();
  // A page from the stack already has its window and is only moved and shown, which also fits it
  // to a frame resized in the meantime.
  if (!page.GetSafeHwnd() && !page.Create(this, WS_CHILD | WS_CLIPCHILDREN, rect, 0)) return false;
  page.MoveWindow(rect, TRUE);
  page.ShowWindow(SW_SHOW);
  return true;
}

void CMainFrame::PlaceTaskPages() {
  if (!m_container) return;
  const RECT rect = TaskPageRect();
  // Hidden pages are moved too; their visibility does not change.
  for (const auto& page : m_taskPages) {
    if (page && page->GetSafeHwnd()) page->MoveWindow(rect, TRUE);
  }
  if (m_singlePage && m_singlePage->GetSafeHwnd()) m_singlePage->MoveWindow(rect, TRUE);
}

void CMainFrame::HideMainPanes() {
  ShowAndEnable(m_container.get(), false);
  ShowAndEnable(m_taskArea.get(), false);
  ShowAndEnable(m_collection.get(), false);
  // The split is hidden but not disabled, because its enabled state belongs to BeginTaskMode and
  // EndTaskMode and must survive a page.
  if (m_mainSplit) m_mainSplit->ShowWindow(SW_HIDE);
}

// Takes ownership in every case: a refused page is destroyed on return, and the caller gets null
// instead of its handle.
HWND CMainFrame::PushTaskPage(std::unique_ptr<CWindow> page, bool replace) {
  if (!page || !m_container || !m_mainSplit) return nullptr;
  if (m_pageCount > 0 && m_currentPage == -1) {
    // The hidden stack comes back; the new page is not taken.
    ForwardTaskPage();
    WriteTrace(0, "A task page was refused: the hidden page stack was shown again\n");
    return nullptr;
  }
  if (!replace || m_currentPage < 0) {
    // Pages above the shown one go: the new page comes right above it.
    for (int i = m_pageCount - 1; i > m_currentPage; --i) m_taskPages[static_cast<std::size_t>(i)].reset();
    // With three pages and slot 0 showing, slots 2 and 1 are destroyed and the count becomes 1, so
    // the new page lands in slot 1.
    m_pageCount = m_currentPage + 1;
    if (m_pageCount >= kMaxTaskPages) {
      WriteTrace(0, "A task page was refused: the page stack is full\n");
      m_host.NotifyStateChange();
      return nullptr;
    }
  }
  // The new window is made before the shown page is touched, so on a failed replacement the old
  // page stays in its slot.
  if (!PlacePage(*page)) return nullptr;
  const HWND handle = page->GetSafeHwnd();
  if (replace && m_currentPage >= 0) {
    // The shown page is destroyed; the new one takes its slot. The pages
    // above it went with it (they stood on the destroyed one).
    for (int i = m_pageCount - 1; i > m_currentPage; --i) m_taskPages[static_cast<std::size_t>(i)].reset();
    m_taskPages[static_cast<std::size_t>(m_currentPage)] = std::move(page);
    m_pageCount = m_currentPage + 1;
  } else {
    // The page below is hidden, not destroyed, so that PopTaskPage can show it again.
    if (m_currentPage >= 0) {
      if (CWindow* shown = m_taskPages[static_cast<std::size_t>(m_currentPage)].get()) shown->ShowWindow(SW_HIDE);
    }
    m_taskPages[static_cast<std::size_t>(m_pageCount)] = std::move(page);
    m_currentPage = m_pageCount;
    ++m_pageCount;
  }
  HideMainPanes();
  m_host.NotifyStateChange();
  return handle;
}

// Going back only hides pages. They stay in their slots for ForwardTaskPage until PushTaskPage
// drops them or CloseTaskPages destroys them.
void CMainFrame::PopTaskPage(bool closeAll) {
  if (m_currentPage < 0 || m_currentPage >= m_pageCount) return;
  CWindow* shown = m_taskPages[static_cast<std::size_t>(m_currentPage)].get();
  if (shown) shown->ShowWindow(SW_HIDE);
  if (m_currentPage == 0 || closeAll) {
    // Only the index changes; m_pageCount keeps its value, and that pair of values is how the
    // other methods recognise a hidden stack.
    m_currentPage = -1;
    RestoreMainPanes(true);
  } else {
    --m_currentPage;
    if (CWindow* below = m_taskPages[static_cast<std::size_t>(m_currentPage)].get()) below->ShowWindow(SW_SHOW);
  }
  const int type = m_host.GetCurrentProjectType();
  if (IsDiscProjectType(type) && m_collection) {
    if (CCollectionBodyWnd* body = m_collection->GetBody()) {
      if (CCollectionContentPage* burn = body->GetBurnManager()) {
        burn->ShowViews(kNoProjectViews);
        burn->SendMessage(WM_COLLECTION_SELCHANGE, 0, 0);
      }
    }
    // The recorder and disc size chosen (on the panel or the write page)
    // show in the task panel again.
    if (CCollectionContentPage* panel = m_collection->GetTaskPanel()) {
      panel->SelectCurrentRecorder();
      panel->RestoreDiscTypeChoice();
    }
  }
  m_host.NotifyStateChange();
}

void CMainFrame::ForwardTaskPage() {
  if (m_currentPage >= kMaxTaskPages - 1 && m_currentPage != -1) return;
  // From the hidden state, forward starts at the bottom: after closing all from slot 2, slot 0
  // shows first and the next calls lead to slots 1 and 2.
  if (m_currentPage == -1) {
    if (m_pageCount == 0 || !m_taskPages[0]) return;
    PlacePage(*m_taskPages[0]);
    m_currentPage = 0;
    HideMainPanes();
  } else if (m_currentPage + 1 < m_pageCount) {
    m_taskPages[static_cast<std::size_t>(m_currentPage)]->ShowWindow(SW_HIDE);
    ++m_currentPage;
    PlacePage(*m_taskPages[static_cast<std::size_t>(m_currentPage)]);
  }
  m_host.NotifyStateChange();
}

// Unlike PopTaskPage this destroys the pages, so nothing is left to go forward to. The single page
// is not part of the stack and is not touched.
void CMainFrame::CloseTaskPages(bool refresh) {
  for (auto& page : m_taskPages) page.reset();
  m_pageCount = 0;
  m_currentPage = -1;
  RestoreMainPanes(refresh);
  m_host.NotifyStateChange();
}

HWND CMainFrame::ShowSinglePage(std::unique_ptr<CWindow> page, bool leaveOnEscape) {
  if (!page || !m_container || !m_mainSplit) return nullptr;
  m_singlePage.reset();
  m_singlePageLeavesOnEscape = false;
  if (!PlacePage(*page)) return nullptr;
  m_singlePage = std::move(page);
  m_singlePageLeavesOnEscape = leaveOnEscape;
  HideMainPanes();
  // The keys go to the page now that the view under it is hidden.
  m_singlePage->SetFocus();
  m_host.NotifyStateChange();
  return m_singlePage->GetSafeHwnd();
}

void CMainFrame::CloseSinglePage() {
  // The panes come back while the page still exists, so its area is not left bare in between.
  RestoreMainPanes(true);
  m_singlePage.reset();
  m_singlePageLeavesOnEscape = false;
  m_pictureEditor = 0;
  m_host.RefreshMediaView();
  m_host.NotifyStateChange();
}

void CMainFrame::RestoreMainPanes(bool refresh) {
  ShowAndEnable(m_container.get(), true);
  if (m_mainSplit) m_mainSplit->ShowWindow(SW_SHOW);
  // Shows the pane that fits the mode as it is now, which may have changed while a page covered
  // the panes. The refresh applies only to the collection container.
  if (m_host.GetCurrentProjectType() == -1 || !m_collection) {
    ShowAndEnable(m_taskArea.get(), true);
  } else {
    ShowAndEnable(m_collection.get(), true);
    if (refresh) m_collection->ActivateBodyViews();
  }
  m_host.NotifyStateChange();
}

void CMainFrame::CloseAllTaskPages() {
  // The stack is only hidden and can be brought back, whereas the single page below is destroyed.
  // Both are checked because they are kept independently.
  if (m_currentPage >= 0) PopTaskPage(true);
  if (m_singlePage) CloseSinglePage();
}
