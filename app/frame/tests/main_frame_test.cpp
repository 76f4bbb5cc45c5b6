// The main frame on the default skin, offscreen: its parts, the module
// buttons in the configured order, the module switches, the capture
// prompts, moving and resizing from the edges, the window shape, the close
// rules and the deferred start.

#include "app/frame/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/frame_test_support.h"
#include "platform/ui/gdi/region.h"
#include "skin/controls/graph_menu_bar.h"
#include "skin/controls/tests/control_test_support.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_layout.h"

namespace {

using frame_test::PaneLog;
using frame_test::RecordingFactory;
using frame_test::ScriptedMessageBoxes;

// Fixture for the cases below. The tests set fields of host and of the pane logs as input, drive
// the frame through window messages and mouse or key events, and read the results back from the
// same objects. Destruction runs in reverse order of declaration, so frame stands last: host and
// factory, which it is built with, outlive it.
class MainFrameTest : public ::testing::Test {
 protected:
  // The skin has to be in place before a frame is created, because CreateFrame builds its layout
  // from a skin section and fails when the section is missing.
  void SetUp() override { frame_test::UseDefaultSkin(); }
  // The frame is destroyed here rather than with the fixture, so that events its windows leave in
  // the queue are handled before the next case starts. Cases that never filled frame pass through
  // unharmed, since reset on an empty pointer does nothing.
  void TearDown() override {
    frame.reset();
    PumpPending();
  }

  // Creates the frame without showing it, enough for cases that read positions, menus or the
  // region. The default rectangle is 800 x 600, which is also the smallest size the frame accepts.
  // Whatever the frame reads from host at creation, such as moduleOrder, must be set before this
  // call.
  void Make(const RECT& rect = RECT{40, 40, 840, 640}) {
    frame = std::make_unique<CMainFrame>("main_tervel", host, factory);
    ASSERT_TRUE(frame->CreateFrame(rect, WS_POPUP | WS_CLIPCHILDREN));
  }
  // Shows and activates the frame and then runs the event loop until the deferred start is over.
  // Without the wait that start could switch to Capture in the middle of a case and upset its
  // module checks and counters. Cases that use this begin with Capture as the current module.
  void MakeShown() {
    Make();
    frame->ShowWindow(SW_SHOW);
    frame->GetWidget()->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsReady() != FALSE; }));
  }
  // Sends the command as a button click would: the id in the low word and 0, the value of
  // BN_CLICKED, in the high word. SendMessage returns after the handler has run, so results can be
  // checked on the next line without pumping events.
  void Command(UINT id) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }
  // Returns a reference, because the log works both ways: cases read its counters and also set
  // flags such as dvRecording, which the frame then finds as the pane's state.
  PaneLog& Log(ModulePaneId id) { return factory.logs[id]; }

  CFrameHostState host;
  RecordingFactory factory;
  std::unique_ptr<CMainFrame> frame;
};

// Seven slots are configured, but the two zeros and the 999 match no module, so four buttons
// remain. They keep the configured order, with Capture ahead of Photo.
TEST_F(MainFrameTest, ModuleButtonsFollowTheConfiguredOrderAndSkipEmptySlots) {
  host.moduleOrder = {kModuleBitCapture, kModuleBitPhoto, 0, kModuleBitMusic, kModuleBitData, 0, 999};
  Make();
  const auto& buttons = frame->GetModuleButtons();
  ASSERT_EQ(buttons.size(), 4u);
  const UINT expected[] = {ID_MODULE_CAPTURE, ID_MODULE_PHOTO, ID_MODULE_MUSIC, ID_MODULE_DATA};
  const char* captions[] = {"Capture", "Photo", "Music", "Data"};
  RECT margin{};
  RECT tabs{};
  ASSERT_TRUE(frame->GetLayout()->FindRect("Margin1", &margin));
  ASSERT_TRUE(frame->GetLayout()->FindRect("TabArea", &tabs));
  // Each button has to start where the one before it ended, the first at the right edge of
  // Margin1. A skipped slot would show up here as a gap between Photo and Music.
  int x = margin.right;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<UINT>(buttons[i]->GetControlId()), expected[i]);
    EXPECT_EQ(buttons[i]->GetCaption(), captions[i]);
    RECT rect{};
    GetChildRectInParent(buttons[i].get(), &rect);
    EXPECT_EQ(rect.left, x);
    EXPECT_EQ(rect.top, tabs.top);
    EXPECT_GT(rect.Width(), 0);
    x = rect.right;
    EXPECT_EQ(buttons[i]->GetTextOffset().y, 32);
    EXPECT_EQ(buttons[i]->GetCaptionFont().lfWeight, 700);
  }
  // Video is absent from the configured order, so it has no button at all, not a disabled one.
  EXPECT_EQ(frame->GetModuleButton(ID_MODULE_VIDEO), nullptr);
}

