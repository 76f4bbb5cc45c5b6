// The picture preview page on the packed skin and a real library: its
// creation and first picture, the two modes, the tool bars, the slide show
// against a recording slide-show window, the scroll bar, the return from
// full screen, the application commands and the layout.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "idl/messages.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "viewers/picture/picture_tool_bars.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/picture/preview_picture_wnd.h"
#include "viewers/picture/tests/fake_slide_show.h"
#include "viewers/picture/tests/viewer_test_support.h"
#include "viewers/picture/thumbnail_strip.h"

namespace {

using viewer_test::Grab;
using viewer_test::Near;

// Drives a real preview page over a library of solid-colour pictures and reads the results back
// from its view, strip, tool bars, scroll bar and painted pixels. The fixture fills the library
// and the fake host, then a test makes the page in library or file mode. Commands go in through
// SendMessage, which returns after they are handled, so a check can follow directly; the first
// picture comes by timer and needs the message pump. Slide-show tests install the fake maker
// before the page is created and compare the calls gathered in m_show.
const QColor kPaneColours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 40, 220), QColor(230, 220, 40)};

// Puts the command in the high word of the LPARAM, where WM_APPCOMMAND carries it: 12 becomes
// 0x000C0000. The low word stays 0.
LPARAM AppCommand(int command) { return static_cast<LPARAM>(static_cast<std::uint32_t>(command) << 16); }

class PreviewPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    // Picture i takes colour i % 4, so neighbours differ and a pixel tells which one is shown.
    // Number 5 alone, at 2400 x 1800, is larger than the 800 x 520 page; the tests of fitting and
    // actual size rely on that index.
    for (int i = 0; i < 14; ++i) {
      m_ids.push_back(m_library.Add("p" + std::to_string(i) + ".jpg", i == 5 ? 2400 : 320, i == 5 ? 1800 : 240,
                                    kPaneColours[i % 4]));
    }
    m_host.nodeIds = m_ids;
  }
  // Destroys the page while the other members still exist. Left to the destructor, m_show,
  // declared after m_pane, would go before the page does.
  void TearDown() override { m_pane.reset(); }

  // A library-mode page on `current`, 800 x 520, with its first picture.
  void OpenLibraryPage(int current) {
    m_pane = std::make_unique<CPreviewPictureWnd>(m_host);
    m_pane->SetCurrentMediaId(m_ids[static_cast<std::size_t>(current)]);
    Create();
  }
  // The fatal assertions here return from this helper alone, so a test that calls it goes on after
  // a failure. Mode, files and current id are set before this call, because the page builds its
  // strip from them.
  void Create() {
    ASSERT_TRUE(m_pane->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
    // The first picture is brought by a timer, so messages must be pumped until the view has it.
    ASSERT_TRUE(PumpUntil([this] { return m_pane->GetView()->HasPicture(); }));
  }
  void Command(UINT id) { m_pane->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  // Sent to the browsing bar's own window rather than to the page, so these tests also cover the
  // way from the bar to the view and the strip.
  void BrowseCommand(UINT id) {
    m_pane->GetBrowseTool()->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  }
  // The caption tells which mode the button reflects: 12446 while browsing, 12447 while the slide
  // show runs.
  int Caption() const { return m_pane->GetButton("SlideShow")->GetCaptionId(); }

  viewer_test::PictureLibrary m_library;
  viewer_test::FakeViewerHost m_host;
  std::vector<std::int32_t> m_ids;
  std::unique_ptr<CPreviewPictureWnd> m_pane;
  std::vector<std::string> m_show;
};

TEST_F(PreviewPictureTest, TheFirstPictureComesAfterCreationWithItsNeighboursInTheStrip) {
  // Spells out the creation instead of using OpenLibraryPage, which pumps messages and so would
  // pass the moment at which the view is still empty.
  m_pane = std::make_unique<CPreviewPictureWnd>(m_host);
  m_pane->SetCurrentMediaId(m_ids[2]);
  ASSERT_TRUE(m_pane->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
  // Not during creation: the timer brings it.
  EXPECT_FALSE(m_pane->GetView()->HasPicture());
  ASSERT_TRUE(PumpUntil([this] { return m_pane->GetView()->HasPicture(); }));
  EXPECT_EQ(m_pane->GetView()->GetMediaId(), m_ids[2]);
  EXPECT_EQ(m_pane->GetStrip()->GetCount(), 14);
  EXPECT_EQ(m_pane->GetStrip()->GetCurrent(), 2);
  // The strip is 484 wide at this page size: (484 - 22) / 44 = 10 slots, fewer than the 14 items.
  EXPECT_EQ(m_pane->GetStrip()->GetVisibleCount(), 10);
  // The picture in the view's middle, the view above the control panel.
  const RECT view = ChildRectInParent(m_pane->GetView());
  EXPECT_EQ(view.top, 36);
  EXPECT_EQ(view.bottom, 456);
  const QImage shown = Grab(*m_pane);
  // The 320 x 240 picture is centred, so the view's middle lies inside it. JPEG does not keep
  // colours exactly, hence the tolerance of 16.
  EXPECT_TRUE(Near(shown.pixelColor((view.left + view.right) / 2, (view.top + view.bottom) / 2), kPaneColours[2], 16));
  // The buttons of a picture, and the browsing bar from the view and strip.
  for (const char* name : {"Back", "FullScreen", "Edit", "Delete", "SlideShow"}) {
    EXPECT_TRUE(m_pane->IsButtonEnabled(name)) << name;
  }
  CPictureBrowseTool* bar = m_pane->GetBrowseTool();
  EXPECT_TRUE(bar->IsWindowVisible());
  // Item 2 has neighbours on both sides, so both step buttons are enabled.
  EXPECT_TRUE(bar->IsButtonEnabled(kBrowsePrev));
  EXPECT_TRUE(bar->IsButtonEnabled(kBrowseNext));
  EXPECT_TRUE(bar->IsButtonEnabled(kBrowseRotateLeft));
  EXPECT_FALSE(bar->IsButtonEnabled(kBrowseActualSize));  // 320 x 240 shows at its size
  EXPECT_FALSE(bar->IsButtonEnabled(kBrowseFitIn));
  EXPECT_TRUE(bar->IsButtonEnabled(kBrowseZoomIn));
  EXPECT_EQ(Caption(), 12446);
  // The scroll bar covers the four items beyond the ten shown.
  CGraphScrollBar* scroll = m_pane->GetScrollBar();
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->IsWindowEnabled());
  EXPECT_EQ(scroll->GetRangeMax(), 4);
}

TEST_F(PreviewPictureTest, NextKeepsTheZoomInLibraryModeAndTheBarsFollow) {
  // Starts one before the large picture, so the step below goes from 320 x 240 to 2400 x 1800 and
  // shows that the zoom level is kept even when the size changes.
  OpenLibraryPage(4);
  BrowseCommand(kBrowseZoomIn);
  const int level = m_pane->GetView()->GetZoomLevel();
  EXPECT_FALSE(m_pane->GetView()->IsFitMode());
  BrowseCommand(kBrowseNext);
  EXPECT_EQ(m_pane->GetView()->GetMediaId(), m_ids[5]);
  EXPECT_EQ(m_pane->GetStrip()->GetCurrent(), 5);
  EXPECT_EQ(m_pane->GetView()->GetZoomLevel(), level);
  EXPECT_FALSE(m_pane->GetView()->IsFitMode());
  BrowseCommand(kBrowseFitIn);
  EXPECT_TRUE(m_pane->GetView()->IsFitMode());
  EXPECT_TRUE(m_pane->GetBrowseTool()->IsButtonEnabled(kBrowseActualSize));  // 2400 x 1800 fitted
  BrowseCommand(kBrowsePrev);
  EXPECT_EQ(m_pane->GetView()->GetMediaId(), m_ids[4]);
  // The keys of the page reach the strip; media keys step too.
  m_pane->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(m_pane->GetStrip()->GetCurrent(), 5);
  // Answer 1 means the page took the command, 0 that it left it alone. From item 5, command 12
  // steps back to 4 and command 11 returns to 5; 2 and 47 are not taken.
  EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(12)), 1);
  EXPECT_EQ(m_pane->GetStrip()->GetCurrent(), 4);
  EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(11)), 1);
  EXPECT_EQ(m_pane->GetStrip()->GetCurrent(), 5);
  EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(2)), 0);
  EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(47)), 0);
  // Back and command 1 close the page through the host; Edit opens the editor.
  Command(kPreviewEdit);
  EXPECT_FALSE(m_host.Logged("edit " + std::to_string(m_ids[5])));  // no main window: nothing
  // The window is never created; a non-null pointer in the host is enough for Edit to go through.
  CWindow main;
  m_host.mainWindow = &main;
  Command(kPreviewEdit);
  EXPECT_TRUE(m_host.Logged("edit " + std::to_string(m_ids[5])));
  EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(1)), 1);
  Command(kPreviewBack);
  // One entry comes from command 1 and one from Back. The fake host only logs the request, so the
  // page is still there to take the second.
  EXPECT_EQ(std::count(m_host.log.begin(), m_host.log.end(), "close page"), 2);
}

