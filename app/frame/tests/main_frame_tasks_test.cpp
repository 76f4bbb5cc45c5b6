// The main frame's task mode and task pages on the default skin, offscreen:
// the collection container in the task area's place (made once, kept), the
// split bar's sizes and the module buttons of the task, the way back; the
// page stack (back, forward, the full stack refused, a push over a lower
// page, a push while the stack is hidden, replacing a page) and the single
// page.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/frame_test_support.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "browser/collection/tests/collection_test_host.h"
#include "skin/controls/graph_split_wnd.h"
#include "skin/controls/tests/control_test_support.h"
#include "skin/pages/graph_button.h"

namespace {

using frame_test::RecordingFactory;

// A task panel that counts what the frame asks of it.
class RecordingPanel : public CCollectionContentPage {
 public:
  RecordingPanel(int& recorders, int& restores)
      : CCollectionContentPage("CollectionCommon"), m_recorders(recorders), m_restores(restores) {}
  void SelectCurrentRecorder() override { ++m_recorders; }
  void RestoreDiscTypeChoice() override { ++m_restores; }

 private:
  int& m_recorders;
  int& m_restores;
};

class RecordingPages : public ICollectionPages {
 public:
  std::unique_ptr<CCollectionContentPage> CreatePage(CollectionPageKind kind) override {
    if (kind == CollectionPageKind::kTaskPanel) return std::make_unique<RecordingPanel>(recorders, restores);
    return ICollectionPages::CreatePage(kind);
  }
  int recorders = 0;
  int restores = 0;
};

class MainFrameTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_test::UseDefaultSkin();
    host.collectionHost = &collection;
    host.collectionPages = &pages;
    host.taskMasks[64] = kModuleBitPhoto | kModuleBitCapture;
    frame = std::make_unique<CMainFrame>("main_tervel", host, factory);
    ASSERT_TRUE(frame->CreateFrame(RECT{40, 40, 840, 640}, WS_POPUP | WS_CLIPCHILDREN));
    frame->ShowWindow(SW_SHOW);
    // The deferred start (a timer after the first paint) shows the Capture
    // module, which closes the pages: the cases begin after it, not at
    // whatever moment a loaded machine lets it run.
    ASSERT_TRUE(PumpUntil([&] { return frame->IsReady() != FALSE; }));
  }
  void TearDown() override {
    frame.reset();
    PumpPending();
  }
  void SetTask(int type) {
    host.projectType = type;
    collection.context.type = type;
  }
  RECT Rect(CWindow* window) {
    RECT rect{};
    GetChildRectInParent(window, &rect);
    return rect;
  }
  HWND Push(bool replace = false) { return frame->PushTaskPage(std::make_unique<CWindow>(), replace); }
  bool Shown(HWND page) { return page && CWindow::FromHandle(page) && CWindow::FromHandle(page)->IsWindowVisible(); }
  bool MainPanesShown() { return frame->GetModuleContainer()->IsWindowVisible() != FALSE; }
  void CloseAllPages() {
    frame->CloseTaskPages(false);
    frame->CloseSinglePage();
  }

  CFrameHostState host;
  collection_test::FakeHost collection;
  RecordingPages pages;
  RecordingFactory factory;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTasksTest, TaskModeSwapsTheTaskAreaForTheCollection) {
  // A frame 100 pixels taller than the smallest one, so the bottom pane
  // can get its minimum plus 150 in height.
  frame->MoveWindow(40, 40, 800, 700, TRUE);
  CWindow* taskArea = frame->GetTaskArea();
  const RECT strip = Rect(taskArea);
  // The task area: a strip of the frame's width at the bottom, above the
  // status band, the module container above it, the bar between them.
  ASSERT_EQ(strip.Height(), 120);
  EXPECT_EQ(strip.Width(), 788);
  EXPECT_EQ(strip.bottom, 700 - 24);
  CGraphSplitWnd* split = frame->GetMainSplit();
  EXPECT_FALSE(split->IsVertical());
  EXPECT_EQ(Rect(split).bottom, strip.top);
  EXPECT_EQ(Rect(frame->GetModuleContainer()).bottom, Rect(split).top);
  EXPECT_EQ(Rect(frame->GetModuleContainer()).Width(), strip.Width());
  SetTask(64);
  frame->BeginTaskMode();
  CCollectionCommonWnd* container = frame->GetCollectionContainer();
  ASSERT_NE(container, nullptr);
  EXPECT_TRUE(container->IsWindowVisible());
  EXPECT_FALSE(taskArea->IsWindowVisible());
  EXPECT_TRUE(split->IsWindowEnabled());
  EXPECT_EQ(frame->GetRememberedTaskAreaSize(), 120);
  // The bottom pane gets its minimum plus 150 in height, over the strip's
  // width and down to its bottom; then its minimum grows by 10 and the
  // module container's becomes 260.
  EXPECT_EQ(Rect(container).Height(), 270);
  EXPECT_EQ(Rect(container).Width(), strip.Width());
  EXPECT_EQ(Rect(container).bottom, strip.bottom);
  EXPECT_EQ(Rect(split).bottom, Rect(container).top);
  EXPECT_EQ(split->GetMinimum(FALSE), 130);
  EXPECT_EQ(split->GetMinimum(TRUE), 260);
  EXPECT_TRUE(frame->GetModuleButton(ID_MODULE_PHOTO)->IsWindowEnabled());
  EXPECT_TRUE(frame->GetModuleButton(ID_MODULE_CAPTURE)->IsWindowEnabled());
  EXPECT_FALSE(frame->GetModuleButton(ID_MODULE_VIDEO)->IsWindowEnabled());
  // The body shows the collection view of the print task.
  container->GetBody()->SwitchToProjectType();
  EXPECT_EQ(container->GetBody()->GetContent(), container->GetBody()->GetThumbnailView());

  frame->EndTaskMode();
  EXPECT_EQ(host.projectType, -1);
  EXPECT_TRUE(taskArea->IsWindowVisible());
  EXPECT_FALSE(container->IsWindowVisible());
  EXPECT_EQ(Rect(taskArea), strip);
  EXPECT_FALSE(split->IsWindowEnabled());
  EXPECT_EQ(split->GetMinimum(FALSE), 120);
  EXPECT_TRUE(frame->GetModuleButton(ID_MODULE_VIDEO)->IsWindowEnabled());

  // A second task reuses the container; on the smallest frame the module
  // container's minimum leaves the bottom pane less than that.
  frame->MoveWindow(40, 40, 800, 600, TRUE);
  EXPECT_EQ(Rect(taskArea).Height(), 120);
  SetTask(36);
  frame->BeginTaskMode();
  EXPECT_EQ(frame->GetCollectionContainer(), container);
  EXPECT_EQ(Rect(container).Height(), 470 - 6 - 260);
  EXPECT_EQ(Rect(frame->GetModuleContainer()).Height(), 260);
  EXPECT_NE(container->GetTitleBar()->GetLoadButton(), nullptr);
  frame->EndTaskMode();
  EXPECT_EQ(Rect(taskArea).Height(), 120);
  EXPECT_EQ(Rect(taskArea).bottom, 600 - 24);
  EXPECT_GT(host.stateChanges, 0);
}

