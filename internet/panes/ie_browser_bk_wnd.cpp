/*
 * Shows the browser alone or above a download pane with a split bar, and runs a page grab from one
 * into the other. A grab first opens the pane, then has it read the browser's current address;
 * closing removes the bar and the pane and stretches the browser again. The bar is given plain
 * pointers to both windows, so it is destroyed before either of them. A close request that arrives
 * during a grab is only noted and carried out afterwards.
 */
#include "internet/panes/ie_browser_bk_wnd.h"

#include "idl/messages.h"
#include "internet/browser/ie_browser.h"
#include "skin/controls/hor_split_wnd.h"
#include "skin/pages/graph_layout.h"

CIEBrowserBkWnd::CIEBrowserBkWnd(IBrowserReports* reports, DownloadPaneServices services)
    : m_reports(reports), m_services(std::move(services)) {
  if (!m_services.document) {
    // The browser does not exist yet at this point, so m_browser is looked up on each call; a
    // supplier passed in by the caller is left in place.
    m_services.document = [this]() { return m_browser ? m_browser->GetDocument() : CComPtr<IHtmlDocument>(); };
  }
}

CIEBrowserBkWnd::~CIEBrowserBkWnd() { DestroyWindow(); }

int CIEBrowserBkWnd::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) != 0) return -1;
  RECT client{};
  GetClientRect(&client);
  m_browser = std::make_unique<CIEBrowser>(m_reports);
  if (!m_browser->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, client, kBrowserId)) {
    m_browser.reset();  // an inert area: the grab and the pane do nothing
  }
  return 0;
}

void CIEBrowserBkWnd::OnDestroy() {
  CloseDownloadPane();
  if (m_browser) m_browser->DestroyWindow();
  m_browser.reset();
  CWindow::OnDestroy();
}

BOOL CIEBrowserBkWnd::OnEraseBkgnd(CDC&) { return FALSE; }

void CIEBrowserBkWnd::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  if (m_split) {
    m_split->ResizeTo(cx, cy);
  } else if (m_browser) {
    m_browser->MoveWindow(0, 0, cx, cy, TRUE);
  }
}

LRESULT CIEBrowserBkWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE_DOWNLOAD_PANE) {
    // Closing now would destroy the pane while its GrabPage is still on the call stack.
    if (m_grabbing > 0) {
      m_closePending = true;
    } else {
      CloseDownloadPane();
    }
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

int CIEBrowserBkWnd::GrabCurrentPage(int) {
  ShowDownloadPane();
  m_closePending = false;
  if (m_pane && m_browser) {
    // A counter and not a flag, since messages handled inside the grab may start another; the pane
    // closes only when the outermost call is done.
    ++m_grabbing;
    m_pane->GrabPage(m_browser->GetLocationURL());
    --m_grabbing;
  }
  if (m_closePending && m_grabbing == 0) {
    m_closePending = false;
    CloseDownloadPane();
  }
  return 1;
}

void CIEBrowserBkWnd::ShowDownloadPane() {
  if (!m_browser) return;
  // The bar is rebuilt on every call but an existing pane is kept, and with it the rows of earlier
  // grabs.
  if (m_split) m_split->DestroyWindow();
  m_split.reset();
  RECT client{};
  GetClientRect(&client);
  const int width = client.right - client.left;
  const int height = kDownloadPaneHeight;
  if (!m_pane) {
    m_pane = std::make_unique<CInternetDownloadWnd>(m_services);
    if (!m_pane->Create(this, WS_CHILD | WS_CLIPSIBLINGS, nullptr)) {
      m_pane.reset();
      return;
    }
  }
  m_pane->MoveWindow(0, client.bottom - height, width, height, TRUE);
  m_pane->ShowWindow(SW_SHOW);
  m_split = std::make_unique<CHorSplitWnd>(this);
  const int bar = m_split->GetLayout().GetDesignHeight();
  m_split->SetPanes(this, FALSE, TRUE, m_browser.get(), m_pane.get(), 0, client.bottom - height - bar, width, 200,
                    m_pane->GetLayout().GetDesignHeight());
  m_split->ShowWindow(SW_SHOW);
  m_split->EnableWindow(TRUE);
  // In an area 600 high with a bar of 10, the pane starts at 450, the bar at 440 and the browser
  // gets 440. The lower bound of 0 covers an area smaller than pane and bar together.
  m_browser->MoveWindow(0, 0, width, std::max(0, static_cast<int>(client.bottom) - height - bar), TRUE);
  m_browser->ShowWindow(SW_SHOW);
}

void CIEBrowserBkWnd::CloseDownloadPane() {
  if (m_split) m_split->DestroyWindow();
  m_split.reset();
  if (m_pane) m_pane->DestroyWindow();
  m_pane.reset();
  if (m_browser && GetSafeHwnd()) {
    RECT client{};
    GetClientRect(&client);
    m_browser->MoveWindow(0, 0, client.right, client.bottom, TRUE);
  }
}

void CIEBrowserBkWnd::PruneDownloadList() {
  if (m_pane) m_pane->Prune();
}
