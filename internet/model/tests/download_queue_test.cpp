/*
 * Tests the queue and its owner, first with task doubles whose state the test sets, then with real
 * HTTP tasks against local servers. The fixture's factory supplies the doubles, QueueLinks fills
 * the queue through marked links, and the tests then change task states and compare the start
 * counts of all queued tasks. The scheduler runs on its own thread, so its effects are awaited by
 * bounded polling and not read once. The last two tests cover a whole download with its notices,
 * and destruction while a download is still waiting.
 */
#include "internet/model/download_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "internet/download/http_download_task.h"
#include "internet/download/tests/loopback_servers.h"
#include "internet/model/download_entry.h"
#include "internet/model/web_grabber.h"
#include "platform/net/tests/fake_socket_server.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CNoticeRecorder;
using corvala::testing::TestWindow;
using Clock = std::chrono::steady_clock;

// A task that starts like a real one (states 0, 5 and 6 only) and ends
// when the test says.
class CTaskDouble : public CDownloadTask {
 public:
  int SetUrl(const std::string& url, const std::string&, int) override {
    m_url = url;
    return url.empty() ? kNoticeFailed : 0;
  }
  // Counts only the calls that really start the task. From any state but new, stopped or failed
  // the call returns 0 and leaves the count as it was, so a repeated start shows up as an
  // unchanged number.
  int Start() override {
    const int state = GetState();
    if (state != kStateNew && state != kStateStopped && state != kStateFailed) return 0;
    // The state changes before the count. A test that has seen the new count may call End at once;
    // in the other order this line could overwrite the state End had set.
    SetState(kStateStarted);
    ++starts;
    return 0;
  }
  void End(int state) { SetState(state); }
  // Atomic because the scheduler thread raises it while the test thread polls it.
  std::atomic<int> starts{0};

 protected:
  void RunStart() override {}
  void RunSegment(SegmentJob) override {}
};

struct Made {
  bool isFtp;
  std::string host;
  std::string user;
};

class DownloadQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grabber.SetPoster(&notices);
    grabber.SetNotifyTarget(TestWindow(), kDownloadNotifyMessage);
    grabber.SetMaxConcurrent(5);
    // Short passes let the scheduler notice a state change within about 10 ms instead of the
    // default 5 seconds.
    grabber.GetQueue()->SetPassInterval(10);
    grabber.SetTaskFactory([this](const CDownloadEntry& entry) {
      made.push_back({entry.IsFtp != 0, entry.Host, entry.User});
      return std::make_unique<CTaskDouble>();
    });
  }
  // Queues `count` marked links http://x/0 ... and returns nothing.
  void QueueLinks(int count, int first = 0) {
    // A second call needs a different `first`, or it produces addresses that are already listed
    // and Add refuses them.
    for (int i = first; i < first + count; ++i) {
      CGrabbedLink link;
      link.Url = "http://x/" + std::to_string(i);
      link.Marked = 1;
      grabber.GetLinkList()->Add(link);
    }
    grabber.QueueMarkedLinks();
  }
  // The cast holds because the fixture's factory makes nothing but doubles. The reference stays
  // valid only while the queue still holds the entry, since the shared pointer returned by GetTask
  // is gone after this line.
  CTaskDouble& Task(int index) { return static_cast<CTaskDouble&>(*grabber.GetQueue()->GetTask(index)); }
  std::vector<int> Starts() {
    std::vector<int> starts;
    for (int i = 0; i < grabber.GetQueue()->GetCount(); ++i) starts.push_back(Task(i).starts.load());
    return starts;
  }
  // Waits (bounded) until the scheduler's starts equal `expected`.
  bool WaitForStarts(const std::vector<int>& expected) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      // Compares the length too, so after entries are removed the expected list must have one
      // number for each entry left.
      if (Starts() == expected) return true;
      std::this_thread::yield();
    }
    return false;
  }
  bool WaitSchedulerEnded() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && grabber.GetQueue()->IsSchedulerRunning()) std::this_thread::yield();
    return !grabber.GetQueue()->IsSchedulerRunning();
  }

  // Members are destroyed in reverse order, so the grabber goes first, while the recorder it
  // points to and the vector its factory writes to still exist.
  CNoticeRecorder notices;
  std::vector<Made> made;
  CWebGrabber grabber;
};