TEST_F(MainFrameTest, PartsAreInPlaceAndTheMenuBarShowsTheMainMenu) {
  Make();
  ASSERT_NE(frame->GetModuleContainer(), nullptr);
  ASSERT_NE(frame->GetTaskArea(), nullptr);
  EXPECT_EQ(frame->GetWidget()->windowTitle().toStdString(), kMainFrameTitle);
  // With no system caption or border, moving, resizing and maximising by mouse depend on the
  // frame's own handling, which the drag and double click cases cover.
  EXPECT_TRUE(frame->GetWidget()->windowFlags() & Qt::FramelessWindowHint);
  RECT media{};
  RECT margin{};
  ASSERT_TRUE(frame->GetLayout()->FindRect("MediaRect", &media));
  ASSERT_TRUE(frame->GetLayout()->FindRect("Margin1", &margin));
  RECT container{};
  GetChildRectInParent(frame->GetModuleContainer(), &container);
  // The container's place comes from two layout rectangles: Margin1 gives the left and top edges,
  // MediaRect the right and bottom ones.
  EXPECT_EQ(container.left, margin.right);
  EXPECT_EQ(container.top, margin.top);
  EXPECT_EQ(container.right, media.right);
  EXPECT_EQ(container.bottom, media.bottom);
  // Below the container, across the frame's width: the horizontal bar,
  // then the task area's strip at "TaskRect", down to the status band.
  RECT task{};
  RECT taskRect{};
  RECT status{};
  ASSERT_TRUE(frame->GetLayout()->FindRect("TaskRect", &taskRect));
  ASSERT_TRUE(frame->GetLayout()->FindRect("TaskBottom", &status));
  GetChildRectInParent(frame->GetTaskArea(), &task);
  EXPECT_EQ(task, taskRect);
  EXPECT_EQ(task.left, container.left);
  EXPECT_EQ(task.right, container.right);
  EXPECT_EQ(task.bottom, status.top);
  ASSERT_NE(frame->GetMainSplit(), nullptr);
  EXPECT_FALSE(frame->GetMainSplit()->IsVertical());
  // The bar is disabled outside a task, so the task area's strip keeps its height; entering task
  // mode enables it.
  EXPECT_FALSE(frame->GetMainSplit()->IsWindowEnabled());
  RECT split{};
  GetChildRectInParent(frame->GetMainSplit(), &split);
  // The bar fills exactly the gap between the two panes. At 800 x 600 the container ends at 450
  // and the task area starts at 456, which leaves the bar 6 pixels.
  EXPECT_EQ(split, (RECT{container.left, container.bottom, container.right, task.top}));
  // The tag icons follow the kept setting from the first paint: the cache
  // reloaded once, with the parts.
  EXPECT_EQ(host.tagIconReloads, 1);

  CGraphMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetItemCount(), 5);
  const char* titles[] = {"&File", "&Edit", "&View", "&Tool", "&Help"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bar->GetItemText(i), titles[i]);
  RECT barRect{};
  GetChildRectInParent(bar, &barRect);
  CGraphGroup* menuArea = frame->GetLayout()->FindGroup("MenuArea");
  ASSERT_NE(menuArea, nullptr);
  EXPECT_EQ(barRect.left, menuArea->GetX() + 5);
  EXPECT_EQ(barRect.Width(), 400);
  EXPECT_EQ(bar->GetBkColor(), 0xAE6930u);

  // The menu items as the resource holds them.
  const std::vector<MenuTemplateItem>* menu = FindMenuTemplate(IDR_MAIN_MENU);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->size(), 5u);
  EXPECT_EQ((*menu)[0].children.back().id, ID_APP_EXIT);
  const auto& view = (*menu)[2].children;
  // The counts pin the template's shape, and the checks below go by index: an entry added ahead of
  // Thumbnail Layout or Sort moves them and needs the numbers here changed too.
  ASSERT_EQ(view.size(), 6u);
  EXPECT_EQ(view[2].text, "Thumbnail Layout");
  EXPECT_EQ(view[2].children.size(), 3u);
  EXPECT_EQ(view[3].text, "Sort");
  EXPECT_EQ(view[3].children.size(), 6u);
  const auto& help = (*menu)[4].children;
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[0].text, "Tervel RodEdu Reriro Help    F1");
  EXPECT_EQ(help[1].id, ID_HELP_ABOUT);
}

