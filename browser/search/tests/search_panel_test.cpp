/*
 * Drives the search panel with commands, keys, mouse clicks and drags, and checks both its
 * controls and what it tells a recording host. SearchHost logs results, node selections and the
 * close request as lines of text, so a test can count them or look at the last one. The fixture
 * builds a library of three pictures, an item list and a parent window, and MakePanel then opens
 * the panel for a module and start mode. The delay before a search is not waited for:
 * FireSearchTimer sends the timer message itself.
 */
#include "browser/search/search_panel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/search/search_animation.h"
#include "browser/search/search_by_picture_view.h"
#include "browser/search/search_input_edit.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "imaging/core/my_error.h"
#include "library/items/media_item.h"
#include "library/storage/media_record.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"
#include "platform/ui/window/virtual_keys.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

using browser_test::DateTime;

// A result line reads "result reversed" followed by the ids, so a search that passes no ids leaves
// the bare words.
class SearchHost : public browser_test::FakeHost {
 public:
  void ShowSearchResult(const std::vector<std::int32_t>& ids, bool reverse) override {
    std::string entry = std::string("result") + (reverse ? " reversed" : "");
    for (std::int32_t id : ids) entry += " " + std::to_string(id);
    log.push_back(entry);
    // Puts the ids into the library, so that its view becomes a search result. The check of
    // GetViewSource and the node selection after Clear depend on this.
    if (!ids.empty() && library != nullptr) library->SetSearchResult(ids, nullptr, reverse);
  }
  void SelectTreeNode(int node) override { log.push_back("select node " + std::to_string(node)); }
  void SetLastSearchText(const std::string& text) override { lastText = text; }
  void NotifyStateChange() override { ++stateChanges; }
  void CloseSearch() override { log.push_back("close search"); }

  std::string lastText;
  int stateChanges = 0;
};

class SearchPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_test::UseDefaultSkin();
    ASSERT_NE(m_library.Get(), nullptr);
    m_media = m_library.Add({{"pics", "a.jpg", false, DateTime(2020, 1, 1)},
                             {"pics", "b.jpg", false, DateTime(2020, 1, 2)},
                             {"pics", "c.jpg", false, DateTime(2020, 1, 3)}});
    m_host.library = m_library.Get();
    m_layout = std::make_unique<CThumbnailLayout>((m_library.Folder().Folder() / "layout.cfg").string(), "thumbnail", 0);
    m_list = std::make_unique<CMediaItemList>(*m_layout, m_library.Get());
    m_list->SetIds({m_media.begin(), m_media.end()}, nullptr);
    m_parent = std::make_unique<CWindow>();
    ASSERT_TRUE(m_parent->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 200}));
  }
  // The panel is a child of m_parent and reaches m_host and m_list, so it goes first.
  void TearDown() override {
    m_panel.reset();
    m_parent.reset();
  }

  void MakePanel(int module, int startMode = 1) {
    // Set before the window is created, because OnCreate asks the host for the module to decide
    // whether picture mode is allowed.
    m_host.module = module;
    m_panel = std::make_unique<CSearchPanel>(m_host, [this] { return m_list.get(); }, startMode);
    const RECT place{0, 0, 700, 56};
    ASSERT_TRUE(m_panel->Create(m_parent.get(), WS_CHILD | WS_VISIBLE, &place));
  }

  CGraphButton* Button(const char* name) const {
    return dynamic_cast<CGraphButton*>(m_panel->GetLayout().FindButton(name));
  }
  // SendMessage returns after the command has been handled, so checks can follow at once.
  void Command(UINT id) { m_panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // The search runs when timer 730 comes.
  void FireSearchTimer() { m_panel->SendMessage(WM_TIMER, kSearchTimer, 0); }
  // Carries the path of the first picture whatever is marked. The tests change what is dragged
  // through the marks in m_list, not through this data.
  std::map<CLIPFORMAT, std::vector<BYTE>> FileDrag() const {
    return {{CF_HDROP, BuildDropFiles({m_library.Get()->GetMediaTable()->GetRecord(m_media[0])->GetPath()})}};
  }

  browser_test::TreeLibrary m_library;
  std::vector<int> m_media;
  SearchHost m_host;
  std::unique_ptr<CThumbnailLayout> m_layout;
  std::unique_ptr<CMediaItemList> m_list;
  std::unique_ptr<CWindow> m_parent;
  std::unique_ptr<CSearchPanel> m_panel;
};

