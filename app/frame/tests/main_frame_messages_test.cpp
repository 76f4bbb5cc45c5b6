// The main frame's private messages: every heap block a message carries is
// freed, by the frame's handler or, when the frame is gone before the
// message arrives, by the message's payload rule; the pending project path,
// file list and DVD start wait for the deferred start.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app/command_line.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/tests/frame_test_support.h"
#include "app/browser_panes.h"
#include "idl/messages.h"
#include "platform/shell/shell_launcher.h"
#include "skin/pages/graph_button.h"
#include "testing/test_support.h"
#include "testing/ui/notice_boxes.h"
#include "testing/ui/real_mouse.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "imaging/model/image_buffer.h"
#include "print/album/album_host.h"
#include "print/album/album_page_list.h"
#include "print/album/frame_edge_renderer.h"
#include "print/views/album_page_list_view.h"

namespace {

using frame_test::RecordingFactory;

int g_live = 0;

// Blocks that count themselves, one per payload kind.
template <class Base>
struct Counted : Base {
  Counted() { ++g_live; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() override { --g_live; }
};

class MainFrameMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_test::UseDefaultSkin();
    g_live = 0;
    frame = std::make_unique<CMainFrame>("main_tervel", host, factory);
    ASSERT_TRUE(frame->CreateFrame(RECT{0, 0, 800, 600}, WS_POPUP));
    hwnd = frame->GetSafeHwnd();
  }
  void TearDown() override {
    frame.reset();
    PumpPending();
    EXPECT_EQ(g_live, 0);
  }
  void Show() {
    frame->ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsReady() != FALSE; }));
  }
  static std::unique_ptr<Counted<MessageText>> Text(const std::string& text) {
    auto block = std::make_unique<Counted<MessageText>>();
    block->text = text;
    return block;
  }
  static std::unique_ptr<Counted<FileListPayload>> Files(std::vector<std::string> paths) {
    auto block = std::make_unique<Counted<FileListPayload>>();
    block->paths = std::move(paths);
    return block;
  }

  CFrameHostState host;
  RecordingFactory factory;
  std::unique_ptr<CMainFrame> frame;
  HWND hwnd = nullptr;
};

TEST_F(MainFrameMessagesTest, HandlersFreeEveryBlockTheyAreGiven) {
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_FREE_BUFFER, Text("flash disk"), 2));
  auto folder = std::make_unique<Counted<ScanFolderRecord>>();
  EXPECT_TRUE(PostPayloadMessage(hwnd, WM_SCAN_PROGRESS, 1, std::move(folder)));
  auto ids = std::make_unique<Counted<MediaIdList>>();
  ids->ids = {1, 2, 3};
  EXPECT_TRUE(PostLibraryUpdatedList(hwnd, std::move(ids)));
  // A TWAIN record (posted, back end 2) is the frame's to free.
  auto device = std::make_unique<Counted<DeviceFileNotify>>();
  device->path = "/tmp/scan.jpg";
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_DEVICE_NOTIFY, std::move(device), 2));
  EXPECT_EQ(g_live, 4);
  PumpPending();
  EXPECT_EQ(g_live, 0);
  // A null block is ignored.
  EXPECT_TRUE(::PostMessage(hwnd, WM_FREE_BUFFER, 0, 2));
  PumpPending();
}

TEST_F(MainFrameMessagesTest, BlocksForAFrameThatIsGoneAreFreed) {
  // Posted while the frame lives, delivered after it is gone.
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_PROJECT_FILE, Text("/tmp/a.mws"), 0));
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_FILE_LIST, Files({"/tmp/a.jpg"}), 0));
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_FREE_BUFFER, Text("text"), 2));
  auto change = std::make_unique<Counted<MediaFolderChange>>();
  EXPECT_TRUE(PostPayloadMessage(hwnd, WM_MEDIA_FOLDER_CHANGE, MEDIA_FOLDER_ADDED, std::move(change)));
  EXPECT_EQ(g_live, 4);
  frame->DestroyWindow();
  PumpPending();
  EXPECT_EQ(g_live, 0);
  // Posted after it is gone: refused and freed at once.
  EXPECT_FALSE(PostWParamPayloadMessage(hwnd, WM_OPEN_FILE_LIST, Files({"/tmp/b.jpg"}), 0));
  EXPECT_FALSE(PostWParamPayloadMessage(hwnd, WM_DEVICE_NOTIFY, std::make_unique<Counted<DeviceFileNotify>>(), 2));
  EXPECT_FALSE(PostPayloadMessage(hwnd, WM_SCAN_PROGRESS, 1, std::make_unique<Counted<ScanFolderRecord>>()));
  EXPECT_EQ(g_live, 0);
}