TEST(WebGrabber, DefaultsAndSettings) {
  CWebGrabber grabber;
  EXPECT_EQ(grabber.Init(), S_OK);
  EXPECT_EQ(grabber.GetMaxConcurrent(), 5);
  EXPECT_EQ(grabber.GetNotifyMessage(), 1124u);
  EXPECT_EQ(grabber.GetNotifyWindow(), nullptr);
  EXPECT_EQ(grabber.GetDownloadFolder().back(), '/');
  EXPECT_TRUE(fs::is_directory(grabber.GetDownloadFolder()));
  // Values above 5 are cut to 5, while 0 and negative values are kept as given.
  const std::pair<int, int> limits[] = {{7, 5}, {3, 3}, {5, 5}, {0, 0}, {-2, -2}};
  for (const auto& [given, kept] : limits) {
    EXPECT_EQ(grabber.SetMaxConcurrent(given), 0);
    EXPECT_EQ(grabber.GetMaxConcurrent(), kept) << given;
  }
  // The rows build on each other: the blank and the empty path are ignored, so both still show
  // "/x/" from the second row.
  const std::pair<const char*, const char*> folders[] = {
      {"  /down/load  ", "/down/load/"}, {"/x/", "/x/"}, {"   ", "/x/"}, {"", "/x/"}};
  for (const auto& [given, kept] : folders) {
    grabber.SetDownloadFolder(given);
    EXPECT_EQ(grabber.GetDownloadFolder(), kept) << given;
  }
}

TEST_F(DownloadQueueTest, MarkedLinksBecomeEntriesOnceEach) {
  grabber.SetGrabSource("ftp.example", "me", "pw");
  CGrabbedLinkList& links = *grabber.GetLinkList();
  const std::pair<const char*, const char*> found[] = {
      {"http://x/a", ""}, {"http://x/b", ""}, {"/pub/c", "ftp.example"}, {"http://x/d", ""}};
  for (const auto& [url, host] : found) {
    CGrabbedLink link;
    link.Url = url;
    link.Host = host;
    EXPECT_EQ(links.Add(link), 0);
  }
  EXPECT_EQ(links.Add(links.GetAt(0)), 1);  // listed once
  links.GetAt(1).Marked = 1;
  links.GetAt(2).Marked = 1;
  // The call itself uses up an id. If it returns 7, the two marked links get 8 and 9.
  const std::int32_t first = NextDownloadEntryId() + 1;
  EXPECT_EQ(grabber.QueueMarkedLinks(), 0);
  ASSERT_EQ(grabber.GetQueue()->GetCount(), 2);
  EXPECT_EQ(links.GetAt(1).Id, first);
  EXPECT_EQ(links.GetAt(2).Id, first + 1);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_FALSE(made[0].isFtp);
  EXPECT_TRUE(made[1].isFtp);
  EXPECT_EQ(made[1].host, "ftp.example");
  EXPECT_EQ(made[1].user, "me");
  EXPECT_EQ(Task(0).GetState(), kStateNew);
  EXPECT_EQ(Task(0).GetDownloadFolder(), grabber.GetDownloadFolder());

  // Queued again while still queued: the entry is dropped, and so is the link.
  links.GetAt(0).Marked = 1;
  EXPECT_EQ(grabber.QueueMarkedLinks(), 0);
  EXPECT_EQ(grabber.GetQueue()->GetCount(), 3);  // "a" is new
  EXPECT_EQ(links.GetCount(), 2);                // "b" and "c" were already queued
  EXPECT_EQ(links.GetAt(0).Url, "http://x/a");
  EXPECT_EQ(links.GetAt(1).Url, "http://x/d");
}

TEST_F(DownloadQueueTest, IdsWhoseLow16BitsAreQueuedAreSkipped) {
  QueueLinks(1);
  std::int32_t queued = 0;
  ASSERT_TRUE(grabber.GetLinkList()->GetCount() == 1);
  queued = grabber.GetLinkList()->GetAt(0).Id;
  // Link 0 is still queued; left marked, it would be refused as a duplicate and dropped from the
  // list, and the new link would not be at index 1.
  grabber.GetLinkList()->GetAt(0).Marked = 0;
  // With a queued id of 3 the counter now stands at 0x10003, whose low 16 bits are again 3. That
  // id is skipped and the link gets 0x10004, which is the queued id plus 0x10001.
  SetNextDownloadEntryId(queued + 0x10000);
  QueueLinks(1, 1);
  const std::int32_t id = grabber.GetLinkList()->GetAt(1).Id;
  EXPECT_EQ(id, queued + 0x10001);
  int index = -1;
  EXPECT_EQ(grabber.GetQueue()->Find(id, &index), 1);
  EXPECT_EQ(index, 1);
}

