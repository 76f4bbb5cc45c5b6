/*
 * Runs whole HTTP downloads and checks notices, states, failure reasons and the files left on
 * disk. The lighttpd tests cover ordinary serving, redirects and names; the scripted fake servers
 * cover replies a real server would not give, time-outs, retries and proxies. Download ties a task
 * to a recorder, and its Run goes from SetUrl through Start to the final notice. A task first
 * probes with a HEAD and then fetches with GETs on further connections, so the scripts usually
 * answer twice.
 */
#include "internet/download/http_download_task.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "internet/download/tests/loopback_servers.h"
#include "platform/net/tests/fake_http_server.h"
#include "platform/net/tests/fake_socket_server.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CLighttpd;
using corvala::testing::CMicrosocks;
using corvala::testing::CNoticeRecorder;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadWholeFile;
using corvala::testing::TestPattern;
using corvala::testing::WriteWholeFile;
using S = CFakeSocketServer;

std::int64_t MTime(const fs::path& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  return info.st_mtime;
}

void SetMTime(const fs::path& path, std::int64_t seconds) {
  // Access and modification time are both set, to whole seconds, so a comparison with a served
  // Last-Modified has no fraction to trip over.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

int CountGets(const std::vector<std::string>& log) {
  int gets = 0;
  // rfind with position 0 matches only at the start of the line, so a "GET " further on is not
  // counted; the comparison adds 1 or 0.
  for (const std::string& line : log) gets += line.rfind("GET ", 0) == 0;
  return gets;
}

// A task aimed at the recorder, writing into `folder`.
struct Download {
  // The poster, the folder and the notice target are set before any test can call Start, so the
  // first notice already reaches the recorder. The folder is passed with its closing slash.
  explicit Download(const fs::path& folder, int id = 7) {
    task.SetPoster(&notices);
    task.SetId(id);
    task.SetDownloadFolder(folder.string() + "/");
    task.SetNotifyTarget(corvala::testing::TestWindow(), 0x464, TRUE);
  }
  int Run(const std::string& url) {
    EXPECT_EQ(task.SetUrl(url, "", 0), 0);
    EXPECT_EQ(task.Start(), 0);
    return notices.WaitFinal();
  }
  // Declared before the task, so it is destroyed after it; the task holds a pointer to it and may
  // post until it is gone.
  CNoticeRecorder notices;
  CHttpDownloadTask task;
};

class HttpDownloadLighttpd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeTempDir("http");
    folder = root / "down";
    fs::create_directories(folder);
  }
  // Kept apart from SetUp because the redirect rules differ from test to test and must be known
  // when the server starts.
  void StartServer(const std::vector<std::pair<std::string, std::string>>& redirects = {}) {
    std::string why;
    if (!server.Start(root, redirects, &why)) GTEST_SKIP() << why;
  }
  fs::path root;
  fs::path folder;
  CLighttpd server;
};

TEST_F(HttpDownloadLighttpd, AFileArrivesWithItsNoticesAndTheServedTime) {
  // A zone away from UTC makes a mix-up of local time and UTC visible: in June, Berlin is two
  // hours ahead, so the saved time would be off by 7200 seconds.
  corvala::testing::CScopedEnv zone("TZ", "Europe/Berlin");
  ::tzset();
  StartServer();
  const std::string body = TestPattern(3 << 20);
  WriteWholeFile(server.DocRoot() / "clip.bin", body);
  ASSERT_EQ(corvala::testing::RunProcess("/usr/bin/touch", {"-d", "2004-06-15 10:20:30 UTC",
                                                   (server.DocRoot() / "clip.bin").string()}),
            0);
  Download download(folder, 0x12345);
  EXPECT_EQ(download.Run(server.Url("/clip.bin")), kNoticeDone);
  const auto notices = download.notices.Notices();
  // The least possible run: length, file name, one progress notice and the final one.
  ASSERT_GE(notices.size(), 4u);
  EXPECT_EQ(notices[0].code, kNoticeLength);
  EXPECT_EQ(notices[0].lParam, LPARAM(3 << 20));
  EXPECT_EQ(notices[1].code, kNoticeFileName);
  EXPECT_STREQ(reinterpret_cast<const char*>(notices[1].lParam), "clip.bin");
  // Starts below 0 so that a first notice of 0 percent passes. From then on the percentage may
  // repeat but not fall, and the last one before the end must be 100.
  int lastPercent = -1;
  for (std::size_t i = 2; i + 1 < notices.size(); ++i) {
    EXPECT_EQ(notices[i].code, kNoticeProgress);
    EXPECT_GE(notices[i].lParam, lastPercent);
    lastPercent = static_cast<int>(notices[i].lParam);
  }
  EXPECT_EQ(lastPercent, 100);
  EXPECT_EQ(notices.back().code, kNoticeDone);
  for (const auto& notice : notices) EXPECT_EQ(notice.id, 0x2345);  // the id's low 16 bits
  EXPECT_EQ(download.notices.LastMessage(), 0x464u);
  EXPECT_EQ(download.task.GetState(), kStateDone);
  EXPECT_FALSE(download.task.IsBusy());
  EXPECT_EQ(ReadWholeFile(folder / "clip.bin"), body);
  EXPECT_FALSE(fs::exists(folder / "clip.bin_1.dat"));
  // 2004-06-15 10:20:30 UTC: 12584 days of 86400 seconds plus 37230 seconds.
  EXPECT_EQ(MTime(folder / "clip.bin"), 1087294830);
}

