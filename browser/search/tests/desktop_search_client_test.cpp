/*
 * Tests the desktop-search client from the parsing of its XML answers, through its HTTP queries to
 * a scripted local server, to finding the running program and editing the result list. The fixture
 * gives its tests a temporary folder of their own, points TMPDIR into it, and afterwards removes
 * the registry value that holds the search address. The server's replies are used in the order
 * they were added, so the script in the query test must follow the order in which the client asks
 * for file types.
 */
#include "browser/search/desktop_search_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/search/desktop_search_answer.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "platform/net/tests/fake_http_server.h"
#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;
using Reply = CFakeHttpServer::Reply;

// Sorted because the iteration order of a directory is unspecified and two listings are compared
// for equality.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The count goes in as plain text, so tests can pass values that are not numbers. Each hit carries
// a second url element, which the parser has to pass over.
std::string Answer(const std::string& count, const std::vector<std::string>& urls = {}) {
  std::string xml = "<?xml version=\"1.0\"?>\n<results count=\"" + count + "\">";
  for (const std::string& url : urls) xml += "<result><title>t</title><url>" + url + "</url><url>second</url></result>";
  return xml + "</results>";
}

// Blanks, a plus sign and leading zeros are accepted. Negative counts and trailing letters give 0,
// and counts that are too large are held at the limit instead of wrapping round.
TEST(DesktopSearchAnswer, CountsAreCheckedBeforeUse) {
  const std::pair<std::string, int> cases[] = {
      {Answer("3"), 3},
      {Answer(" 7 "), 7},
      {Answer("+2"), 2},
      {Answer("0"), 0},
      {Answer("-5"), 0},
      {Answer("abc"), 0},
      {Answer("12abc"), 0},
      {Answer(""), 0},
      {Answer("10000"), kMaxHitsPerType},
      {Answer("10001"), kMaxHitsPerType},
      {Answer("99999999999999999999999999"), kMaxHitsPerType},
      {Answer("000000000000000004"), 4},
      {"<results/>", 0},
      {"<a><b><results count=\"5\"/></b><results count=\"9\"/></a>", 5},  // the first in document order
      {"<results count=\"3\">", 0},                                       // not well formed
      {"", 0},
      {"not xml at all", 0},
      {"<RESULTS count=\"3\"/>", 0},
  };
  for (const auto& [answer, count] : cases) EXPECT_EQ(ParseDesktopSearchCount(answer), count) << answer;
}

TEST(DesktopSearchAnswer, PathsTakeTheFirstUrlOfEachHitWhole) {
  // Long enough that a path buffer of fixed size would cut it and fail the comparison.
  const std::string longPath = "/docs/" + std::string(5000, 'x') + ".doc";
  std::vector<std::string> paths;
  // Four hits give three paths, since the second has no url. Element names match in any case, and
  // the entity in the last path is decoded.
  ASSERT_TRUE(ParseDesktopSearchPaths(
      "<results count=\"4\"><hit><URL>/a.doc</URL></hit><hit><name>no url</name></hit>"
      "<hit><title/><Url>" + longPath + "</Url><url>/ignored</url></hit>"
      "<hit><url>/a&amp;b.doc</url></hit></results>",
      &paths));
  EXPECT_EQ(paths, (std::vector<std::string>{"/a.doc", longPath, "/a&b.doc"}));
  paths.clear();
  // An answer that is not well formed returns false and adds no path; a well-formed one without
  // hits returns true.
  EXPECT_FALSE(ParseDesktopSearchPaths("<results><hit><url>/x</url></hit>", &paths));
  EXPECT_TRUE(ParseDesktopSearchPaths("<other/>", &paths));
  EXPECT_TRUE(paths.empty());
}

class DesktopSearchClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_temp = fs::path(::testing::TempDir()) / ("desktop_search_" + std::to_string(::getpid()));
    fs::remove_all(m_temp);
    fs::create_directories(m_temp / "tmp");
    m_oldTmp = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", (m_temp / "tmp").c_str(), 1);
  }
  void TearDown() override {
    HKEY key = nullptr;
    // A value left behind would make the client look installed to a later test that expects no
    // address.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kDesktopSearchKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      RegDeleteValue(key, kDesktopSearchValue);
      RegCloseKey(key);
    }
    if (m_oldTmp.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    }
    fs::remove_all(m_temp);
  }

  void SetSearchUrl(const std::string& url) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(corvala::registry::WriteString(HKEY_CURRENT_USER, kDesktopSearchKey, kDesktopSearchValue, url),
              ERROR_SUCCESS);
  }

  fs::path m_temp;
  std::string m_oldTmp;
};

// The address is cut where "/search&s=" begins. Without that part the endpoint is empty and the
// whole address comes back as the prefix.
TEST_F(DesktopSearchClientTest, SplitsTheSearchUrl) {
  const std::string url = "http://127.0.0.1:4664/search&s=TOKEN?q=";
  EXPECT_EQ(CDesktopSearchClient::EndpointOf(url), "http://127.0.0.1:4664");
  EXPECT_EQ(CDesktopSearchClient::QueryPrefixOf(url), "/search&s=TOKEN?q=");
  EXPECT_EQ(CDesktopSearchClient::EndpointOf("http://h/other?q="), "");
  EXPECT_EQ(CDesktopSearchClient::QueryPrefixOf("http://h/other?q="), "http://h/other?q=");
}

// Each file type is asked with num=1 to learn its count and, if that is above zero, again with num
// set to the count to fetch the paths. A failure in one type does not stop the next: eight types
// make eleven requests here.
TEST_F(DesktopSearchClientTest, QueriesEveryTypeInOrderAndMapsHitsToIds) {
  browser_test::TreeLibrary library;
  ASSERT_NE(library.Get(), nullptr);
  const std::vector<int> media = library.Add({{"docs", "a.jpg", false, browser_test::DateTime(2020, 1, 1)},
                                              {"docs", "b.jpg", false, browser_test::DateTime(2020, 1, 2)}});
  CMediaTable* table = library.Get()->GetMediaTable();
  const std::string pathA = table->GetRecord(media[0])->GetPath();
  const std::string pathB = table->GetRecord(media[1])->GetPath();

  const auto before = Listing(m_temp / "tmp");
  CFakeHttpServer server;
  // doc: two hits, one outside the library.
  server.AddOk(Answer("2", {pathB}));
  server.AddOk(Answer("2", {pathB, "/elsewhere/x.doc"}));
  // pdf: none, so no second request.
  server.AddOk(Answer("0"));
  // txt: the connection drops in the middle of the answer.
  server.AddReply({Reply::Kind::kSend, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<results count=\"3\">"});
  // ppt: the server is too slow.
  server.AddReply({Reply::Kind::kNoAnswer, ""});
  // mpp: a count far too large is cut before anything is asked for.
  server.AddOk(Answer("4294967297"));
  // 4294967297 is 2 to the power 32 plus 1, which would wrap to 1 in 32 bits. The second request
  // with num=10000 shows that it was held at the limit.
  server.AddOk(Answer("1", {pathA}));
  // vsd: not XML.
  server.AddOk("<html>busy</html");
  // xls: a count, then the second request fails.
  server.AddOk(Answer("1"));
  server.AddReply({Reply::Kind::kSend, "garbage"});
  // mdb: an error status with an empty body.
  server.AddReply({Reply::Kind::kSend, "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n"});

  SetSearchUrl(server.GetBaseUrl() + "/search&s=tok?q=");
  CDesktopSearchClient client(library.Get());
  // Short time limits keep the unanswered ppt request from holding up the test.
  client.SetTimeouts(2000, 300);
  std::vector<std::int32_t> ids;
  ASSERT_TRUE(client.Search("report & plan \xC3\xA9t\xC3\xA9", &ids));
  // doc gives media[1] and -1 for the path outside the library, and mpp gives media[0]. The path
  // in doc's first answer is not collected, or media[1] would appear twice.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{media[1], -1, media[0]}));

  // Blanks become plus signs, the ampersand becomes %26, and the bytes C3 A9 are written as
  // lower-case hex.
  const std::string base = "GET /search&s=tok?q=report+%26+plan+%c3%a9t%c3%a9+filetype:";
  // The two xls lines are alike because the count was 1.
  const std::vector<std::string> expected = {
      base + "doc&format=xml&num=1 HTTP/1.1", base + "doc&format=xml&num=2 HTTP/1.1",
      base + "pdf&format=xml&num=1 HTTP/1.1", base + "txt&format=xml&num=1 HTTP/1.1",
      base + "ppt&format=xml&num=1 HTTP/1.1", base + "mpp&format=xml&num=1 HTTP/1.1",
      base + "mpp&format=xml&num=10000 HTTP/1.1", base + "vsd&format=xml&num=1 HTTP/1.1",
      base + "xls&format=xml&num=1 HTTP/1.1", base + "xls&format=xml&num=1 HTTP/1.1",
      base + "mdb&format=xml&num=1 HTTP/1.1",
  };
  EXPECT_EQ(server.GetRequestLines(), expected);
  // Nothing is left in the temporary folder.
  EXPECT_EQ(Listing(m_temp / "tmp"), before);
}

