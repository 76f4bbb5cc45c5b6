// The browser area offscreen with a page from lighttpd: the grab command
// opens the download pane under the browser and lists the page's media;
// Download fetches the ticked files into the download folder and the
// library; Preview hands over the pictures; Close gives the browser its
// whole area back.

#include "internet/panes/ie_browser_bk_wnd.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "internet/browser/ie_browser.h"
#include "internet/download/tests/loopback_servers.h"
#include "internet/model/web_grabber.h"
#include "internet/panes/download_file_list.h"
#include "platform/net/tests/fake_socket_server.h"
#include "platform/win/message_box.h"
#include "skin/controls/hor_split_wnd.h"
#include "skin/package/wui_package.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CLighttpd;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadWholeFile;
using corvala::testing::TestPattern;
using corvala::testing::WriteWholeFile;

constexpr int kBoundMs = 20000;

class CRecordingPane : public IBrowserReports {
 public:
  void SetAddress(const std::string& address) override { addresses.push_back(address); }
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void EnableNavButton(int, bool) override {}
  std::vector<std::string> addresses;
  std::vector<std::string> titles;
};

TEST(IEBrowserBkWndTest, TheGrabListsDownloadsPreviewsAndCloses) {
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
  SetSkinFolder(CORVALA_UI_DIR);
  CLighttpd web;
  std::string why;
  if (!web.Start(MakeTempDir("area-web"), {}, &why)) GTEST_SKIP() << why;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"photo.jpg", TestPattern(120000, 5)}, {"tune.mp3", TestPattern(80000, 6)}, {"movie.mpeg", TestPattern(200000, 7)}};
  for (const auto& [name, bytes] : files) WriteWholeFile(web.DocRoot() / "media" / name, bytes);
  WriteWholeFile(web.DocRoot() / "page.html",
                 "<html><head><title>Media</title></head><body><img src=\"media/photo.jpg\">"
                 "<a href=\"media/tune.mp3\">tune</a><embed src=\"media/movie.mpeg\"></body></html>");
  const fs::path folder = MakeTempDir("area-downloads") / "made/here";
  std::vector<std::string> library;
  std::vector<std::vector<std::string>> previews;
  DownloadPaneServices services;
  services.downloadPath = [&] { return folder.string(); };
  services.addToLibrary = [&](const std::string& path) { library.push_back(path); };
  services.showPictures = [&](const std::vector<std::string>& pictures) { previews.push_back(pictures); };

  CRecordingPane pane;
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 480}));
  CIEBrowserBkWnd area(&pane, services);
  ASSERT_TRUE(area.Create(&parent, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 640, 480}, kBrowserAreaId));
  ASSERT_TRUE(area.GetBrowser());

  // Preview before any download: the message, nothing shown.
  std::vector<std::string> boxes;
  const MessageBoxHandler previous = SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });

  const std::string page = web.Url("/page.html");
  area.GetBrowser()->Navigate(page);
  ASSERT_TRUE(PumpUntil(
      [&] { return !pane.titles.empty() && pane.titles.back() == "Media" && std::count(pane.addresses.begin(), pane.addresses.end(), page) >= 2; },
      kBoundMs));
  EXPECT_EQ(area.GrabCurrentPage(0), 1);
  CInternetDownloadWnd* downloads = area.GetDownloadPane();
  ASSERT_TRUE(downloads);
  ASSERT_TRUE(area.GetSplit());
  RECT paneRect{};
  downloads->GetWindowRect(&paneRect);
  EXPECT_EQ(paneRect.bottom - paneRect.top, kDownloadPaneHeight);
  CDownLoadFileList* list = downloads->GetList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->GetItemCount(), 3);
  downloads->SendMessage(WM_COMMAND, kDownloadPreviewCommand, 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"No download files!"});

  for (int row = 0; row < 3; ++row) list->SetCheck(row, TRUE);
  downloads->SendMessage(WM_COMMAND, kDownloadStartCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return library.size() == 3; }, kBoundMs));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list->GetItemText(row, CDownLoadFileList::kColumnStatus), "Success");
    const fs::path saved = list->GetItemText(row, CDownLoadFileList::kColumnSavedPath);
    EXPECT_EQ(saved.parent_path(), folder);
    const auto served = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == saved.filename(); });
    ASSERT_NE(served, files.end());
    EXPECT_EQ(ReadWholeFile(saved), served->second);
  }
  downloads->SendMessage(WM_COMMAND, kDownloadPreviewCommand, 0);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0], std::vector<std::string>{(folder / "photo.jpg").string()});

  // A second grab keeps the rows; Close removes the pane and the bar.
  // Close comes while the grab reads the page (its message handled in the
  // grab's wait): the pane goes once the grab is over, not under it.
  downloads->SendMessage(WM_COMMAND, kDownloadCloseCommand, 0);
  EXPECT_EQ(area.GrabCurrentPage(0), 1);
  EXPECT_EQ(area.GetDownloadPane(), nullptr);
  EXPECT_FALSE(area.GetSplit());
  EXPECT_EQ(area.GrabCurrentPage(0), 1);
  ASSERT_TRUE(area.GetDownloadPane());
  EXPECT_EQ(area.GetDownloadPane()->GetList()->GetItemCount(), 3);
  area.GetDownloadPane()->SendMessage(WM_COMMAND, kDownloadCloseCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return area.GetDownloadPane() == nullptr; }, kBoundMs));
  EXPECT_FALSE(area.GetSplit());
  RECT browserRect{};
  area.GetBrowser()->GetWindowRect(&browserRect);
  EXPECT_EQ(browserRect.bottom - browserRect.top, 480);
  SetMessageBoxHandler(previous);
  area.DestroyWindow();
  parent.DestroyWindow();
}

