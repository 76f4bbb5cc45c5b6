// The media pane's search panel: opened above the thumbnail view by the
// search toggle, closed by the toggle, the panel's Close button or the
// main frame.
#include "browser/pane/media_pane.h"

#include "browser/search/search_panel.h"
#include "imaging/core/my_error.h"
#include <cstdio>

namespace {
constexpr DWORD kSearchPanelStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
}  // namespace

int CMediaPane::SearchPanelHeight() const {
  if (!m_searchPanel || m_searchPanel->GetSafeHwnd() == nullptr) return 0;
  const RECT& design = m_searchPanel->GetDesignRect();
  return static_cast<int>(design.bottom - design.top);
}

void CMediaPane::ShowSearchPanel() {
  if (m_searchPanel) {
    CloseSearchPanel();
    return;
  }
  if (GetSafeHwnd() == nullptr) return;
  try {
    m_searchPanel = std::make_unique<CSearchPanel>(m_host, [this] { return m_list.get(); }, m_searchMode);
  } catch (const EMyUIError&) {
    std::fprintf(stderr, "The search panel's skin section cannot be used\n");
    m_searchPanel.reset();
    return;
  }
  const RECT& design = m_searchPanel->GetDesignRect();
  const RECT place{0, m_mediaTop, m_clientWidth, m_mediaTop + (design.bottom - design.top)};
  if (!m_searchPanel->Create(this, kSearchPanelStyle, &place)) {
    m_searchPanel.reset();
    return;
  }
  LayoutChildren();
}

void CMediaPane::CloseSearchPanel() {
  if (!m_searchPanel) return;
  // The next panel opens on the user's last choice of By Text or By Picture.
  m_searchMode = m_searchPanel->GetChosenMode();
  // The panel may be inside its own command (Close): it is hidden now and
  // deleted when the message loop comes back to the pane.
  if (m_searchPanel->GetSafeHwnd() != nullptr) m_searchPanel->ShowWindow(SW_HIDE);
  m_closedSearchPanel = std::move(m_searchPanel);
  if (GetSafeHwnd() != nullptr) PostMessage(kDeleteClosedSearchPanel, 0, 0);
  LayoutChildren();
}

void CMediaPane::EnableSearchByPicture(bool enable) {
  if (m_searchPanel && m_searchPanel->GetSafeHwnd() != nullptr) m_searchPanel->EnableSearchByPicture(enable);
}