TEST_F(MainFrameTasksTest, PageStack) {
  const HWND a = Push();
  const HWND b = Push();
  EXPECT_EQ(frame->GetTaskPageCount(), 2);
  EXPECT_EQ(frame->GetCurrentTaskPage(), 1);
  EXPECT_TRUE(Shown(b));
  EXPECT_FALSE(Shown(a));
  EXPECT_FALSE(MainPanesShown());
  // Back to the first page, then a push over it drops the second.
  frame->PopTaskPage(false);
  EXPECT_TRUE(Shown(a));
  const HWND c = Push();
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(frame->GetTaskPageCount(), 2);
  EXPECT_EQ(frame->GetCurrentTaskPage(), 1);
  EXPECT_EQ(frame->GetTaskPage(1), c);
  EXPECT_FALSE(Shown(a));
  // Full at four: a fifth is refused and the index stays on the stack.
  Push();
  const HWND d = Push();
  EXPECT_EQ(Push(), nullptr);
  EXPECT_EQ(frame->GetTaskPageCount(), 4);
  EXPECT_EQ(frame->GetCurrentTaskPage(), 3);
  EXPECT_TRUE(Shown(d));
  // Replacing the shown page destroys it; its slot holds the new one.
  const HWND e = Push(true);
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(frame->GetTaskPage(3), e);
  EXPECT_EQ(frame->GetTaskPageCount(), 4);
  // Close-all hides the stack; a push then shows it again and is refused.
  frame->PopTaskPage(true);
  EXPECT_EQ(frame->GetCurrentTaskPage(), -1);
  EXPECT_TRUE(MainPanesShown());
  EXPECT_TRUE(IsWindow(e));
  EXPECT_EQ(Push(), nullptr);
  EXPECT_EQ(frame->GetCurrentTaskPage(), 0);
  EXPECT_TRUE(Shown(a));
  EXPECT_FALSE(MainPanesShown());
  frame->ForwardTaskPage();
  EXPECT_EQ(frame->GetCurrentTaskPage(), 1);
  frame->PopTaskPage(false);
  frame->PopTaskPage(false);
  EXPECT_EQ(frame->GetCurrentTaskPage(), -1);
  EXPECT_TRUE(MainPanesShown());
  frame->ForwardTaskPage();
  EXPECT_EQ(frame->GetCurrentTaskPage(), 0);
  frame->CloseTaskPages(true);
  EXPECT_EQ(frame->GetTaskPageCount(), 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_TRUE(MainPanesShown());
}

TEST_F(MainFrameTasksTest, ReplacingTheOnlyPageAndSinglePages) {
  const HWND a = Push();
  const HWND b = Push(true);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(frame->GetCurrentTaskPage(), 0);
  EXPECT_EQ(frame->GetTaskPage(0), b);
  frame->PopTaskPage(false);
  EXPECT_TRUE(MainPanesShown());

  const HWND first = frame->ShowSinglePage(std::make_unique<CWindow>());
  const HWND second = frame->ShowSinglePage(std::make_unique<CWindow>());
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(Shown(second));
  EXPECT_FALSE(MainPanesShown());
  // A module switch closes the single page and hides the stack.
  frame->ForwardTaskPage();
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_MUSIC), 0), 0);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(frame->GetCurrentTaskPage(), -1);
  EXPECT_TRUE(IsWindow(b));
  EXPECT_TRUE(MainPanesShown());
  EXPECT_EQ(host.mediaViewRefreshes, 1);
}

