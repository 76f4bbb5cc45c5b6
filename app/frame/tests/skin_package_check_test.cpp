// The packages checked at start cover every package of the packed skin
// that a window loads later: a page added without being listed would fail
// only when the user reaches it.

#include "app/frame/skin_package_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "skin/package/skin_requests.h"
#include "skin/package/wui_package.h"

namespace {

namespace fs = std::filesystem;

TEST(SkinPackageCheck, EveryPackageOfTheSkinIsCheckedAtStartButThoseReadOrRefusedOnTheirOwn) {
  std::set<std::string> packed;
  for (const auto& entry : fs::directory_iterator(CORVALA_UI_DIR)) {
    if (entry.path().extension() == ".WUI") packed.insert(entry.path().stem().string());
  }
  // Read by start-up itself (the colours, the main window), or refused
  // alone when opened (the task menu).
  std::set<std::string> expected = packed;
  for (const char* own : {kColoursSection, kMainFrameSection, kTaskMenuSection}) {
    EXPECT_EQ(expected.erase(own), 1u) << own;
  }
  std::set<std::string> checked;
  for (const char* section : GetStartCheckedSkinPackages()) EXPECT_TRUE(checked.insert(section).second) << section;
  EXPECT_EQ(checked, expected);

  SetSkinFolder(CORVALA_UI_DIR);
  std::string failure;
  EXPECT_TRUE(CheckStartCheckedSkinPackages(&failure)) << failure;
}

}  // namespace
