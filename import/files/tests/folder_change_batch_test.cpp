// The watched folders' additions go into the library on the scan worker's
// thread: the window handles its messages all through a batch of 500
// pictures, the batch shows the scan progress panel whose Stop ends it and
// keeps what was added, additions that come while a batch runs wait for it
// and none is imported twice; the worker's list mode on its own (messages,
// hidden media, files its filter refuses, refused while a scan runs).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "import/files/scan_show_wnd.h"
#include "import/files/tests/import_test_support.h"
#include "skin/pages/graph_button.h"

namespace {

using namespace import_test;
using Clock = std::chrono::steady_clock;

// A scan progress host that records as its base does, hands every call on
// to another host when it has one (the real panel), and runs a hook once,
// on the adding thread, after a number of media were added.
class HookedScanHost : public RecordingScanHost {
 public:
  explicit HookedScanHost(IScanProgressHost* next = nullptr) : m_next(next) {}

  void ShowScanProgress(WPARAM wParam) override {
    RecordingScanHost::ShowScanProgress(wParam);
    if (m_next) m_next->ShowScanProgress(wParam);
  }
  void HideScanProgress(int from, int to) override {
    RecordingScanHost::HideScanProgress(from, to);
    if (m_next) m_next->HideScanProgress(from, to);
  }
  void EndScanProgress() override {
    RecordingScanHost::EndScanProgress();
    if (m_next) m_next->EndScanProgress();
  }
  void StopScan() override {
    RecordingScanHost::StopScan();
    if (m_next) m_next->StopScan();
  }
  void UpdateScanFile(const std::string& folder, int count) override {
    RecordingScanHost::UpdateScanFile(folder, count);
    if (m_next) m_next->UpdateScanFile(folder, count);
  }
  void UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                        int faces) override {
    RecordingScanHost::UpdateScanCounts(index, count, reserved, thumbnail, path, faces);
    if (m_next) m_next->UpdateScanCounts(index, count, reserved, thumbnail, path, faces);
    if (Counts() == hookAfter && hook) {
      hook();
      hookRan = true;
    }
  }

  int hookAfter = 0;
  std::function<void()> hook;
  std::atomic<bool> hookRan{false};

 private:
  IScanProgressHost* m_next;
};

// A window of the UI thread that takes the probes another thread posts and
// keeps how long each one waited in the queue, and how many it took while
// the batch ran.
class ProbeWindow : public CWindow {
 public:
  static constexpr UINT kProbe = WM_APP + 0x51;

  explicit ProbeWindow(std::function<bool()> inBatch) : m_inBatch(std::move(inBatch)) {
    Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}, 0, "probe");
  }
  ~ProbeWindow() override { DestroyWindow(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kProbe) return CWindow::WindowProc(message, wParam, lParam);
    const Clock::time_point posted{Clock::duration(static_cast<Clock::rep>(lParam))};
    waitedMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
    if (m_inBatch()) ++duringBatch;
    return 0;
  }

  std::vector<double> waitedMs;
  int duringBatch = 0;

 private:
  std::function<bool()> m_inBatch;
};

