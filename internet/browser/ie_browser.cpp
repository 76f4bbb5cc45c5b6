#include "internet/browser/ie_browser.h"

#include <QAction>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <strings.h>
#include <unistd.h>

#include <cstdlib>

#include "internet/grabber/html_page.h"
#include "platform/shell/shell_launcher.h"

namespace {

std::string Text(const QUrl& url) { return url.toString().toStdString(); }

// The page a new window would show: it takes the first address asked of
// it, hands it to the host and goes.
class CNewWindowCatcher : public QWebEnginePage {
 public:
  CNewWindowCatcher(CCorvalaIEBrowser* host, QObject* parent) : QWebEnginePage(parent), m_host(host) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (!m_done) {
      m_done = true;
      m_host->OnNewWindow2(Text(url));
      deleteLater();
    }
    return false;
  }

 private:
  CCorvalaIEBrowser* m_host;
  bool m_done = false;
};

class CBrowserPage : public QWebEnginePage {
 public:
  CBrowserPage(CCorvalaIEBrowser* host, QObject* parent) : QWebEnginePage(parent), m_host(host) {}
  std::function<bool(const QUrl&)> onFtp;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (url.scheme().compare("ftp", Qt::CaseInsensitive) == 0 && isMainFrame && onFtp) return onFtp(url);
    m_host->OnBeforeNavigate2(Text(url), isMainFrame);
    return true;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return new CNewWindowCatcher(m_host, this); }

 private:
  CCorvalaIEBrowser* m_host;
};

// The web engine's processes refuse to start as root inside their sandbox:
// a program run as root runs them without it. Without a screen (the
// offscreen platform has no OpenGL) pages are drawn in software.
void PrepareEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  if (QGuiApplication::platformName() == "offscreen" && !std::getenv("QT_QUICK_BACKEND")) {
    ::setenv("QT_QUICK_BACKEND", "software", 1);
  }
  if (::geteuid() != 0) return;
  std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
  if (flags.find("--no-sandbox") == std::string::npos) {
    flags += flags.empty() ? "--no-sandbox" : " --no-sandbox";
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  }
}

}  // namespace

struct CCorvalaIEBrowser::View {
  QPointer<QWebEngineView> view;
  CBrowserPage* page = nullptr;
};

CCorvalaIEBrowser::CCorvalaIEBrowser() = default;

CCorvalaIEBrowser::~CCorvalaIEBrowser() { DestroyWindow(); }

BOOL CCorvalaIEBrowser::Create(CWindow* parent, DWORD style, const RECT& rect, UINT id) {
  if (!CWindow::Create(parent, style | WS_CLIPCHILDREN, rect, id)) return FALSE;
  QWidget* host = GetWidget();
  if (!host) return FALSE;
  PrepareEngine();
  auto view = std::make_unique<View>();
  view->view = new QWebEngineView(host);
  view->page = new CBrowserPage(this, view->view);
  view->page->onFtp = [this](const QUrl& url) {
    // Shown as the location; the view stays on its page.
    m_ftpLocation = Text(url);
    OnBeforeNavigate2(m_ftpLocation, true);
    OnDocumentComplete(m_ftpLocation);
    return false;
  };
  view->view->setPage(view->page);
  view->view->setGeometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
  QObject::connect(view->page, &QWebEnginePage::loadFinished, view->view, [this](bool) {
    if (m_view) OnDocumentComplete(Text(m_view->page->url()));
  });
  QObject::connect(view->page, &QWebEnginePage::titleChanged, view->view,
                   [this](const QString& title) { OnTitleChange(title.toStdString()); });
  QAction* back = view->page->action(QWebEnginePage::Back);
  QAction* forward = view->page->action(QWebEnginePage::Forward);
  QObject::connect(back, &QAction::changed, view->view,
                   [this, back] { OnCommandStateChange(kBrowserCommandBack, back->isEnabled()); });
  QObject::connect(forward, &QAction::changed, view->view,
                   [this, forward] { OnCommandStateChange(kBrowserCommandForward, forward->isEnabled()); });
  view->view->show();
  m_view = std::move(view);
  return TRUE;
}