TEST_F(MainFrameTest, ASmallRequestBecomesTheSmallestFrame) {
  // The rectangle asks for 500 x 400, below the minimum in both directions, so both sides are
  // raised.
  Make(RECT{10, 10, 510, 410});
  frame->ShowWindow(SW_SHOW);
  PumpPending();
  RECT rect{};
  frame->GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), 800);
  EXPECT_EQ(rect.Height(), 600);
}

TEST_F(MainFrameTest, DraggingTheBottomRightCornerStopsAtTheSmallestFrame) {
  // The offscreen screen is small, so the frame starts at its smallest
  // size and the drags ask for less (the arithmetic of every zone is
  // tested without windows).
  Make(RECT{20, 20, 820, 620});
  frame->ShowWindow(SW_SHOW);
  PumpPending();
  // Two pixels inside the bottom-right corner of the 800 x 600 frame, in client coordinates.
  const QPoint corner(798, 598);
  control_test::Press(*frame, corner);
  // Zone 4 is the bottom-right corner and zone 0 the top-left one; -1 means that no resize is
  // under way, as after the release below.
  EXPECT_EQ(frame->GetResizeZone(), 4);
  // 500 x 400 asked: 800 x 600 given, the top-left corner stays.
  control_test::Move(*frame, QPoint(corner.x() - 300, corner.y() - 200), Qt::LeftButton);
  RECT rect{};
  frame->GetWindowRect(&rect);
  EXPECT_EQ(rect.left, 20);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.Width(), 800);
  EXPECT_EQ(rect.Height(), 600);
  control_test::Release(*frame, QPoint(corner.x() - 300, corner.y() - 200));
  EXPECT_EQ(frame->GetResizeZone(), -1);

  // The top-left corner dragged inwards: the bottom-right corner stays.
  control_test::Press(*frame, QPoint(2, 2));
  EXPECT_EQ(frame->GetResizeZone(), 0);
  // The corner moves 100 right and 50 down, which asks for 700 x 550. The minimum wins, and since
  // the right and bottom edges are the fixed ones here, the left edge has to stay at 820 - 800 =
  // 20.
  control_test::Move(*frame, QPoint(102, 52), Qt::LeftButton);
  frame->GetWindowRect(&rect);
  EXPECT_EQ(rect.right, 820);
  EXPECT_EQ(rect.bottom, 620);
  EXPECT_EQ(rect.Width(), 800);
  control_test::Release(*frame, QPoint(102, 52));

  // Outside the zones the press moves the window.
  control_test::Press(*frame, QPoint(300, 15));
  EXPECT_EQ(frame->GetResizeZone(), -1);
  // The pointer travels 30 right and 20 down, so the frame goes from 20, 20 to 50, 40 with its
  // size unchanged.
  control_test::Move(*frame, QPoint(330, 35), Qt::LeftButton);
  control_test::Release(*frame, QPoint(330, 35));
  frame->GetWindowRect(&rect);
  EXPECT_EQ(rect.left, 50);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.Width(), 800);
}