// Module 0 keeps the requested picture mode, while modules 1, 2 and 3 open in text mode although
// MakePanel asks for mode 1.
TEST_F(SearchPanelTest, StartsInPictureModeExceptInTheVideoMusicAndDocumentModules) {
  MakePanel(0);
  EXPECT_EQ(m_panel->GetPictureMode(), 1);
  EXPECT_TRUE(m_panel->GetDropView()->IsWindowVisible());
  EXPECT_FALSE(m_panel->GetEdit()->IsWindowVisible());
  EXPECT_TRUE(Button("SearchByPic")->GetCheck());
  EXPECT_FALSE(Button("SearchByText")->GetCheck());
  EXPECT_TRUE(Button("SearchByPic")->IsWindowEnabled());
  ASSERT_NE(m_panel->GetAnimation(), nullptr);
  EXPECT_GT(m_panel->GetAnimation()->GetFrameCount(), 1);

  // The frame switches to the Video module: text mode with the prompt selected.
  m_panel->EnableSearchByPicture(false);
  EXPECT_EQ(m_panel->GetPictureMode(), 0);
  EXPECT_FALSE(Button("SearchByPic")->IsWindowEnabled());
  EXPECT_TRUE(Button("SearchByText")->GetCheck());
  EXPECT_TRUE(m_panel->GetEdit()->IsWindowVisible());
  EXPECT_FALSE(m_panel->GetDropView()->IsWindowVisible());
  // The prompt is the box's cue banner; the box itself is empty.
  EXPECT_EQ(m_panel->GetEdit()->GetText(), "");
  EXPECT_EQ(m_panel->GetEdit()->GetCueBanner(), "Enter Text Here");

  for (int module : {1, 2, 3}) {
    // Without this, MakePanel would build the new panel while the old one still existed.
    m_panel.reset();
    MakePanel(module);
    EXPECT_EQ(m_panel->GetPictureMode(), 0) << module;
    EXPECT_FALSE(Button("SearchByPic")->IsWindowEnabled()) << module;
  }
}

TEST_F(SearchPanelTest, ThePromptIsAHintThatTypingReplacesWhereverTheCaretIs) {
  MakePanel(1);
  CSearchInputEdit* edit = m_panel->GetEdit();
  QWidget* box = edit->GetWidget();
  ASSERT_NE(box, nullptr);
  // The empty box shows the prompt: ink on its light background.
  const QImage shown = box->grab().toImage();
  // kBackground is 0xFBF1E9 as a COLORREF, which has blue in the high byte, so red is 0xE9, green
  // 0xF1 and blue 0xFB.
  const QColor background(0xE9, 0xF1, 0xFB);
  int inked = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      // The differences of the three channels are added up and must pass 60, so faint shades do
      // not count as ink: 16 off in each channel makes 48.
      if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
              std::abs(c.blue() - background.blue()) > 60) {
        ++inked;
      }
    }
  }
  // A low bound rather than an exact figure, since the number of inked pixels depends on the font.
  EXPECT_GT(inked, 10);

  // The user clicks into the box (the caret goes where the click was) and
  // types: the text is what was typed, nothing of the prompt.
  const QPointF at(box->width() - 3, box->height() / 2);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // The fifth argument lists the buttons still held, which is none on release.
    QMouseEvent click(type, at, box->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &click);
  }
  for (const char* key : {"C", "a", "t"}) {
    // Qt names letter keys by their capitals: 't' becomes 'T', 19 places after 'A', which gives
    // Key_T. The text that is typed comes from the last argument, so "C" stays a capital without
    // Shift.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (std::toupper(key[0]) - 'A'), Qt::NoModifier, key);
    QCoreApplication::sendEvent(box, &press);
  }
  EXPECT_EQ(edit->GetText(), "Cat");
  Command(kSearchDoSearch);
  FireSearchTimer();
  // The box keeps "Cat"; only the text handed to the search is lower-cased.
  EXPECT_EQ(m_host.lastText, "cat");

  // An untouched box searches for nothing: it beeps.
  int beeps = 0;
  // The handler counts into a local variable, so the previous one must be restored before the test
  // ends.
  const MessageBeepHandler previous = SetMessageBeepHandler([&](UINT) { ++beeps; });
  // Choosing text mode again empties the box, so "Cat" is gone and the cue banner is all that is
  // left.
  Command(kSearchByText);
  EXPECT_EQ(edit->GetText(), "");
  Command(kSearchDoSearch);
  FireSearchTimer();
  SetMessageBeepHandler(previous);
  EXPECT_EQ(beeps, 1);
}