TEST_F(HttpDownloadLighttpd, RedirectsAreFollowedWithTheirCase) {
  StartServer({{"^/abs/(.*)$", "http://127.0.0.1:PORT/Files/$1"},
               {"^/moved/(.*)$", "/Files/$1"},
               {"^/Files/sub/deeper/up\\.bin$", "../Up.BIN"},
               {"^/Files/sub/here\\.bin$", "Up2.BIN"}});
  const std::string body = TestPattern(5000);
  WriteWholeFile(server.DocRoot() / "Files/Up.BIN", body);
  // Each file has its own ending, so the bytes tell which one a redirect reached. "../Up.BIN" from
  // "/Files/sub/deeper/" must arrive in "/Files/sub/", not in "/Files/".
  WriteWholeFile(server.DocRoot() / "Files/sub/Up.BIN", body + "sub");
  WriteWholeFile(server.DocRoot() / "Files/sub/Up2.BIN", body + "2");
  const std::pair<std::string, std::string> cases[] = {
      {"/abs/Up.BIN", body},
      {"/moved/Up.BIN", body},
      {"/Files/sub/deeper/up.bin", body + "sub"},
      {"/Files/sub/here.bin", body + "2"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    const fs::path out = MakeTempDir("redirect");
    Download download(out);
    ASSERT_EQ(download.Run(server.Url(path)), kNoticeDone);
    // Asked of the task, because the name in the URL given and the name redirected to can differ
    // in case, as in "up.bin" and "Up.BIN".
    const std::string name = download.task.GetFileName();
    EXPECT_EQ(ReadWholeFile(out / name), expected);
  }
}

TEST_F(HttpDownloadLighttpd, NotFoundFails) {
  StartServer();
  Download download(folder);
  // A 404 is refused by the probe, so nothing has been written and the folder stays empty.
  EXPECT_EQ(download.Run(server.Url("/missing.bin")), kNoticeFailed);
  EXPECT_EQ(download.task.GetState(), kStateFailed);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(HttpDownloadLighttpd, ACompleteTargetWithinTwoSecondsIsNotFetched) {
  StartServer();
  const std::string body = TestPattern(4096);
  WriteWholeFile(server.DocRoot() / "same.bin", body);
  const std::int64_t served = 1087294830;
  SetMTime(server.DocRoot() / "same.bin", served);
  // The pairs hold the offset in seconds and whether a fetch is expected. Two seconds either way
  // still count as the same file, three do not.
  const std::pair<int, bool> cases[] = {{2, false}, {-2, false}, {3, true}, {-3, true}};
  int fetches = 0;
  for (const auto& [offset, fetched] : cases) {
    SCOPED_TRACE(offset);
    const fs::path out = MakeTempDir("dup");
    // The right size but the wrong bytes. If they are still there afterwards, the file was not
    // fetched; it also shows that size and time decide, not the content.
    WriteWholeFile(out / "same.bin", std::string(body.size(), 'x'));
    SetMTime(out / "same.bin", served + offset);
    Download download(out);
    const int final = download.Run(server.Url("/same.bin"));
    if (fetched) {
      // The file there is another one: it keeps its bytes and the new one
      // takes the next free name.
      ++fetches;
      EXPECT_EQ(final, kNoticeDone);
      EXPECT_EQ(ReadWholeFile(out / "same.bin"), std::string(body.size(), 'x'));
      EXPECT_EQ(ReadWholeFile(out / "same_1.bin"), body);
      EXPECT_EQ(MTime(out / "same_1.bin"), served);
      EXPECT_EQ(download.task.GetTargetPath(), (out / "same_1.bin").string());
    } else {
      EXPECT_EQ(final, kNoticeComplete);
      EXPECT_EQ(download.task.GetState(), kStateComplete);
      EXPECT_EQ(ReadWholeFile(out / "same.bin"), std::string(body.size(), 'x'));
    }
  }
  // Every case sent its HEAD; only the fetched ones a GET.
  const std::vector<std::string> log = server.AccessLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "HEAD /same.bin HTTP/1.1"), 4);
  // Two of the four offsets lead to a fetch, each with a single GET as one segment is used.
  EXPECT_EQ(CountGets(log), fetches);
}

TEST_F(HttpDownloadLighttpd, ThreeSegmentsAskForTheirRangesBackToBack) {
  StartServer();
  // 1000003 leaves 1 over when divided by 3, so the segments cannot all be equal. A gap or an
  // overlap between neighbouring ranges would change the joined bytes.
  const std::string body = TestPattern(1000003);
  WriteWholeFile(server.DocRoot() / "three.bin", body);
  Download download(folder);
  download.task.SetSegmentCount(3);
  EXPECT_EQ(download.Run(server.Url("/three.bin")), kNoticeDone);
  EXPECT_EQ(ReadWholeFile(folder / "three.bin"), body);
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(fs::exists(folder / ("three.bin_" + std::to_string(i) + ".dat")));
  EXPECT_FALSE(fs::exists(folder / "three.bin.joining"));
}