TEST_F(DownloadQueueTest, StartByIndexAndItsErrors) {
  QueueLinks(2);
  CDownloadQueue& queue = *grabber.GetQueue();
  // Two entries have the indexes 0 and 1, so 2 is just past the end; of the negative values only
  // -1 has a meaning.
  EXPECT_EQ(queue.Start(2), E_FAIL);
  EXPECT_EQ(queue.Start(-2), E_FAIL);
  EXPECT_EQ(grabber.StartTask(1), S_OK);
  EXPECT_EQ(Starts(), (std::vector<int>{0, 1}));
  EXPECT_EQ(grabber.StartTask(1), S_OK);  // running: nothing happens
  EXPECT_EQ(Starts(), (std::vector<int>{0, 1}));
  EXPECT_EQ(queue.Remove(12345678), E_FAIL);
  EXPECT_EQ(queue.GetCount(), 2);
}

TEST_F(DownloadQueueTest, StartAllUnderTheLimitStartsDirectly) {
  // Five entries do not exceed the limit of five, so Start(-1) calls each task itself and no
  // thread is made.
  QueueLinks(5);
  Task(3).End(kStateFailed);
  Task(4).End(kStateDone);
  EXPECT_EQ(grabber.StartTask(-1), S_OK);
  EXPECT_FALSE(grabber.GetQueue()->IsSchedulerRunning());
  // Failed entries start again; done ones do not.
  EXPECT_EQ(Starts(), (std::vector<int>{1, 1, 1, 1, 0}));
}

TEST_F(DownloadQueueTest, OneEntryMoreThanTheLimitTakesTheScheduler) {
  QueueLinks(6);
  EXPECT_EQ(grabber.StartTask(-1), S_OK);
  // Six entries exceed the limit, so the scheduler takes over. It starts five and breaks off
  // before it looks at the sixth; as nothing ends, it keeps passing until StopAll.
  EXPECT_TRUE(WaitForStarts({1, 1, 1, 1, 1, 0}));
  EXPECT_TRUE(grabber.GetQueue()->IsSchedulerRunning());
  grabber.GetQueue()->StopAll();
  EXPECT_EQ(grabber.GetQueue()->GetCount(), 0);
}

// Seven waiting entries and a limit of five, pass after pass.
TEST_F(DownloadQueueTest, PassesStartWaitingEntriesUpToTheLimit) {
  QueueLinks(7);
  grabber.StartTask(-1);
  ASSERT_TRUE(WaitForStarts({1, 1, 1, 1, 1, 0, 0}));
  // Entry 5 stops and entry 6 (not yet started) fails: neither is started
  // again by the scheduler; the two free places go to entry 7 only.
  Task(4).End(kStateStopped);
  Task(5).End(kStateFailed);
  // A pass counts indexes 0 to 3 as running, skips 4 and 5 because they are not new, and starts 6
  // as the fifth.
  ASSERT_TRUE(WaitForStarts({1, 1, 1, 1, 1, 0, 1}));
  EXPECT_TRUE(grabber.GetQueue()->IsSchedulerRunning());  // five run again
  Task(0).End(kStateDone);
  EXPECT_TRUE(WaitSchedulerEnded());  // four running and the end reached
  EXPECT_EQ(Starts(), (std::vector<int>{1, 1, 1, 1, 1, 0, 1}));
}

