#include "internet/browser/ie_browser.h"

#include <QAction>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "internet/grabber/html_page.h"
#include "platform/shell/shell_launcher.h"
#include "platform/win/text.h"

namespace {

std::string Text(const QUrl& url) { return url.toString().toStdString(); }

// Addresses a new window may hand to the desktop's launcher: web pages
// only, never a local file or another program's scheme.
bool IsWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "ftp");
}

// A random mark that only the frame-completion script knows: it runs in a
// world of its own, so a page's scripts cannot read it and cannot forge a
// completion with their own console messages.
QString NewFrameMark() {
  return QStringLiteral("corvala-frame-") + QString::number(QRandomGenerator::system()->generate64(), 36) +
         QString::number(QRandomGenerator::system()->generate64(), 36) + QLatin1Char(':');
}

QWebEngineScript FrameCompletionScript(const QString& mark) {
  QWebEngineScript script;
  script.setName(QStringLiteral("frame-completion"));
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setRunsOnSubFrames(true);
  script.setSourceCode(QStringLiteral("(function () {"
                                      "  if (window === window.top) return;"
                                      "  window.addEventListener('load', function () {"
                                      "    console.log('%1' + document.location.href);"
                                      "  });"
                                      "})();")
                           .arg(mark));
  return script;
}

class CBrowserPage : public QWebEnginePage {
 public:
  CBrowserPage(CCorvalaIEBrowser* host, QObject* parent) : QWebEnginePage(parent), m_host(host) {
    // No page is made for a new window (createWindow gives none): the
    // request then comes here, and only one the user made by a click or a
    // key hands its web address on. A script's own window.open is stopped
    // before (scripts may not open windows by themselves).
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
      const QUrl url = request.requestedUrl();
      if (request.isUserInitiated() && IsWebAddress(url)) m_host->OnNewWindow2(Text(url));
    });
  }
  std::function<bool(const QUrl&)> onFtp;
  std::function<void()> onLeaveFtp;
  std::function<void(const std::string&)> onFrameComplete;
  QString frameMark;
  // The notice page shown for an ftp:// address loads without a report.
  bool loadingNotice = false;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (url.scheme().compare("ftp", Qt::CaseInsensitive) == 0 && isMainFrame && onFtp) return onFtp(url);
    if (isMainFrame && loadingNotice && url.scheme() == QLatin1String("data")) return true;
    if (isMainFrame) {
      loadingNotice = false;
      if (onLeaveFtp) onLeaveFtp();
    }
    m_host->OnBeforeNavigate2(Text(url), isMainFrame);
    return true;
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
    if (!frameMark.isEmpty() && message.startsWith(frameMark) && onFrameComplete) {
      onFrameComplete(message.mid(frameMark.size()).toStdString());
    }
  }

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

CCorvalaIEBrowser::CCorvalaIEBrowser() : m_alive(std::make_shared<bool>(true)) {}

CCorvalaIEBrowser::~CCorvalaIEBrowser() {
  *m_alive = false;
  DestroyWindow();
}

BOOL CCorvalaIEBrowser::Create(CWindow* parent, DWORD style, const RECT& rect, UINT id) {
  if (!CWindow::Create(parent, style | WS_CLIPCHILDREN, rect, id)) return FALSE;
  QWidget* host = GetWidget();
  if (!host) return FALSE;
  PrepareEngine();
  auto view = std::make_unique<View>();
  view->view = new QWebEngineView(host);
  view->page = new CBrowserPage(this, view->view);
  ApplyPageSettings(view->page);
  view->page->onFtp = [this](const QUrl& url) {
    ShowFtpNotice(Text(url));
    return false;
  };
  view->page->onLeaveFtp = [this] { m_ftpLocation.clear(); };
  view->page->frameMark = NewFrameMark();
  view->page->scripts().insert(FrameCompletionScript(view->page->frameMark));
  view->page->onFrameComplete = [this](const std::string& url) { OnDocumentComplete(url); };
  view->view->setPage(view->page);
  view->view->setGeometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
  QObject::connect(view->page, &QWebEnginePage::loadFinished, view->view, [this](bool) {
    if (!m_view) return;
    if (m_view->page->loadingNotice) {
      m_view->page->loadingNotice = false;
      if (!m_ftpLocation.empty()) OnDocumentComplete(m_ftpLocation);
      return;
    }
    OnDocumentComplete(Text(m_view->page->url()));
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

void CCorvalaIEBrowser::ApplyPageSettings(QWebEnginePage* page) const {
  QWebEngineSettings* settings = page->settings();
  // A page from disk (a saved page, a downloaded album) reads no other file
  // and reaches no remote address with what it read; only the program's
  // own pages, which load their pictures from their folder, may read files.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, m_ownPages);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  // Windows open only on the user's click or key, never on a script's own.
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

void CCorvalaIEBrowser::SetOwnPages(bool own) {
  m_ownPages = own;
  if (m_view && m_view->page) ApplyPageSettings(m_view->page);
}

void CCorvalaIEBrowser::ShowFtpNotice(const std::string& address) {
  // The view shows web pages only: an FTP folder is named, and its files
  // are fetched by the download pane's grab of this address.
  m_ftpLocation = address;
  OnBeforeNavigate2(m_ftpLocation, true);
  const std::string html =
      "<html><head><meta charset=\"utf-8\"><title>" + EscapeHtml(address) +
      "</title></head><body style=\"font-family: sans-serif\"><p>The browser shows only web pages; it cannot show the "
      "FTP folder <b>" +
      EscapeHtml(address) +
      "</b>.</p><p>To download its pictures, videos and music, use Download Media: the download list shows the "
      "files of the folder and its subfolders.</p></body></html>";
  m_view->page->loadingNotice = true;
  m_view->page->setHtml(QString::fromStdString(html));
}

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
    ShowFtpNotice(Text(url));
    return;
  }
  m_ftpLocation.clear();
  m_view->page->loadingNotice = false;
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
  // The wait takes no user input (no click can close the module under
  // it); a posted message may still destroy this browser, which `alive`
  // tells, and then nothing of it is touched again.
  const std::shared_ptr<bool> alive = m_alive;
  QEventLoop loop;
  QPointer<QEventLoop> guard(&loop);
  QObject::connect(m_view->view, &QObject::destroyed, &loop, &QEventLoop::quit);
  m_view->page->toHtml([wait, guard](const QString& html) {
    wait->html = html;
    wait->done = true;
    if (guard) guard->quit();
  });
  if (!wait->done) {
    QTimer::singleShot(kDocumentWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (!*alive || !wait->done || !HasView()) return {};
  return CHtmlPage::Parse(wait->html.toStdString(), GetLocationURL());
}

void CCorvalaIEBrowser::OnBeforeNavigate2(const std::string&, bool) {}
void CCorvalaIEBrowser::OnCommandStateChange(int, bool) {}
void CCorvalaIEBrowser::OnDocumentComplete(const std::string&) {}
void CCorvalaIEBrowser::OnNewWindow2(const std::string& url) {
  if (!url.empty() && IsWebAddress(QUrl(QString::fromStdString(url)))) GetShellLauncher().Open(url, "");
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