bool CCorvalaIEBrowser::HasView() const { return m_view && m_view->view; }

void CCorvalaIEBrowser::OnDestroy() {
  if (m_view && m_view->view) {
    // The page's signals must not reach a host that is going.
    m_view->page->disconnect();
    delete m_view->view.data();
  }
  m_view.reset();
  CWindow::OnDestroy();
}

void CCorvalaIEBrowser::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  if (HasView()) m_view->view->setGeometry(0, 0, cx, cy);
}

BOOL CCorvalaIEBrowser::OnEraseBkgnd(CDC&) { return FALSE; }

void CCorvalaIEBrowser::GoHome() { Navigate(m_home.empty() ? "about:blank" : m_home); }

void CCorvalaIEBrowser::GoBack() {
  if (HasView()) m_view->view->back();
}

void CCorvalaIEBrowser::GoForward() {
  if (HasView()) m_view->view->forward();
}

void CCorvalaIEBrowser::Refresh() {
  if (HasView()) m_view->view->reload();
}

void CCorvalaIEBrowser::Stop() {
  if (HasView()) m_view->view->stop();
}

void CCorvalaIEBrowser::Navigate(const std::string& address) {
  if (!HasView()) return;
  const QUrl url = QUrl::fromUserInput(QString::fromStdString(address));
  if (url.scheme().compare("ftp", Qt::CaseInsensitive) == 0) {
    m_ftpLocation = Text(url);
    OnBeforeNavigate2(m_ftpLocation, true);
    OnDocumentComplete(m_ftpLocation);
    return;
  }
  m_ftpLocation.clear();
  m_view->view->load(url);
}

std::string CCorvalaIEBrowser::GetLocationURL() const {
  if (!HasView()) return {};
  if (!m_ftpLocation.empty()) return m_ftpLocation;
  return Text(m_view->view->url());
}

CComPtr<IHtmlDocument> CCorvalaIEBrowser::GetDocument() {
  if (!HasView()) return {};
  struct Wait {
    bool done = false;
    QString html;
  };
  auto wait = std::make_shared<Wait>();
  QEventLoop loop;
  QPointer<QEventLoop> guard(&loop);
  m_view->page->toHtml([wait, guard](const QString& html) {
    wait->html = html;
    wait->done = true;
    if (guard) guard->quit();
  });
  if (!wait->done) {
    QTimer::singleShot(kDocumentWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!wait->done || !HasView()) return {};
  return CHtmlPage::Parse(wait->html.toStdString(), GetLocationURL());
}

void CCorvalaIEBrowser::OnBeforeNavigate2(const std::string&, bool) {}
void CCorvalaIEBrowser::OnCommandStateChange(int, bool) {}
void CCorvalaIEBrowser::OnDocumentComplete(const std::string&) {}
void CCorvalaIEBrowser::OnNewWindow2(const std::string& url) {
  if (!url.empty()) GetShellLauncher().Open(url, "");
}
void CCorvalaIEBrowser::OnTitleChange(const std::string&) {}

// ---- CIEBrowser ---------------------------------------------------------------------------------

void CIEBrowser::OnBeforeNavigate2(const std::string& url, bool mainFrame) {
  if (m_reports && ::strcasecmp(url.c_str(), "about:blank") != 0) m_reports->SetAddress(url);
  CCorvalaIEBrowser::OnBeforeNavigate2(url, mainFrame);
}

void CIEBrowser::OnCommandStateChange(int command, bool enable) {
  if (m_reports && command == kBrowserCommandForward) m_reports->EnableNavButton(0, enable);
  if (m_reports && command == kBrowserCommandBack) m_reports->EnableNavButton(1, enable);
  CCorvalaIEBrowser::OnCommandStateChange(command, enable);
}

void CIEBrowser::OnDocumentComplete(const std::string& url) {
  if (m_reports) m_reports->SetAddress(url);
  CCorvalaIEBrowser::OnDocumentComplete(url);
}

void CIEBrowser::OnTitleChange(const std::string& title) {
  if (m_reports) m_reports->SetTitle(title);
  CCorvalaIEBrowser::OnTitleChange(title);
}
