// The message board's store on a fake service with file:/// pages: no
// service, news, solutions and features merged into their pages byte for
// byte, the image rewrite (drive and POSIX paths) and its bounds, a page
// registered late, one that closed, and a service call that blocks.

#include "internet/messageboard/message_store.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "idl/messages.h"
#include "platform/win/drive_model.h"
#include "internet/messageboard/tests/fake_message_service.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// The store's worker reads the service and writes its pages on a thread of
// its own; on a machine loaded by parallel suites that has taken over five
// seconds. The wait ends as soon as the worker does.
constexpr int kIdleLimitMs = 60000;

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CMergedRecorder : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MESSAGES_MERGED) ++merged;
    return CWindow::WindowProc(message, wParam, lParam);
  }
  int merged = 0;
};

TEST(MessageMergeTest, TablesAreCutAndImagesMadeAbsolute) {
  struct Case {
    const char* text;
    const char* folder;
    const char* merged;
  } cases[] = {
      {"<html><body>x<table><tr><td><img src=\"pic.gif\"></td></tr></table>after</body>", "C:\\Msg\\",
       "<table><tr><td><img src=\"C:\\Msg\\pic.gif\"></td></tr></table>"},
      {"<table><img src=\"a.png\"><img src=\"b.png\"></table>", "/home/u/msg/",
       "<table><img src=\"/home/u/msg/a.png\"><img src=\"/home/u/msg/b.png\"></table>"},
      {"no table <b>here</b>", "/x/", "no table <b>here</b>"},
      {"<table><img src=pic.gif></table>", "/x/", "<table><img src=pic.gif></table>"},  // no quote: left alone
      {"<img src=\"first.gif\"><table></table>", "/x/", "<table></table>"},
  };
  for (const Case& c : cases) EXPECT_EQ(MergeMessageText(c.text, c.folder), c.merged) << c.text;
  // Without "</table>" at most 1 MiB is kept.
  const std::string open = "<table>" + std::string(3 * 1024 * 1024, 'x');
  EXPECT_EQ(MergeMessageText(open, "/x/").size(), kMergedTextMaxBytes);
}

// A drive whose mount point is the folder, as the drive model letters it:
// C: the root, D: the folder.
std::shared_ptr<const CDriveModel> DrivesWithD(const fs::path& folder) {
  const fs::path mounts = MakeTempDir("board_mounts") / "mounts";
  std::ofstream(mounts) << "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " << folder.string() << " ext4 rw 0 0\n";
  return std::make_shared<const CDriveModel>(mounts.string(), "/nonexistent");
}

TEST(MessageMergeTest, FileAddressesNameLocalFilesThroughTheDriveModel) {
  const std::shared_ptr<const CDriveModel> drives = DrivesWithD("/srv/messages");
  const struct {
    const char* address;
    const char* file;
  } cases[] = {
      {"file:///C:\\Msg\\a.htm", "/Msg/a.htm"},
      {"file:///d:\\Msg\\a.htm", "/srv/messages/Msg/a.htm"},
      {"file:///home/u/a.htm", "/home/u/a.htm"},
      {"file:///E:\\a.htm", ""},   // no such drive
      {"file:///", ""},             // no path
      {"file:///C:\\", ""},
      {"file:///x/:\\a.htm", ""},  // no letter before ":\\"
      {"http://h/a.htm", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageFilePath(c.address, drives.get()), c.file) << c.address;
}

class MessageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempDir("board");
    service = std::make_shared<CFakeService>();
    std::ofstream(folder / "one.htm") << "<p>intro</p><table><tr><td><img src=\"one.gif\">One</td></tr></table>tail";
    std::ofstream(folder / "two.htm") << "<table><tr><td>Two</td></tr></table>";
    ASSERT_TRUE(page.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  }
  void TearDown() override { page.DestroyWindow(); }
  std::string FileAddress(const char* name) const { return "file://" + (folder / name).string(); }

  fs::path folder;
  std::shared_ptr<CFakeService> service;
  CMergedRecorder page;
};

TEST_F(MessageStoreTest, WithoutAServiceThereAreNoMessages) {
  CMessageStore store(nullptr, folder.string());
  store.AddNotifyWindow(page.GetSafeHwnd());
  store.StartMerge(0, 7);
  ASSERT_TRUE(store.WaitIdle(kIdleLimitMs));
  EXPECT_EQ(store.GetCount(7), 0);
  MessageRecord record;
  EXPECT_EQ(store.GetMessage(0, &record, kMessageNews), E_FAIL);
  PumpPending();
  EXPECT_EQ(page.merged, 0);
}

