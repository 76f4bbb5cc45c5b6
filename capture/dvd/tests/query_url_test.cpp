/*
 * Covers building a query address from a base and flag bits, splitting a browser command line into
 * program path and name, and opening an address through the shell launcher. The builder keeps its
 * text below 1024 characters and refuses what doesn't fit instead of cutting it. The launch test
 * swaps in a recording launcher, so no real browser starts.
 */
#include "capture/dvd/query_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shell/shell_launcher.h"

namespace {

// Bits 1, 2, 4 and 8 each add one pair, in that order whatever the combination: 10 is 2 + 8 and
// gives CPU, then TIMEZONE. The first pair is joined with '?', or with '&' when the base already
// has a query.
TEST(QueryUrlBuilderTest, FlagsAppendPairsInOrder) {
  struct Case {
    std::string base;
    unsigned flags;
    std::string expected;
  };
  const std::vector<Case> cases = {
    {"http://example.org/a", 0, "http://example.org/a"},
    {"http://example.org/a", 1, "http://example.org/a?OS=Windows"},
    {"http://example.org/a?x=1", 1, "http://example.org/a?x=1&OS=Windows"},
    {"http://example.org/a", 2, "http://example.org/a?CPU=Pentium"},
    {"http://example.org/a", 4, "http://example.org/a?LANGUAGE=English"},
    {"http://example.org/a", 8, "http://example.org/a?TIMEZONE=0"},
    {"http://example.org/a", 15, "http://example.org/a?OS=Windows&CPU=Pentium&LANGUAGE=English&TIMEZONE=0"},
    {"http://example.org/a", 10, "http://example.org/a?CPU=Pentium&TIMEZONE=0"},
    {"", 1, "?OS=Windows"},
  };
  for (const auto& c : cases) {
    QueryUrlBuilder builder(c.base, c.flags);
    EXPECT_EQ(builder.Text(), c.expected) << c.base << " flags " << c.flags;
    EXPECT_EQ(builder.Length(), static_cast<int>(c.expected.size()));
  }
}

TEST(QueryUrlBuilderTest, AddPairReservesTwiceTheValue) {
  // length + name + 2 x value + 2 must stay below 1024.
  struct Case {
    int baseLength;
    int nameLength;
    int valueLength;
    int result;
  };
  const std::vector<Case> cases = {
    {1000, 1, 10, 0},    // 1000 + 1 + 20 + 2 = 1023
    {1001, 1, 10, -1},   // 1024
    {1020, 1, 0, 0},     // 1023
    {1021, 1, 0, -1},    // 1024
    {500, 10, 255, 0},   // 1022
    {500, 10, 256, -1},  // 1024
  };
  for (const auto& c : cases) {
    QueryUrlBuilder builder(std::string(static_cast<std::size_t>(c.baseLength), 'a'), 0);
    // Kept to show that a refused pair leaves the text untouched, with no half-written name.
    const std::string before = builder.Text();
    const int r = builder.AddPair(std::string(static_cast<std::size_t>(c.nameLength), 'n'),
                    std::string(static_cast<std::size_t>(c.valueLength), 'v'));
    EXPECT_EQ(r, c.result) << c.baseLength << "/" << c.nameLength << "/" << c.valueLength;
    if (r == 0) {
      // The value is reserved twice but stored once; the 2 is the separator and '='. The first row
      // ends at 1000 + 2 + 1 + 10 = 1013.
      EXPECT_EQ(builder.Length(), c.baseLength + 2 + c.nameLength + c.valueLength);
    } else {
      EXPECT_EQ(builder.Text(), before);
    }
  }
}

TEST(QueryUrlBuilderTest, BaseThatDoesNotFitIsRefused) {
  QueryUrlBuilder fits(std::string(1023, 'a'), 0);
  EXPECT_FALSE(fits.BaseRefused());
  EXPECT_EQ(fits.Length(), 1023);

  for (std::size_t size : {std::size_t{1024}, std::size_t{4096}}) {
    // After a refused base the flags add nothing, and even a pair that needs 3 characters is
    // turned down.
    QueryUrlBuilder builder(std::string(size, 'a'), 15);
    EXPECT_TRUE(builder.BaseRefused());
    EXPECT_EQ(builder.Length(), 0);
    EXPECT_EQ(builder.AddPair("A", ""), -1);
    EXPECT_EQ(builder.Length(), 0);
  }
}

// A quoted path runs to the closing quote, or to the end if there is none. An unquoted one ends at
// the first blank after the last backslash, so "/usr/bin/web browser", having no backslash, ends
// at "web". The name is what follows the last separator of either kind.
TEST(BrowserCommandTest, ProgramPathAndName) {
  struct Case {
    std::string command;
    std::string path;
    std::string name;
  };
  const std::vector<Case> cases = {
    {"\"C:\\Program Files\\Web Browser\\browser.exe\" -nohome -url \"%1\"",
     "C:\\Program Files\\Web Browser\\browser.exe", "browser.exe"},
    {"\"C:\\Program Files\\browser.exe\"", "C:\\Program Files\\browser.exe", "browser.exe"},
    {"C:\\PROGRA~1\\Browser\\browser.exe -nohome %1", "C:\\PROGRA~1\\Browser\\browser.exe", "browser.exe"},
    // Blanks before the last backslash belong to the path.
    {"C:\\Program Files\\Browser\\browser.exe %1", "C:\\Program Files\\Browser\\browser.exe", "browser.exe"},
    {"/usr/bin/web browser %s", "/usr/bin/web", "web"},
    {"browser %1", "browser", "browser"},
    {"browser", "browser", "browser"},
    {"\"unclosed path", "unclosed path", "unclosed path"},
    {"", "", ""},
  };
  for (const auto& c : cases) {
    const BrowserCommand parsed = ParseBrowserCommand(c.command);
    EXPECT_EQ(parsed.path, c.path) << c.command;
    EXPECT_EQ(parsed.name, c.name) << c.command;
  }
}

// Logs path and folder joined by '|', so an entry that ends in '|' was opened with an empty
// folder.
class RecordingLauncher : public IShellLauncher {
 public:
  int Open(const std::string& path, const std::string& folder) override {
    opened.push_back(path + "|" + folder);
    return result;
  }
  bool ShowInFolder(const std::string&) override { return false; }
  std::vector<std::string> opened;
  int result = kShellOpenOk;
};

TEST(BrowserCommandTest, LaunchOpensThroughTheShell) {
  RecordingLauncher launcher;
  IShellLauncher* previous = SetShellLauncher(&launcher);
  EXPECT_EQ(LaunchDefaultBrowser("http://example.org/?OS=Windows"), kShellOpenOk);
  launcher.result = kShellNoAssociation;
  EXPECT_EQ(LaunchDefaultBrowser("http://example.org/b"), kShellNoAssociation);
  // An empty address gives -1 rather than the launcher's scripted result, and adds no entry to the
  // log.
  EXPECT_EQ(LaunchDefaultBrowser(""), -1);
  // Puts the earlier launcher back before the local one is destroyed, so that no later test uses a
  // dangling pointer.
  SetShellLauncher(previous);
  EXPECT_EQ(launcher.opened, (std::vector<std::string>{"http://example.org/?OS=Windows|", "http://example.org/b|"}));
}

}  // namespace
