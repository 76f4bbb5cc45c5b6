// The program's web templates as the build writes them: Theme.cfg read
// through the profile calls names one template per shipped album
// template, and every file the pages of each template refer to is there.

#include <gtest/gtest.h>

#include <algorithm>

#include "export/webalbum/tests/web_album_test_support.h"
#include "platform/win/profile.h"
#include "testing/test_support.h"
#include "tools/web_template_maker/web_template_files.h"

using namespace webalbum_test;

namespace {

TEST(WebTemplateFolderTest, ThemeCfgAndTheFilesThePagesName) {
  const fs::path root = corvala::testing::MakeTempDir("webtemplatefolder");
  ASSERT_TRUE(WriteWebTemplateFolder(root.string()));
  const std::string theme = (root / "Theme.cfg").string();
  const int count = static_cast<int>(GetPrivateProfileInt("Default", "ThemeNumber", 0, theme.c_str()));
  ASSERT_EQ(count, 4);

  struct Expected {
    const char* name;
    int type;
    int useStandard;
  };
  // The shipped album templates in their order, and the layouts they get:
  // pop-up, slide with buttons of its own, frames, slide.
  const Expected expected[] = {
      {"One Photo", 0, 1}, {"Two Photos", 1, 0}, {"Four Photos", 2, 1}, {"Six Photos", 1, 1}};
  for (int i = 0; i < count; ++i) {
    const std::string section = "Template" + std::to_string(i);
    char name[260] = {};
    GetPrivateProfileString(section.c_str(), "Name", "", name, sizeof name, theme.c_str());
    EXPECT_STREQ(name, expected[i].name);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt(section.c_str(), "Type", -1, theme.c_str())), expected[i].type);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt(section.c_str(), "UseStandard", -1, theme.c_str())),
              expected[i].useStandard);
    EXPECT_EQ(GetPrivateProfileInt(section.c_str(), "HasDefTitle", -1, theme.c_str()), 1u);
    if (expected[i].useStandard == 0) {
      std::string style = name;
      std::replace(style.begin(), style.end(), ' ', '-');
      for (const char* key : {"Back", "Next", "Home"}) {
        char point[64] = {};
        GetPrivateProfileString(section.c_str(), key, "", point, sizeof point, theme.c_str());
        EXPECT_NE(std::string(point).find(','), std::string::npos) << key;
      }
      for (const char* suffix : {"Back_normal.jpg", "Next_normal.jpg"}) {
        EXPECT_GT(MeanLevel(root / "style_thumb" / style / (style + suffix)), 0.0) << suffix;
      }
    }
  }

  // What every pop-up and slide album, and every frames album, receives.
  for (const char* picture : {"previous.jpg", "next.jpg", "stop.jpg", "close.jpg"}) {
    EXPECT_GT(MeanLevel(root / "style_thumb/Common" / picture), 0.0) << picture;
  }
  for (const char* picture : {"previous.jpg", "next.jpg"}) {
    EXPECT_GT(MeanLevel(root / "style_film" / picture), 0.0) << picture;
  }
  for (const char* folder : {"style_thumb/Common", "style_film"}) {
    EXPECT_EQ(ReadText(root / folder / "x.gif").substr(0, 6), "GIF89a");
  }
  const std::string script = ReadText(root / "style_thumb/Common/StyleThumb.js");
  for (const char* function : {"function showImage(", "function Start(", "function Click(", "function Stop("}) {
    EXPECT_NE(script.find(function), std::string::npos) << function;
  }
}

}  // namespace
