/*
 * Runs whole FTP downloads against a local server and checks the notices, the files left on disk
 * and, in one case, the exact commands. FtpDownload ties a task to a recorder, and its Run goes
 * from SetUrl through Start to the final notice. The last tests work without a server: JoinOnly
 * sets up a task by hand to try the joining of part files, and the reply parsers are called
 * directly.
 */
#include "internet/download/ftp_download_task.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "internet/download/ftp_control.h"
#include "internet/download/tests/loopback_servers.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CFtpServer;
using corvala::testing::CNoticeRecorder;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadWholeFile;
using corvala::testing::TestPattern;
using corvala::testing::WriteWholeFile;

struct FtpDownload {
  FtpDownload(const CFtpServer& server, const fs::path& folder, const std::string& user, const std::string& password)
      : task("127.0.0.1", user, password, server.GetPort()) {
    task.SetPoster(&notices);
    task.SetDownloadFolder(folder.string() + "/");
    task.SetNotifyTarget(corvala::testing::TestWindow(), 0x464, TRUE);
  }
  int Run(const std::string& path) {
    EXPECT_EQ(task.SetUrl(path, "", 0), 0);
    EXPECT_EQ(task.Start(), 0);
    return notices.WaitFinal();
  }
  // Declared before the task, so it is destroyed after it; the task holds a pointer to it from
  // SetPoster.
  CNoticeRecorder notices;
  CFtpDownloadTask task;
};

class FtpDownloadTest : public ::testing::Test {
 protected:
  // Sets the root folder up first, because the server is started on it. Downloads go to "down"
  // below it, apart from the served files, so a test can check that folder for leftovers.
  void StartServer(bool refuseRest, int throttle = 0, const std::string& masquerade = "") {
    root = MakeTempDir("ftp");
    folder = root / "down";
    fs::create_directories(folder);
    std::string why;
    if (!server.Start(root, refuseRest, &why, throttle, masquerade)) GTEST_SKIP() << why;
  }
  fs::path root;
  fs::path folder;
  CFtpServer server;
};

TEST_F(FtpDownloadTest, BothLoginsFetchTheFileWithTheseCommands) {
  StartServer(true);
  const std::string body = TestPattern(300000);
  WriteWholeFile(server.Home() / "f.bin", body);
  struct Case {
    const char* user;
    const char* password;
    const char* userLine;
    const char* passLine;
  };
  const Case cases[] = {{"user", "secret", "user user", "pass secret"}, {"", "", "user anonymous", "pass "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userLine);
    const fs::path out = MakeTempDir("ftpout");
    // The server's command list grows over both cases, so each one compares only what came after
    // this point.
    const std::size_t before = server.Commands().size();
    FtpDownload download(server, out, c.user, c.password);
    ASSERT_EQ(download.Run("/f.bin"), kNoticeDone);
    EXPECT_EQ(ReadWholeFile(out / "f.bin"), body);
    EXPECT_FALSE(fs::exists(out / "f.bin_1.dat"));
    const std::vector<int> codes = download.notices.Codes();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], kNoticeConnecting);
    EXPECT_EQ(codes[1], kNoticeLength);
    EXPECT_EQ(codes.back(), kNoticeDone);
    const std::vector<std::string> all = server.Commands();
    const std::vector<std::string> commands(all.begin() + static_cast<long>(before), all.end());
    // Two logins in a row: the first session tests "rest" and asks for the size, the second
    // fetches the data. As the server refuses "rest", a single segment starts at 0.
    const std::vector<std::string> expected = {c.userLine, c.passLine, "rest 100", "type I", "size /f.bin",
                                               c.userLine, c.passLine, "type I",   "pasv",   "type I",
                                               "rest 0",   "retr /f.bin"};
    EXPECT_EQ(commands, expected);
  }
}

TEST_F(FtpDownloadTest, ResumingServersServeSeveralSegments) {
  StartServer(false);
  // 1000001 is not a multiple of 3, it leaves 2 over, so the segments cannot all be equal and a
  // slip at a border would show in the joined file.
  const std::string body = TestPattern(1000001);
  WriteWholeFile(server.Home() / "big.bin", body);
  FtpDownload download(server, folder, "user", "secret");
  download.task.SetSegmentCount(3);
  ASSERT_EQ(download.Run("/big.bin"), kNoticeDone);
  EXPECT_EQ(download.task.GetSegmentCount(), 3);
  EXPECT_EQ(ReadWholeFile(folder / "big.bin"), body);
}

