// The shell stand-ins apart from the desktop: running programs and their
// results, programs that outlast the wait (reaped, their late failures
// reported), a missing file, the wallpaper styles and the injection.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell/shell_launcher.h"
#include "platform/shell/wallpaper_setter.h"
#include "testing/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RecordingLauncher : public IShellLauncher {
 public:
  int Open(const std::string& path, const std::string&) override {
    opened = path;
    return 7;
  }
  bool ShowInFolder(const std::string&) override { return true; }
  std::string opened;
};

TEST(ShellLauncherTest, ProgramResultsAndMissingFiles) {
  EXPECT_EQ(RunProgram("true", {}, {}), 0);
  EXPECT_EQ(RunProgram("sh", {"-c", "exit 3"}, {}), 3);
  EXPECT_EQ(RunProgram("sh", {"-c", "pwd > /dev/null; test \"$(pwd)\" = /"}, "/"), 0);
  EXPECT_EQ(RunProgram("no-such-program-of-corvala", {}, {}), -1);
  CDesktopShellLauncher desktop;
  EXPECT_EQ(desktop.Open("/no/such/file.doc", "/no/such"), kShellFileNotFound);
  EXPECT_LT(desktop.Open("/no/such/file.doc", {}), 32);
  EXPECT_FALSE(desktop.ShowInFolder("/no/such/file.doc"));
}

// This process's children that have ended and not been waited for.
int ZombieChildren() {
  int zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // pid (name) state ppid ...: the name may hold spaces and brackets.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    if (state == 'Z' && parent == ::getpid()) ++zombies;
  }
  return zombies;
}

// Programs that are still running when RunProgram stops waiting (it is
// told to wait 0 ms): stand-in scripts that wait for a file the test
// makes, then end as each case says.
class LateProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = SetShellProgramFailureHandler([this](const ShellProgramFailure& failure) {
      std::lock_guard lock(m_mutex);
      m_failures.push_back(failure);
    });
  }
  void TearDown() override { SetShellProgramFailureHandler(m_previous); }

  // sh arguments: wait for the go file, then run `end` ("exit 1", "kill -TERM $$").
  std::vector<std::string> WaitThen(const std::string& end) const {
    return {"-c", "while [ ! -e \"$1\" ]; do sleep 0.02; done; " + end, "stand-in", m_go.string()};
  }
  void Go() { std::ofstream(m_go) << "go"; }
  std::vector<ShellProgramFailure> Failures() {
    std::lock_guard lock(m_mutex);
    return m_failures;
  }

  fs::path m_go = corvala::testing::MakeTempDir("late") / "go";
  std::mutex m_mutex;
  std::vector<ShellProgramFailure> m_failures;
  ShellProgramFailureHandler m_previous;
};

TEST_F(LateProgramTest, ALateFailureIsReportedAndTheProgramReaped) {
  const std::vector<std::string> args = WaitThen("exit 1");
  EXPECT_EQ(RunProgram("sh", args, {}, 0ms), 0);
  EXPECT_TRUE(Failures().empty());
  Go();
  ASSERT_TRUE(WaitForShellPrograms(120s));
  const std::vector<ShellProgramFailure> failures = Failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].program, "sh");
  EXPECT_EQ(failures[0].args, args);
  EXPECT_EQ(failures[0].exitStatus, 1);
  EXPECT_EQ(failures[0].signal, 0);
  EXPECT_EQ(DescribeShellProgramFailure(failures[0]),
            "\"sh " + args[0] + " " + args[1] + " stand-in " + m_go.string() + "\" failed with exit status 1.");
  EXPECT_EQ(ZombieChildren(), 0);
}

TEST_F(LateProgramTest, ACallersOwnHandlerTakesItsLateFailureAndIsReleased) {
  // What the caller keeps until the program ends (prepared attachments),
  // held by its handler: released once the program ended, whatever its end.
  struct Case {
    const char* end;
    int reported;
  };
  for (const Case& c : {Case{"exit 3", 1}, Case{"exit 0", 0}}) {
    SCOPED_TRACE(c.end);
    fs::remove(m_go);
    auto kept = std::make_shared<int>(0);
    std::atomic<int> own{0};
    EXPECT_EQ(RunProgram("sh", WaitThen(c.end), {}, 0ms, [kept, &own](const ShellProgramFailure& failure) {
                EXPECT_EQ(failure.exitStatus, 3);
                ++own;
              }),
              0);
    EXPECT_GT(kept.use_count(), 1);
    Go();
    ASSERT_TRUE(WaitForShellPrograms(120s));
    EXPECT_EQ(own.load(), c.reported);
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_TRUE(Failures().empty());  // the installed handler heard nothing
  }
  EXPECT_EQ(ZombieChildren(), 0);
}