TEST_F(DesktopSearchClientTest, WithoutTheRegistryValueNothingIsAsked) {
  CDesktopSearchClient client(nullptr);
  // Starts with an old id to show that a refused search still empties the list.
  std::vector<std::int32_t> ids{5};
  EXPECT_FALSE(client.IsAvailable());
  EXPECT_FALSE(client.Search("x", &ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(client.Search("x", nullptr));
}

TEST_F(DesktopSearchClientTest, FindsTheProgramWhateverTheCaseOfItsName) {
  EXPECT_FALSE(CDesktopSearchClient::IsProcessRunning());
  SetSearchUrl("http://127.0.0.1:1/search&s=x?q=");
  EXPECT_FALSE(CDesktopSearchClient().IsAvailable());  // installed but not running

  const fs::path copy = m_temp / "googleDESKTOP.exe";
  fs::copy_file(SLEEP_PROGRAM, copy);
  fs::permissions(copy, fs::perms::owner_all);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child only calls exec or _exit. A plain exit would run the exit handlers and flush the
  // output buffers copied from the parent.
  if (child == 0) {
    ::execl(copy.c_str(), copy.c_str(), "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Polls up to 200 times with pauses of 10 ms, so about two seconds at most.
  bool seen = false;
  // The exec may not have happened yet when the check first runs.
  for (int i = 0; i < 200 && !seen; ++i) {
    seen = CDesktopSearchClient::IsProcessRunning();
    if (!seen) ::usleep(10000);
  }
  EXPECT_TRUE(seen);
  EXPECT_TRUE(CDesktopSearchClient().IsAvailable());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The child has been reaped by waitpid, so not even a zombie process is left for the check to
  // find.
  EXPECT_FALSE(CDesktopSearchClient::IsProcessRunning());
}

// Inserting accepts positions 0 to the size and returns the position or -1; removing accepts 0 to
// the size less one and returns 1 or 0. With a, b and c in the list, inserting at 4 and removing
// at 3 are refused.
TEST(DesktopSearchResultList, InsertAndRemoveCheckPositions) {
  CDesktopSearchClient client;
  EXPECT_EQ(client.InsertEntry(0, "a"), 0);
  EXPECT_EQ(client.InsertEntry(1, "c"), 1);
  EXPECT_EQ(client.InsertEntry(1, "b"), 1);
  EXPECT_EQ(client.InsertEntry(-1, "x"), -1);
  EXPECT_EQ(client.InsertEntry(4, "x"), -1);
  EXPECT_EQ(client.RemoveEntry(3), 0);
  EXPECT_EQ(client.RemoveEntry(0), 1);
  EXPECT_EQ(client.GetResults(), (std::vector<std::string>{"b", "c"}));
}

}  // namespace