TEST_F(HttpDownloadLighttpd, MoreSegmentsThanBytes) {
  StartServer();
  WriteWholeFile(server.DocRoot() / "two.bin", "ab");
  Download download(folder);
  // Three segments for two bytes: at least one would have nothing to ask for, and the file must
  // still come out whole.
  download.task.SetSegmentCount(3);
  EXPECT_EQ(download.Run(server.Url("/two.bin")), kNoticeDone);
  EXPECT_EQ(ReadWholeFile(folder / "two.bin"), "ab");
}

TEST_F(HttpDownloadLighttpd, AJoinThatCannotWriteLeavesNothingBehind) {
  StartServer();
  const std::string body = TestPattern(30000);
  WriteWholeFile(server.DocRoot() / "keep.bin", body);
  // A folder where the side file would go makes the join fail.
  fs::create_directories(folder / "keep.bin.joining");
  Download download(folder);
  // With more than one segment the file must be put together from its parts, which takes the side
  // file that is blocked above.
  download.task.SetSegmentCount(2);
  EXPECT_EQ(download.Run(server.Url("/keep.bin")), kNoticeFailed);
  EXPECT_NE(download.task.GetFailureReason().find("the file cannot be saved: Is a directory"), std::string::npos)
      << download.task.GetFailureReason();
  // Neither the claimed name nor the parts stay.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"keep.bin.joining"});
}

// Two addresses of one name: both files stay, the second under the next
// free name, one after the other and both at once.
TEST_F(HttpDownloadLighttpd, DownloadsOfOneNameKeepEachOthersBytes) {
  StartServer();
  // The sizes differ as well, so a file that got the other one's data cannot compare equal.
  const std::string a = TestPattern(200000, 1);
  const std::string b = TestPattern(150000, 2);
  WriteWholeFile(server.DocRoot() / "a/image.jpg", a);
  WriteWholeFile(server.DocRoot() / "b/image.jpg", b);
  {
    Download first(folder, 1);
    Download second(folder, 2);
    EXPECT_EQ(first.Run(server.Url("/a/image.jpg")), kNoticeDone);
    EXPECT_EQ(second.Run(server.Url("/b/image.jpg")), kNoticeDone);
    // The second task finds "image.jpg" taken by the first and gets the number put before the
    // extension.
    EXPECT_EQ(second.task.GetFileName(), "image_1.jpg");
    EXPECT_EQ(ReadWholeFile(folder / "image.jpg"), a);
    EXPECT_EQ(ReadWholeFile(folder / "image_1.jpg"), b);
    // The first address again, its copy no longer the server's (another
    // time): fetched into its own earlier file, not a third name.
    WriteWholeFile(folder / "image.jpg", "spoilt");
    SetMTime(folder / "image.jpg", 1000000000);
    Download again(folder, 3);
    EXPECT_EQ(again.Run(server.Url("/a/image.jpg")), kNoticeDone);
    EXPECT_EQ(again.task.GetFileName(), "image.jpg");
    EXPECT_TRUE(ReadWholeFile(folder / "image.jpg") == a);
    EXPECT_TRUE(ReadWholeFile(folder / "image_1.jpg") == b);
    EXPECT_FALSE(fs::exists(folder / "image_2.jpg"));
  }
  // A fresh folder for the run with both tasks at once. Either may claim "image.jpg" first, so
  // from here on the paths are asked of the tasks instead of being assumed.
  const fs::path together = MakeTempDir("together");
  Download first(together, 1);
  Download second(together, 2);
  ASSERT_EQ(first.task.SetUrl(server.Url("/a/image.jpg"), "", 0), 0);
  ASSERT_EQ(second.task.SetUrl(server.Url("/b/image.jpg"), "", 0), 0);
  first.task.Start();
  second.task.Start();
  EXPECT_EQ(first.notices.WaitFinal(), kNoticeDone);
  EXPECT_EQ(second.notices.WaitFinal(), kNoticeDone);
  EXPECT_NE(first.task.GetTargetPath(), second.task.GetTargetPath());
  EXPECT_EQ(ReadWholeFile(first.task.GetTargetPath()), a);
  EXPECT_EQ(ReadWholeFile(second.task.GetTargetPath()), b);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(together)) names.push_back(entry.path().filename().string());
  // Sorted because a directory iterator gives its entries in no particular order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"image.jpg", "image_1.jpg"}));
}

TEST_F(HttpDownloadLighttpd, EncodedNamesAreSavedDecoded) {
  StartServer();
  const std::string body = TestPattern(5000);
  WriteWholeFile(server.DocRoot() / "café été.jpg", body);
  Download download(folder);
  // %C3%A9 is the two-byte UTF-8 form of "é" and %20 a blank. The request must keep them encoded
  // while the saved name has them decoded.
  EXPECT_EQ(download.Run(server.Url("/caf%C3%A9%20%C3%A9t%C3%A9.jpg")), kNoticeDone);
  EXPECT_EQ(download.task.GetFileName(), "café été.jpg");
  EXPECT_EQ(ReadWholeFile(folder / "café été.jpg"), body);
}

