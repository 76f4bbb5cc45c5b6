#pragma once
// CIEBrowserBkWnd: the browser area of the Internet module's right pane.
// It holds the embedded browser over its whole client area and, after the
// task area's grab command, the download pane below the browser with a
// horizontal split bar between them (the pane 150 pixels high, the browser
// at least 200). Closing the pane (its Close posts WM_CLOSE_DOWNLOAD_PANE)
// gives the browser the whole area again.
//
// UI thread only.

#include <memory>

#include "internet/panes/internet_download_wnd.h"
#include "platform/ui/window/window.h"

class CHorSplitWnd;
class CIEBrowser;
class IBrowserReports;

inline constexpr UINT kBrowserAreaId = 5530;
inline constexpr UINT kBrowserId = 5520;

class CIEBrowserBkWnd : public CWindow {
 public:
  // `reports`: where the browser reports (the right pane); `services`
  // those of the download pane.
  CIEBrowserBkWnd(IBrowserReports* reports, DownloadPaneServices services);
  ~CIEBrowserBkWnd() override;

  // The task area's grab: opens the download pane and grabs the current
  // page into it. 1.
  int GrabCurrentPage(int projectType);
  void ShowDownloadPane();
  void CloseDownloadPane();
  void PruneDownloadList();

  CIEBrowser* GetBrowser() const { return m_browser.get(); }
  CInternetDownloadWnd* GetDownloadPane() const { return m_pane.get(); }
  CHorSplitWnd* GetSplit() const { return m_split.get(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnDestroy() override;

 private:
  IBrowserReports* m_reports;
  DownloadPaneServices m_services;
  std::unique_ptr<CIEBrowser> m_browser;
  std::unique_ptr<CHorSplitWnd> m_split;
  std::unique_ptr<CInternetDownloadWnd> m_pane;
  // A grab reads the page in a wait that handles posted messages: a Close
  // that comes then is carried out once the grab is over.
  int m_grabbing = 0;
  bool m_closePending = false;
};
