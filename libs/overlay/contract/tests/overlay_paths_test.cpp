/*
 * Checks that the help path swaps the module's extension and that the profile path follows the
 * user's data folder, using environment variables that the test changes and puts back.
 */
#include "libs/overlay/contract/overlay_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace overlay {
namespace {

TEST(OverlayPaths, HelpBesideTheModuleProfilesInTheUsersDataFolder) {
  EXPECT_EQ(HelpFilePath("/usr/lib/corvala/orlenth.so"), "/usr/lib/corvala/orlenth.HLP");
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const std::string keepData = savedData ? savedData : "";
  const char* savedHome = std::getenv("HOME");
  const std::string keepHome = savedHome ? savedHome : "";
  setenv("HOME", "/home/u", 1);
  struct Case {
    const char* data;
    const char* expected;
  } const cases[] = {
      {"/data", "/data/Brannock/Orlenth/orlenth.PRF"},
      {"", "/home/u/.local/share/Brannock/Orlenth/orlenth.PRF"},
      {"relative", "/home/u/.local/share/Brannock/Orlenth/orlenth.PRF"},
  };
  // An empty or relative data folder counts as unset, so the path falls back to the one below
  // HOME.
  for (const Case& c : cases) {
    setenv("XDG_DATA_HOME", c.data, 1);
    EXPECT_EQ(ProfileFilePath(), c.expected) << c.data;
  }
  // Unset and empty are different states, so a variable that was absent is removed again.
  if (savedData) {
    setenv("XDG_DATA_HOME", keepData.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  setenv("HOME", keepHome.c_str(), 1);
}

}  // namespace
}  // namespace overlay
