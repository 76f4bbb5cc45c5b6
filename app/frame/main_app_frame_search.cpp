// What the search panel asks of the application object and the main frame.
#include "app/frame/main_app_frame.h"
#include "app/main_app.h"
#include "library/tree/media_tree.h"

void CMainAppBrowserHost::ShowSearchResult(const std::vector<std::int32_t>& ids, bool reverse) {
  // An empty result is still passed on, as a null pointer with count 0; three ids go as a pointer
  // to the first and 3.
  m_app.ShowSearchResult(ids.empty() ? nullptr : ids.data(), static_cast<int>(ids.size()), nullptr, reverse);
}

void CMainAppBrowserHost::SelectTreeNode(int node) { m_app.SelectTreeNode(node); }

void CMainAppBrowserHost::SetLastSearchText(const std::string& text) { m_app.SetLastSearchText(text); }

void CMainAppBrowserHost::NotifyStateChange() { m_app.NotifyStateChange(); }

void CMainAppBrowserHost::CloseSearch() {
  // Skipped until SetFrame has supplied a frame whose window exists.
  if (m_frame && m_frame->GetSafeHwnd()) m_frame->CloseSearch();
}