// The chosen mode follows the start mode and the two mode commands, while EnableSearchByPicture
// changes only the mode in use.
TEST_F(SearchPanelTest, OpensInTheModeGivenAndRemembersTheUsersChoiceOnly) {
  MakePanel(0, 0);
  EXPECT_EQ(m_panel->GetPictureMode(), 0);
  EXPECT_TRUE(m_panel->GetEdit()->IsWindowVisible());
  EXPECT_EQ(m_panel->GetChosenMode(), 0);
  Command(kSearchByPicture);
  EXPECT_EQ(m_panel->GetChosenMode(), 1);
  // A module without picture search forces text mode, not the choice.
  m_panel->EnableSearchByPicture(false);
  EXPECT_EQ(m_panel->GetPictureMode(), 0);
  EXPECT_EQ(m_panel->GetChosenMode(), 1);
  m_panel.reset();
  // Module 2 forces text mode, yet the start mode 1 survives as the choice, so the owner can open
  // the next panel in picture mode.
  MakePanel(2, 1);
  EXPECT_EQ(m_panel->GetPictureMode(), 0);
  EXPECT_EQ(m_panel->GetChosenMode(), 1);
}

TEST_F(SearchPanelTest, EnterSearchesTheLibraryOneTimerLaterInLowerCase) {
  MakePanel(1);
  m_panel->GetEdit()->SetText("PICS");
  // Goes through the edit's OnChar, which sends the panel the same command as the Search button.
  m_panel->GetEdit()->SendMessage(WM_CHAR, '\r', 0);
  // The animation plays; nothing is searched yet.
  EXPECT_TRUE(m_panel->GetAnimation()->IsPlaying());
  EXPECT_TRUE(m_host.lastText.empty());
  EXPECT_EQ(m_host.Count("result reversed"), 0);
  FireSearchTimer();
  EXPECT_EQ(m_host.lastText, "pics");
  EXPECT_EQ(m_host.Count("result reversed"), 1);  // no ids: the view refreshes
  EXPECT_FALSE(m_panel->GetAnimation()->IsPlaying());
  EXPECT_EQ(m_panel->GetAnimation()->GetFrame(), 0);
  // The ids are not passed to the host, so the three hits are counted in the library itself.
  EXPECT_EQ(m_library.Get()->CountSearchResult(false), 3);

  // An empty text beeps and leaves the view alone.
  int beeps = 0;
  const MessageBeepHandler previous = SetMessageBeepHandler([&](UINT) { ++beeps; });
  m_panel->GetEdit()->SetText("");
  Command(kSearchDoSearch);
  FireSearchTimer();
  SetMessageBeepHandler(previous);
  EXPECT_EQ(beeps, 1);
  // Still the one line from the first search: an empty text returns before the host is called.
  EXPECT_EQ(m_host.Count("result reversed"), 1);
}

TEST_F(SearchPanelTest, TheDocumentModuleWithoutTheRunningProgramSearchesTheLibrary) {
  MakePanel(3);
  m_panel->GetEdit()->SetText("b.jpg");
  Command(kSearchDoSearch);
  // The desktop-search client reports itself unavailable, so the text search falls through from
  // its module 3 branch to the library.
  FireSearchTimer();
  EXPECT_EQ(m_host.Count("result reversed"), 1);
  EXPECT_EQ(m_host.lastText, "b.jpg");
}