// Posts a probe every 5 ms until it is stopped.
class ProbePoster {
 public:
  explicit ProbePoster(HWND target)
      : m_thread([this, target] {
          while (!m_stop.load()) {
            ::PostMessage(target, ProbeWindow::kProbe, 0,
                          static_cast<LPARAM>(Clock::now().time_since_epoch().count()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~ProbePoster() { Stop(); }
  ProbePoster(const ProbePoster&) = delete;
  ProbePoster& operator=(const ProbePoster&) = delete;
  void Stop() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class FolderChangeBatchTest : public ImportFrameTest {
 protected:
  FolderChangeBatchTest() { attachScanHost = false; }
  void SetUp() override {
    ImportFrameTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(folder.Folder() / "media" / "watched");
    frame->MakeManager().SetFolderEntry(kScanWatch, (folder.Folder() / "media" / "watched").string());
  }
  // Watching starts once the test's pictures are there (the additions are
  // the test's own posts); it runs all through, since a batch must not
  // stop it.
  void Watch() {
    frame->manager->StartWatching();
    ASSERT_TRUE(frame->manager->IsWatching());
  }
  // `count` pictures in a folder of the watched folder (copies of one).
  std::vector<std::string> Pictures(const std::string& sub, int count, std::uint32_t seed) {
    std::vector<std::string> paths{folder.Jpeg("watched/" + sub + "/p0.jpg", Picture(seed))};
    for (int i = 1; i < count; ++i) {
      paths.push_back(folder.Media("watched/" + sub + "/p" + std::to_string(i) + ".jpg"));
      fs::copy_file(paths.front(), paths.back());
    }
    return paths;
  }
  // What the watcher posts for files that appeared.
  void PostAdded(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      auto change = std::make_unique<MediaFolderChange>();
      change->path = path;
      ASSERT_TRUE(
          PostPayloadMessage(frame->GetSafeHwnd(), WM_MEDIA_FOLDER_CHANGE, MEDIA_FOLDER_ADDED, std::move(change)));
    }
  }
  // Until `batches` batches have ended (read on the UI thread only: the
  // library's index is not read while the worker adds).
  bool WaitBatches(int batches) {
    return PumpUntil([&] {
      return frame->folderChanges.GetBatchCount() >= batches && !frame->folderChanges.IsImporting();
    }, 4 * kPumpBoundMs);
  }
  int Records() const { return library->GetMediaTable()->GetRecordCount(); }
  int HeldCount(const std::vector<std::string>& paths) const {
    return static_cast<int>(
        std::count_if(paths.begin(), paths.end(), [&](const std::string& path) { return library->FindMedia(path) >= 0; }));
  }
};

TEST_F(FolderChangeBatchTest, TheWindowHandlesItsMessagesAllThroughABatchOf500Pictures) {
  const std::vector<std::string> paths = Pictures("card", 500, 1);
  Watch();
  ProbeWindow probe([&] { return frame->importer.IsScanActive(); });
  ProbePoster poster(probe.GetSafeHwnd());
  const auto start = std::chrono::steady_clock::now();
  PostAdded(paths);
  ASSERT_TRUE(WaitBatches(1));
  const double batchMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  poster.Stop();
  PumpPending();

  EXPECT_EQ(HeldCount(paths), 500);
  EXPECT_EQ(Records(), 500);
  EXPECT_EQ(frame->folderChanges.GetBatchCount(), 1);
  EXPECT_EQ(frame->messages, (std::vector<std::string>{"started 0", "finished 500 0"}));
  EXPECT_FALSE(library->IsModified());
  EXPECT_EQ(frame->treeRefreshes, (std::vector<int>{0}));
  EXPECT_TRUE(frame->manager->IsWatching());
  // The window went on taking messages while the worker added: no message
  // waited for a large part of the batch, apart from the wait for the
  // library's write at the batch's end (WM_SCAN_FINISHED, as after every
  // scan). The bound grows with the batch, so a loaded machine's scheduling
  // stalls do not count, while a window blocked by the batch still does.
  EXPECT_GE(probe.duringBatch, 5);
  ASSERT_FALSE(probe.waitedMs.empty());
  EXPECT_LT(*std::max_element(probe.waitedMs.begin(), probe.waitedMs.end()),
            std::max(100.0, batchMs / 4) + frame->longestScanEndMs);
}

TEST_F(FolderChangeBatchTest, AdditionsDuringABatchWaitForItAndNoneIsImportedTwice) {
  const std::vector<std::string> first = Pictures("card", 100, 2);
  const std::vector<std::string> later = Pictures("card2", 20, 3);
  Watch();
  // The worker holds after its third picture until the test lets it go on.
  HookedScanHost host;
  host.hookAfter = 3;
  host.hook = [&] { frame->manager->PauseScan(true); };
  frame->scanHost.store(&host);
  PostAdded(first);
  ASSERT_TRUE(PumpUntil([&] { return host.hookRan.load() && frame->importer.IsScanActive(); }));

  // New files come while the batch runs, one twice, and three of the
  // batch's own are reported again.
  PostAdded(later);
  PostAdded({later[0], first[0], first[50], first[99]});
  PumpPending();
  std::vector<std::string> waiting = later;
  waiting.insert(waiting.end(), {first[0], first[50], first[99]});
  EXPECT_EQ(frame->folderChanges.GetPending(), waiting);
  // The timer comes and goes; the set waits for the batch.
  PumpUntil([] { return false; }, 2 * static_cast<int>(kFolderChangeDelayMs));
  EXPECT_EQ(frame->folderChanges.GetPending(), waiting);
  EXPECT_TRUE(frame->folderChanges.IsImporting());
  EXPECT_EQ(frame->folderChanges.GetBatchCount(), 0);
  EXPECT_TRUE(frame->manager->IsWatching());

  frame->manager->PauseScan(false);
  ASSERT_TRUE(WaitBatches(2));
  EXPECT_TRUE(frame->folderChanges.GetPending().empty());
  EXPECT_EQ(HeldCount(first), 100);
  EXPECT_EQ(HeldCount(later), 20);
  // One record per file: the three reported again were passed over.
  EXPECT_EQ(Records(), 120);
  EXPECT_EQ(frame->messages, (std::vector<std::string>{"started 0", "finished 100 0", "started 0", "finished 20 0"}));
  frame->scanHost.store(nullptr);
}

TEST_F(FolderChangeBatchTest, TheBatchShowsTheProgressPanelWhoseStopEndsItKeepingWhatWasAdded) {
  CScanProgressPanel panel(frame.get(), [&] { frame->manager->StopScan(); });
  HookedScanHost host(&panel);
  host.hookAfter = 5;
  host.hook = [&] { frame->manager->PauseScan(true); };
  frame->scanHost.store(&host);
  const std::vector<std::string> paths = Pictures("card", 60, 4);
  Watch();
  PostAdded(paths);
  ASSERT_TRUE(PumpUntil([&] { return host.hookRan.load() && panel.GetPanel() != nullptr; }));
  PumpPending();
  CScanShowWnd* shown = panel.GetPanel();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetCurrentName(), (folder.Folder() / "media" / "watched" / "card").string());
  EXPECT_EQ(shown->GetFileCountText(), "Scanning 0 files");

  CGraphButton* stop = shown->GetStopButton();
  ASSERT_NE(stop, nullptr);
  shown->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SCANSHOW_STOP, BN_CLICKED),
                     reinterpret_cast<LPARAM>(stop->GetSafeHwnd()));
  // The batch's end reaches the window during Stop or just after it: the
  // panel goes, the five pictures added stay and are written, the others
  // wait for no later batch.
  ASSERT_TRUE(WaitBatches(1));
  EXPECT_EQ(panel.GetPanel(), nullptr);
  EXPECT_EQ(host.calls.back(), "end");
  EXPECT_EQ(frame->messages, (std::vector<std::string>{"started 0", "finished 5 0"}));
  EXPECT_EQ(Records(), 5);
  EXPECT_EQ(HeldCount(std::vector<std::string>(paths.begin(), paths.begin() + 5)), 5);
  EXPECT_FALSE(library->IsModified());
  EXPECT_TRUE(frame->folderChanges.GetPending().empty());
  PumpUntil([] { return false; }, 2 * static_cast<int>(kFolderChangeDelayMs));
  EXPECT_EQ(Records(), 5);
  EXPECT_EQ(frame->folderChanges.GetBatchCount(), 1);
  EXPECT_TRUE(frame->manager->IsWatching());
  frame->scanHost.store(nullptr);
}

TEST_F(FolderChangeBatchTest, TheListModeAddsWhatItsFilterTakesAndMarksHiddenMedia) {
  const std::vector<std::string> paths = Pictures("list", 25, 5);
  Watch();
  // By number: every fifth file is passed over, the one after it hidden.
  auto number = [](const std::string& path) { return std::stoi(fs::path(path).stem().string().substr(1)); };
  auto filter = [number](const std::string& path) {
    const int n = number(path);
    if (n % 5 == 0) return ListedFileAction::kSkip;
    return n % 5 == 1 ? ListedFileAction::kAddHidden : ListedFileAction::kAdd;
  };

  // Refused while a scan runs (held after its first picture): the list
  // stays with the caller.
  CMediaDetectManager& manager = *frame->manager;
  HookedScanHost holding;
  holding.hookAfter = 1;
  holding.hook = [&] { manager.PauseScan(true); };
  frame->scanHost.store(&holding);
  folder.Jpeg("once/o1.jpg", Picture(6));
  folder.Jpeg("once/o2.jpg", Picture(7));
  manager.SetFolderEntry(kScanOnce, (folder.Folder() / "media" / "once").string());
  manager.StartImportScan(1);
  ASSERT_TRUE(PumpUntil([&] { return holding.hookRan.load(); }));
  std::vector<std::string> list = paths;
  EXPECT_FALSE(manager.StartListImport(std::move(list), filter));
  EXPECT_EQ(list, paths);
  manager.StopScan();
  ASSERT_TRUE(frame->WaitScans());
  frame->scanHost.store(&scan);
  frame->messages.clear();

  ASSERT_TRUE(manager.StartListImport(std::move(list), filter));
  EXPECT_TRUE(manager.IsScanRunning());
  ASSERT_TRUE(frame->WaitScans());
  EXPECT_EQ(frame->messages, (std::vector<std::string>{"started 0", "finished 20 0"}));
  EXPECT_EQ(scan.calls, (std::vector<std::string>{"show 0", "file list 0", "file list 10", "end"}));
  for (const std::string& path : paths) {
    const std::int32_t media = library->FindMedia(path);
    const int n = number(path);
    SCOPED_TRACE(path);
    if (n % 5 == 0) {
      EXPECT_LT(media, 0);
    } else {
      ASSERT_GE(media, 0);
      EXPECT_EQ(library->GetMediaTable()->IsHidden(media), n % 5 == 1);
    }
  }
  EXPECT_TRUE(manager.IsWatching());
  frame->scanHost.store(nullptr);
}

}  // namespace
