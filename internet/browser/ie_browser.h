#pragma once
// The Internet module's embedded browser. CCorvalaIEBrowser hosts a web
// view (Qt WebEngine, confined to this library) as a child of its window
// and turns the view's events into virtual operations:
// - OnBeforeNavigate2: every navigation of every frame, always let go on;
// - OnDocumentComplete: a frame's or the page's load finished (each frame
//   reports its own address before the page reports its own);
// - OnTitleChange: the page title changed;
// - OnCommandStateChange: 1 forward, 2 back became (un)available;
// - OnNewWindow2: the user asked a page for a new window (a click or a
//   key: a script alone opens none); a web address goes to the desktop's
//   launcher (platform/shell) and the view stays where it is.
// Pages from disk read no other file and no remote address (the program's
// own pages, SetOwnPages, may read the files beside them).
// ftp:// addresses, which the view cannot show, stay the location; the
// view shows a notice that names the folder and points to the download
// pane's grab, and the address is reported as navigated and complete.
// CIEBrowser reports the address, title and back/forward availability to
// its IBrowserReports (the right pane).
//
// UI thread only.

#include <memory>
#include <string>

class QWebEnginePage;

#include "internet/grabber/html_document.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/window/window.h"

inline constexpr int kBrowserCommandForward = 1;
inline constexpr int kBrowserCommandBack = 2;
inline constexpr int kDocumentWaitMs = 5000;

class CCorvalaIEBrowser : public CWindow {
 public:
  CCorvalaIEBrowser();
  ~CCorvalaIEBrowser() override;

  // The window and its view; FALSE when either cannot be made (the
  // operations then do nothing).
  BOOL Create(CWindow* parent, DWORD style, const RECT& rect, UINT id);

  void SetHomePage(const std::string& address) { m_home = address; }
  void GoHome();
  void GoBack();
  void GoForward();
  void Refresh();
  void Stop();
  // Opens an address as the user typed it ("example.org", "http://...").
  void Navigate(const std::string& address);
  // The document shown (its DOM as it is now, scripts' changes included),
  // read within kDocumentWaitMs; null without a view or in time.
  CComPtr<IHtmlDocument> GetDocument();
  std::string GetLocationURL() const;
  bool HasView() const;
  // The program's own pages (the message board's) may read the local
  // files beside them; any other page from disk may not.
  void SetOwnPages(bool own);

  virtual void OnBeforeNavigate2(const std::string& url, bool mainFrame);
  virtual void OnCommandStateChange(int command, bool enable);
  virtual void OnDocumentComplete(const std::string& url);
  virtual void OnNewWindow2(const std::string& url);
  virtual void OnTitleChange(const std::string& title);

  struct View;

 protected:
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnDestroy() override;

 private:
  void ApplyPageSettings(QWebEnginePage* page) const;
  void ShowFtpNotice(const std::string& address);

  std::unique_ptr<View> m_view;
  std::shared_ptr<bool> m_alive;  // false once the browser is being destroyed
  bool m_ownPages = false;
  std::string m_home = "about:blank";
  std::string m_ftpLocation;  // an ftp:// address being shown
};

// What the browser reports to the right pane.
class IBrowserReports {
 public:
  virtual ~IBrowserReports() = default;
  virtual void SetAddress(const std::string& address) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // index 0 Forward, 1 Back.
  virtual void EnableNavButton(int index, bool enable) = 0;
};

class CIEBrowser : public CCorvalaIEBrowser {
 public:
  explicit CIEBrowser(IBrowserReports* reports = nullptr) : m_reports(reports) {}
  void SetReports(IBrowserReports* reports) { m_reports = reports; }

  void OnBeforeNavigate2(const std::string& url, bool mainFrame) override;
  void OnCommandStateChange(int command, bool enable) override;
  void OnDocumentComplete(const std::string& url) override;
  void OnTitleChange(const std::string& title) override;

 private:
  IBrowserReports* m_reports;
};
