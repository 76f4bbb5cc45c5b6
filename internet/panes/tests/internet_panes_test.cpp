// The module's panes offscreen: the left pane's trees filled from a
// Favorites fixture and a history file (once a run), leaves opening their
// addresses; the right pane's address, grab enabling, Enter in the address
// box and the visits it writes to the history file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <ctime>
#include <fstream>

#include "internet/browser/ie_browser.h"
#include "internet/download/tests/loopback_servers.h"
#include "internet/panes/history_file.h"
#include "internet/panes/ie_browser_bk_wnd.h"
#include "internet/panes/internet_left_wnd.h"
#include "internet/panes/internet_right_wnd.h"
#include "skin/controls/graph_edit.h"
#include "skin/package/wui_package.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPaneBoundMs = 20000;

// The labels of the tree's items, depth first, indented by level.
std::string DescribeTree(CTreeCtrl& tree, HTREEITEM item, int depth = 0) {
  std::string out;
  for (; item; item = tree.GetNextSiblingItem(item)) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + tree.GetItemText(item) + "\n";
    out += DescribeTree(tree, tree.GetChildItem(item), depth + 1);
  }
  return out;
}

HTREEITEM FindTreeItem(CTreeCtrl& tree, HTREEITEM item, const std::string& text) {
  for (; item; item = tree.GetNextSiblingItem(item)) {
    if (tree.GetItemText(item) == text) return item;
    if (HTREEITEM found = FindTreeItem(tree, tree.GetChildItem(item), text)) return found;
  }
  return nullptr;
}

class InternetPanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
    SetSkinFolder(CORVALA_UI_DIR);
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 500}));
  }
  void TearDown() override { parent.DestroyWindow(); }
  CWindow parent;
};

TEST_F(InternetPanesTest, TheLeftPaneFillsItsTreesAndOpensLeaves) {
  const fs::path root = corvala::testing::MakeTempDir("left");
  const fs::path favorites = root / "Links";
  corvala::testing::WriteWholeFile(favorites / "News.URL", "[InternetShortcut]\nURL=http://news.example/\n");
  corvala::testing::WriteWholeFile(favorites / "notes.txt", "x");
  corvala::testing::WriteWholeFile(favorites / "Work/tool.url", "[InternetShortcut]\nURL=http://tool/\n");
  corvala::testing::WriteWholeFile(favorites / "blank.url", "[InternetShortcut]\n");
  constexpr std::int64_t kNow = 1797422400;
  CHistoryFile history((root / kHistoryFileName).string());
  ASSERT_TRUE(history.Append({kNow - 60, "http://site.example/a", "Same"}, kNow));
  ASSERT_TRUE(history.Append({kNow - 30, "http://site.example/b", "Same"}, kNow));

  std::vector<std::string> opened;
  InternetLeftServices services;
  services.favoritesFolder = favorites.string() + "/";
  services.history = &history;
  services.open = [&](const std::string& address) { opened.push_back(address); };
  services.now = [] { return kNow; };
  CInternetLeftWnd::ResetHistoryPendingForTests();
  CInternetLeftWnd left(services);
  ASSERT_TRUE(left.Create(&parent, WS_CHILD | WS_VISIBLE, nullptr));
  CMyFavoritesTree& tree = *left.GetFavoritesTree();
  ASSERT_TRUE(PumpUntil([&] { return tree.IsFilled() != FALSE; }, kPaneBoundMs));
  EXPECT_EQ(DescribeTree(tree, tree.GetRootItem()), "Links\n  blank\n  News\n  Work\n    tool\n");
  // A leaf opens its address (none for a shortcut without one); a folder
  // opens nothing.
  tree.SelectItem(FindTreeItem(tree, tree.GetRootItem(), "News"));
  tree.SelectItem(FindTreeItem(tree, tree.GetRootItem(), "Work"));
  tree.SelectItem(FindTreeItem(tree, tree.GetRootItem(), "blank"));
  EXPECT_EQ(opened, (std::vector<std::string>{"http://news.example/", ""}));

  // The history fills on its tab's first showing, once a run.
  CIEHistoryTree& historyTree = *left.GetHistoryTree();
  EXPECT_FALSE(historyTree.IsWindowVisible());
  left.SendMessage(WM_COMMAND, kInternetHistoryCommand, 0);
  EXPECT_TRUE(historyTree.IsWindowVisible());
  EXPECT_FALSE(tree.IsWindowVisible());
  ASSERT_TRUE(PumpUntil([&] { return historyTree.IsFilled() != FALSE; }, kPaneBoundMs));
  EXPECT_FALSE(CInternetLeftWnd::IsHistoryPending());
  EXPECT_EQ(DescribeTree(historyTree, historyTree.GetRootItem()), "Today\n  site.example\n    Same\n    Same\n");
  opened.clear();
  historyTree.SelectItem(FindTreeItem(historyTree, historyTree.GetRootItem(), "Same"));
  EXPECT_EQ(opened, std::vector<std::string>{"http://site.example/a"});  // the title's first address

  // Taller and wider than designed (220 x 344): the tree's white fills the
  // pane down to its bottom, no part of it left black.
  left.MoveWindow(0, 0, 300, 700, TRUE);
  PumpPending();
  const QImage image = left.GetWidget()->grab().toImage();
  ASSERT_EQ(image.height(), 700);
  int black = 0;
  for (int y = 344; y < image.height(); y += 5) {  // below the design height and the rows
    for (int x = 8; x < image.width() - 8; x += 5) {
      const QColor c = image.pixelColor(x, y);
      black += c.red() < 0x20 && c.green() < 0x20 && c.blue() < 0x20;
    }
  }
  EXPECT_EQ(black, 0);
  const QColor bottom = image.pixelColor(150, 690);
  EXPECT_TRUE(bottom.red() > 0xF0 && bottom.green() > 0xF0 && bottom.blue() > 0xF0) << bottom.name().toStdString();
  left.DestroyWindow();
}

