/*
 * Lets the collection views reach the application, the library's media pane and the main frame,
 * and lets the application reach the collection container. Most calls look their target up anew
 * and do nothing, or return an empty result, while it is missing. Selections travel as one vector
 * whose first element is the count and whose rest are media ids.
 */
#include "app/frame/main_app_collection.h"

#include "app/frame/main_frame.h"
#include "app/main_app.h"
#include "idl/messages.h"
#include "browser/collection/collection_manager.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "browser/thumbs/media_item_list.h"

int CMainAppCollectionHost::GetProjectType() const { return m_app.GetCurrentProjectType(); }

int CMainAppCollectionHost::GetCurrentModule() const { return m_app.GetCurrentModule(); }

CCollectionManager& CMainAppCollectionHost::GetCollectionManager() { return *m_app.GetCollectionManager(); }

ICollectionMedia& CMainAppCollectionHost::GetMedia() {
  // The library is set again on each call, so the adapter follows the application's current one,
  // even when that is null.
  m_media.SetLibrary(m_app.GetMediaLibrary());
  return m_media;
}

void CMainAppCollectionHost::ClearViewSelection() { m_app.ClearViewSelection(); }

void CMainAppCollectionHost::UpdateToolbarForSelection(const std::vector<std::int32_t>& ids) {
  CMainApp::CViewSelection selection;
  // Element 0 is the count and element 1 the first id: {2, 7, 9} gives count 2 and first media 7,
  // while {0} or an empty vector gives 0 and -1.
  selection.count = ids.empty() ? 0 : ids[0];
  selection.firstMedia = ids.size() > 1 ? ids[1] : -1;
  m_app.UpdateToolbarForSelection(&selection);
}

std::vector<std::int32_t> CMainAppCollectionHost::GetLibrarySelection() {
  IBrowserPanes* panes = m_app.GetBrowserPanes();
  if (!panes || !panes->GetLeftTreePane() || !panes->GetMediaPane()) return {};
  CMediaItemList* list = panes->GetMediaPane()->GetItemList();
  if (!list) return {};
  int first = 0;
  int last = 0;
  // Element 0 is reserved for the count and filled in at the end, when negative ids have been
  // dropped: a selection of 7, -1, 9 returns {2, 7, 9}. Nothing selected returns {0}, whereas
  // missing panes return an empty vector.
  std::vector<std::int32_t> ids{0};
  for (std::int32_t id : list->GetSelectedIds(&first, &last)) {
    if (id >= 0) ids.push_back(id);
  }
  ids[0] = static_cast<std::int32_t>(ids.size() - 1);
  return ids;
}

bool CMainAppCollectionHost::HasLibrarySelection() {
  CMediaItemList* list = m_app.GetCurrentViewItems();
  return list && list->CountSelected() > 0;
}

void CMainAppCollectionHost::ReportMissingMedia(std::vector<std::int32_t> ids) {
  if (!m_frame || !m_frame->GetSafeHwnd() || ids.empty()) return;
  auto payload = std::make_unique<MediaIdList>();
  payload->ids = std::move(ids);
  // The message is posted, not sent, so the ids travel in a heap payload that outlives this call.
  PostLibraryUpdatedList(m_frame->GetSafeHwnd(), std::move(payload));
}

void CMainAppCollectionHost::EnableCollectionDelete(bool enable) {
  CCollectionCommonWnd* container = m_frame ? m_frame->GetCollectionContainer() : nullptr;
  if (container && container->GetTitleBar()) container->GetTitleBar()->EnableDelete(enable);
}

int CMainAppCollectionHost::OpenCollectionFile(const std::string& path) { return m_app.OpenCollectionFile(path); }

void CMainAppCollectionHost::RepaintFrame() {
  if (m_frame && m_frame->GetSafeHwnd()) m_frame->Invalidate(FALSE);
}

void CMainAppCollectionContainer::EnableAddFile(bool enable) {
  if (CCollectionTitleBar* title = m_container.GetTitleBar()) title->EnableAddFile(enable);
}

void CMainAppCollectionContainer::ClearCollectionSelection() {
  CCollectionBodyWnd* body = m_container.GetBody();
  if (CCollectionThumbnailView* view = body ? body->GetThumbnailView() : nullptr) view->ClearSelection();
}

void CMainAppCollectionContainer::RepaintBody() {
  if (CCollectionBodyWnd* body = m_container.GetBody()) body->Invalidate(FALSE);
}
