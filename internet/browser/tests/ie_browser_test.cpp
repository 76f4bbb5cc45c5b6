// The embedded browser offscreen on lighttpd pages, reporting to a
// recording right pane: about:blank, titles, a frameset, a new window
// handed to the launcher, Back and Forward, an ftp:// address and the
// live document of a page a script changed.

#include "internet/browser/ie_browser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "internet/download/tests/loopback_servers.h"
#include "internet/grabber/media_grabber.h"
#include "internet/model/web_grabber.h"
#include "platform/shell/shell_launcher.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using corvala::testing::CLighttpd;
using corvala::testing::MakeTempDir;
using corvala::testing::WriteWholeFile;

constexpr int kLoadBoundMs = 20000;

class CRecordingPane : public IBrowserReports {
 public:
  void SetAddress(const std::string& address) override { addresses.push_back(address); }
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void EnableNavButton(int index, bool enable) override { (index ? back : forward) = enable; }
  bool Saw(const std::string& address) const {
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
  }
  std::vector<std::string> addresses;
  std::vector<std::string> titles;
  bool back = false;
  bool forward = false;
};

class CRecordingLauncher : public IShellLauncher {
 public:
  int Open(const std::string& path, const std::string&) override {
    opened.push_back(path);
    return 33;
  }
  bool ShowInFolder(const std::string&) override { return false; }
  std::vector<std::string> opened;
};

class IEBrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The web engine's own processes, in this test's environment: no
    // sandbox (tests may run as root) and no GPU.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  }
  void SetUp() override {
    std::string why;
    if (!web.Start(MakeTempDir("browser-web"), {}, &why)) GTEST_SKIP() << why;
    WriteWholeFile(web.DocRoot() / "index.html", "<html><head><title>Home</title></head><body>home</body></html>");
    WriteWholeFile(web.DocRoot() / "second.html", "<html><head><title>Second</title></head><body>2</body></html>");
    WriteWholeFile(web.DocRoot() / "frames.html",
                   "<html><head><title>Frames</title></head><frameset cols=\"50%,50%\">"
                   "<frame src=\"left.html\"><frame src=\"right.html\"></frameset></html>");
    WriteWholeFile(web.DocRoot() / "left.html", "<html><body>left</body></html>");
    WriteWholeFile(web.DocRoot() / "right.html", "<html><body>right</body></html>");
    WriteWholeFile(web.DocRoot() / "popup.html",
                   "<html><head><title>Opener</title></head><body>"
                   "<script>window.open('/outside.html', '_blank');</script></body></html>");
    WriteWholeFile(web.DocRoot() / "scripted.html",
                   "<html><head><title>Scripted</title></head><body><img src=\"a.jpg\">"
                   "<script>var i = document.createElement('img'); i.src = 'added.jpg';"
                   "document.body.appendChild(i);</script></body></html>");
    previous = SetShellLauncher(&launcher);
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 480}));
    ASSERT_TRUE(browser.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 640, 480}, 0xE900));
  }
  void TearDown() override {
    browser.DestroyWindow();
    parent.DestroyWindow();
    SetShellLauncher(previous);
  }
  // Navigates and waits for the page's title and its completion (the
  // address reported a second time, after its navigation's).
  bool Open(const std::string& address, const std::string& title) {
    const std::size_t before = pane.addresses.size();
    browser.Navigate(address);
    return PumpUntil(
        [&] {
          return !pane.titles.empty() && pane.titles.back() == title &&
                 std::count(pane.addresses.begin() + static_cast<std::ptrdiff_t>(before), pane.addresses.end(),
                            address) >= 2;
        },
        kLoadBoundMs);
  }

  CLighttpd web;
  CRecordingPane pane;
  CRecordingLauncher launcher;
  IShellLauncher* previous = nullptr;
  CWindow parent;
  CIEBrowser browser{&pane};
};

TEST_F(IEBrowserTest, AboutBlankIsReportedOnlyWhenComplete) {
  browser.GoHome();
  ASSERT_TRUE(PumpUntil([&] { return !pane.addresses.empty(); }, kLoadBoundMs));
  EXPECT_EQ(pane.addresses, std::vector<std::string>{"about:blank"});
  EXPECT_EQ(browser.GetLocationURL(), "about:blank");
}

TEST_F(IEBrowserTest, PagesFramesAndHistoryReportToThePane) {
  ASSERT_TRUE(Open(web.Url("/index.html"), "Home"));
  ASSERT_TRUE(Open(web.Url("/second.html"), "Second"));
  ASSERT_TRUE(PumpUntil([&] { return pane.back; }, kLoadBoundMs));
  EXPECT_FALSE(pane.forward);
  browser.GoBack();
  ASSERT_TRUE(PumpUntil([&] { return pane.forward && !pane.back; }, kLoadBoundMs));
  EXPECT_TRUE(PumpUntil([&] { return browser.GetLocationURL() == web.Url("/index.html"); }, kLoadBoundMs));
  browser.GoForward();
  ASSERT_TRUE(PumpUntil([&] { return pane.back && !pane.forward; }, kLoadBoundMs));
  // Every frame reports its own address.
  ASSERT_TRUE(Open(web.Url("/frames.html"), "Frames"));
  EXPECT_TRUE(PumpUntil([&] { return pane.Saw(web.Url("/left.html")) && pane.Saw(web.Url("/right.html")); },
                        kLoadBoundMs));
}

TEST_F(IEBrowserTest, NewWindowsOpenOutsideAndFtpAddressesStay) {
  ASSERT_TRUE(Open(web.Url("/popup.html"), "Opener"));
  ASSERT_TRUE(PumpUntil([&] { return !launcher.opened.empty(); }, kLoadBoundMs));
  EXPECT_EQ(launcher.opened, std::vector<std::string>{web.Url("/outside.html")});
  EXPECT_EQ(browser.GetLocationURL(), web.Url("/popup.html"));
  EXPECT_FALSE(pane.Saw(web.Url("/outside.html")));

  browser.Navigate("ftp://127.0.0.1/pub/");
  EXPECT_EQ(browser.GetLocationURL(), "ftp://127.0.0.1/pub/");
  EXPECT_EQ(pane.addresses.back(), "ftp://127.0.0.1/pub/");
}

TEST_F(IEBrowserTest, TheDocumentHoldsWhatScriptsAdded) {
  ASSERT_TRUE(Open(web.Url("/scripted.html"), "Scripted"));
  CComPtr<IHtmlDocument> document = browser.GetDocument();
  ASSERT_TRUE(document);
  std::vector<std::string> values;
  document->GetAttributeValues("img", "src", &values);
  EXPECT_EQ(values, (std::vector<std::string>{"a.jpg", "added.jpg"}));
  std::string location;
  document->GetLocation(&location);
  EXPECT_EQ(location, web.Url("/scripted.html"));
  CWebGrabber model;
  CMediaGrabber grabber(model);
  grabber.SetDocument(document);
  ASSERT_EQ(grabber.Grab(web.Url("/scripted.html"), "", "", ""), S_OK);
  ASSERT_EQ(model.GetLinkList()->GetCount(), 2);
  EXPECT_EQ(model.GetLinkList()->GetAt(1).Url, web.Url("/added.jpg"));
}

}  // namespace
