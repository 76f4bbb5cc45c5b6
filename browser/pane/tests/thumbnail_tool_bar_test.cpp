// The view tool bar on a media pane: its place, its commands, the enabled
// states the pane sets, and its tab order.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <string>
#include <vector>

#include "browser/pane/media_pane.h"
#include "browser/pane/thumbnail_tool_bar.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "testing/build_paths.h"

namespace {

// Records the two requests the tool bar tests look for. The media id is part of the edit entry, so
// a count also proves which picture was passed.
class ToolHost : public browser_test::FakeHost {
 public:
  void ToggleSearchPanel() override { log.push_back("search"); }
  void EditPicture(std::int32_t media) override { log.push_back("edit " + std::to_string(media)); }
};

// Opens a pane over two pictures and works on the tool bar the pane has made. Unlike the media
// pane's fixture, it chooses the node before the pane exists, and only the refresh comes after
// Create.
class ThumbnailToolBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    m_host.dataFolder = corvala::testing::MakeTempDir("tool_bar_data").string();
    m_indexes = m_library.Add({{"pics", "a.jpg", false, browser_test::DateTime(2020, 1, 1)},
                               {"pics", "b.jpg", false, browser_test::DateTime(2020, 1, 2)}});
    m_library.Get()->GetMediaTree()->SelectNode(0);
    m_library.Get()->SetViewSource(0);
    m_pane = std::make_unique<CMediaPane>(m_host);
    m_pane->SetConfigFolder(CORVALA_CONFIG_DIR);
    const RECT rect{0, 0, 500, 400};
    ASSERT_TRUE(m_pane->Create(nullptr, WS_POPUP, &rect));
    m_pane->RefreshForLibraryView();
    // The bar belongs to the pane, so this pointer is good only until TearDown resets m_pane.
    m_bar = m_pane->GetToolBar();
    ASSERT_NE(m_bar, nullptr);
  }
  void TearDown() override {
    m_pane.reset();
    StopThumbnailLoader();
  }
  // Sends the command a button would send straight to the bar, so neither the mouse nor the
  // button's enabled state plays a part.
  void Click(UINT command) { m_bar->SendMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0); }

  browser_test::TreeLibrary m_library;
  ToolHost m_host;
  std::vector<int> m_indexes;
  std::unique_ptr<CMediaPane> m_pane;
  CThumbnailToolBar* m_bar = nullptr;
};

TEST_F(ThumbnailToolBarTest, OnAWidePaneItStaysAtTheCornerOverAPaintedStripAndEveryButtonShowsItsPicture) {
  // Wider than the skin's page: the bar follows the right edge and the
  // strip it stands on is painted across the pane.
  m_pane->MoveWindow(0, 0, 1000, 400, TRUE);
  RECT bar{};
  GetChildRectInParent(m_bar, &bar);
  // The bar ends one pixel short of the pane's right edge: 1000 - 1 = 999.
  EXPECT_EQ(bar.right, 999);
  const QImage pane = m_pane->GetWidget()->grab().toImage();
  const auto black = [](const QColor& c) { return c.lightness() < 16; };
  int blackPixels = 0;
  // Scans the full width of the strip. With the bar at top 1, as on the narrower pane, these are
  // the rows 2 to 20. An unpainted area would show up as black.
  for (int y = 2; y < bar.top + 20; ++y) {
    for (int x = 0; x < pane.width(); ++x) blackPixels += black(pane.pixelColor(x, y)) ? 1 : 0;
  }
  EXPECT_EQ(blackPixels, 0);
  // Each button: a light face with its own dark picture, no two alike,
  // and a tool tip from the string table.
  std::vector<QImage> pictures;
  const std::pair<const char*, const char*> buttons[] = {
      {"Search", "Search"}, {"Edit", "Edit"},     {"SelectAll", "Select All"}, {"Layout", "View Layout"},
      {"Sort", "Sort"},     {"Delete", "Delete"}, {"ZoomIn", "Zoom In"},       {"ZoomOut", "Zoom Out"}};
  for (const auto& [name, tip] : buttons) {
    auto* button = dynamic_cast<CGraphButton*>(m_bar->GetLayout().FindButton(name));
    ASSERT_NE(button, nullptr) << name;
    // Enabled first, so that the normal picture is compared and not a disabled one, whatever state
    // the pane has set.
    m_bar->EnableButton(name, true);
    const QImage image = button->GetWidget()->grab().toImage();
    int dark = 0;
    int light = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const int lightness = image.pixelColor(x, y).lightness();
        dark += lightness < 110 ? 1 : 0;
        light += lightness > 200 ? 1 : 0;
      }
    }
    const int all = image.width() * image.height();
    // The limits scale with the button's size. For 400 pixels, more than 20 must be dark and more
    // than 133 light, so an empty face fails the first check and a black one the second.
    EXPECT_GT(dark, all / 20) << name;
    EXPECT_GT(light, all / 3) << name;
    // Each image is compared with those before it, which covers every pair once.
    for (const QImage& other : pictures) EXPECT_NE(image, other) << name;
    pictures.push_back(image);
    // A button without a tool tip id counts as an empty text and fails here, since each tip in the
    // table has words.
    EXPECT_EQ(button->GetToolTipId() > 0 ? LoadResString(static_cast<UINT>(button->GetToolTipId())) : "", tip)
        << name;
  }
}

