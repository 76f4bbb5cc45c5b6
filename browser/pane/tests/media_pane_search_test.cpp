// The media pane's search panel: opened above the view by the toggle,
// closed by the toggle and by the panel's own Close (deleted only once the
// message loop is back in the pane), and told about the module's picture
// search.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "browser/pane/media_pane.h"
#include "browser/search/search_input_edit.h"
#include "browser/search/search_panel.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "skin/pages/graph_button.h"
#include "testing/build_paths.h"

namespace {

class SearchPaneHost : public browser_test::FakeHost {
 public:
  // The main frame closes the panel through the pane, as the program does.
  void CloseSearch() override {
    log.push_back("close search");
    if (pane != nullptr) pane->CloseSearchPanel();
  }
  CMediaPane* pane = nullptr;
};

class MediaPaneSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    m_host.dataFolder = corvala::testing::MakeTempDir("media_pane_search").string();
    m_library.Add({{"pics", "a.jpg", false, browser_test::DateTime(2020, 1, 1)}});
    m_pane = std::make_unique<CMediaPane>(m_host);
    m_host.pane = m_pane.get();
    m_pane->SetConfigFolder(CORVALA_CONFIG_DIR);
    const RECT rect{0, 0, 600, 400};
    ASSERT_TRUE(m_pane->Create(nullptr, WS_POPUP | WS_VISIBLE, &rect));
    m_library.Get()->GetMediaTree()->SelectNode(0);
    m_library.Get()->SetViewSource(0);
    m_pane->RefreshForLibraryView();
    ASSERT_NE(m_pane->GetThumbnailView(), nullptr);
  }
  void TearDown() override {
    m_pane.reset();
    StopThumbnailLoader();
  }

  RECT ViewRect() const {
    RECT rect{};
    GetChildRectInParent(m_pane->GetThumbnailView(), &rect);
    return rect;
  }

  browser_test::TreeLibrary m_library;
  SearchPaneHost m_host;
  std::unique_ptr<CMediaPane> m_pane;
};

TEST_F(MediaPaneSearchTest, TheToggleOpensThePanelAboveTheViewAndClosesIt) {
  const RECT before = ViewRect();
  m_pane->ShowSearchPanel();
  CSearchPanel* panel = m_pane->GetSearchPanel();
  ASSERT_NE(panel, nullptr);
  RECT place{};
  GetChildRectInParent(panel, &place);
  const RECT& design = panel->GetDesignRect();
  EXPECT_EQ(place.top, m_pane->GetMediaTop());
  EXPECT_EQ(place.bottom - place.top, design.bottom - design.top);
  EXPECT_EQ(place.right - place.left, 600);
  EXPECT_EQ(ViewRect().top, place.bottom);
  EXPECT_EQ(ViewRect().bottom, before.bottom);

  // The module switch reaches the panel.
  m_pane->EnableSearchByPicture(false);
  EXPECT_EQ(panel->GetPictureMode(), 0);

  m_pane->ShowSearchPanel();
  EXPECT_EQ(m_pane->GetSearchPanel(), nullptr);
  EXPECT_EQ(ViewRect().top, before.top);
  PumpPending();
}

TEST_F(MediaPaneSearchTest, ClosingFromThePanelsOwnButtonIsSafe) {
  m_pane->ShowSearchPanel();
  CSearchPanel* panel = m_pane->GetSearchPanel();
  ASSERT_NE(panel, nullptr);
  // The Close button's click, as the button sends it.
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(kSearchClose, BN_CLICKED), 0);
  EXPECT_EQ(m_host.Count("close search"), 1);
  EXPECT_EQ(m_pane->GetSearchPanel(), nullptr);
  PumpPending();
  // Open again: a fresh panel.
  m_pane->ShowSearchPanel();
  EXPECT_NE(m_pane->GetSearchPanel(), nullptr);
}

TEST_F(MediaPaneSearchTest, APanelOpenedAgainStartsOnTheLastChoice) {
  m_pane->ShowSearchPanel();
  ASSERT_NE(m_pane->GetSearchPanel(), nullptr);
  EXPECT_EQ(m_pane->GetSearchPanel()->GetPictureMode(), 1);  // the first one: By Picture
  m_pane->GetSearchPanel()->SendMessage(WM_COMMAND, MAKEWPARAM(kSearchByText, BN_CLICKED), 0);
  // Closed by the toggle and by its own Close: both times By Text again.
  m_pane->ShowSearchPanel();
  m_pane->ShowSearchPanel();
  ASSERT_NE(m_pane->GetSearchPanel(), nullptr);
  EXPECT_EQ(m_pane->GetSearchPanel()->GetPictureMode(), 0);
  EXPECT_TRUE(m_pane->GetSearchPanel()->GetEdit()->IsWindowVisible());
  m_pane->GetSearchPanel()->SendMessage(WM_COMMAND, MAKEWPARAM(kSearchClose, BN_CLICKED), 0);
  PumpPending();
  m_pane->ShowSearchPanel();
  ASSERT_NE(m_pane->GetSearchPanel(), nullptr);
  EXPECT_EQ(m_pane->GetSearchPanel()->GetPictureMode(), 0);
  // Back to By Picture; a module that forces text mode meanwhile does not
  // count as a choice.
  m_pane->GetSearchPanel()->SendMessage(WM_COMMAND, MAKEWPARAM(kSearchByPicture, BN_CLICKED), 0);
  m_pane->EnableSearchByPicture(false);
  EXPECT_EQ(m_pane->GetSearchPanel()->GetPictureMode(), 0);
  m_pane->ShowSearchPanel();
  m_pane->ShowSearchPanel();
  ASSERT_NE(m_pane->GetSearchPanel(), nullptr);
  EXPECT_EQ(m_pane->GetSearchPanel()->GetPictureMode(), 1);
  PumpPending();
}

}  // namespace
