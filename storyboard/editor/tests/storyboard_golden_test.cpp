// The movie editor as the user sees it, against reviewed golden images: the
// editor at its design size with the project settings tab over a project
// of two pictures, a video clip (made by the program's encoder), a
// transition, an effect and a title, with the strip's thumbnails made as
// the program makes them; then each of the other four tabs. A control drawn
// over another, cut off or missing, a tool without its picture or a clip
// without its thumbnail fails.

#include "storyboard/editor/tests/storyboard_editor_fixture.h"

#include <QImage>

#include <algorithm>

#include "mpeg/testing/tone_program_stream.h"
#include "playback/engine/video_clip.h"
#include "playback/titles/clip_title.h"
#include "storyboard/editor/story_tab_makers.h"
#include "storyboard/model/music_list.h"
#include "storyboard/strip/strip_pictures.h"
#include "storyboard/tabs/story_trans_effect_tab.h"
#include "storyboard/thumblist/thumb_list_view.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/program_look.h"

namespace {

namespace fs = std::filesystem;

// The editor's host with the program's strip pictures.
class GoldenHost : public EditorFakeHost {
 public:
    using EditorFakeHost::EditorFakeHost;
    IStripPictureSource* GetStripPictures() override { return &m_pictures; }

 private:
    CStripPictures m_pictures{&MakeProgramClipThumbnail};
};

class StoryboardGoldenTest : public StoryboardEditorTest {
 protected:
    void SetUp() override {
        StoryboardEditorTest::SetUp();
        m_look = std::make_unique<ProgramLookScope>(CORVALA_UI_DIR);
        m_host = std::make_unique<GoldenHost>(m_folder);
        SStoryTabSources sources;
        sources.musicListFile = (m_folder / "AudioAlbum.cfg").string();
        sources.musicProbe = [](const std::string&, int* duration, int* rate) {
            *duration = 185000;
            *rate = 44100;
            return true;
        };
        for (const char* name : {"Morning Harbour.mp3", "Evening Tide.mp3"}) {
            const fs::path music = m_folder / name;
            std::ofstream(music) << "music";
            int duration = 185000;
            int rate = 44100;
            ASSERT_EQ(AppendToAudioAlbumFile(sources.musicListFile, music.string(), &duration, &rate), 1);
        }
        InstallStoryTabs(m_tabs, sources);
    }
    void TearDown() override {
        StoryboardEditorTest::TearDown();
        m_look.reset();
    }

    std::string Picture(const char* name, QColor colour) {
        const fs::path path = m_folder / name;
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "JPEG", 95));
        return path.string();
    }
    // Two seconds of vertical bars made by the program's encoder.
    std::string Video() {
        corvala::testing::ToneStreamSpec spec;
        spec.width = 352;
        spec.height = 288;
        spec.frames = 50;
        const std::vector<std::uint8_t> stream = corvala::testing::EncodeToneProgramStream(
            spec, [&](int, std::uint8_t* y, std::uint8_t*, std::uint8_t*) {
                for (int row = 0; row < spec.height; ++row) {
                    for (int x = 0; x < spec.width; ++x) y[row * spec.width + x] = (x / 44) % 2 ? 220 : 50;
                }
            });
        if (stream.empty()) return {};
        return corvala::testing::WriteTempFile("golden_bars.mpg", stream).string();
    }

    void MakeProject() {
        CStoryProject& project = Project();
        for (const auto& [name, colour] : {std::pair{"harbour.jpg", QColor(200, 80, 50)},
                                           std::pair{"meadow.jpg", QColor(60, 150, 70)}}) {
            auto picture = std::make_unique<CPictureClip>(Picture(name, colour));
            picture->duration = 5000;
            ASSERT_GE(project.InsertClip(std::move(picture), project.GetClipCount()), 0);
        }
        const std::string video = Video();
        ASSERT_FALSE(video.empty());
        auto clip = std::make_unique<CVideoClip>(video, 0, 0);
        ASSERT_TRUE(clip->IsValid());
        clip->duration = 2000;
        ASSERT_GE(project.InsertClip(std::move(clip), project.GetClipCount()), 0);
        AddTransition(20, 1);
        ASSERT_EQ(project.SetClipEffect(1, 21), 1);
        auto title = std::make_unique<CClipTitle>(0);
        title->SetTextLine("Harbour at dawn", 0);
        ASSERT_GE(project.SetClipTitle(0, std::move(title)), 0);
        m_editor->GetStripView()->Reload();
        m_editor->UpdateNextButton();
        PumpPending();
    }

    std::unique_ptr<ProgramLookScope> m_look;
};

TEST_F(StoryboardGoldenTest, TheEditorWithItsProjectTabAndEachOtherTab) {
    // The durations the program starts with.
    m_host->m_settings.Load();
    CreateEditor();
    MakeProject();
    EXPECT_TRUE(WindowMatchesGolden(*m_editor, "storyboard_editor"));

    const struct {
        int tab;
        const char* golden;
    } tabs[] = {{CStoryTabFactory::kMusicTab, "storyboard_music_tab"},
                {CStoryTabFactory::kTransitionTab, "storyboard_transition_tab"},
                {CStoryTabFactory::kEffectTab, "storyboard_effect_tab"},
                {CStoryTabFactory::kTitleTab, "storyboard_title_tab"}};
    for (const auto& shown : tabs) {
        Command(CStoryboardWnd::kProjectTabCommand + static_cast<UINT>(shown.tab));
        // The effect and transition grids play their samples only while
        // shown: stopped at once, they keep the first phase.
        if (CStoryTransEffectTab* grid = GetStoryTransEffectTab(m_editor->GetTab(shown.tab))) {
            ASSERT_NE(grid->GetList(), nullptr);
            grid->GetList()->KillTimer(CThumbListView::kAnimationTimer);
            EXPECT_EQ(grid->GetList()->Grid().GetPhase(), 0);
        }
        EXPECT_TRUE(WindowMatchesGolden(m_editor->GetTab(shown.tab)->Page(), shown.golden)) << shown.golden;
    }
}

}  // namespace