TEST_F(MainFrameTest, DoubleClickOnTheTopBandTogglesMaximise) {
  Make();
  frame->ShowWindow(SW_SHOW);
  PumpPending();
  auto* maximize = dynamic_cast<CGraphButton*>(frame->GetLayout()->FindButtonElement("Maximize"));
  ASSERT_NE(maximize, nullptr);
  // A point 10 pixels from the top lies in the band that reacts. The Maximize button's check and
  // tooltip have to follow the frame's state even though the button itself was not pressed.
  control_test::DoubleClick(*frame, QPoint(300, 10));
  EXPECT_TRUE(frame->IsMaximized());
  EXPECT_TRUE(maximize->GetCheck());
  EXPECT_EQ(maximize->GetToolTipText(), "Restore Down");
  // A maximised frame has no resize zones.
  control_test::Press(*frame, QPoint(1, 1));
  EXPECT_EQ(frame->GetResizeZone(), -1);
  // Ends the press before the next double click, so that no drag is still open when the frame is
  // restored.
  control_test::Release(*frame, QPoint(1, 1));
  control_test::DoubleClick(*frame, QPoint(300, 10));
  EXPECT_FALSE(frame->IsMaximized());
  EXPECT_FALSE(maximize->GetCheck());
  EXPECT_EQ(maximize->GetToolTipText(), "Maximize");
  // Below the band a double click does nothing.
  control_test::DoubleClick(*frame, QPoint(300, 200));
  EXPECT_FALSE(frame->IsMaximized());
}

TEST_F(MainFrameTest, TheWindowHasRoundedTopCorners) {
  Make();
  const CRgn* region = frame->GetFrameRegion();
  ASSERT_NE(region, nullptr);
  RECT client{};
  frame->GetClientRect(&client);
  // The two top corner pixels are cut away, while a point 7 pixels in from the corner and the
  // middle of the top edge belong to the window. The bottom corners stay square. The right and
  // bottom edges are exclusive, hence the - 1 for the last pixel.
  EXPECT_FALSE(region->PtInRegion(0, 0));
  EXPECT_FALSE(region->PtInRegion(client.right - 1, 0));
  EXPECT_TRUE(region->PtInRegion(7, 7));
  EXPECT_TRUE(region->PtInRegion(client.right / 2, 0));
  EXPECT_TRUE(region->PtInRegion(0, client.bottom - 1));
  EXPECT_TRUE(region->PtInRegion(client.right - 1, client.bottom - 1));
  // It follows the size.
  frame->MoveWindow(40, 40, 1000, 700, TRUE);
  RECT box{};
  frame->GetFrameRegion()->GetRgnBox(&box);
  EXPECT_EQ(box.right, 1000);
  EXPECT_EQ(box.bottom, 700);
  // The task area keeps its height at the bottom and takes the new width;
  // the module container above it takes the rest of the height.
  RECT task{};
  RECT container{};
  GetChildRectInParent(frame->GetTaskArea(), &task);
  GetChildRectInParent(frame->GetModuleContainer(), &container);
  // With a height of 700 the task area runs from 556 to 676, still 120 high, and the container
  // from 106 to 550. The container takes the whole extra 100 pixels, and 6 pixels stay free
  // between them for the bar.
  EXPECT_EQ(task, (RECT{6, 700 - 24 - 120, 1000 - 6, 700 - 24}));
  EXPECT_EQ(container, (RECT{6, 106, 1000 - 6, task.top - 6}));
}