TEST_F(PreviewPictureTest, ShowingNothingDisablesEverythingThatNeedsAPicture) {
  OpenLibraryPage(0);
  // A negative id stands for no media; the strip reports the same -1 when its last item has been
  // deleted.
  m_pane->ShowMedia(-1);
  EXPECT_FALSE(m_pane->GetView()->HasPicture());
  for (const char* name : {"SlideShow", "FullScreen", "Edit", "Delete"}) EXPECT_FALSE(m_pane->IsButtonEnabled(name)) << name;
  EXPECT_TRUE(m_pane->IsButtonEnabled("Back"));
  // The loop relies on the browsing command ids being consecutive from kBrowsePrev to
  // kBrowseActualSize.
  for (UINT id = kBrowsePrev; id <= kBrowseActualSize; ++id) EXPECT_FALSE(m_pane->GetBrowseTool()->IsButtonEnabled(id)) << id;
  // A media whose file is gone clears the view and is recorded missing.
  m_pane->ShowMedia(m_ids[1]);
  EXPECT_TRUE(m_pane->GetView()->HasPicture());
  std::filesystem::remove(*m_library.Get()->GetMediaPath(m_ids[2]));
  m_pane->ShowMedia(m_ids[2]);
  EXPECT_FALSE(m_pane->GetView()->HasPicture());
  EXPECT_EQ(m_library.Get()->GetLinkState(m_ids[2]), 1);
}

TEST_F(PreviewPictureTest, FileModeFitsEveryFileAndHasNoEditDeleteOrSlideShow) {
  m_pane = std::make_unique<CPreviewPictureWnd>(m_host);
  m_pane->SetLibraryMode(false);
  // The second argument makes the file current, so the strip holds pictures 5 and 1 with index 1
  // shown. The null path below adds nothing, which leaves the count at 2.
  m_pane->AddFile(m_library.Get()->GetMediaPath(m_ids[5])->c_str(), false);
  m_pane->AddFile(m_library.Get()->GetMediaPath(m_ids[1])->c_str(), true);
  m_pane->AddFile(nullptr, false);
  Create();
  EXPECT_EQ(m_pane->GetStrip()->GetCount(), 2);
  EXPECT_EQ(m_pane->GetView()->GetPath(), *m_library.Get()->GetMediaPath(m_ids[1]));
  for (const char* name : {"Edit", "Delete", "SlideShow"}) EXPECT_FALSE(m_pane->IsButtonEnabled(name)) << name;
  EXPECT_EQ(m_pane->GetEnjoyTool(), nullptr);
  EXPECT_EQ(m_pane->GetSlideShow(), nullptr);
  BrowseCommand(kBrowseZoomIn);
  EXPECT_FALSE(m_pane->GetView()->IsFitMode());
  BrowseCommand(kBrowsePrev);
  // Unlike library mode, a step in file mode drops the zoom and fits the new file.
  EXPECT_TRUE(m_pane->GetView()->IsFitMode());
  EXPECT_EQ(m_pane->GetView()->GetPath(), *m_library.Get()->GetMediaPath(m_ids[5]));
  for (int command : {13, 46}) EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(command)), 0) << command;
  Command(kPreviewDelete);  // a file-mode strip deletes nothing
  EXPECT_EQ(m_pane->GetStrip()->GetCount(), 2);
  // Back from full screen shows the strip's item i.
  m_pane->SendMessage(WM_FULLSCREEN_CLOSED, 0, 1);
  EXPECT_EQ(m_pane->GetStrip()->GetCurrent(), 1);
  EXPECT_EQ(m_pane->GetView()->GetPath(), *m_library.Get()->GetMediaPath(m_ids[1]));
}