// A 227 that names another address: the data connection still goes to
// the server the control connection talks to.
TEST_F(FtpDownloadTest, DataGoesToTheControlConnectionsPeer) {
  StartServer(true, 0, "10.255.255.1");
  const std::string body = TestPattern(70000);
  WriteWholeFile(server.Home() / "peer.bin", body);
  FtpDownload download(server, folder, "user", "secret");
  // Keeps the test short should the data connection go to the address in the 227 reply instead.
  download.task.SetFtpTimeout(5000);
  ASSERT_EQ(download.Run("/peer.bin"), kNoticeDone);
  EXPECT_EQ(ReadWholeFile(folder / "peer.bin"), body);
}

TEST_F(FtpDownloadTest, RefusedRestMeansOneSegment) {
  StartServer(true);
  const std::string body = TestPattern(100000);
  WriteWholeFile(server.Home() / "one.bin", body);
  FtpDownload download(server, folder, "user", "secret");
  download.task.SetSegmentCount(3);
  ASSERT_EQ(download.Run("/one.bin"), kNoticeDone);
  // Three segments were asked for; a server that cannot start in the middle of a file brings the
  // count down to one.
  EXPECT_EQ(download.task.GetSegmentCount(), 1);
  EXPECT_EQ(ReadWholeFile(folder / "one.bin"), body);
}

