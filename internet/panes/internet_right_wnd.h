#pragma once
// CInternetRightWnd: the Internet module's right pane (skin section
// "InternetRight"): Back, Forward, Stop, Refresh and Go, the page title,
// the address box and the browser area below them. The browser reports
// the address, the title and the back/forward availability here; the
// trees of the left pane open their addresses through OpenUrl. Each page
// the browser completes, and each title it gets, is a visit of the
// history file.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "internet/browser/ie_browser.h"
#include "internet/panes/internet_download_wnd.h"
#include "skin/pages/graph_wnd.h"

class CGraphButton;
class CGraphEdit;
class CHistoryFile;
class CIEBrowserBkWnd;
class CFont;

inline constexpr UINT kInternetBackCommand = 4210;
inline constexpr UINT kInternetForwardCommand = 4211;
inline constexpr UINT kInternetStopCommand = 4212;
inline constexpr UINT kInternetRefreshCommand = 4213;
inline constexpr UINT kInternetGoCommand = 4214;
inline constexpr UINT kInternetSearchCommand = 4215;
inline constexpr UINT kInternetShowLeftCommand = 4216;
inline constexpr UINT kAddressBoxId = 5531;

// What the right pane needs of the program.
struct InternetPaneServices {
  DownloadPaneServices downloads;
  // The home page (the HomePage setting; empty: about:blank).
  std::string homePage;
  // Whether the grab command may run (the task area's sub-control).
  std::function<void(bool enable)> enableGrab;
  // 1: show the left pane, 0: hide it.
  std::function<void(int showLeft)> refreshModuleView;
  // The visits of the history file (may be null).
  CHistoryFile* history = nullptr;
};

class CInternetRightWnd : public CGraphWnd, public IBrowserReports {
 public:
  static constexpr const char* kSection = "InternetRight";

  explicit CInternetRightWnd(InternetPaneServices services);
  ~CInternetRightWnd() override;

  // IBrowserReports. An empty address changes nothing; the grab is
  // enabled for an address of a known service with a host.
  void SetAddress(const std::string& address) override;
  void SetTitle(const std::string& title) override;
  void EnableNavButton(int which, bool enable) override;

  // The browser goes to the address, then the download list is pruned.
  void OpenUrl(const std::string& address);
  void ShowLeftButton();
  void HideLeftButton();
  void RegisterFocus() override;

  const std::string& GetAddress() const { return m_address; }
  const std::string& GetTitle() const { return m_title; }
  CIEBrowserBkWnd* GetBrowserArea() const { return m_area.get(); }
  CGraphEdit* GetAddressBox() const { return m_addressBox.get(); }
  CGraphButton* GetShowLeftControl() const { return m_showLeft.get(); }
  // The rectangle the title is drawn in (empty without its controls).
  RECT TitleRect() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnDestroy() override;

 private:
  // A visit of the history file: the page shown and its title.
  void RecordVisit();

  InternetPaneServices m_services;
  std::unique_ptr<CIEBrowserBkWnd> m_area;
  std::unique_ptr<CGraphEdit> m_addressBox;
  std::string m_address;
  std::string m_title;
  LOGFONT m_titleFont{};
  std::unique_ptr<CFont> m_font;
  int m_goGap = 0;
  std::unique_ptr<CGraphButton> m_showLeft;
};