TEST_F(MainFrameTest, DeferredStartRunsOnceAfterThePaintAndShowsCapture) {
  MakeShown();
  EXPECT_EQ(frame->GetDeferredStartCount(), 1);
  EXPECT_EQ(host.currentModule, kModuleCapture);
  EXPECT_TRUE(frame->GetModuleButton(ID_MODULE_CAPTURE)->GetCheck());
  EXPECT_EQ(host.wizardRuns, 1);
  // Another paint and a direct call to StartMediaDetection are both tried after the start is done.
  // The pump gives anything they queued a chance to run, and the two counters must still be 1.
  frame->Invalidate();
  frame->UpdateWindow();
  frame->StartMediaDetection();
  PumpPending();
  EXPECT_EQ(frame->GetDeferredStartCount(), 1);
  EXPECT_EQ(host.wizardRuns, 1);
}

TEST_F(MainFrameTest, LibraryModuleSwitchesFollowTheirTable) {
  MakeShown();
  struct Case {
    UINT command;
    int module;
    int filter;
    int paneLayout;
    int mask;
    int searchByPicture;
  };
  // Each row holds the command, then the values expected after it: current module, library filter,
  // layout of the media pane, task area mask and search by picture. The masks do not rise with the
  // filters: Video has 4 and Music 2.
  const Case cases[] = {
      {ID_MODULE_PHOTO, kModulePhoto, 1, 0, 1, 1},
      {ID_MODULE_VIDEO, kModuleVideo, 2, 0, 4, 0},
      {ID_MODULE_MUSIC, kModuleMusic, 3, 2, 2, 0},
      {ID_MODULE_DOCUMENT, kModuleDocument, 4, 3, 8, 0},
  };
  // The four library modules share this one pane, so its counters run on through the loop. Each
  // round therefore notes them first and checks the difference.
  PaneLog& media = Log(ModulePaneId::kLibraryRight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const int refreshes = host.treeRefreshes;
    const int closed = media.closeAudioBar;
    const int opened = media.openAudioBar;
    Command(c.command);
    EXPECT_EQ(host.currentModule, c.module);
    EXPECT_EQ(host.libraryFilter, c.filter);
    EXPECT_EQ(host.treeRefreshes, refreshes + 1);
    EXPECT_EQ(host.treeMode, 3);
    EXPECT_EQ(media.paneLayout, c.paneLayout);
    EXPECT_EQ(media.searchByPicture, c.searchByPicture);
    EXPECT_EQ(Log(ModulePaneId::kTaskArea).taskMask, c.mask);
    // Music opens the audio bar and leaves the close counter alone; the other three close it once
    // and do not open it.
    EXPECT_EQ(media.closeAudioBar, closed + (c.module == kModuleMusic ? 0 : 1));
    EXPECT_EQ(media.openAudioBar, opened + (c.module == kModuleMusic ? 1 : 0));
    EXPECT_TRUE(frame->GetModuleContainer()->IsWindowVisible());
    EXPECT_TRUE(frame->GetModuleButton(c.command)->GetCheck());
    // The buttons act as a group: the switch has to clear the check of the module that was left.
    for (const auto& button : frame->GetModuleButtons()) {
      if (static_cast<UINT>(button->GetControlId()) != c.command) {
        EXPECT_FALSE(button->GetCheck());
      }
    }
    // The same button again changes nothing.
    Command(c.command);
    // The count is still one above the value noted at the start of the round, so the second press
    // did not refresh the tree.
    EXPECT_EQ(host.treeRefreshes, refreshes + 1);
  }
}

TEST_F(MainFrameTest, DataInternetAndCaptureSwitchesSetTheirMasks) {
  MakeShown();
  Command(ID_MODULE_DATA);
  EXPECT_EQ(host.currentModule, kModuleData);
  EXPECT_EQ(Log(ModulePaneId::kTaskArea).taskMask, kModuleBitData);
  ASSERT_NE(frame->GetModuleContainer()->GetPane(ModulePaneId::kDataRight), nullptr);
  Command(ID_MODULE_INTERNET);
  EXPECT_EQ(host.currentModule, kModuleInternet);
  EXPECT_EQ(Log(ModulePaneId::kTaskArea).taskMask, kModuleBitInternet);
  // Pressing Internet again does nothing: its page does not reload.
  Command(ID_MODULE_INTERNET);
  // The first press created the pane, which does not count as showing it again, and the second
  // press was ignored, so the counter stays at 0.
  EXPECT_EQ(Log(ModulePaneId::kInternetRight).shownAgain, 0);
  Command(ID_MODULE_CAPTURE);
  EXPECT_EQ(host.currentModule, kModuleCapture);
  EXPECT_EQ(Log(ModulePaneId::kTaskArea).taskMask, kModuleBitCapture);
  // The Capture pane exists since the deferred start, so coming back to it counts as one repeated
  // show.
  EXPECT_EQ(Log(ModulePaneId::kCaptureRight).shownAgain, 1);
}