TEST_F(MainFrameTasksTest, PagesFollowTheFramesSize) {
  // Outside a task the pages cover the module container and the task area,
  // in a task the container and the collection container.
  for (const int type : {-1, 64}) {
    CloseAllPages();
    if (type != -1) {
      SetTask(type);
      frame->BeginTaskMode();
    }
    frame->MoveWindow(40, 40, 800, 600, TRUE);
    const HWND task = Push();
    const HWND single = frame->ShowSinglePage(std::make_unique<CWindow>());
    ASSERT_TRUE(task && single);
    frame->MoveWindow(40, 40, 1200, 900, TRUE);
    const RECT container = Rect(frame->GetModuleContainer());
    CWindow* bottom = type == -1 ? static_cast<CWindow*>(frame->GetTaskArea()) : frame->GetCollectionContainer();
    const RECT expected{container.left, container.top, container.right, Rect(bottom).bottom};
    EXPECT_EQ(container.Width(), 1188) << type;
    EXPECT_EQ(expected.bottom, 900 - 24) << type;
    EXPECT_EQ(Rect(CWindow::FromHandle(task)), expected) << type;
    EXPECT_EQ(Rect(CWindow::FromHandle(single)), expected) << type;
    // Back to the smallest frame.
    frame->MoveWindow(40, 40, 800, 600, TRUE);
    EXPECT_EQ(Rect(CWindow::FromHandle(single)).Width(), 788) << type;
    EXPECT_EQ(Rect(CWindow::FromHandle(single)).bottom, 600 - 24) << type;
    if (type != -1) frame->EndTaskMode();
  }
}