// Failures name their reason, and a folder that takes no file is found
// before anything is asked of the server.
TEST_F(HttpDownloadLighttpd, FailuresSayWhy) {
  StartServer();
  WriteWholeFile(server.DocRoot() / "big.bin", TestPattern(1 << 20));
  {
    Download download(folder);
    EXPECT_EQ(download.Run(server.Url("/missing.bin")), kNoticeFailed);
    EXPECT_EQ(download.task.GetFailureReason(), "the server answered 404");
  }
  {
    // A path through a file: no user, not even root, can write there.
    WriteWholeFile(root / "plain", "x");
    Download download(root / "plain" / "sub");
    EXPECT_EQ(download.Run(server.Url("/big.bin")), kNoticeFailed);
    EXPECT_EQ(download.task.GetFailureReason(), "the download folder cannot be written: Not a directory");
    // The log may hold the request for "missing.bin" from the block before, so only lines naming
    // "big.bin" are ruled out.
    for (const std::string& line : server.AccessLog()) EXPECT_EQ(line.find("big.bin"), std::string::npos) << line;
  }
  {
    // A disk that fills up: the file size limit stands in for it.
    struct sigaction ignore{}, previous{};
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, and that is the reason expected below.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again. 64 KiB is well below the
    // 1 MiB served, so the download starts and fails partway.
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    Download download(folder);
    // The result is kept in a variable and checked only after limit and signal are restored, since
    // both apply to the whole process.
    const int final = download.Run(server.Url("/big.bin"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(final, kNoticeFailed);
    EXPECT_EQ(download.task.GetFailureReason(), "the file cannot be written: File too large");
  }
  // Covers all three blocks: the 404, the folder that could not be used and the file that broke
  // off have left nothing here.
  EXPECT_TRUE(fs::is_empty(folder));
}

// Odd servers, scripted.
TEST(HttpDownloadFake, OddRepliesEndInACodeAndAState) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    int final;
    int state;
  };
  const std::string ok5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
  // The replies go out in order, the first to the probe. Four rows end there and need just one;
  // the last row adds a second for the GET. A length of 0 has a notice of its own, apart from a
  // header that is refused.
  const Case cases[] = {
      {"no reason phrase", {"HTTP/1.1 200\r\nContent-Length: 5\r\n\r\n"}, kNoticeFailed, kStateFailed},
      {"no length", {"HTTP/1.1 200 OK\r\n\r\n"}, kNoticeFailed, kStateFailed},
      {"length 0", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, kNoticeNoSize, kStateFailed},
      {"server error", {"HTTP/1.1 500 Oops\r\n\r\n"}, kNoticeFailed, kStateFailed},
      {"header and body in one write", {ok5, ok5 + "hello"}, kNoticeDone, kStateDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeHttpServer server;
    for (const std::string& reply : c.replies) server.AddReply({CFakeHttpServer::Reply::Kind::kSend, reply});
    const fs::path out = MakeTempDir("fake");
    Download download(out);
    EXPECT_EQ(download.Run(server.GetBaseUrl() + "/f.bin"), c.final);
    EXPECT_EQ(download.task.GetState(), c.state);
    EXPECT_FALSE(download.task.IsBusy());
    if (c.final == kNoticeDone) {
      EXPECT_EQ(ReadWholeFile(out / "f.bin"), "hello");
    }
  }
}

// The size the probe planned for is the size saved, or the task fails
// and leaves nothing: a shorter reply, a chunked body that also carries a
// Content-Length (the chunks frame it), chunks that add up to another size.
TEST(HttpDownloadFake, OnlyTheWholePlannedFileIsSaved) {
  const std::string body = TestPattern(70000);
  std::string chunked;
  for (std::size_t at = 0; at < body.size();) {
    // Gives chunks of uneven size between 1 and 9000 bytes, the same in each run: 1 at offset 0,
    // 7920 at offset 1, 5400 at offset 7921. The minimum cuts the last one so that they add up to
    // 70000.
    const std::size_t size = std::min<std::size_t>(body.size() - at, 1 + (at * 7919) % 9000);
    char head[32];
    // Chunk sizes are hexadecimal. The extension after the semicolon must be skipped when the size
    // is read.
    std::snprintf(head, sizeof head, "%zx;ext=1\r\n", size);
    chunked += head + body.substr(at, size) + "\r\n";
    at += size;
  }
  // The chunk of size 0 ends the body. The trailer line after it must not end up in the file.
  chunked += "0\r\nX-Trailer: t\r\n\r\n";
  struct Case {
    const char* name;
    std::string head;
    std::string get;
    int final;
    std::string reason;
  };
  const std::string planned = "HTTP/1.1 200 OK\r\nContent-Length: 70000\r\n\r\n";
  // Each row gives the reply to the probe, which fixes the planned size, and then the reply to the
  // GET, which may disagree with it.
  const Case cases[] = {
      {"shorter reply", planned, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + body.substr(0, 1000),
       kNoticeFailed, "the server announced 70000 bytes but sends 1000"},
      {"chunked with a length",
       planned, "HTTP/1.1 200 OK\r\nContent-Length: 70000\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked,
       kNoticeDone, ""},
      {"chunked, fewer bytes", planned,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", kNoticeFailed,
       "received 3 of 70000 bytes"},
      {"chunked, more bytes", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", kNoticeFailed,
       "the server sends more than the 3 bytes it announced"},
      {"bad chunk size", planned, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", kNoticeFailed,
       "the server's chunked body cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeHttpServer server;
    server.AddReply({CFakeHttpServer::Reply::Kind::kSend, c.head});
    server.AddReply({CFakeHttpServer::Reply::Kind::kSend, c.get});
    const fs::path out = MakeTempDir("whole");
    Download download(out);
    // One attempt only: the script has a single reply for the GET, and a retry would run past it
    // and replace the reason being checked.
    download.task.SetRetry(kRetryNone, 0, 0);
    EXPECT_EQ(download.Run(server.GetBaseUrl() + "/f.bin"), c.final);
    EXPECT_EQ(download.task.GetFailureReason(), c.reason);
    if (c.final == kNoticeDone) {
      EXPECT_EQ(ReadWholeFile(out / "f.bin"), body);
    } else {
      // Includes the rows in which some bytes had arrived before the mismatch was found, such as 3
      // of 70000.
      EXPECT_TRUE(fs::is_empty(out));
    }
  }
}

// A server that sends a byte now and then holds a task no longer than
// its receive time-out, in the reply header and in the body.
TEST(HttpDownloadFake, ATricklingServerCannotStretchTheTimeOut) {
  // The first pass drips the header to the probe; the second answers the probe properly and drips
  // the body to the GET.
  for (const bool inBody : {false, true}) {
    SCOPED_TRACE(inBody);
    CFakeSocketServer server([&](int fd) {
      // The size question (HEAD) is answered at once, by its method rather
      // than by the order of connections, which a loaded machine may change.
      const bool head = S::ReadUntil(fd, "\r\n\r\n").rfind("HEAD ", 0) == 0;
      // 43 bytes, which at 40 ms each take about 1.7 seconds, longer than the 1 second allowed.
      // Dripped like this, the header cannot be complete in time.
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
      if (head && inBody) return S::SendAll(fd, reply);
      if (inBody) {
        S::SendAll(fd, reply);
        reply = std::string(100000, 'a');
      }
      // One byte every 40 ms until the client goes (bounded).
      for (std::size_t i = 0; i < reply.size() && i < 3000; ++i) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it, SIGPIPE
        // would end the test process.
        if (::send(fd, &reply[i], 1, MSG_NOSIGNAL) != 1) return;
        pollfd entry{fd, POLLIN, 0};
        // The client has sent its whole request and has nothing more to say, so a readable socket
        // here means that it closed.
        if (::poll(&entry, 1, 40) > 0) return;  // the client closed
      }
    });
    const fs::path out = MakeTempDir("trickle");
    Download download(out);
    // The second value is the receive time-out, the one under test; its 1000 ms appear as "1 s" in
    // the reason for the body.
    download.task.SetTimeouts(2000, 1000, 2000);
    download.task.SetRetry(kRetryNone, 0, 0);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(download.Run("http://127.0.0.1:" + std::to_string(server.GetPort()) + "/f.bin"), kNoticeFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    EXPECT_EQ(download.task.GetFailureReason(),
              inBody ? "the server sent too little within 1 s" : "the server did not answer in time");
    EXPECT_TRUE(fs::is_empty(out));
  }
}

TEST(HttpDownloadFake, EndlessRedirectsAreRefusedAfterTwentyPasses) {
  CFakeSocketServer server([](int fd) {
    S::ReadUntil(fd, "\r\n\r\n");
    // The target is a path on the same host, and the second pass is redirected to the very address
    // it asked for, so only the limit on passes can end the chain.
    S::SendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /again.bin\r\n\r\n");
  });
  Download download(MakeTempDir("loop"));
  EXPECT_EQ(download.Run("http://127.0.0.1:" + std::to_string(server.GetPort()) + "/start.bin"), kNoticeFailed);
  // Each pass opens one connection, so the count shows that the limit stopped the probe and that
  // no segment was started after it.
  EXPECT_EQ(server.GetConnectionCount(), kMaxHttpPasses);
}

TEST(HttpDownloadFake, ASilentServerTimesOut) {
  CFakeHttpServer server;
  server.AddReply({CFakeHttpServer::Reply::Kind::kNoAnswer, ""});
  Download download(MakeTempDir("silent"));
  // The receive time-out of 1500 ms is longer than the 1000 ms Start may take below. A Start that
  // waited for the probe would therefore fail the check.
  download.task.SetTimeouts(2000, 1500, 2000);
  // SetUrl and Start are called one by one because Run would wait for the end, and the state in
  // between is what matters here.
  ASSERT_EQ(download.task.SetUrl(server.GetBaseUrl() + "/f.bin", "", 0), 0);
  // The probe runs on the task's start thread: the caller is not held up.
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(download.task.Start(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
  // Holds while the probe waits for its answer: the server stays silent, so the task cannot have
  // ended yet.
  EXPECT_EQ(download.task.GetState(), kStateStarted);
  EXPECT_TRUE(download.task.IsBusy());
  EXPECT_EQ(download.notices.WaitFinal(), kNoticeFailed);
  EXPECT_FALSE(download.task.IsBusy());
}

// After the probe every connection breaks: twelve attempts, 100 ms apart,
// then 26; a cut body counts as such an attempt.
TEST(HttpDownloadFake, ASegmentRetriesElevenTimesThenFails) {
  for (const bool cutBody : {false, true}) {
    SCOPED_TRACE(cutBody);
    std::atomic<int> connections{0};
    CFakeSocketServer server([&](int fd) {
      const int n = connections++;
      S::ReadUntil(fd, "\r\n\r\n");
      // The first connection is the probe and gets a proper answer, so the failures counted below
      // all belong to the segment.
      if (n == 0) {
        S::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
      } else if (cutBody) {
        // 9 of the 100 announced bytes, then the connection closes. In the other pass it closes
        // without any answer.
        S::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part");
      }
    });
    const fs::path out = MakeTempDir("retry");
    Download download(out);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(download.Run("http://127.0.0.1:" + std::to_string(server.GetPort()) + "/f.bin"), kNoticeFailed);
    EXPECT_EQ(connections.load(), 1 + 12);
    // Twelve attempts have eleven pauses between them, hence at least 1100 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(11 * 100));
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(download.task.GetFailureReason(), cutBody ? "the server broke the file off"
                                                        : "the connection to the server failed");
  }
}

TEST(HttpDownloadFake, StopMidBodyEndsWith23AndDeletesThePart) {
  // These are captured by reference in the server's handler, so they are declared before the
  // server and outlive it.
  std::mutex mutex;
  std::condition_variable sent;
  bool bodyStarted = false;
  std::atomic<int> connections{0};
  CFakeSocketServer server([&](int fd) {
    const int n = connections++;
    S::ReadUntil(fd, "\r\n\r\n");
    if (n == 0) {
      S::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
      return;
    }
    // 500 of 100000 bytes: enough for a first block, while the segment still waits for more when
    // Stop is called.
    S::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(500, 'a'));
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Set under the mutex and tested by the wait below, so a notification that comes before the
      // wait has begun is not lost.
      bodyStarted = true;
    }
    sent.notify_all();
    S::ReadExact(fd, 1);  // holds the connection until the client closes it
  });
  const fs::path out = MakeTempDir("stop");
  Download download(out);
  ASSERT_EQ(download.task.SetUrl("http://127.0.0.1:" + std::to_string(server.GetPort()) + "/f.bin", "", 0), 0);
  download.task.Start();
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(sent.wait_for(lock, std::chrono::seconds(10), [&] { return bodyStarted; }));
  }
  // The first block reached the part file once its progress notice came.
  for (int i = 0; i < 1000; ++i) {
    bool progressed = false;
    for (int code : download.notices.Codes()) progressed |= code == kNoticeProgress;
    if (progressed) break;
    // Serves as a short pause between looks at the notices; it returns early if the task has
    // already ended.
    download.notices.WaitFinals(1, 5);
  }
  EXPECT_TRUE(download.task.IsBusy());
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(download.task.Stop(), 1);
  // The default receive time-out is 40 seconds and the server sends nothing more, so Stop can only
  // be this quick if it interrupts the waiting segment.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_EQ(download.task.Stop(), 1);  // the second returns at once
  EXPECT_EQ(download.notices.WaitFinal(), kNoticeStopped);
  EXPECT_EQ(download.task.GetState(), kStateStopped);
  // An HTTP task drops its part on a stop, where the FTP task keeps it.
  EXPECT_FALSE(fs::exists(out / "f.bin_1.dat"));
  EXPECT_FALSE(fs::exists(out / "f.bin"));
}

TEST(HttpDownloadTask, StartActsOnlyInNewStoppedAndFailedStates) {
  Download download(MakeTempDir("states"));
  // A blank address is turned down by SetUrl itself. Start still returns 0, and the bad address is
  // then reported through a notice.
  EXPECT_EQ(download.task.SetUrl("   ", "", 0), kNoticeFailed);
  EXPECT_EQ(download.task.Stop(), 1);  // never started: only the flag
  EXPECT_EQ(download.task.Start(), 0);
  EXPECT_EQ(download.notices.WaitFinal(), kNoticeBadUrl);
  EXPECT_EQ(download.task.GetState(), kStateFailed);
  // State 6: it starts again. "http://" in front of an https address
  // gives the host "https" and port 0; no name lookup leaves this machine.
  SockSetResolver([](const std::string&) {
    // The resolver reports failure through the socket layer's last error as well as its result, so
    // both are set.
    SockSetLastError(kSockUnknownHost);
    return kNoAddress;
  });
  EXPECT_EQ(download.task.SetUrl("https://x/p", "", 0), 0);
  download.task.SetTimeouts(500, 500, 500);
  EXPECT_EQ(download.task.Start(), 0);
  // The notice for the bad address was the first final one, so the restarted run is over when
  // there are two.
  ASSERT_TRUE(download.notices.WaitFinals(2));
  SockSetResolver(nullptr);
  EXPECT_EQ(download.notices.Codes().back(), kNoticeFailed);
  EXPECT_EQ(download.task.GetState(), kStateFailed);
}

TEST(HttpDownloadTask, RemoteNamesStayInTheFolder) {
  CFakeHttpServer server;
  // Two replies, one for the HEAD and one for the GET.
  server.AddOk("abc", "application/octet-stream");
  server.AddOk("abc", "application/octet-stream");
  const fs::path out = MakeTempDir("names");
  Download download(out);
  // The last piece of the path is "..", which as a file name would point out of the folder. The
  // task falls back to "download".
  EXPECT_EQ(download.Run(server.GetBaseUrl() + "/dir/.."), kNoticeDone);
  EXPECT_EQ(download.task.GetFileName(), "download");
  EXPECT_EQ(ReadWholeFile(out / "download"), "abc");
}

TEST(HttpDownloadProxy, AnUnknownProxyTypeIsRefused) {
  CFakeHttpServer server;
  Download download(MakeTempDir("type2"));
  // A number without an enumerator in HttpProxyType. The address and port are valid, so an empty
  // request list shows that the type alone stopped the exchange.
  download.task.Settings().proxyType = 2;
  download.task.Settings().proxyHost = "127.0.0.1";
  download.task.Settings().proxyPort = server.GetPort();
  EXPECT_EQ(download.Run(server.GetBaseUrl() + "/f.bin"), kNoticeFailed);
  EXPECT_TRUE(server.GetRequests().empty());
}

TEST(HttpDownloadTask, SetNotifyTargetNeedsAWindow) {
  CNoticeRecorder notices;
  CHttpDownloadTask task;
  task.SetPoster(&notices);
  // Without a window there is nowhere to post to, so the run below must leave the recorder empty.
  task.SetNotifyTarget(nullptr, 0x464, TRUE);
  task.SetUrl("", "", 0);
  task.Start();
  task.Stop();
  task.SetNotifyTarget(corvala::testing::TestWindow(), 0x464, FALSE);
  EXPECT_TRUE(notices.Notices().empty());
}

// Proxies: an HTTP proxy and SOCKS4 / 4a doubles in front of a fake origin,
// and microsocks (SOCKS5) in front of lighttpd.
TEST(HttpDownloadProxy, HttpProxyGetsTheWholeUrlAndBasicCredentials) {
  CFakeHttpServer proxy;
  proxy.AddOk("hello", "application/octet-stream");
  proxy.AddOk("hello", "application/octet-stream");
  Download download(MakeTempDir("proxy"));
  HttpSettings& settings = download.task.Settings();
  settings.proxyType = kProxyHttp;
  settings.proxyHost = "127.0.0.1";
  settings.proxyPort = proxy.GetPort();
  settings.proxyAuthorisation = true;
  settings.proxyUser = "user";
  settings.proxyPassword = "pass";
  // The origin's name is under a reserved domain; the fake proxy answers in its place, so the
  // download can succeed without the origin.
  EXPECT_EQ(download.Run("http://origin.example/dir/f.bin"), kNoticeDone);
  const auto requests = proxy.GetRequests();
  ASSERT_EQ(requests.size(), 2u);
  // Through an HTTP proxy the request line carries the whole address, since the proxy has to learn
  // from it where to connect. The Host field still names the origin.
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "HEAD http://origin.example/dir/f.bin HTTP/1.1");
  EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET http://origin.example/dir/f.bin HTTP/1.1");
  // The proxy's user, a colon and the password in base64.
  EXPECT_NE(requests[1].find("\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);
  EXPECT_NE(requests[1].find("\r\nHost: origin.example\r\n"), std::string::npos);
}

TEST(HttpDownloadProxy, Socks4And4aCarryTheOrigin) {
  struct Case {
    int type;
    const char* host;  // a name the test resolver does not know goes by 4a
    std::string expectedStart;
  };
  const Case cases[] = {
      {kProxySocks4, "127.0.0.1", std::string("\x04\x01\x00\x50\x7f\x00\x00\x01", 8)},
      {kProxySocks4a, "unknown.example", std::string("\x04\x01\x00\x50\x00\x00\x00\x01", 8)},
  };
  SockSetResolver([](const std::string&) {
    SockSetLastError(kSockUnknownHost);
    return kNoAddress;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::mutex mutex;
    std::vector<std::string> handshakes;
    CFakeSocketServer proxy([&](int fd) {
      std::string request = S::ReadExact(fd, 8);
      // The user id has no length field; it runs up to a zero byte. With SOCKS4a a second text,
      // the host name, ends the same way.
      request += S::ReadUntil(fd, std::string(1, '\0'));
      if (c.type == kProxySocks4a) request += S::ReadUntil(fd, std::string(1, '\0'));
      {
        std::lock_guard<std::mutex> lock(mutex);
        handshakes.push_back(request);
      }
      // 0x5a in the second byte means that the request is granted.
      S::SendAll(fd, std::string("\x00\x5a\x00\x00\x00\x00\x00\x00", 8));
      S::ReadUntil(fd, "\r\n\r\n");
      // The same reply serves the probe and the GET.
      S::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
    });
    const fs::path out = MakeTempDir("socks4");
    Download download(out);
    HttpSettings& settings = download.task.Settings();
    settings.proxyType = c.type;
    settings.proxyHost = "127.0.0.1";
    settings.proxyPort = proxy.GetPort();
    settings.proxyUser = "me";
    EXPECT_EQ(download.Run(std::string("http://") + c.host + "/f.bin"), kNoticeDone);
    EXPECT_EQ(ReadWholeFile(out / "f.bin"), "abc");
    // The handler writes the list on the server's side, so it is read under the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    // The probe and the segment each connect through the proxy on their own.
    ASSERT_EQ(handshakes.size(), 2u);
    std::string expected = c.expectedStart + "me" + std::string(1, '\0');
    if (c.type == kProxySocks4a) expected += std::string(c.host) + std::string(1, '\0');
    EXPECT_EQ(handshakes[0], expected);
  }
  // The test resolver is in place for the whole process; later tests need the usual one back.
  SockSetResolver(nullptr);
}

// SOCKS5 answers after a good probe: a method the client did not offer is
// refused at once (one more connection), a refused CONNECT is a
// connection failure the segment retries (twelve more).
TEST(HttpDownloadProxy, Socks5RepliesDecideBetweenRefusalAndRetry) {
  struct Case {
    const char* name;
    std::string greetingReply;
    std::string connectReply;
    int connections;
  };
  // The count includes the probe: 1 + 1 when the answer is refused at once, 1 + 12 when the
  // segment goes on retrying. 0xff, the proxy's word that no method suits it, falls in the second
  // group.
  const Case cases[] = {
      {"method 2 unasked", std::string("\x05\x02", 2), "", 2},
      {"method 1", std::string("\x05\x01", 2), "", 2},
      {"no acceptable method", std::string("\x05\xff", 2), "", 13},
      {"connect refused", std::string("\x05\x00", 2), std::string("\x05\x05\x00\x01", 4), 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> connections{0};
    CFakeSocketServer proxy([&](int fd) {
      // The probe must succeed, or no segment would be started and the replies in the table would
      // go unused.
      const bool probe = connections++ == 0;
      // Version 5, one method offered, and that is 0, no authentication. No credentials are set,
      // so method 2 is not on offer.
      S::ReadExact(fd, 3);  // 05 01 00
      S::SendAll(fd, probe ? std::string("\x05\x00", 2) : c.greetingReply);
      // An empty CONNECT reply marks the rows in which the client gives up after the greeting and
      // sends nothing more.
      if (!probe && c.connectReply.empty()) return;
      // Four bytes of head, four of IPv4 address and two of port.
      S::ReadExact(fd, 10);  // CONNECT, type 1
      if (!probe) {
        S::SendAll(fd, c.connectReply);
        return;
      }
      S::SendAll(fd, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10));
      S::ReadUntil(fd, "\r\n\r\n");
      S::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n");
    });
    Download download(MakeTempDir("s5fake"));
    HttpSettings& settings = download.task.Settings();
    settings.proxyType = kProxySocks5;
    settings.proxyHost = "127.0.0.1";
    settings.proxyPort = proxy.GetPort();
    EXPECT_EQ(download.Run("http://127.0.0.1/f.bin"), kNoticeFailed);
    EXPECT_EQ(connections.load(), c.connections);
  }
}

TEST_F(HttpDownloadLighttpd, Socks5ThroughMicrosocksWithAndWithoutAUser) {
  StartServer();
  const std::string body = TestPattern(200000);
  WriteWholeFile(server.DocRoot() / "s5.bin", body);
  for (const bool withUser : {false, true}) {
    SCOPED_TRACE(withUser);
    CMicrosocks socks;
    std::string why;
    if (!socks.Start(MakeTempDir("socks"), withUser ? "proxyuser" : "", withUser ? "proxypass" : "", &why)) {
      GTEST_SKIP() << why;
    }
    const fs::path out = MakeTempDir("s5");
    Download download(out);
    HttpSettings& settings = download.task.Settings();
    settings.proxyType = kProxySocks5;
    settings.proxyHost = "127.0.0.1";
    settings.proxyPort = socks.GetPort();
    // User and password are filled in on both passes; this flag decides whether they are offered
    // to the proxy.
    settings.proxyAuthorisation = withUser;
    settings.proxyUser = "proxyuser";
    settings.proxyPassword = "proxypass";
    EXPECT_EQ(download.Run(server.Url("/s5.bin")), kNoticeDone);
    EXPECT_EQ(ReadWholeFile(out / "s5.bin"), body);
    if (withUser) {
      // Without credentials the proxy offers no method this client can use.
      Download refused(MakeTempDir("s5no"));
      // The flag for proxy authorisation is left at its default, false, so only the method without
      // authentication is offered to a proxy that demands a login.
      HttpSettings& bare = refused.task.Settings();
      bare.proxyType = kProxySocks5;
      bare.proxyHost = "127.0.0.1";
      bare.proxyPort = socks.GetPort();
      EXPECT_EQ(refused.Run(server.Url("/s5.bin")), kNoticeFailed);
    }
  }
}

}  // namespace