TEST_F(MainFrameTest, LeavingCaptureAsksWhileSnapshotsOrRecordingsRun) {
  MakeShown();
  ASSERT_EQ(host.currentModule, kModuleCapture);
  PaneLog& devices = Log(ModulePaneId::kCaptureRight);
  // Takes the place of real message boxes: it records each text in shown and replies from answers.
  // The texts pile up over the whole case, which is why later checks look at the last one or
  // compare sizes.
  ScriptedMessageBoxes boxes;

  devices.snapshot = true;
  // Cancel must leave everything as it was: Capture stays the current module and the snapshots go
  // on.
  boxes.answers = {IDCANCEL};
  Command(ID_MODULE_PHOTO);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "If you change to another mode,continue snapshot will be stopped");
  EXPECT_EQ(host.currentModule, kModuleCapture);
  EXPECT_TRUE(devices.snapshot);

  boxes.answers = {IDOK};
  Command(ID_MODULE_PHOTO);
  EXPECT_EQ(devices.stoppedSnapshot, 1);
  EXPECT_EQ(host.currentModule, kModulePhoto);
  // The total is 1 after two attempts to leave, so the cancelled one did not stop the devices.
  EXPECT_EQ(devices.stopAllDevices, 1);

  // A DV recording asks the recording text and stops the recording only.
  Command(ID_MODULE_CAPTURE);
  devices.dvRecording = true;
  // Both activities are flagged at once to show which comes first: the recording's question is
  // asked, and the snapshot counter stays at the 1 from the earlier switch.
  devices.snapshot = true;
  boxes.answers = {IDOK};
  Command(ID_MODULE_DATA);
  EXPECT_EQ(boxes.shown.back(), "If you change to another mode the recording will be stopped");
  EXPECT_EQ(devices.stoppedDV, 1);
  EXPECT_EQ(devices.stoppedSnapshot, 1);
  EXPECT_EQ(host.currentModule, kModuleData);

  // Without TV support a TV recording is not asked about.
  Command(ID_MODULE_CAPTURE);
  // The switch above did not stop the snapshots, so the flag has to be cleared by hand; otherwise
  // it would bring up a question of its own and hide what the TV flag does.
  devices.snapshot = false;
  devices.tvRecording = true;
  host.tvSupport = false;
  const std::size_t asked = boxes.shown.size();
  Command(ID_MODULE_MUSIC);
  EXPECT_EQ(boxes.shown.size(), asked);
  EXPECT_EQ(devices.stoppedTV, 0);
  EXPECT_EQ(host.currentModule, kModuleMusic);
}

TEST_F(MainFrameTest, CloseAsksInCaptureAndIsRefusedWhileDisabled) {
  MakeShown();
  PaneLog& devices = Log(ModulePaneId::kCaptureRight);
  ScriptedMessageBoxes boxes;
  // A recording makes the close ask first. After Cancel the window is still there and the host has
  // not been told of a closing.
  devices.dvRecording = true;
  boxes.answers = {IDCANCEL};
  frame->SendMessage(WM_CLOSE);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "If you close application,recording will be stopped");
  EXPECT_NE(frame->GetSafeHwnd(), nullptr);
  EXPECT_EQ(host.closings, 0);

  // With the recording flag off, the disabled window is the one thing left that can hold the close
  // back.
  devices.dvRecording = false;
  frame->EnableWindow(FALSE);
  frame->SendMessage(WM_CLOSE);
  EXPECT_NE(frame->GetSafeHwnd(), nullptr);
  frame->EnableWindow(TRUE);

  // The close button closes.
  Command(ID_FRAME_CLOSE);
  PumpPending();
  // The frame object still exists; a null handle shows that its window is gone. The single closing
  // on the next line also proves that the two refused attempts were not reported.
  EXPECT_EQ(frame->GetSafeHwnd(), nullptr);
  EXPECT_EQ(host.closings, 1);
}

