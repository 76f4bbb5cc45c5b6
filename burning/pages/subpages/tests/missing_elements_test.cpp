// Sections that lack one element the pages need: a skin packed from the
// sub-pages' source with one element taken out of each of several sections.
// A page without a place for a control it must make is not created; a
// General page missing a label's place stops drawing there; the MPV page
// without the music edit's place keeps its AddPlayer button as the skin
// starts it.

#include <sstream>
#include <string>

#include "burning/pages/subpages/cd_text_pages.h"
#include "burning/pages/subpages/file_info_pages.h"
#include "burning/pages/subpages/general_pages.h"
#include "burning/pages/subpages/mpv_general_page.h"
#include "burning/pages/subpages/slide_show_page.h"
#include "burning/pages/subpages/tests/sub_page_fixture.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// The element taken out of each section.
struct Removal {
  const char* section;
  const char* element;
};
constexpr Removal kRemovals[] = {
    {"CreateDataCDGeneral", "Rect_TypeTitle"},
    {"CreateMPVGeneral", "Rect_BkMusicEdit"},
    {"CreateAudioCDAudio", "Rect_CodeEdit"},
    {"CreateEnhanceAudio", "WriteCDText"},
    {"CreateMPVFileInfo", "Rect_DescriptionEdit"},
    {"CreateHighMATFileInfo", "Rect_FileNameCombo"},
    {"CreateHighMATSlideShow", "Rect_TransitionCombo"},
};

class MissingElementsTest : public SubPageTest {
 protected:
  static void SetUpTestSuite() {
    SubPageTest::SetUpTestSuite();
    s_folder = corvala::testing::MakeTempDir("subpages-skin");
    std::ifstream in(fs::path(CORVALA_SKIN_SOURCE_DIR) / "write_sub_pages.skin");
    std::stringstream source;
    source << in.rdbuf();
    std::string text = source.str();
    for (const Removal& r : kRemovals) {
      const std::size_t section = text.find(std::string("section ") + r.section + " ");
      ASSERT_NE(section, std::string::npos) << r.section;
      const std::size_t line = text.find(std::string(" ") + r.element + " ", section);
      ASSERT_NE(line, std::string::npos) << r.element;
      const std::size_t start = text.rfind('\n', line) + 1;
      text.erase(start, text.find('\n', line) + 1 - start);
    }
    const fs::path modified = s_folder / "write_sub_pages.skin";
    std::ofstream(modified) << text;
    const fs::path sources(CORVALA_SKIN_SOURCE_DIR);
    ASSERT_EQ(corvala::testing::RunProcess(CORVALA_SKIN_PACKER,
                                           {"--out", (s_folder / "UI").string(), (sources / "palette.skin").string(),
                                            (sources / "tasks.skin").string(), modified.string()}),
              0);
    SetSkinFolder((s_folder / "UI").string());
    FlushWuiPackageCache();
  }
  static void TearDownTestSuite() {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    fs::remove_all(s_folder);
    SubPageTest::TearDownTestSuite();
  }
  static int DarkPixels(const QImage& image, const RECT& rect) {
    int dark = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    }
    return dark;
  }

  static fs::path s_folder;
};

fs::path MissingElementsTest::s_folder;

TEST_F(MissingElementsTest, PagesWithoutAPlaceForTheirControlsAreNotCreated) {
  auto audio = MakeProject(kBurnKindAudioCd);
  auto mpv = MakeProject(kBurnKindMpv);
  auto highMat = MakeProject(kBurnKindHighMat);
  CCreateAudioCDAudio noCode(*audio);
  EXPECT_FALSE(Create(noCode));
  CCreateEnhanceAudio noSwitch(*audio);
  EXPECT_FALSE(Create(noSwitch));
  EXPECT_EQ(noSwitch.GetCdTextCtrl(), nullptr);
  noSwitch.SaveToProject();  // without a controller: nothing
  CCreateMPVFileInfo noDescription(*mpv);
  EXPECT_FALSE(Create(noDescription));
  CCreateHighMATFileInfo noList(*highMat);
  EXPECT_FALSE(Create(noList));
  CCreateHighMATSlideShow noTransitions(*highMat);
  EXPECT_FALSE(Create(noTransitions));
  // The sections that lack nothing the pages need still make pages.
  CCreateMixModeCDAudio mixed(*audio);
  EXPECT_TRUE(Create(mixed));
}

TEST_F(MissingElementsTest, GeneralPageStopsDrawingAtTheMissingLabel) {
  auto project = MakeProject(kBurnKindData);
  CCreateDataCDGeneral page(*project);
  ASSERT_TRUE(Create(page));
  const QImage image = Grab(page);
  RECT heading{}, type{}, value{};
  ASSERT_TRUE(page.GetLayout().FindRect("Rect_GeneralInfo", &heading));
  ASSERT_TRUE(page.GetLayout().FindRect("Rect_Type", &type));
  ASSERT_TRUE(page.GetLayout().FindRect("Rect_DataWritten", &value));
  EXPECT_GT(DarkPixels(image, heading), 10);
  EXPECT_EQ(DarkPixels(image, type), 0);
  EXPECT_EQ(DarkPixels(image, value), 0);
}

TEST_F(MissingElementsTest, MpvPageWithoutTheMusicEditLeavesAddPlayerAsTheSkinStartsIt) {
  Write("p/MPVPlayer/player.htm", "x");
  const std::string program = (m_dir / "p").string();
  auto project = MakeProject(kBurnKindMpv);
  CCreateMPVGeneral page(*project, program);
  ASSERT_TRUE(Create(page));
  ASSERT_NE(page.GetMusicEdit(), nullptr);
  EXPECT_EQ(page.GetMusicEdit()->GetSafeHwnd(), nullptr);
  auto* button = dynamic_cast<CGraphButton*>(page.GetLayout().FindButton("AddPlayer"));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->GetCheck());
  EXPECT_EQ(page.GetAddPlayer(), 1);
  // The first click sets the flag to 0 and leaves the button unticked.
  page.SendMessage(WM_COMMAND, CCreateMPVGeneral::kAddPlayerId, 0);
  EXPECT_EQ(page.GetAddPlayer(), 0);
  EXPECT_FALSE(button->GetCheck());
  page.SaveToProject();
  EXPECT_EQ(Mpv(*project).GetPlayerFile(), "");
  page.SendMessage(WM_COMMAND, CCreateMPVGeneral::kAddPlayerId, 0);
  EXPECT_TRUE(button->GetCheck());
  page.SaveToProject();
  EXPECT_EQ(Mpv(*project).GetPlayerFile(), PathJoin(program, "MPVPlayer/player.htm"));
}

}  // namespace