TEST_F(FtpDownloadTest, OutcomesOfOddCases) {
  StartServer(true);
  WriteWholeFile(server.Home() / "empty.bin", "");
  struct Case {
    const char* name;
    const char* password;
    const char* path;
    int final;
    int state;
  };
  // An empty file is a finished download here, whereas a missing one ends for want of a size and a
  // wrong password at the login.
  const Case cases[] = {
      {"size 0", "secret", "/empty.bin", kNoticeDone, kStateDone},
      {"missing file", "secret", "/nothing.bin", kNoticeNoSize, kStateFailed},
      {"wrong password", "wrong", "/empty.bin", kNoticeRefused, kStateFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = MakeTempDir("odd");
    FtpDownload download(server, out, "user", c.password);
    EXPECT_EQ(download.Run(c.path), c.final);
    EXPECT_EQ(download.task.GetState(), c.state);
    if (c.final == kNoticeDone) {
      EXPECT_TRUE(fs::exists(out / "empty.bin"));
      EXPECT_EQ(fs::file_size(out / "empty.bin"), 0u);
    } else {
      // A failure before any data must not leave a claimed name or a part file behind.
      EXPECT_TRUE(fs::is_empty(out));
    }
  }
}

TEST_F(FtpDownloadTest, StopKeepsThePartAndAStartFetchesItAnew) {
  StartServer(true, 256 * 1024);
  const std::string body = TestPattern(600000);
  WriteWholeFile(server.Home() / "slow.bin", body);
  FtpDownload download(server, folder, "user", "secret");
  ASSERT_EQ(download.task.SetUrl("/slow.bin", "", 0), 0);
  download.task.Start();
  // Wait for the first block to be written.
  for (int i = 0; i < 2000; ++i) {
    bool progressed = false;
    for (int code : download.notices.Codes()) progressed |= code == kNoticeProgress;
    if (progressed) break;
    download.notices.WaitFinals(1, 5);
  }
  download.task.Stop();
  EXPECT_EQ(download.notices.WaitFinal(), kNoticeStopped);
  EXPECT_EQ(download.task.GetState(), kStateStopped);
  EXPECT_TRUE(fs::exists(folder / "slow.bin_1.dat"));
  EXPECT_LT(fs::file_size(folder / "slow.bin_1.dat"), body.size());
  EXPECT_FALSE(fs::exists(folder / "slow.bin"));
  download.task.Start();
  // The recorder still holds the final notice of the stop, so the end of the second run is the
  // second one.
  ASSERT_TRUE(download.notices.WaitFinals(2, 60000));
  EXPECT_EQ(download.notices.Codes().back(), kNoticeDone);
  // The bytes are compared whole, so a restart that appended to the old part wrongly would be
  // caught.
  EXPECT_EQ(ReadWholeFile(folder / "slow.bin"), body);
}

// A server that sends its data slowly holds a segment no longer than the
// FTP time-out: the task fails, says why and leaves nothing.
TEST_F(FtpDownloadTest, ATricklingTransferCannotStretchTheTimeOut) {
  StartServer(false, 2000);
  WriteWholeFile(server.Home() / "slow.bin", TestPattern(200000));
  FtpDownload download(server, folder, "user", "secret");
  // One second, the same figure the failure reason must name. The 20 second limit below leaves
  // room for a loaded machine while still proving that the transfer was cut short.
  download.task.SetFtpTimeout(1000);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(download.Run("/slow.bin"), kNoticeFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
  EXPECT_EQ(download.task.GetFailureReason(), "the server sent too little within 1 s");
  // Unlike a stop, which keeps the part for a later start, a failure removes it.
  EXPECT_TRUE(fs::is_empty(folder));
}

// The join on its own: part files prepared by hand.
class JoinOnly : public CFtpDownloadTask {
 public:
  JoinOnly(const fs::path& target, int parts) : CFtpDownloadTask("127.0.0.1", "", "") {
    m_target = target.string();
    m_partBase = m_target;
    m_activeSegments = parts;
    m_total = 11;  // "onetwothree"
  }
};

// Three attempts on the same files: one with a part missing, one with the side file blocked, one
// with nothing in the way. The first two must leave the old target and the parts usable, or the
// third could not succeed.
TEST(DownloadJoin, AMissingPartOrAFailedWriteLeavesTargetAndParts) {
  const fs::path dir = MakeTempDir("join");
  const fs::path target = dir / "t.bin";
  WriteWholeFile(target, "old");
  WriteWholeFile(dir / "t.bin_1.dat", "one");
  WriteWholeFile(dir / "t.bin_3.dat", "three");
  {
    JoinOnly task(target, 3);
    EXPECT_FALSE(task.JoinSegments());  // part 2 is missing
  }
  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_EQ(ReadWholeFile(dir / "t.bin_1.dat"), "one");
  WriteWholeFile(dir / "t.bin_2.dat", "two");
  // A folder of that name makes opening the side file for writing fail, whichever user runs the
  // test.
  fs::create_directories(dir / "t.bin.joining");  // the side file cannot be made
  {
    JoinOnly task(target, 3);
    EXPECT_FALSE(task.JoinSegments());
  }
  EXPECT_EQ(ReadWholeFile(target), "old");
  fs::remove(dir / "t.bin.joining");
  {
    JoinOnly task(target, 3);
    EXPECT_TRUE(task.JoinSegments());
  }
  EXPECT_EQ(ReadWholeFile(target), "onetwothree");
  EXPECT_FALSE(fs::exists(dir / "t.bin_1.dat"));
  EXPECT_FALSE(fs::exists(dir / "t.bin_3.dat"));
}

TEST(FtpReplies, PassiveSizeAndCodes) {
  struct Pasv {
    const char* reply;
    bool ok;
    std::uint32_t address;  // host order
    int port;
  };
  // The port is high * 256 + low: 19 * 256 + 137 = 5001. In the third row the last group in
  // brackets counts, giving 1 * 256 + 1 = 257. Missing brackets, a missing number or one above 255
  // fail the whole reply.
  const Pasv pasv[] = {
      {"227 Entering Passive Mode (10,1,2,3,19,137)", true, 0x0A010203, 5001},
      {"227 Entering Passive Mode (127,0,0,1,0,21).", true, 0x7F000001, 21},
      {"227 (1,2,3,4,5,6) then (127,0,0,1,1,1)", true, 0x7F000001, 257},
      {"227 Entering Passive Mode 127,0,0,1,19,137", false, 0, 0},
      {"227 Entering Passive Mode (127,0,0,1,19)", false, 0, 0},
      {"227 Entering Passive Mode (127,0,0,1,19,)", false, 0, 0},
      {"227 (256,0,0,1,19,137)", false, 0, 0},
      {"227 (1,2,3,4,5,999)", false, 0, 0},
  };
  for (const Pasv& c : pasv) {
    SCOPED_TRACE(c.reply);
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    ASSERT_EQ(ParsePasvReply(c.reply, &address, &port), c.ok);
    if (!c.ok) continue;
    // The address comes back in network order, ready for a socket address, while the port is in
    // host order.
    EXPECT_EQ(ntohl(address), c.address);
    EXPECT_EQ(port, c.port);
  }
  std::uint64_t size = 0;
  // Above 4294967295, so a size kept in 32 bits would fail here.
  EXPECT_TRUE(ParseSizeReply("213 5000000000", &size));
  EXPECT_EQ(size, 5000000000ull);
  EXPECT_TRUE(ParseSizeReply("213 0", &size));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(ParseSizeReply("213 ", &size));
  EXPECT_FALSE(ParseSizeReply("213", &size));
  EXPECT_EQ(FtpReplyCode(" 230 ok"), 230);
  EXPECT_EQ(FtpReplyCode("2x0"), -1);
}

}  // namespace