// The end of a termination signal asks nothing: the recording stops and the
// window closes; a disabled window still refuses until it is enabled.
TEST_F(MainFrameTest, CloseForEndStopsARecordingUnaskedAndWaitsForADisabledWindow) {
  MakeShown();
  PaneLog& devices = Log(ModulePaneId::kCaptureRight);
  ScriptedMessageBoxes boxes;
  devices.dvRecording = true;
  frame->EnableWindow(FALSE);
  frame->CloseForEnd();
  PumpPending();
  EXPECT_NE(frame->GetSafeHwnd(), nullptr);
  frame->EnableWindow(TRUE);
  // The close is requested again after enabling, so the case does not rely on the refused request
  // being remembered.
  frame->CloseForEnd();
  PumpPending();
  // No answers were scripted for this case, because no question may come up, not even with a
  // recording running.
  EXPECT_TRUE(boxes.shown.empty());
  // At least one rather than exactly one, as the refused first call may already have stopped the
  // recording.
  EXPECT_GE(devices.stoppedDV, 1);
  EXPECT_EQ(frame->GetSafeHwnd(), nullptr);
  EXPECT_EQ(host.closings, 1);
}

TEST_F(MainFrameTest, LeftTreeViewCommandTogglesTheCurrentModulesLeftPane) {
  MakeShown();
  Command(ID_MODULE_PHOTO);
  CModuleContainer* container = frame->GetModuleContainer();
  // The command acts on the left pane of the module that is current, here Photo, and is sent
  // straight to the frame as the menu would.
  Command(ID_VIEW_LEFT_TREE);
  EXPECT_FALSE(container->IsLeftPaneShown());
  // The media pane's ShowLeft button brings it back through the frame.
  auto* media = dynamic_cast<CPlaceholderPane*>(container->GetMediaPane());
  ASSERT_NE(media, nullptr);
  ASSERT_NE(media->GetShowLeftButton(), nullptr);
  // The click goes to the pane, not to the frame, so this also checks that the pane passes the
  // command on.
  media->SendMessage(WM_COMMAND, MAKEWPARAM(kShowLeftCommand, BN_CLICKED), 0);
  EXPECT_TRUE(container->IsLeftPaneShown());
}

TEST_F(MainFrameTest, AltF4ClosesTheActiveFrame) {
  MakeShown();
  // Activation arrives through the event loop, and the shortcut is meant for the active frame, so
  // the keys wait until the frame has it.
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == frame->GetWidget(); }));
  // F4 alone is no accelerator.
  control_test::Key(*frame, Qt::Key_F4);
  PumpPending();
  ASSERT_NE(frame->GetSafeHwnd(), nullptr);
  control_test::KeyDown(*frame, Qt::Key_F4, Qt::AltModifier);
  // The loop is run until the handle is gone, because the close need not be complete when the key
  // press returns.
  ASSERT_TRUE(PumpUntil([&] { return frame->GetSafeHwnd() == nullptr; }));
  EXPECT_EQ(host.closings, 1);
}

TEST_F(MainFrameTest, AMissingSkinSectionFailsCreationWithTheInterfaceMessage) {
  ScriptedMessageBoxes boxes;
  // A separate local frame is used, so the fixture's own pointer stays empty. The failure has to
  // be reported twice: by the return value and by exactly one message box, which the scripted
  // boxes catch.
  CMainFrame broken("no_such_section", host, factory);
  EXPECT_FALSE(broken.CreateFrame(RECT{0, 0, 800, 600}, WS_POPUP));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "An application interface error has occurred, please re-install the application!");
}

}  // namespace