// A program the shell launcher counted as started that fails afterwards:
// the program's handler posts it from the launcher's thread and the frame
// tells it in a notice over the frame, titled with the program's title;
// the same failure again while that shows is not shown twice; a program
// that succeeds shows nothing.
TEST_F(MainFrameMessagesTest, ALateFailureOfAStartedProgramIsShownOnceOverTheFrame) {
  const ShellProgramFailureHandler previous = SetShellProgramFailureHandler(MakeShellProgramFailurePoster(hwnd));
  const std::filesystem::path go = corvala::testing::MakeTempDir("late_program") / "go";
  const auto waitThen = [&go](const std::string& end) {
    return std::vector<std::string>{"-c", "while [ ! -e \"$1\" ]; do sleep 0.02; done; " + end, "opener",
                                    go.string()};
  };
  EXPECT_EQ(RunProgram("sh", waitThen("exit 0"), {}, std::chrono::milliseconds(0)), 0);
  EXPECT_EQ(RunProgram("sh", waitThen("exit 4"), {}, std::chrono::milliseconds(0)), 0);
  EXPECT_EQ(RunProgram("sh", waitThen("exit 4"), {}, std::chrono::milliseconds(0)), 0);
  std::ofstream(go) << "go";
  ASSERT_TRUE(WaitForShellPrograms(std::chrono::seconds(120)));
  ASSERT_TRUE(PumpUntil([&] { return !ShownNotices().empty(); }));
  PumpPending();
  SetShellProgramFailureHandler(previous);
  const std::vector<QMessageBox*> shown = ShownNotices();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0]->text().toStdString().find("failed with exit status 4."), std::string::npos)
      << shown[0]->text().toStdString();
  EXPECT_EQ(shown[0]->windowTitle().toStdString(), kAppTitle);
  EXPECT_EQ(shown[0]->parentWidget(), frame->GetWidget());
  ASSERT_TRUE(ClickOk(*shown[0]));
}

// The notice of a late failure (a file manager that did not answer, after
// the user had gone on) takes no click meant for another control and
// leaves the keyboard with the frame: with the pointer on a module button,
// the click there switches the module while the notice shows. Its text,
// posted twice, shows once; both blocks are held until OK closes it.
TEST_F(MainFrameMessagesTest, ALateFailureNoticeLeavesTheClickAndTheKeyboardToTheFrame) {
  Show();
  QWidget* top = frame->GetWidget();
  top->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == top; }));
  CGraphButton* video = frame->GetModuleButton(ID_MODULE_VIDEO);
  ASSERT_NE(video, nullptr);
  QWidget& button = *video->GetWidget();
  const QPoint pointer = button.mapToGlobal(button.rect().center());
  QCursor::setPos(pointer);
  ASSERT_NE(host.GetCurrentModule(), kModuleVideo);

  const std::string text = "No file manager could be started to show the backup in \"/home/u/Backup\".";
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_SHELL_PROGRAM_FAILED, Text(text), 0));
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_SHELL_PROGRAM_FAILED, Text(text), 0));
  ASSERT_TRUE(PumpUntil([&] { return !ShownNotices().empty(); }));
  PumpPending();
  const std::vector<QMessageBox*> shown = ShownNotices();
  ASSERT_EQ(shown.size(), 1u);
  QMessageBox& notice = *shown[0];
  EXPECT_EQ(notice.text().toStdString(), text);
  EXPECT_EQ(notice.windowTitle().toStdString(), kAppTitle);
  EXPECT_EQ(g_live, 2);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(notice.frameGeometry().contains(pointer));
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == top; }));

  ASSERT_TRUE(ClickWidgetCentre(button));
  ASSERT_TRUE(PumpUntil([&] { return host.GetCurrentModule() == kModuleVideo; }));
  EXPECT_TRUE(notice.isVisible());
  EXPECT_EQ(g_live, 2);

  ASSERT_TRUE(ClickOk(notice));
  EXPECT_EQ(g_live, 0);
  EXPECT_TRUE(ShownNotices().empty());
}

