// The web template list: Theme.cfg fixtures (standard and own buttons,
// points with and without a comma, a missing file, ThemeNumber 0) and the
// user templates of RoreDoz.cfg past the built-in album templates.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "export/webalbum/web_template_list.h"
#include "testing/test_support.h"

namespace {

// Replaces the file's whole content. The stream closes on return, so the loader then reads the
// complete text.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class WebTemplateListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sources.themeFile = (dir / "Theme.cfg").string();
    sources.roreDozFile = (dir / "RoreDoz.cfg").string();
    // Widths differ by index (800, 900, 1000, then 0), so an expected point also shows which
    // template's page width was used.
    sources.albumPageWidth = [](int j) { return j == 3 ? 0 : 800 + 100 * j; };
    sources.previousWidth = 97;
    sources.nextWidth = 90;
  }

  bool Load() { return LoadWebTemplateList(sources, list); }

  std::filesystem::path dir = corvala::testing::MakeTempDir("web_templates");
  WebTemplateSources sources;
  WebTemplateList list{4, true};
};

// Template1 has a point with stray spaces and a trailing letter and one without a comma; Template2
// has flags other than 0 and 1.
constexpr char kTheme[] =
    "[Default]\nThemeNumber=3\n"
    "[Template0]\nName=Pop Up\nType=0\nUseStandard=1\nHasDefTitle=1\nBack=1,1\n"
    "[Template1]\nName=Blue Sky\nType=1\nUseStandard=0\nHasDefTitle=0\nBack=10,20\nNext=130 , 21x\nHome=250\n"
    "[Template2]\nName=Film Strip\nType=2\nUseStandard=7\nHasDefTitle=-2\n";

TEST_F(WebTemplateListTest, ReadsEveryTemplateOfThemeCfg) {
  WriteText(sources.themeFile, kTheme);
  sources.builtInNames = {"Pop-up album", "Slide album", "Film album"};
  ASSERT_TRUE(Load());
  ASSERT_EQ(list.GetCount(), 3);

  const CWebTemplate& popup = *list.GetAt(0);
  EXPECT_EQ(popup.name, "Pop Up");
  EXPECT_EQ(popup.displayName, "Pop-up album");
  EXPECT_EQ(popup.type, 0);
  EXPECT_EQ(popup.useStandard, 1);
  EXPECT_EQ(popup.hasDefTitle, 1);
  // Standard points on the 800-pixel page: (W - 2w - 50, 5), (W - w - 40, 5);
  // the file's Back is not read for a standard template.
  EXPECT_EQ(popup.back, (POINT{800 - 2 * 97 - 50, 5}));
  // Next takes its own button width and a margin of 40, giving 670, where Back takes twice the
  // previous width and 50, giving 556.
  EXPECT_EQ(popup.next, (POINT{800 - 90 - 40, 5}));

  const CWebTemplate& slide = *list.GetAt(1);
  EXPECT_EQ(slide.useStandard, 0);
  EXPECT_EQ(slide.hasDefTitle, 0);
  EXPECT_EQ(slide.back, (POINT{10, 20}));
  EXPECT_EQ(slide.next, (POINT{130, 21}));
  EXPECT_EQ(slide.home, (POINT{250, 0}));
  EXPECT_EQ(WebStyleName(slide), "Blue-Sky");

  const CWebTemplate& film = *list.GetAt(2);
  EXPECT_EQ(film.type, 2);
  // UseStandard=7 and HasDefTitle=-2 both come out as 1: a value other than 0 counts as set.
  EXPECT_EQ(film.useStandard, 1);
  EXPECT_EQ(film.hasDefTitle, 1);
  EXPECT_EQ(film.back, (POINT{1000 - 2 * 97 - 50, 5}));
}

TEST_F(WebTemplateListTest, DisplayNameIsTheNamePastTheBuiltInNames) {
  WriteText(sources.themeFile, kTheme);
  // One name for three templates: index 1 lies past the end and falls back to its own Name.
  sources.builtInNames = {"Pop-up album"};
  ASSERT_TRUE(Load());
  EXPECT_EQ(list.GetAt(1)->displayName, "Blue Sky");
}