TEST_F(DownloadQueueTest, AFifthRunningEntryAtTheEndSleepsAndPassesAgain) {
  QueueLinks(7);
  grabber.StartTask(-1);
  ASSERT_TRUE(WaitForStarts({1, 1, 1, 1, 1, 0, 0}));
  Task(0).End(kStateDone);
  Task(1).End(kStateDone);
  // Three tasks still run, so the last two are started and the count reaches five on the very last
  // entry. That counts as full although nothing is waiting, and the scheduler sleeps and passes
  // again.
  ASSERT_TRUE(WaitForStarts({1, 1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(grabber.GetQueue()->IsSchedulerRunning());  // five running: it passes again
  Task(2).End(kStateDone);
  EXPECT_TRUE(WaitSchedulerEnded());
}

TEST_F(DownloadQueueTest, StopAllEndsASleepingSchedulerAtOnce) {
  // With a wait of a minute, StopAll can finish within the 5 seconds checked below only if it
  // wakes the scheduler.
  grabber.GetQueue()->SetPassInterval(60000);
  grabber.SetMaxConcurrent(0);  // passes that start nothing, for ever
  QueueLinks(3);
  grabber.StartTask(-1);
  EXPECT_TRUE(grabber.GetQueue()->IsSchedulerRunning());
  const auto begin = Clock::now();
  EXPECT_EQ(grabber.GetQueue()->StopAll(), 0);
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
  EXPECT_EQ(grabber.GetQueue()->GetCount(), 0);
  EXPECT_FALSE(grabber.GetQueue()->IsSchedulerRunning());
}

TEST_F(DownloadQueueTest, RemoveWhileTheSchedulerRuns) {
  QueueLinks(7);
  grabber.StartTask(-1);
  ASSERT_TRUE(WaitForStarts({1, 1, 1, 1, 1, 0, 0}));
  for (int round = 0; round < 5; ++round) {
    // Removing a queue entry leaves the link list alone, so `round` can go on indexing the links
    // while the queue shrinks.
    const std::int32_t id = grabber.GetLinkList()->GetAt(round).Id;
    EXPECT_EQ(grabber.GetQueue()->Remove(id), S_OK);
  }
  // The two entries left are the former indexes 5 and 6. Two running tasks are below the limit at
  // the end of the list, so the scheduler then ends.
  EXPECT_TRUE(WaitForStarts({1, 1}));
  EXPECT_TRUE(WaitSchedulerEnded());
}

// The queue with real HTTP tasks, driven as the list pane drives it.
TEST(DownloadQueueRoad, QueuedLinksDownloadAndReportToTheWindow) {
  const fs::path root = corvala::testing::MakeTempDir("road");
  corvala::testing::CLighttpd server;
  std::string why;
  if (!server.Start(root, {}, &why)) GTEST_SKIP() << why;
  corvala::testing::WriteWholeFile(server.DocRoot() / "a.mpg", corvala::testing::TestPattern(100000, 1));
  corvala::testing::WriteWholeFile(server.DocRoot() / "b.jpg", corvala::testing::TestPattern(50000, 2));
  CNoticeRecorder notices;
  CWebGrabber grabber;
  grabber.SetPoster(&notices);
  ASSERT_EQ(grabber.Init(), S_OK);
  grabber.SetNotifyTarget(TestWindow(), kDownloadNotifyMessage);
  grabber.SetMaxConcurrent(5);
  grabber.SetDownloadFolder((root / "down").string());
  // SetDownloadFolder only stores the path, so the folder is made here.
  fs::create_directories(root / "down");
  for (const char* name : {"/a.mpg", "/b.jpg"}) {
    CGrabbedLink link;
    link.Url = server.Url(name);
    link.Marked = 1;
    grabber.GetLinkList()->Add(link);
  }
  grabber.QueueMarkedLinks();
  for (int k = 0; k < grabber.GetQueue()->GetCount(); ++k) EXPECT_EQ(grabber.StartTask(k), S_OK);
  ASSERT_TRUE(notices.WaitFinals(2));
  for (int k = 0; k < 2; ++k) {
    const std::int32_t id = grabber.GetLinkList()->GetAt(k).Id;
    bool done = false;
    // A notice carries only the low 16 bits of the id, so the link's id is masked before
    // comparing.
    for (const auto& notice : notices.Notices()) done |= notice.id == (id & 0xFFFF) && notice.code == kNoticeDone;
    EXPECT_TRUE(done) << k;
    EXPECT_EQ(grabber.GetQueue()->Remove(id), S_OK);  // as the pane does on an end notice
  }
  EXPECT_EQ(notices.LastMessage(), 0x464u);
  EXPECT_EQ(corvala::testing::ReadWholeFile(root / "down/a.mpg"), corvala::testing::TestPattern(100000, 1));
  EXPECT_EQ(corvala::testing::ReadWholeFile(root / "down/b.jpg"), corvala::testing::TestPattern(50000, 2));
}

// Destroying the model while a download waits on a silent server ends at
// once: the stop cancels the wait and the task joins its threads.
TEST(DownloadQueueRoad, DestructionMidDownload) {
  // Set by the server's handler and polled below, so the destruction starts only after the body
  // has begun.
  std::atomic<bool> bodyStarted{false};
  CFakeSocketServer server([&](int fd) {
    CFakeSocketServer::ReadUntil(fd, "\r\n\r\n");
    // Announces 1,000,000 bytes but sends four, which leaves the download waiting for the rest.
    CFakeSocketServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nsome");
    bodyStarted = true;
    // Blocks the handler on a read so that it does not return while the client waits.
    CFakeSocketServer::ReadExact(fd, 1);
  });
  // Declared before the grabber, which keeps a plain pointer to it.
  CNoticeRecorder notices;
  auto grabber = std::make_unique<CWebGrabber>();
  grabber->SetPoster(&notices);
  grabber->SetNotifyTarget(TestWindow(), kDownloadNotifyMessage);
  grabber->SetDownloadFolder(corvala::testing::MakeTempDir("mid").string());
  CGrabbedLink link;
  link.Url = "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/f.bin";
  link.Marked = 1;
  grabber->GetLinkList()->Add(link);
  grabber->QueueMarkedLinks();
  grabber->StartTask(0);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!bodyStarted && Clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(bodyStarted);
  const auto begin = Clock::now();
  grabber.reset();
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
}

}  // namespace