TEST_F(MainFrameMessagesTest, WorkerThreadsPostAndTheUiThreadFrees) {
  std::thread worker([this] {
    for (int i = 0; i < 50; ++i) {
      PostWParamPayloadMessage(hwnd, WM_FREE_BUFFER, Text("from a worker"), 2);
      PostLibraryUpdatedList(hwnd, std::make_unique<Counted<MediaIdList>>());
    }
  });
  worker.join();
  ASSERT_TRUE(PumpUntil([] { return g_live == 0; }));
}

TEST_F(MainFrameMessagesTest, AFileListWaitsForTheDeferredStartAndASecondOneIsDropped) {
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_FILE_LIST, Files({"/tmp/a.jpg", "/tmp/b.jpg"}), 0));
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_FILE_LIST, Files({"/tmp/c.jpg"}), 0));
  PumpPending();
  EXPECT_EQ(g_live, 0);
  ASSERT_NE(frame->GetPendingFileList(), nullptr);
  EXPECT_EQ(*frame->GetPendingFileList(), (std::vector<std::string>{"/tmp/a.jpg", "/tmp/b.jpg"}));
  Show();
  EXPECT_EQ(frame->GetPendingFileList(), nullptr);
}

TEST_F(MainFrameMessagesTest, AProjectFileOpensOnlyInPhotoOrVideo) {
  // Before the deferred start it waits; the deferred start opens it.
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_PROJECT_FILE, Text("/tmp/first.mws"), 0));
  PumpPending();
  EXPECT_EQ(frame->GetPendingProjectPath(), "/tmp/first.mws");
  Show();
  ASSERT_EQ(host.openedProjects.size(), 1u);
  EXPECT_EQ(host.openedProjects[0], "/tmp/first.mws");
  EXPECT_TRUE(frame->GetPendingProjectPath().empty());
  // It opens into the DVD video task.
  EXPECT_EQ(host.projectType, kProjectTypeDvdVideo);

  // From a second instance while Internet shows: kept, not opened.
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_MODULE_INTERNET, 0), 0);
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_PROJECT_FILE, Text("/tmp/second.mws"), 0));
  PumpPending();
  EXPECT_EQ(host.openedProjects.size(), 1u);
  EXPECT_EQ(frame->GetPendingProjectPath(), "/tmp/second.mws");

  // In the Photo module it opens at once; while busy nothing opens.
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_MODULE_PHOTO, 0), 0);
  host.busy = true;
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_PROJECT_FILE, Text("/tmp/third.mws"), 0));
  PumpPending();
  EXPECT_EQ(host.openedProjects.size(), 1u);
  host.busy = false;
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_PROJECT_FILE, Text("/tmp/fourth.mws"), 0));
  PumpPending();
  ASSERT_EQ(host.openedProjects.size(), 2u);
  EXPECT_EQ(host.openedProjects[1], "/tmp/fourth.mws");

  // While a single page or a task page is shown it waits.
  for (const bool single : {true, false}) {
    if (single) {
      frame->ShowSinglePage(std::make_unique<CWindow>());
    } else {
      frame->PushTaskPage(std::make_unique<CWindow>(), false);
    }
    ASSERT_TRUE(frame->ArePagesShown());
    EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_PROJECT_FILE, Text("/tmp/paged.mws"), 0));
    PumpPending();
    EXPECT_EQ(host.openedProjects.size(), 2u) << single;
    EXPECT_EQ(frame->GetPendingProjectPath(), "/tmp/paged.mws");
    frame->CloseAllTaskPages();
  }
}

TEST_F(MainFrameMessagesTest, ADvdStartBeforeReadyWaitsAndAfterReadyShowsCapture) {
  EXPECT_TRUE(::PostMessage(hwnd, WM_START_DVD, 0, 0));
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_FILE_LIST, Files({"/tmp/a.jpg"}), 0));
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_PROJECT_FILE, Text("/tmp/story.mws"), 0));
  PumpPending();
  EXPECT_TRUE(frame->HasPendingDvdStart());
  Show();
  EXPECT_FALSE(frame->HasPendingDvdStart());
  // A DVD start shows the Capture module and does nothing else: no project,
  // no files, no start-up wizard.
  EXPECT_EQ(host.currentModule, kModuleCapture);
  EXPECT_TRUE(host.openedProjects.empty());
  EXPECT_EQ(frame->GetPendingFileList(), nullptr);
  EXPECT_EQ(host.wizardRuns, 0);

  frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_MODULE_PHOTO, 0), 0);
  host.busy = true;
  frame->SendMessage(WM_START_DVD, 0, 0);
  EXPECT_EQ(host.currentModule, kModulePhoto);
  host.busy = false;
  frame->SendMessage(WM_START_DVD, 0, 0);
  EXPECT_EQ(host.currentModule, kModuleCapture);
  EXPECT_FALSE(frame->HasPendingDvdStart());
}