TEST(ShellLauncherTest, TheOpenerAndTheMailHandOverFailInWords) {
  const std::pair<ShellProgramFailure, std::string> cases[] = {
      {{"xdg-open", {"/home/u/Backup"}, 3, 0}, "No program answered to open \"/home/u/Backup\"."},
      {{"xdg-open", {"/home/u/gone.doc"}, 2, 0}, "\"/home/u/gone.doc\" could not be opened: it was not found."},
      {{"xdg-email", {"--attach", "/tmp/a.jpg"}, 3, 0},
       "No mail program answered: no message with the files attached could be opened."},
  };
  for (const auto& [failure, text] : cases) {
    EXPECT_EQ(DescribeShellProgramFailure(failure), text);
    EXPECT_EQ(DescribeShellProgramFailure(failure).find(failure.program), std::string::npos);
  }
}

TEST_F(LateProgramTest, LateSuccessIsNotReportedAndEveryProgramIsReaped) {
  struct Case {
    const char* end;
    int exitStatus;  // -1: no failure reported
    int signal;
  };
  const Case cases[] = {{"exit 0", -1, 0}, {"exit 4", 4, 0}, {"kill -TERM $$", -1, 15}, {"exit 0", -1, 0}};
  for (const Case& c : cases) EXPECT_EQ(RunProgram("sh", WaitThen(c.end), {}, 0ms), 0) << c.end;
  Go();
  ASSERT_TRUE(WaitForShellPrograms(120s));
  std::vector<std::pair<int, int>> reported;
  for (const ShellProgramFailure& failure : Failures()) reported.emplace_back(failure.exitStatus, failure.signal);
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{-1, 15}, {4, 0}}));
  EXPECT_EQ(ZombieChildren(), 0);

  // Stopped, the watch starts again for the next program left running.
  StopShellProgramWatch();
  fs::remove(m_go);
  EXPECT_EQ(RunProgram("sh", WaitThen("exit 2"), {}, 0ms), 0);
  Go();
  ASSERT_TRUE(WaitForShellPrograms(120s));
  EXPECT_EQ(Failures().size(), 3u);
  EXPECT_EQ(ZombieChildren(), 0);
}

// The watch waits for its own programs only: a child that other code
// started keeps its result for that code.
TEST_F(LateProgramTest, OtherChildrenAreLeftToTheirOwner) {
  char sh[] = "sh";
  char dashC[] = "-c";
  char script[] = "exit 3";
  char* argv[] = {sh, dashC, script, nullptr};
  pid_t other = 0;
  ASSERT_EQ(posix_spawnp(&other, "sh", nullptr, nullptr, argv, environ), 0);
  EXPECT_EQ(RunProgram("sh", WaitThen("exit 1"), {}, 0ms), 0);
  Go();
  ASSERT_TRUE(WaitForShellPrograms(120s));
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(Failures().size(), 1u);
}

TEST(ShellLauncherTest, InjectedLauncherTakesTheCallsUntilRemoved) {
  RecordingLauncher fake;
  EXPECT_EQ(SetShellLauncher(&fake), nullptr);
  EXPECT_EQ(GetShellLauncher().Open("/a/b.txt", "/a"), 7);
  EXPECT_EQ(fake.opened, "/a/b.txt");
  EXPECT_EQ(SetShellLauncher(nullptr), &fake);
  EXPECT_NE(&GetShellLauncher(), static_cast<IShellLauncher*>(&fake));
}

TEST(ShellLauncherTest, AddressesAreToldFromPaths) {
  struct Case {
    const char* text;
    bool address;
  };
  const Case cases[] = {
      {"https://example.org/help?x=1", true}, {"file:///tmp/x.html", true},
      {"mailto:someone@example.org", true},   {"svn+ssh://host/repo", true},
      {"/opt/corvala/Corvala.html", false},   {"/home/u/a:b.jpg", false},
      {"C:\\Corvala\\Corvala.html", false}, {"1x:/y", false},
      {"", false},                            {"relative/file.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsShellAddress(c.text), c.address) << c.text;
  // An address is handed on without looking for a file of that name; an
  // empty text is no file.
  CDesktopShellLauncher desktop;
  EXPECT_EQ(desktop.Open("", {}), kShellFileNotFound);
}

TEST(WallpaperSetterTest, StylesAndAnEmptyPath) {
  EXPECT_STREQ(WallpaperOptionOfStyle(0), "wallpaper");
  EXPECT_STREQ(WallpaperOptionOfStyle(1), "centered");
  EXPECT_STREQ(WallpaperOptionOfStyle(2), "stretched");
  EXPECT_STREQ(WallpaperOptionOfStyle(9), "stretched");
  CDesktopWallpaperSetter desktop;
  EXPECT_FALSE(desktop.SetWallpaper("", 1));
}

}  // namespace