// A drag is taken only when the host reports a thumbnail drag, the marked item is a picture and
// CF_HDROP data is present. The refusals come first, each with one of these missing, and then the
// drag that meets all three.
TEST_F(SearchPanelTest, OnlyLibraryThumbnailDragsOfPicturesAreTaken) {
  MakePanel(0);
  CSearchByPictureView* view = m_panel->GetDropView();
  m_list->SetMark(m_media[0], true);
  {
    // Files from another program: no thumbnail drag runs.
    CDragDropDriver driver;
    EXPECT_EQ(driver.Enter(view, FileDrag(), POINT{60, 20}), static_cast<DWORD>(DROPEFFECT_NONE));
    driver.Leave();
  }
  // From here on a thumbnail drag is reported, so the refusals that follow must have another
  // cause.
  m_host.flags[static_cast<int>(BrowserDragKind::kThumbnailView)] = true;
  {
    // An audio media is refused, and so is a media of no kind (its item
    // kind comes from the file's type).
    const std::vector<int> others = m_library.Add({{"music", "song.mp3", true, DateTime(2020, 2, 1)},
                                                   {"other", "thing.xyz", true, DateTime(2020, 2, 2)}});
    // The list now holds the two media to be refused as well as the picture, and each pass of the
    // loop marks one of the two.
    m_list->SetIds({others[0], others[1], m_media[0]}, nullptr);
    m_list->SetMark(m_media[0], false);
    for (int other : others) {
      m_list->ClearMarks();
      m_list->SetMark(other, true);
      CDragDropDriver driver;
      EXPECT_EQ(driver.Enter(view, FileDrag(), POINT{60, 20}), static_cast<DWORD>(DROPEFFECT_NONE)) << other;
      driver.Leave();
    }
    m_list->ClearMarks();
    // The picture is marked again, so that the missing CF_HDROP is the only reason for the next
    // refusal.
    m_list->SetMark(m_media[0], true);
  }
  {
    // Without CF_HDROP nothing either.
    CDragDropDriver driver;
    EXPECT_EQ(driver.Enter(view, {}, POINT{60, 20}), static_cast<DWORD>(DROPEFFECT_NONE));
    driver.Leave();
  }
  CDragDropDriver driver;
  EXPECT_EQ(driver.Enter(view, FileDrag(), POINT{60, 20}), static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(driver.Drop(POINT{60, 20}), static_cast<DWORD>(DROPEFFECT_MOVE));
  ASSERT_NE(view->GetItem(), nullptr);
  EXPECT_EQ(view->GetItem()->m_mediaId, m_media[0]);
  // The search starts at once: command 703 was posted.
  ASSERT_TRUE(PumpUntil([&] { return m_panel->GetAnimation()->IsPlaying(); }));
  FireSearchTimer();
  // The picture finds at least itself; hits are listed last to first.
  ASSERT_EQ(m_host.log.empty(), false);
  // This reference may dangle once the log grows. Clear adds a line further down, so last must not
  // be read after it.
  const std::string& last = m_host.log.back();
  EXPECT_EQ(last.rfind("result reversed", 0), 0u) << last;
  EXPECT_NE(last.find(" " + std::to_string(m_media[0])), std::string::npos) << last;
  // An id of -1 would mean that a place without a hit had been passed on; RunPictureSearch takes
  // only as many values as there are hits.
  EXPECT_EQ(last.find(" -1"), std::string::npos) << last;
  EXPECT_EQ(m_library.Get()->GetViewSource(), kViewSearchResult);

  // Clear empties the drop area and the text and returns the tree to its node.
  m_panel->GetEdit()->SetText("old");
  Command(kSearchClear);
  EXPECT_EQ(view->GetItem(), nullptr);
  EXPECT_EQ(m_panel->GetEdit()->GetText(), "");
  // Clear selects the node again only because the picture search had made the library's view a
  // search result.
  EXPECT_EQ(m_host.Count("select node " + std::to_string(m_library.Get()->GetMediaTree()->GetCurrentNode())), 1);
}

// The drop fills the area, but no timer is fired, so no search runs and the library's view stays
// as it was.
TEST_F(SearchPanelTest, DeleteEmptiesTheDropAreaAndCloseLeavesTheResult) {
  MakePanel(0);
  m_list->SetMark(m_media[1], true);
  m_host.flags[static_cast<int>(BrowserDragKind::kThumbnailView)] = true;
  CDragDropDriver driver;
  driver.Enter(m_panel->GetDropView(), FileDrag(), POINT{60, 20});
  driver.Drop(POINT{60, 20});
  ASSERT_NE(m_panel->GetDropView()->GetItem(), nullptr);
  m_panel->GetDropView()->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(m_panel->GetDropView()->GetItem(), nullptr);

  // Close without a search result shown: only the frame is asked.
  Command(kSearchClose);
  EXPECT_EQ(m_host.Count("close search"), 1);
  // No node selection is logged, since ResetLibraryView returns early when no search result is
  // shown. The fake host only logs the request, so the panel lives on until TearDown.
  EXPECT_EQ(m_host.log.back(), "close search");
}

TEST_F(SearchPanelTest, FocusRunsCloseByTextByPictureEditSearchClear) {
  MakePanel(0);
  // RegisterFocus adds the edit only while it is visible. In picture mode five controls would be
  // registered instead of six.
  Command(kSearchByText);
  CGraphFocusManager& focus = GetGraphFocusManager();
  m_panel->RegisterFocus();
  std::vector<CWindow*> order;
  focus.SetFocusControl(m_panel.get(), m_panel->GetLayout().FindButton("Close"));
  for (int i = 0; i < 6; ++i) {
    // The control is noted before the focus moves on, so the first entry is Close, where the walk
    // begins.
    order.push_back(focus.GetFocusControl());
    focus.FocusNext(FALSE);
  }
  const std::vector<CWindow*> expected = {
      m_panel->GetLayout().FindButton("Close"),    m_panel->GetLayout().FindButton("SearchByText"),
      m_panel->GetLayout().FindButton("SearchByPic"), m_panel->GetEdit(),
      m_panel->GetLayout().FindButton("DoSearch"), m_panel->GetLayout().FindButton("Clear"),
  };
  EXPECT_EQ(order, expected);
}

TEST(SearchPanelSkin, TheSectionMustHaveTheInputPlace) {
  browser_test::UseDefaultSkin();
  // No window is created for this panel: only the constructor and destructor run. The empty item
  // source is therefore never called, as OnCreate is what passes it to the drop view.
  browser_test::FakeHost host;
  // The real section has it; a panel over it builds.
  EXPECT_NO_THROW(CSearchPanel(host, {}));
}

}  // namespace