TEST_F(MainFrameTasksTest, EscapeOrTheCurrentModulesButtonLeavesAStandInPage) {
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), 0), 0);
  ASSERT_EQ(host.currentModule, kModulePhoto);
  // Escape, as the keyboard delivers it to the page that has the focus.
  const auto escape = [&](HWND page) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(CWindow::FromHandle(page)->GetWidget(), &press);
    PumpPending();
  };
  // A page that stands in for a viewer goes with Escape; another stays.
  HWND page = frame->ShowSinglePage(std::make_unique<CWindow>(), true);
  ASSERT_TRUE(Shown(page));
  escape(page);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_TRUE(MainPanesShown());
  page = frame->ShowSinglePage(std::make_unique<CWindow>());
  escape(page);
  EXPECT_TRUE(Shown(page));
  // The current module's button leaves the single page and the task pages,
  // and the module stays.
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), 0), 0);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_TRUE(MainPanesShown());
  const HWND task = Push();
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), 0), 0);
  EXPECT_FALSE(Shown(task));
  EXPECT_EQ(frame->GetCurrentTaskPage(), -1);
  EXPECT_TRUE(MainPanesShown());
  EXPECT_EQ(host.currentModule, kModulePhoto);
}

TEST_F(MainFrameTasksTest, LeavingTheWritePagesOfADiscTaskRestoresThePanelsChoice) {
  host.taskMasks[37] = kModuleBitPhoto;
  SetTask(37);
  frame->BeginTaskMode();
  ASSERT_NE(frame->GetCollectionContainer(), nullptr);
  Push();
  frame->PopTaskPage(false);
  EXPECT_EQ(pages.recorders, 1);
  EXPECT_EQ(pages.restores, 1);
  // Outside disc tasks the panel is left alone.
  SetTask(64);
  Push();
  frame->PopTaskPage(false);
  EXPECT_EQ(pages.restores, 1);
}


// A project opened from outside the editor goes into the DVD video task:
// another task ends first, the collection view then shows the project's
// clips (text cards have no cell) in storyboard order.
TEST_F(MainFrameTasksTest, AProjectOpensIntoTheDvdVideoTaskWithItsClips) {
  collection.media.Add(5, 0, "/m/a.jpg");
  collection.media.Add(9, 1, "/m/v.mpg");
  collection.media.Add(7, 0, "/m/b.jpg");
  SetTask(64);
  frame->BeginTaskMode();
  CCollectionCommonWnd* container = frame->GetCollectionContainer();
  ASSERT_NE(container, nullptr);
  auto* story = dynamic_cast<CMemoryStoryProject*>(&collection.manager.GetStoryProject());
  ASSERT_NE(story, nullptr);
  // The project as a load leaves it.
  story->Elements() = {{kStoryElementPicture, "/m/a.jpg", 5, 5000},
                       {kStoryElementText, "", -1, 4000},
                       {kStoryElementVideo, "/m/v.mpg", 9, 3000},
                       {kStoryElementPicture, "/m/b.jpg", 7, 5000}};
  collection.context.type = 36;
  ASSERT_TRUE(frame->StartDvdVideoTask());
  EXPECT_EQ(host.projectType, 36);
  EXPECT_EQ(frame->GetCollectionContainer(), container);
  EXPECT_TRUE(container->IsWindowVisible());
  EXPECT_FALSE(frame->GetTaskArea()->IsWindowVisible());
  frame->ShowStoryboardInCollection();
  CCollectionList& list = collection.manager.GetFirstList();
  EXPECT_EQ(list.GetLibraryIds(), (std::vector<std::int32_t>{3, 5, 9, 7}));
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetAt(0)->storyIndex, 0);
  EXPECT_EQ(list.GetAt(1)->storyIndex, 2);
  EXPECT_EQ(list.GetAt(2)->storyIndex, 3);
  // The project's clips were not added a second time.
  EXPECT_EQ(story->GetClipCount(), 4);
  // While it runs, the task stays as it is.
  const int changes = host.stateChanges;
  EXPECT_TRUE(frame->StartDvdVideoTask());
  EXPECT_EQ(host.stateChanges, changes);
  EXPECT_EQ(list.GetCount(), 3);
  frame->EndTaskMode();
  // Outside any task it starts the DVD video task.
  EXPECT_EQ(host.projectType, -1);
  EXPECT_TRUE(frame->StartDvdVideoTask());
  EXPECT_EQ(host.projectType, 36);
  frame->EndTaskMode();
}

}  // namespace