// A grab that asks a server (an FTP site) runs on the pane's worker: the
// grab returns at once and the rows come when it is done; a pane closed
// while its grab waits on a silent server ends at once.
TEST(IEBrowserBkWndTest, AGrabThatAsksAServerRunsOffTheUiThread) {
  SetSkinFolder(CORVALA_UI_DIR);
  corvala::testing::CFtpServer ftp;
  std::string why;
  if (!ftp.Start(MakeTempDir("grab-ftp"), false, &why)) GTEST_SKIP() << why;
  WriteWholeFile(ftp.Home() / "pub/a.jpg", "a");
  WriteWholeFile(ftp.Home() / "pub/sub/b.mp3", "b");
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 200}));
  DownloadPaneServices services;
  services.downloadPath = [] { return MakeTempDir("grab-downloads").string(); };
  {
    CInternetDownloadWnd pane(services);
    ASSERT_TRUE(pane.Create(&parent, WS_CHILD | WS_VISIBLE, nullptr));
    ASSERT_TRUE(pane.GetList());
    pane.GrabPage("ftp://127.0.0.1:" + std::to_string(ftp.GetPort()) + "/pub/");
    EXPECT_TRUE(pane.IsGrabbing());
    EXPECT_EQ(pane.GetList()->GetItemCount(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !pane.IsGrabbing(); }, kBoundMs));
    EXPECT_EQ(pane.GetList()->GetItemCount(), 2);
    EXPECT_EQ(pane.GetGrabber()->GetLinkList()->GetCount(), 2);
    pane.DestroyWindow();
  }
  // A server that takes the connection and never says a word.
  CFakeSocketServer silent([](int fd) { CFakeSocketServer::ReadExact(fd, 1); });
  CInternetDownloadWnd pane(services);
  ASSERT_TRUE(pane.Create(&parent, WS_CHILD | WS_VISIBLE, nullptr));
  pane.GrabPage("ftp://127.0.0.1:" + std::to_string(silent.GetPort()) + "/pub/");
  EXPECT_TRUE(pane.IsGrabbing());
  const auto begin = std::chrono::steady_clock::now();
  pane.DestroyWindow();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  EXPECT_FALSE(pane.IsGrabbing());
  parent.DestroyWindow();
}

}  // namespace