TEST_F(MainFrameMessagesTest, ASecondInstanceOpensOnlyTheProjectFileOfItsHandOverFile) {
  const std::string path = GetHandOverFilePath();
  const struct Case {
    std::optional<std::string> line;  // nothing: no file
    WPARAM wParam;
    std::string project;
  } cases[] = {
      {"\"/home/u/my story.mws\" \"/m/a.jpg\"", 1, "/home/u/my story.mws"},
      // Only wParam 1 is acted on.
      {"\"/home/u/other.mws\"", 0, ""},
      // The DVD switch and media files of a second instance are not.
      {"\"-DVD\"", 1, ""},
      {"\"/m/a.jpg\" \"/m/b.jpg\"", 1, ""},
      {std::nullopt, 1, ""},
  };
  int requests = 0;
  for (const Case& c : cases) {
    std::filesystem::remove(path);
    if (c.line) {
      ASSERT_TRUE(WriteHandOverFile(path, *c.line));
    }
    frame->SendMessage(WM_SECOND_INSTANCE, c.wParam, 0);
    PumpPending();
    if (c.wParam == 1) ++requests;
    EXPECT_EQ(frame->GetPendingProjectPath(), c.project) << c.line.value_or("no file");
    EXPECT_EQ(frame->GetSecondInstanceCount(), requests);
    // Before the frame is ready the request waits; cleared for the next case.
    if (!c.project.empty()) {
      ASSERT_TRUE(PostWParamPayloadMessage(hwnd, WM_OPEN_PROJECT_FILE, Text(""), 0));
      PumpPending();
    }
  }
  // A file shorter than its length says is ignored.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string("\x40\x00\"/a.mws\"", 10);
  frame->SendMessage(WM_SECOND_INSTANCE, 1, 0);
  PumpPending();
  EXPECT_EQ(frame->GetPendingProjectPath(), "");
}

TEST_F(MainFrameMessagesTest, ToolOptionRunsTheOptionsSheet) {
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOL_OPTION, 0), 0);
  EXPECT_EQ(host.optionsSheets, 1);
}

}  // namespace