TEST_F(PreviewPictureTest, WithoutASlideShowMakerNoShowStarts) {
  OpenLibraryPage(0);
  // The page gets its slide-show window from an installed maker. With none installed the pointer
  // stays null, and the starts below must leave the page browsing.
  EXPECT_EQ(m_pane->GetSlideShow(), nullptr);
  EXPECT_EQ(m_pane->StartSlideShow(), 0);
  Command(kPreviewSlideShow);
  EXPECT_TRUE(m_pane->IsBrowsing());
  EXPECT_EQ(Caption(), 12446);
  // Answer 1 says the command was taken, not that a show started.
  EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(46)), 1);
  EXPECT_TRUE(m_pane->IsBrowsing());
}

TEST_F(PreviewPictureTest, TheSlideShowStartsStopsAndFollowsTheStripAndTheScrollBar) {
  // Must come before the page is created, since the page asks for its slide-show window then.
  viewer_test::ScopedFakeSlideShows shows(&m_show);
  OpenLibraryPage(3);
  ASSERT_NE(shows.last, nullptr);
  EXPECT_EQ(shows.last->owner, m_pane.get());
  // Drops what creating the page recorded, so the comparison below holds the start alone.
  m_show.clear();
  Command(kPreviewSlideShow);
  EXPECT_FALSE(m_pane->IsBrowsing());
  // The order matters: the show receives its items and is prepared before the settings are applied
  // and it starts at the strip's current item, 3.
  EXPECT_EQ(m_show, (std::vector<std::string>{"items 14", "prepare", "settings", "start 3"}));
  EXPECT_EQ(Caption(), 12447);
  EXPECT_FALSE(m_pane->IsButtonEnabled("Delete"));
  EXPECT_FALSE(m_pane->GetView()->IsWindowVisible());
  EXPECT_TRUE(m_pane->GetEnjoyTool()->IsWindowVisible());
  EXPECT_FALSE(m_pane->GetBrowseTool()->IsWindowVisible());
  EXPECT_TRUE(m_pane->GetEnjoyTool()->IsButtonEnabled(kEnjoyDecTime));
  EXPECT_FALSE(m_pane->GetEnjoyTool()->IsButtonEnabled(kEnjoyIncTime));

  // The show reports its slide: the strip follows.
  shows.last->owner->SlideShown(12);
  EXPECT_EQ(m_pane->GetStrip()->GetCurrent(), 12);
  // A step restarts the show there.
  m_show.clear();
  // From item 12 the key steps to 11; a running show is stopped and started again at that item.
  m_pane->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(m_show, (std::vector<std::string>{"stop", "start 11"}));
  // The scroll bar acts only when the drag ends: the middle item.
  m_show.clear();
  CGraphScrollBar* scroll = m_pane->GetScrollBar();
  // With the first visible item at 2 and ten slots, the middle item is 2 + 10 / 2 = 7. The show
  // jumps there without the stop and start of a step.
  scroll->SetPos(2, FALSE);
  m_pane->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 2), reinterpret_cast<LPARAM>(scroll->GetSafeHwnd()));
  EXPECT_TRUE(m_show.empty());
  m_pane->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 2), reinterpret_cast<LPARAM>(scroll->GetSafeHwnd()));
  EXPECT_EQ(m_show, (std::vector<std::string>{"jump 7"}));
  EXPECT_EQ(m_pane->GetStrip()->GetCurrent(), 7);
  EXPECT_EQ(m_pane->GetStrip()->GetFirstVisible(), 2);
  // The slide-show bar's commands.
  m_show.clear();
  m_pane->GetEnjoyTool()->SendMessage(WM_COMMAND, MAKEWPARAM(kEnjoyIncTime, BN_CLICKED), 0);
  m_pane->GetEnjoyTool()->SendMessage(WM_COMMAND, MAKEWPARAM(kEnjoyEffectSwitch, BN_CLICKED), 0);
  m_pane->GetEnjoyTool()->SendMessage(WM_COMMAND, MAKEWPARAM(kEnjoySetting, BN_CLICKED), 0);
  // The settings button pauses picture and music before its dialog opens, and resets the effect
  // before resuming.
  EXPECT_EQ(m_show, (std::vector<std::string>{"longer", "effect", "pause", "pause music", "settings dialog",
                                              "effect reset", "resume"}));
  // Delete does nothing while the show runs; command 13 stops it.
  Command(kPreviewDelete);
  EXPECT_EQ(m_pane->GetStrip()->GetCount(), 14);
  m_show.clear();
  EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(13)), 1);
  EXPECT_TRUE(m_pane->IsBrowsing());
  EXPECT_EQ(m_show, (std::vector<std::string>{"stop rewind", "stop music"}));
  EXPECT_EQ(Caption(), 12446);
  EXPECT_TRUE(m_pane->IsButtonEnabled("Delete"));
  // The view was hidden during the show; on stopping it takes up the item the show had reached, 7
  // from the scroll bar.
  EXPECT_EQ(m_pane->GetView()->GetMediaId(), m_ids[7]);
  // While browsing command 13 does nothing but answers 1; 14 and 46 start.
  EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(13)), 1);
  EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(46)), 1);
  EXPECT_FALSE(m_pane->IsBrowsing());
  // Command 46 has just started the show, and here 14 ends it.
  EXPECT_EQ(m_pane->SendMessage(WM_APPCOMMAND, 0, AppCommand(14)), 1);
  EXPECT_TRUE(m_pane->IsBrowsing());
  // A show that cannot be built leaves the page browsing.
  shows.last->prepares = false;
  Command(kPreviewSlideShow);
  EXPECT_TRUE(m_pane->IsBrowsing());
  EXPECT_EQ(Caption(), 12446);
}