TEST_F(ThumbnailToolBarTest, SitsAtTheTopRightAndForwardsItsCommands) {
  RECT client{};
  m_pane->GetClientRect(&client);
  RECT bar{};
  GetChildRectInParent(m_bar, &bar);
  EXPECT_EQ(bar.right, client.right - 1);
  EXPECT_EQ(bar.top, 1);
  EXPECT_NE(m_bar->GetStyle() & WS_VISIBLE, 0u);
  // The eight buttons with their commands.
  const std::pair<const char*, int> buttons[] = {{"Search", 900}, {"Edit", 901},   {"SelectAll", 902}, {"Layout", 903},
                                                 {"Delete", 904}, {"ZoomIn", 905}, {"ZoomOut", 906},   {"Sort", 907}};
  // The ids are written as numbers, so a changed command constant is noticed here. Sort has 907
  // although it does not stand last on the bar.
  for (const auto& [name, id] : buttons) {
    CWindow* button = m_bar->GetLayout().FindButton(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->GetDlgCtrlID(), id) << name;
  }

  Click(kToolSearch);
  EXPECT_EQ(m_host.Count("search"), 1);
  // The steps are checked against the level found here, so the test does not depend on the stored
  // zoom level.
  const int before = m_pane->GetLayoutSet()->CurrentZoomLevel;
  Click(kToolZoomIn);
  EXPECT_EQ(m_pane->GetLayoutSet()->CurrentZoomLevel, before + 1);
  Click(kToolZoomOut);
  EXPECT_EQ(m_pane->GetLayoutSet()->CurrentZoomLevel, before);
  // Edit with nothing selected does nothing; with a selection the editor
  // opens the first selected picture.
  Click(kToolEdit);
  EXPECT_EQ(m_host.Count("edit " + std::to_string(m_indexes[1])), 0);
  // Selects the second picture, so the edit entry must carry its id and not that of the first item
  // in the view.
  m_pane->SelectMedia(m_indexes[1], true);
  Click(kToolEdit);
  EXPECT_EQ(m_host.Count("edit " + std::to_string(m_indexes[1])), 1);
}

TEST_F(ThumbnailToolBarTest, LayoutAndZoomButtonsFollowTheModuleAndTheLimits) {
  m_host.module = 0;
  // The module is set before SetLayout, because it is the layout change that brings the buttons up
  // to date in this test.
  m_pane->SetLayout(0, 0, 0);
  EXPECT_TRUE(m_bar->IsButtonEnabled("Layout"));
  EXPECT_TRUE(m_bar->IsButtonEnabled("ZoomIn"));
  EXPECT_TRUE(m_bar->IsButtonEnabled("ZoomOut"));
  m_host.module = 2;
  m_pane->SetLayout(1, 0, 0);
  EXPECT_FALSE(m_bar->IsButtonEnabled("Layout"));
  while (m_pane->IsZoomInEnabled()) m_pane->ZoomIn();
  EXPECT_FALSE(m_bar->IsButtonEnabled("ZoomIn"));
  // At the upper limit only the way in is closed. Layout 4 below closes both, since it has no
  // zoom.
  EXPECT_TRUE(m_bar->IsButtonEnabled("ZoomOut"));
  m_pane->SetLayout(4, 0, 0);
  EXPECT_FALSE(m_bar->IsButtonEnabled("ZoomIn"));
  EXPECT_FALSE(m_bar->IsButtonEnabled("ZoomOut"));
  // Edit and Delete as the selection update sets them (the Music module
  // with one item: Edit off, Delete on).
  m_bar->EnableEdit(false);
  m_bar->EnableDelete(true);
  EXPECT_FALSE(m_bar->IsButtonEnabled("Edit"));
  EXPECT_TRUE(m_bar->IsButtonEnabled("Delete"));
}

TEST_F(ThumbnailToolBarTest, TabMovesThroughTheButtonsInItsOwnOrder) {
  // The fixture creates the pane without WS_VISIBLE, so it is shown before its buttons are given
  // the focus.
  m_pane->ShowWindow(SW_SHOW);
  m_bar->RegisterFocus();
  CGraphFocusManager& focus = GetGraphFocusManager();
  ASSERT_TRUE(focus.SetFocusControl(m_bar, m_bar->GetLayout().FindButton("Search")));
  std::vector<std::string> order;
  const char* names[] = {"Search", "Edit", "SelectAll", "Layout", "Sort", "Delete", "ZoomIn", "ZoomOut"};
  // Notes the button that has the focus, then moves on, eight times for eight buttons.
  for (int i = 0; i < 8; ++i) {
    CWindow* control = focus.GetFocusControl();
    for (const char* name : names) {
      // The control is matched by address. A focus outside the listed buttons adds no name, which
      // leaves the order too short and fails the comparison.
      if (control == m_bar->GetLayout().FindButton(name)) order.push_back(name);
    }
    focus.FocusNext(FALSE);
  }
  // SelectAll comes after Layout and Sort here, although its command number, 902, is lower than
  // theirs. Tab follows neither the command numbers nor the order of the names array.
  EXPECT_EQ(order, (std::vector<std::string>{"Search", "Edit", "Layout", "Sort", "SelectAll", "Delete", "ZoomIn",
                                             "ZoomOut"}));
}

}  // namespace