namespace {

// Renders 2 x 2 pictures at once and counts the ones still alive (made on
// the loader's thread, dropped on the test's).
std::atomic<int> g_pictures{0};
struct CountedPicture : CImageBuffer {
  CountedPicture() : CImageBuffer(2, 2, 32) { ++g_pictures; }
  ~CountedPicture() override { --g_pictures; }
};

class InstantRenderer : public IThumbnailRenderer {
 public:
  bool HasLargeThumbnail(std::int32_t) override { return false; }
  std::unique_ptr<CBaseImage> LoadLargeThumbnail(std::int32_t) override { return nullptr; }
  std::unique_ptr<CBaseImage> RenderLargeThumbnail(std::int32_t, int) override {
    ++rendered;
    return std::make_unique<CountedPicture>();
  }
  HWND GetNoticeWindow() override { return window; }
  HWND window = nullptr;
  std::atomic<int> rendered{0};
};

class TakingView : public IThumbnailView {
 public:
  bool IsVisible() const override { return true; }
  void Redraw() override {}
  void NotifySelectionChanged(int) override {}
  void OnThumbnailReady(std::int32_t media) override {
    if (media == wanted) taken = TakeLoadedThumbnail(media);
    notices.push_back(media);
  }
  std::int32_t wanted = -1;
  std::unique_ptr<CBaseImage> taken;
  std::vector<std::int32_t> notices;
};

TEST_F(MainFrameMessagesTest, ThumbnailNoticesReachTheViewAndUntakenPicturesAreDeleted) {
  InstantRenderer renderer;
  renderer.window = hwnd;
  SetThumbnailRenderer(&renderer);
  // Without a thumbnail view every picture is deleted.
  RequestLargeThumbnail(3);
  ASSERT_TRUE(PumpUntil([&] { return renderer.rendered == 1 && g_pictures == 0; }))
      << "rendered " << renderer.rendered << ", pictures alive " << g_pictures;
  EXPECT_EQ(TakeLoadedThumbnail(3), nullptr);
  // The view takes the one it shows; the other is deleted.
  TakingView view;
  view.wanted = 5;
  host.thumbnailView = &view;
  RequestLargeThumbnail(4);
  RequestLargeThumbnail(5);
  ASSERT_TRUE(PumpUntil([&] { return view.notices.size() == 2; }));
  PumpPending();
  EXPECT_EQ(view.notices, (std::vector<std::int32_t>{4, 5}));
  ASSERT_NE(view.taken, nullptr);
  EXPECT_EQ(g_pictures, 1);
  view.taken.reset();
  // The frame's end stops the loader.
  frame->DestroyWindow();
  EXPECT_FALSE(IsThumbnailLoaderRunning());
  host.thumbnailView = nullptr;
  SetThumbnailRenderer(nullptr);
}

// The album's host without a library: the view's page shows its frames'
// media ids, no photos.
class BareAlbumHost : public IAlbumHost {
 public:
  CAlbumTemplateSet* GetAlbumConfig() override { return nullptr; }
  int GetCurrentProjectType() override { return kProjectTypePrint; }
  std::string GetModuleFilePath(const std::string&) override { return {}; }
  std::string GetUIFolder() override { return {}; }
  CMediaLibrary* GetMediaLibrary() override { return nullptr; }
};

class NoEdgeTemplates : public IEdgeTemplateSource {
 public:
  std::vector<EdgeRecord> LoadRecords() override { return {}; }
  std::unique_ptr<CBaseImage> LoadPicture(int, bool) override { return nullptr; }
};

TEST_F(MainFrameMessagesTest, AShownAlbumViewTakesTheNoticesOfItsMediaFirst) {
  frame->ShowWindow(SW_SHOW);
  InstantRenderer renderer;
  renderer.window = hwnd;
  SetThumbnailRenderer(&renderer);
  // An album page of two frames showing media 7 and 8.
  CAlbumTemplate albumTemplate;
  albumTemplate.Width = 200;
  albumTemplate.Height = 100;
  albumTemplate.MediaNumber = 2;
  for (int i = 0; i < 2; ++i) {
    auto albumFrame = std::make_unique<CAlbumFrame>();
    albumFrame->frameRect = RECT{10 + 100 * i, 10, 90 + 100 * i, 90};
    albumFrame->photoRect = RECT{0, 0, 80, 80};
    albumTemplate.frames.SetAtGrow(std::move(albumFrame), -1);
  }
  CAlbumPageList pages;
  ASSERT_EQ(pages.Build(MediaIdBuffer{2, 7, 8}, &albumTemplate, 1), 1);
  BareAlbumHost albumHost;
  auto albumView = std::make_unique<CAlbumPageListView>(
      &albumHost, std::make_unique<CFrameEdgeRenderer>(std::make_unique<NoEdgeTemplates>()));
  albumView->SetItemList(&pages);
  ASSERT_TRUE(albumView->CreateAlbumView(frame.get(), RECT{0, 0, 400, 300}, 1));
  albumView->Refresh(1, 0);
  ASSERT_NE(albumView->GetPage(), nullptr);
  TakingView view;
  view.wanted = 8;
  host.thumbnailView = &view;
  struct Case {
    std::int32_t media;
    bool albumShown;
    bool paneHears;
  };
  // 7: the album view takes it (and deletes it once drawn); 8 the album
  // view takes as well; 9 it does not show: the pane hears of it and does
  // not want it, so the frame deletes it. Hidden, the album view takes none.
  const Case cases[] = {{7, true, false}, {8, true, false}, {9, true, true}, {8, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.media << " " << c.albumShown);
    albumView->ShowWindow(c.albumShown ? SW_SHOW : SW_HIDE);
    view.notices.clear();
    const int before = renderer.rendered;
    RequestLargeThumbnail(c.media);
    ASSERT_TRUE(PumpUntil([&] { return renderer.rendered == before + 1 && !IsLargeThumbnailQueued(c.media); }));
    PumpPending();
    EXPECT_EQ(!view.notices.empty(), c.paneHears);
    EXPECT_EQ(TakeLoadedThumbnail(c.media), nullptr);
    EXPECT_EQ(g_pictures, view.taken ? 1 : 0);
  }
  view.taken.reset();
  EXPECT_EQ(g_pictures, 0);
  albumView.reset();
  frame->DestroyWindow();
  host.thumbnailView = nullptr;
  SetThumbnailRenderer(nullptr);
}

}  // namespace