TEST_F(PreviewPictureTest, TheReturnFromFullScreenFollowsTheShowInBothPlaces) {
  viewer_test::ScopedFakeSlideShows shows(&m_show);
  OpenLibraryPage(0);
  struct Case {
    bool showInPage;  // the page's show ran when full screen began
    WPARAM ranThere;  // a show ran in full screen when it ended
    bool browsingAfter;
    std::vector<std::string> calls;
  };
  // A show that also ran in the page continues at item 9 with its settings applied anew, while one
  // begun in full screen must first be given its items and prepared. If nothing ran there, the
  // page's own show is stopped, or nothing is called when it was browsing already.
  const Case cases[] = {
      {true, 1, false, {"settings", "start 9"}},
      {true, 0, true, {"stop rewind", "stop music"}},
      {false, 1, false, {"items 14", "prepare", "settings", "start 9"}},
      {false, 0, true, {}},
  };
  for (const Case& c : cases) {
    // The same command starts and stops the show. One page serves all cases, so these two lines
    // bring it from the state the last case left to the one this case needs.
    if (c.showInPage && m_pane->IsBrowsing()) Command(kPreviewSlideShow);
    if (!c.showInPage && !m_pane->IsBrowsing()) Command(kPreviewSlideShow);
    // Cleared after the mode change, so that its calls do not count among those of the return.
    m_show.clear();
    m_pane->SendMessage(WM_FULLSCREEN_CLOSED, c.ranThere, 9);
    EXPECT_EQ(m_pane->GetStrip()->GetCurrent(), 9);
    EXPECT_TRUE(m_pane->GetStrip()->ItemAt(9)->selected);
    EXPECT_FALSE(m_pane->GetStrip()->ItemAt(0)->selected);
    EXPECT_EQ(m_pane->IsBrowsing(), c.browsingAfter) << c.showInPage << c.ranThere;
    EXPECT_EQ(m_show, c.calls) << c.showInPage << c.ranThere;
    EXPECT_EQ(Caption(), c.browsingAfter ? 12446 : 12447);
    // During a show the view is hidden, so its picture is checked only when browsing.
    if (c.browsingAfter) {
      EXPECT_EQ(m_pane->GetView()->GetMediaId(), m_ids[9]);
    }
    // Puts item 0 back as the selected one, so the next case can see the selection move from 0 to
    // 9.
    m_pane->GetStrip()->SelectIndex(0);
  }
}