TEST_F(InternetPanesTest, TheRightPaneShowsAddressesEnablesTheGrabAndRecordsVisits) {
  corvala::testing::CLighttpd web;
  std::string why;
  if (!web.Start(corvala::testing::MakeTempDir("right-web"), {}, &why)) GTEST_SKIP() << why;
  corvala::testing::WriteWholeFile(web.DocRoot() / "page.html", "<html><head><title>Visited page</title></head><body>x</body></html>");
  const fs::path root = corvala::testing::MakeTempDir("right");
  CHistoryFile history((root / kHistoryFileName).string());
  std::vector<bool> grab;
  InternetPaneServices services;
  services.enableGrab = [&](bool enable) { grab.push_back(enable); };
  services.history = &history;
  CInternetRightWnd right(services);
  ASSERT_TRUE(right.Create(&parent, WS_CHILD | WS_VISIBLE, nullptr));
  ASSERT_TRUE(right.GetBrowserArea() && right.GetBrowserArea()->GetBrowser());
  // Home is about:blank: shown, but nothing to grab.
  ASSERT_TRUE(PumpUntil([&] { return right.GetAddress() == "about:blank"; }, kPaneBoundMs));
  EXPECT_FALSE(grab.back());
  right.SetAddress("");
  EXPECT_EQ(right.GetAddress(), "about:blank");
  struct Case {
    const char* address;
    bool grab;
  } cases[] = {{"http://host/x", true}, {"ftp://host/pub", true}, {"http:///nohost", false}, {"notes.txt", false}};
  for (const Case& c : cases) {
    right.SetAddress(c.address);
    EXPECT_EQ(grab.back(), c.grab) << c.address;
    EXPECT_EQ(right.GetAddressBox()->GetWindowText(), c.address);
  }
  // Enter in the address box goes there; the visit is written.
  right.GetAddressBox()->SetWindowText(web.Url("/page.html"));
  right.GetAddressBox()->SendMessage(WM_KEYDOWN, VK_RETURN, 1);
  ASSERT_TRUE(PumpUntil([&] { return right.GetTitle() == "Visited page"; }, kPaneBoundMs));
  EXPECT_EQ(right.GetAddress(), web.Url("/page.html"));
  CHistoryFile again((root / kHistoryFileName).string());
  const std::vector<HistoryVisit> visits = again.Load(static_cast<std::int64_t>(::time(nullptr)) + 60);
  ASSERT_FALSE(visits.empty());
  EXPECT_EQ(visits.back().address, web.Url("/page.html"));
  EXPECT_EQ(visits.back().title, "Visited page");
  right.DestroyWindow();
}

}  // namespace