TEST_F(WebTemplateListTest, MissingFileOrNoTemplatesGivesNoList) {
  struct Case {
    const char* text;  // null: no file
  };
  // The second case has a template section that a ThemeNumber of 0 must hide; the last has its
  // count in a section other than Default.
  for (const Case& c : {Case{nullptr}, Case{"[Default]\nThemeNumber=0\n[Template0]\nName=A\n"},
                        Case{"[Default]\nThemeNumber=-4\n"}, Case{"[Other]\nThemeNumber=2\n"}}) {
    // Clears the previous case's file, so the null case really runs without one; removing a
    // missing file is not an error.
    std::filesystem::remove(sources.themeFile);
    if (c.text != nullptr) WriteText(sources.themeFile, c.text);
    WebTemplateList fresh(4, true);
    EXPECT_FALSE(LoadWebTemplateList(sources, fresh)) << (c.text ? c.text : "(no file)");
    EXPECT_EQ(fresh.GetCount(), 0);
  }
}

TEST_F(WebTemplateListTest, UserTemplatesPastTheBuiltInOnesAreStandardSlides) {
  WriteText(sources.themeFile, "[Default]\nThemeNumber=2\n[Template0]\nName=A\n[Template1]\nName=B\n");
  // Slot 2 as RoreDoz.cfg names it with two digits, slot 3 as the album
  // template dialog writes it.
  WriteText(sources.roreDozFile,
            "[Default]\nTemplateNumber=4\n[Template02]\nNAME=Holiday\n[Template3]\nName=Garden party\n");
  sources.builtInNames = {"A album", "B album"};
  // Slots 2 and 3 lie past ThemeNumber=2 and below this count. The count comes from here, not from
  // TemplateNumber: the loop below lowers it while the file still says 4, and gets no user
  // templates.
  sources.albumTemplateCount = 4;
  ASSERT_TRUE(Load());
  ASSERT_EQ(list.GetCount(), 4);
  const CWebTemplate& holiday = *list.GetAt(2);
  // The file spells this key NAME, so key case must not matter.
  EXPECT_EQ(holiday.name, "Holiday");
  EXPECT_EQ(holiday.displayName, "Holiday");
  EXPECT_EQ(holiday.type, 1);
  EXPECT_EQ(holiday.useStandard, 1);
  EXPECT_EQ(holiday.hasDefTitle, 1);
  EXPECT_EQ(holiday.back, (POINT{1000 - 2 * 97 - 50, 5}));
  EXPECT_EQ(holiday.next, (POINT{1000 - 90 - 40, 5}));
  const CWebTemplate& garden = *list.GetAt(3);
  EXPECT_EQ(garden.name, "Garden party");
  // Album template 3 has no page width: the points work from 0.
  EXPECT_EQ(garden.back, (POINT{-2 * 97 - 50, 5}));

  // Without a configuration, or with no more templates than icons, none.
  for (int count : {-1, 2}) {
    sources.albumTemplateCount = count;
    WebTemplateList fresh(4, true);
    // Having no user templates is not a failure: the two of Theme.cfg still load.
    ASSERT_TRUE(LoadWebTemplateList(sources, fresh));
    EXPECT_EQ(fresh.GetCount(), 2) << count;
  }
}

TEST(WebPointTest, ReadsAsFarAsNumbersRead) {
  struct Case {
    const char* text;
    POINT point;
  };
  // Each half reads as a leading integer: spaces before it are skipped, reading stops at the first
  // other character, and no digits give 0. Values out of range are held at the 32-bit limits.
  const Case cases[] = {{"10,20", {10, 20}},   {" 7 , -3", {7, -3}}, {"12", {12, 0}},
                        {",9", {0, 9}},        {"a,b", {0, 0}},      {"5,6,7", {5, 6}},
                        {"99999999999,-99999999999", {2147483647, -2147483647 - 1}}, {"", {0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(ParseWebPoint(c.text), c.point) << c.text;
}

}  // namespace