TEST_F(PreviewPictureTest, ResizingGrowsTheViewAndKeepsTheStripAndBarsAtTheBottom) {
  OpenLibraryPage(0);
  const RECT barBefore = ChildRectInParent(m_pane->GetBrowseTool());
  // The page grows by 200 across and 180 down. The view takes up both, the strip widens and moves
  // down, and the browsing bar keeps its distance from the right and bottom edges.
  m_pane->MoveWindow(0, 0, 1000, 700, TRUE);
  const RECT view = ChildRectInParent(m_pane->GetView());
  EXPECT_EQ(view.right - view.left, 1000);
  EXPECT_EQ(view.bottom - view.top, 420 + 180);
  const RECT strip = ChildRectInParent(m_pane->GetStrip());
  EXPECT_EQ(strip.top, 460 + 180);
  EXPECT_EQ(strip.right - strip.left, 484 + 200);
  const RECT bar = ChildRectInParent(m_pane->GetBrowseTool());
  EXPECT_EQ(bar.left, barBefore.left + 200);
  EXPECT_EQ(bar.top, barBefore.top + 180);
  // The wider strip shows more slots; the scroll bar follows.
  EXPECT_EQ(m_pane->GetStrip()->GetVisibleCount(), 14);
  EXPECT_FALSE(m_pane->GetScrollBar()->IsWindowEnabled());
}

}  // namespace

namespace {

// A copy of the packed skin whose page section names one element
// otherwise (the name's last letter changed), so the page cannot find it.
std::string SkinWithout(const std::string& element) {
  namespace fs = std::filesystem;
  const fs::path folder = corvala::testing::MakeTempDir("skin_without");
  fs::copy(CORVALA_UI_DIR, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path package = folder / "PreviewPicture.WUI";
  std::string bytes;
  {
    std::ifstream in(package, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t at = bytes.find(element);
  if (at == std::string::npos) return {};
  // Overwrites one byte, so PreviewRect becomes PreviewRec_; the package keeps its length and
  // nothing after the name moves. Only the first occurrence changes.
  bytes[at + element.size() - 1] = '_';
  // The unnamed stream is flushed and closed at the end of this statement, so the file is complete
  // before the folder is returned.
  std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;
  return folder.string();
}

TEST_F(PreviewPictureTest, APageWithoutOneOfItsSkinElementsIsNotMade) {
  for (const std::string element : {"PreviewRect", "Rect_Thumb", "Rect_Panel", "ControlPanel"}) {
    const std::string folder = SkinWithout(element);
    ASSERT_FALSE(folder.empty()) << element;
    SetSkinFolder(folder);
    // Packages are cached, so without the flush the page could be built from one read before the
    // folder changed.
    FlushWuiPackageCache();
    CPreviewPictureWnd page(m_host);
    page.SetCurrentMediaId(m_ids[0]);
    EXPECT_FALSE(page.Create(nullptr, WS_POPUP, RECT{0, 0, 800, 520})) << element;
    EXPECT_EQ(page.GetSafeHwnd(), nullptr) << element;
  }
  // The skin folder outlives the test, so the default one is set again.
  viewer_test::UseDefaultSkin();
}

TEST_F(PreviewPictureTest, TheFocusRingGoesThroughThePageTheStripAndTheBrowsingBar) {
  // Item 3 has neighbours on both sides, which keeps Prev and Next enabled and in the ring.
  OpenLibraryPage(3);
  m_pane->RegisterFocus();
  CGraphFocusManager& focus = GetGraphFocusManager();
  ASSERT_TRUE(focus.SetFocusControl(m_pane.get(), m_pane->GetButton("Back")));
  std::vector<CWindow*> ring{focus.GetFocusControl()};
  // Eight steps from Back give nine controls: the page's five buttons, the scroll bar, the strip,
  // and the first two buttons of the browsing bar. What follows Next is not checked.
  for (int i = 0; i < 8; ++i) {
    focus.FocusNext(FALSE);
    ring.push_back(focus.GetFocusControl());
  }
  CGraphLayout& bar = m_pane->GetBrowseTool()->GetLayout();
  const std::vector<CWindow*> expected = {
      m_pane->GetButton("Back"),   m_pane->GetButton("FullScreen"), m_pane->GetButton("Edit"),
      m_pane->GetButton("Delete"), m_pane->GetButton("SlideShow"),  m_pane->GetScrollBar(),
      m_pane->GetStrip(),          bar.FindButton("Prev"),          bar.FindButton("Next")};
  EXPECT_EQ(ring, expected);
}

}  // namespace