TEST_F(MessageStoreTest, NewsSolutionsAndFeaturesAreKeptAndMerged) {
  service->lists["news"] = {{"http://h/n1", "a"}, {"http://h/n2", "b"}, {"http://h/n3", "c"}};
  service->lists["solution"] = {{FileAddress("one.htm"), "s1"}, {"http://h/not-merged.htm", ""},
                                {FileAddress("two.htm"), "s2"}, {FileAddress("missing.htm"), ""}};
  service->lists["feature"] = {{FileAddress("two.htm"), "f1"}};
  CMessageStore store(service, folder.string());
  CMergedRecorder closed;
  ASSERT_TRUE(closed.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  store.AddNotifyWindow(page.GetSafeHwnd());
  store.AddNotifyWindow(closed.GetSafeHwnd());
  store.RemoveNotifyWindow(closed.GetSafeHwnd());  // the page closed
  store.StartMerge(0, 7);
  ASSERT_TRUE(store.WaitIdle(kIdleLimitMs));
  ASSERT_TRUE(PumpUntil([&] { return page.merged == 1; }));
  EXPECT_EQ(closed.merged, 0);
  EXPECT_EQ(service->queried, (std::vector<std::string>{"news/Corvala Gallery", "solution/Corvala Gallery",
                                                         "feature/Corvala Gallery"}));
  EXPECT_EQ(store.GetCount(kMessageNews), 3);
  EXPECT_EQ(store.GetCount(7), 5);
  MessageRecord record;
  ASSERT_EQ(store.GetMessage(2, &record, kMessageNews), S_OK);
  EXPECT_EQ(record, (MessageRecord{"http://h/n3", "c"}));
  EXPECT_EQ(store.GetMessage(3, &record, kMessageNews), E_FAIL);
  ASSERT_EQ(store.GetMessage(0, &record, kMessageSolution), S_OK);
  EXPECT_EQ(record.Address, (folder / "SolutionMergeTemp.html").string());
  const std::string dir = folder.string() + "/";
  EXPECT_EQ(ReadText(folder / "SolutionMergeTemp.html"),
            MergedPageHead() + "<td><table><tr><td><img src=\"" + dir + "one.gif\">One</td></tr></table></td>" +
                "<td><table><tr><td>Two</td></tr></table></td>" + kMergedPageFoot);
  EXPECT_EQ(ReadText(folder / "FeatureMergeTemp.html"),
            MergedPageHead() + "<tr><table><tr><td>Two</td></tr></table></tr>" + kMergedPageFoot);
  // A page registered after the run reads the messages at once and is
  // told nothing.
  CMergedRecorder late;
  ASSERT_TRUE(late.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  store.AddNotifyWindow(late.GetSafeHwnd());
  EXPECT_EQ(store.GetCount(kMessageFeature), 1);
  PumpPending();
  EXPECT_EQ(late.merged, 0);
  late.DestroyWindow();
  closed.DestroyWindow();
}

// A message on a drive of the drive model: the image of a
// message at D:\Msg\a.htm is named D:\Msg\pic.gif in the merged page.
TEST_F(MessageStoreTest, ADrivePathMessageIsReadThroughTheDriveModel) {
  fs::create_directories(folder / "Msg");
  std::ofstream(folder / "Msg" / "a.htm") << "<html><table><tr><td><img src=\"pic.gif\"></td></tr></table></html>";
  service->lists["solution"] = {{"file:///D:\\Msg\\a.htm", ""}};
  CMessageStore store(service, folder.string());
  store.SetDriveModel(DrivesWithD(folder));
  store.StartMerge(0, kMessageSolution);
  ASSERT_TRUE(store.WaitIdle(kIdleLimitMs));
  EXPECT_EQ(ReadText(folder / "SolutionMergeTemp.html"),
            MergedPageHead() + "<td><table><tr><td><img src=\"D:\\Msg\\pic.gif\"></td></tr></table></td>" +
                kMergedPageFoot);
}

TEST_F(MessageStoreTest, AFailingQueryEndsTheRunWithoutNotice) {
  service->lists["news"] = {{"http://h/n1", "a"}};
  CMessageStore store(service, folder.string());
  store.AddNotifyWindow(page.GetSafeHwnd());
  store.StartMerge(0, 7);  // "solution" is refused
  ASSERT_TRUE(store.WaitIdle(kIdleLimitMs));
  PumpPending();
  EXPECT_EQ(page.merged, 0);
  EXPECT_EQ(store.GetCount(kMessageNews), 1);
  EXPECT_EQ(service->queried.size(), 2u);
}

TEST_F(MessageStoreTest, ABlockedServiceIsReportedAndLeftToEnd) {
  service->lists["news"] = {{"http://h/n1", "a"}};
  service->block = true;
  {
    CMessageStore store(service, folder.string());
    store.StartMerge(0, kMessageNews);
    {
      // The worker is inside the service's call.
      std::unique_lock<std::mutex> lock(service->mutex);
      ASSERT_TRUE(service->blocked.wait_for(lock, std::chrono::seconds(5), [&] { return !service->queried.empty(); }));
    }
    EXPECT_FALSE(store.Stop());  // 5 s, then the worker is left to itself
    EXPECT_FALSE(store.WorkerJoined());
  }
  service->Release();  // the worker ends on its own state, after the store
  std::unique_lock<std::mutex> lock(service->mutex);
  EXPECT_TRUE(service->blocked.wait_for(lock, std::chrono::seconds(5), [&] { return service->returned == 1; }));
}

}  // namespace
