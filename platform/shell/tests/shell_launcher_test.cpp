// The shell stand-ins apart from the desktop: running programs and their
// results, a missing file, the wallpaper styles and the injection.

#include <gtest/gtest.h>

#include "platform/shell/shell_launcher.h"
#include "platform/shell/wallpaper_setter.h"

namespace {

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
