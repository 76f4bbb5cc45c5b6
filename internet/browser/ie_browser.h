#pragma once
// The Internet module's embedded browser. CCorvalaIEBrowser hosts a web
// view (Qt WebEngine, confined to this library) as a child of its window
// and turns the view's events into virtual operations:
// - OnBeforeNavigate2: every navigation of every frame, always let go on;
// - OnDocumentComplete: a page's load finished;
// - OnTitleChange: the page title changed;
// - OnCommandStateChange: 1 forward, 2 back became (un)available;
// - OnNewWindow2: a page asked for a new window; its address goes to the
//   desktop's launcher (platform/shell) and the view stays where it is.
// ftp:// addresses, which the view cannot show, stay the location and are
// reported as navigated and complete, so their site can be grabbed.
// CIEBrowser reports the address, title and back/forward availability to
// its IBrowserReports (the right pane).
//
// UI thread only.

#include <memory>
#include <string>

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
  std::unique_ptr<View> m_view;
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
