// The editor with its five real tabs installed as the program installs
// them: each tab shown by its command at the tabs' place, Repeat of the
// transition and effect tabs behind GetRepeatState, the Show... calls
// reaching the tabs, the pending music taken from the music tab and the
// music list read again after a load.

#include "storyboard/editor/tests/storyboard_editor_fixture.h"

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <fstream>
#include <map>

#include "imaging/model/image_buffer.h"
#include "playback/engine/video_clip.h"
#include "playback/titles/clip_title.h"
#include "skin/pages/graph_element.h"
#include "storyboard/editor/story_music_tab.h"
#include "storyboard/editor/story_settings_tab.h"
#include "storyboard/editor/story_tab_makers.h"
#include "storyboard/model/music_list.h"
#include "storyboard/render/output_presets.h"
#include "storyboard/tabs/story_effect_tab.h"
#include "storyboard/tabs/story_title_tab.h"
#include "storyboard/tabs/story_transition_tab.h"
#include "storyboard/thumblist/thumb_list_view.h"

// Adds the program's own tabs to the fixture, plus helpers that press a tab's buttons and read the
// selection of its grid.
class RealTabsEditorTest : public StoryboardEditorTest {
 protected:
    void SetUp() override {
        // Has to come first: it makes m_folder, where the music list file goes.
        StoryboardEditorTest::SetUp();
        SStoryTabSources sources;
        sources.musicListFile = (m_folder / "AudioAlbum.cfg").string();
        // Gives every file four seconds at 44100 Hz, so the tests can use small text files as
        // songs.
        sources.musicProbe = [](const std::string&, int* duration, int* rate) {
            *duration = 4000;
            *rate = 44100;
            return true;
        };
        // Fills the factory before a test calls CreateEditor, which hands the editor its address.
        InstallStoryTabs(m_tabs, sources);
    }
    void TabCommand(int tab, int id) {
        // Goes to the tab's own page, while Command goes to the editor window; a tab's button ids
        // mean something only on its page.
        m_editor->GetTab(tab)->Page().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    CStoryTransEffectTab* TransEffect(int tab) { return GetStoryTransEffectTab(m_editor->GetTab(tab)); }
    // Empty when nothing or more than one item is selected, so a match with a label also proves
    // that it is the only selection. Use it only for the transition and effect tabs, since the
    // grid is reached without a null check.
    std::string SelectedLabel(int tab) {
        CThumbListView* list = TransEffect(tab)->GetList();
        const auto selected = list->Grid().GetSelectedItems();
        return selected.size() == 1 ? selected.front()->label : std::string();
    }
};

TEST_F(RealTabsEditorTest, EveryTabIsTheRealOneShownByItsCommandAtTheTabsPlace) {
    CreateEditor();
    EXPECT_NE(GetStorySettingsTab(m_editor->GetTab(CStoryTabFactory::kProjectTab)), nullptr);
    EXPECT_NE(GetStoryMusicTab(m_editor->GetTab(CStoryTabFactory::kMusicTab)), nullptr);
    // Both grid tabs come back as the same base type, so only the cast tells whether the
    // transition and effect tabs sit in their own places.
    EXPECT_NE(dynamic_cast<CStoryTransitionTab*>(TransEffect(CStoryTabFactory::kTransitionTab)), nullptr);
    EXPECT_NE(dynamic_cast<CStoryEffectTab*>(TransEffect(CStoryTabFactory::kEffectTab)), nullptr);
    EXPECT_NE(GetStoryTitleTab(m_editor->GetTab(CStoryTabFactory::kTitleTab)), nullptr);

    RECT place{};
    ASSERT_TRUE(m_editor->GetLayout().FindRect("TabSettingRect", &place));
    // Tab 0 comes last, so the project tab is also checked when it returns after another tab was
    // shown.
    for (int chosen : {2, 3, 4, 1, 0}) {
        SCOPED_TRACE(chosen);
        // The tab commands follow each other in tab order, so tab 3 is kProjectTabCommand + 3.
        Command(CStoryboardWnd::kProjectTabCommand + static_cast<UINT>(chosen));
        EXPECT_EQ(m_editor->GetCurrentTab(), chosen);
        for (int i = 0; i < CStoryTabFactory::kTabCount; ++i) {
            CGraphWnd& page = m_editor->GetTab(i)->Page();
            // All tabs are checked after each command: with 3 chosen, tab 3 must be visible and
            // enabled and the other ones neither. A hidden page left enabled fails as well. The
            // comparison with FALSE turns BOOL into a bool that can be compared with i == chosen.
            EXPECT_EQ(page.IsWindowVisible() != FALSE, i == chosen);
            EXPECT_EQ(page.IsWindowEnabled() != FALSE, i == chosen);
        }
        // Every section is as large as the tabs' place, so the tabs line up.
        const RECT shown = ChildRectInParent(&m_editor->GetTab(chosen)->Page());
        EXPECT_EQ(shown.left, place.left);
        EXPECT_EQ(shown.top, place.top);
        EXPECT_EQ(shown.Width(), place.Width());
        EXPECT_EQ(shown.Height(), place.Height());
    }
}

TEST_F(RealTabsEditorTest, RepeatStateFollowsTheShownTransitionOrEffectTab) {
    CreateEditor();
    AddPictures(2);
    Command(CStoryboardWnd::kTransitionTabCommand);
    EXPECT_EQ(m_editor->GetRepeatState(), 0);
    // A click on Repeat toggles the box, here from off to on, and the line after next checks that
    // the project settings follow it.
    TabCommand(CStoryTabFactory::kTransitionTab, CStoryTransitionTab::kRepeatId);
    EXPECT_EQ(m_editor->GetRepeatState(), 1);
    EXPECT_TRUE(m_host->m_settings.TransitionRepeat);
    // The effect tab has its own box.
    Command(CStoryboardWnd::kEffectTabCommand);
    // The transition box is still on at this point, so 0 shows that the answer comes from the
    // effect tab's own box.
    EXPECT_EQ(m_editor->GetRepeatState(), 0);
    TabCommand(CStoryTabFactory::kEffectTab, CStoryEffectTab::kRepeatId);
    EXPECT_EQ(m_editor->GetRepeatState(), 1);
    // Other tabs answer 0 whatever the boxes say.
    for (UINT other : {CStoryboardWnd::kTitleTabCommand, CStoryboardWnd::kMusicTabCommand,
                       CStoryboardWnd::kProjectTabCommand}) {
        // Both boxes are on while these tabs are shown, so a state left over from either one would
        // give 1.
        Command(other);
        EXPECT_EQ(m_editor->GetRepeatState(), 0);
    }
    Command(CStoryboardWnd::kTransitionTabCommand);
    // Also proves that the box survived the tab changes: it was on, so one click turns it off. Had
    // it been reset, the same click would turn it on and the answer would be 1.
    TabCommand(CStoryTabFactory::kTransitionTab, CStoryTransitionTab::kRepeatId);
    EXPECT_EQ(m_editor->GetRepeatState(), 0);
}

TEST_F(RealTabsEditorTest, ShowCallsReachTheTabs) {
    CreateEditor();
    AddPictures(3);
    AddTransition(20, 1);
    ASSERT_EQ(Project().SetClipEffect(2, 21), 1);
    auto title = std::make_unique<CClipTitle>(0);
    title->SetTextLine("Harbour at dawn", 0);
    // The project takes the title over, so its text has to be set before this call.
    ASSERT_GE(Project().SetClipTitle(1, std::move(title)), 0);

    m_editor->ShowTransitionFor(1);
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kTransitionTab);
    // Type 20, inserted above, is the item labelled "Fade"; the check depends on that label as
    // well as on the type.
    EXPECT_EQ(SelectedLabel(CStoryTabFactory::kTransitionTab), "Fade");
    m_editor->ShowEffectFor(2);
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kEffectTab);
    // Effect 21 is the one set on clip 2 above.
    EXPECT_EQ(SelectedLabel(CStoryTabFactory::kEffectTab), "Sepia Tone");
    m_editor->ShowTitleTab(1, true);
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kTitleTab);
    CStoryTitleTab* titles = GetStoryTitleTab(m_editor->GetTab(CStoryTabFactory::kTitleTab));
    // Shows that the tab was filled from the title of clip 1, not merely brought to the front.
    EXPECT_EQ(titles->GetLine1(), "Harbour at dawn");
}

TEST_F(RealTabsEditorTest, PendingMusicComesFromTheMusicTabAndALoadReadsItsListAgain) {
    CreateEditor();
    AddPictures(2);
    CStoryMusicTab* music = GetStoryMusicTab(m_editor->GetTab(CStoryTabFactory::kMusicTab));
    const std::filesystem::path song = m_folder / "song.mp3";
    std::ofstream(song) << "music";
    const int duration = 4000;
    const int rate = 44100;
    ASSERT_EQ(music->GetMusicList().AddFile(song.string(), true, &duration, &rate), 1);
    // Set by hand, since the song went straight into the list and not through the tab's buttons.
    // ApplyPendingMusic is then expected to clear the flag and put the song on the music track.
    Project().SetMusicListChanged(true);
    m_editor->ApplyPendingMusic();
    EXPECT_FALSE(Project().IsMusicListChanged());
    ASSERT_NE(Project().GetTrackElement(CStoryProject::kMusicTrack, 0), nullptr);

    // A project saved with that music, another song added to the tab's list
    // only, the project loaded again: the tab shows the loaded music.
    const std::string file = (m_folder / "music.mws").string();
    // The same path that SetUp gave to the tabs, so the project and the music tab work with one
    // list file.
    Project().SetMusicListFile((m_folder / "AudioAlbum.cfg").string());
    // The project has a probe of its own, apart from the tabs' one; song.mp3 holds only text, so
    // its length and rate must come from here.
    Project().SetMusicProbe([](const std::string&, int* ms, int* hz) {
        *ms = 4000;
        *hz = 44100;
        return true;
    });
    ASSERT_EQ(Project().SaveProjectFile(file), 1);
    const std::filesystem::path other = m_folder / "other.mp3";
    std::ofstream(other) << "music";
    // Added after the save, so the project file doesn't know this song. If the tab kept its old
    // list after the load, it would still contain it and the last check would fail.
    ASSERT_EQ(music->GetMusicList().AddFile(other.string(), true, &duration, &rate), 1);
    ASSERT_EQ(Project().LoadProjectFile(file), 1);
    EXPECT_TRUE(music->GetMusicList().Contains(song.string()));
    EXPECT_FALSE(music->GetMusicList().Contains(other.string()));
}

// The mean brightness of every frame the project gives as the movie render
// pulls them (Update, then RenderFrame to the end), by the frame's time.
std::map<int, double> RenderedBrightness(CStoryProject& project) {
    COutputPreset preset{};
    // The preset decides the frame size and rate; the buffer and the call limit below are both
    // derived from it.
    MakeCifPreset(&preset, true, 0);
    const int width = static_cast<int>(preset.width), height = static_cast<int>(preset.height);
    std::map<int, double> shown;
    const int length = project.GetDuration();
    project.Open(0, &preset, 0, 0, nullptr, nullptr);
    // An empty map means that the render didn't start; the caller asserts that it isn't empty.
    if (project.Start(0, 0, 1, 1) <= 0) return shown;
    project.Seek(0);
    CImageBuffer frame(width, height, 32);
    std::vector<BYTE> audio(1 << 16);
    // Sets the bound for the loop: a 4000 ms movie at 25 frames a second gives 100 + 2 = 102, so
    // at most 408 calls. The factor of four leaves room for calls that bring sound but no picture,
    // and the limit ends a render that never reports its end.
    const int frames = static_cast<int>(length / 1000.0 * preset.frameRate) + 2;
    for (int calls = 0; calls < 4 * frames; ++calls) {
        int produced = 0, audioBytes = 0, reserved = 0, timeMs = 0, unchanged = 0, interval = 0;
        project.Update();
        const int rendered = project.RenderFrame(&frame, &produced, audio.data(), static_cast<int>(audio.size()),
                                                 &audioBytes, &reserved, &timeMs, &unchanged, &interval);
        // A call with sound but no picture goes on; an error, or a call with neither, ends the
        // loop.
        if (rendered < 0 || (!produced && audioBytes <= 0)) break;
        if (produced) {
            const BYTE* bits = frame.GetBits();
            // Rows are stepped by the signed pitch and not by width * 4, so padded rows are read
            // correctly.
            const std::int64_t pitch = frame.GetPitch();
            double sum = 0;
            for (int y = 0; y < height; ++y) {
                const BYTE* row = bits + y * pitch;
                // Averages the first three bytes of each four-byte pixel and skips the fourth. The
                // order of the colours doesn't matter for the mean: a grey of 20 gives 20.
                for (int x = 0; x < width; ++x) sum += (row[4 * x] + row[4 * x + 1] + row[4 * x + 2]) / 3.0;
            }
            // Keyed by time, so the caller walks the frames in time order; a second frame with the
            // same time replaces the first.
            shown[timeMs] = sum / (static_cast<double>(width) * height);
        }
        if (timeMs >= length) break;
    }
    project.Close();
    return shown;
}

// A dark and a bright clip (pictures, or an MPEG-2 video clip made by
// ffmpeg): "Fade" put between all clips with Repeat on and Add on the
// transition tab, as the user does. The movie's frames at the cut mix both
// clips: half way through the brightness lies between the two, and no frame
// jumps from one to the other.
TEST_F(RealTabsEditorTest, ATransitionAddedWithRepeatMixesBothClipsInTheMovie) {
    struct Case {
        const char* name;
        bool firstIsVideo;
        bool secondIsVideo;
    };
    const Case cases[] = {{"two pictures", false, false}, {"picture then video", false, true},
                          {"video then picture", true, false}};
    m_host->m_settings.Load();  // the settings a new user has
    CreateEditor();
    // Numbers the files across all cases, so no case reads a clip that an earlier one wrote.
    int made = 0;
    // Makes a three-second clip of one grey level and gives null on any failure, which the ASSERT
    // after the two calls reports.
    const auto clipOf = [&](int level, bool video) -> std::unique_ptr<CTimelineElement> {
        const std::filesystem::path file =
            m_folder / ("solid" + std::to_string(made++) + (video ? ".mpg" : ".jpg"));
        if (video) {
            // Only two levels exist for video: 230 is 0xE6 and 20 is 0x14, the same greys as the
            // pictures get. Another level would silently become one of these.
            const std::string colour = "color=c=0x" + std::string(level > 128 ? "E6E6E6" : "141414") +
                                       ":s=352x288:r=25";
            const std::string command = "ffmpeg -v error -y -f lavfi -i '" + colour +
                                        "' -t 3 -c:v mpeg2video -q:v 2 -f mpeg '" + file.string() + "'";
            if (std::system(command.c_str()) != 0) return nullptr;
            auto clip = std::make_unique<CVideoClip>(file.string(), 0, 3000);
            if (!clip->IsValid()) return nullptr;
            // The trim spans the whole three seconds that ffmpeg wrote, matching the duration set
            // next.
            clip->SetTrim(0, 3000);
            clip->duration = 3000;
            return clip;
        }
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(level, level, level));
        if (!image.save(QString::fromStdString(file.string()), "JPG", 95)) return nullptr;
        auto picture = std::make_unique<CPictureClip>(file.string());
        picture->duration = 3000;
        return picture;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without ffmpeg only the cases with a video are passed over; the two pictures are still
        // tested.
        if ((c.firstIsVideo || c.secondIsVideo) && !corvala::testing::HaveTool("ffmpeg")) continue;
        CStoryProject& project = Project();
        project.Clear();
        auto first = clipOf(20, c.firstIsVideo);
        auto second = clipOf(230, c.secondIsVideo);
        ASSERT_TRUE(first && second);
        ASSERT_GE(project.InsertClip(std::move(first), 0), 0);
        ASSERT_GE(project.InsertClip(std::move(second), 1), 0);
        // The clips went into the project directly, so the strip has to be told before the tab
        // works on them.
        m_editor->GetStripView()->Reload();
        PumpPending();

        Command(CStoryboardWnd::kTransitionTabCommand);
        auto* transitions = dynamic_cast<CStoryTransitionTab*>(TransEffect(CStoryTabFactory::kTransitionTab));
        ASSERT_NE(transitions, nullptr);
        // The click toggles, and Repeat may already be on from the loaded settings; an
        // unconditional click could turn it off.
        if (!transitions->GetRepeat()) TabCommand(CStoryTabFactory::kTransitionTab, CStoryTransitionTab::kRepeatId);
        ASSERT_EQ(transitions->GetRepeat(), 1);
        transitions->SelectTransition(20);
        TabCommand(CStoryTabFactory::kTransitionTab, CStoryTransitionTab::kAddId);
        PumpPending();
        // The second clip holds the index of the transition leading into it on the transition
        // track; a negative value means that Add put none there.
        const int between = project.GetClip(1)->inTransition;
        ASSERT_GE(between, 0);
        const auto* fade =
            dynamic_cast<const CTransitionClip*>(project.GetTrackElement(CStoryProject::kTransitionTrack, between));
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->GetType(), 20);
        const int from = fade->start, to = fade->start + fade->duration;
        // The checks below need several frames inside the transition: at 25 a second, 200 ms hold
        // about five.
        ASSERT_GT(to - from, 200);

        const std::map<int, double> shown = RenderedBrightness(project);
        ASSERT_FALSE(shown.empty());
        // Brightness is never negative, so -1 marks a value not found yet.
        double before = -1, after = -1, middle = -1;
        double largestStep = 0, last = -1;
        for (const auto& [ms, level] : shown) {
            // Overwritten by each match, so it ends as the last frame in its window, while the
            // next two keep their first match. With a fade from 2000 to 3000 ms, before comes from
            // between 1200 and 1900, after from between 3100 and 3800, and middle is the first
            // frame at or after 2500. The 100 ms margins keep frames at the edges of the fade out
            // of the plain levels.
            if (ms < from - 100 && ms > from - 800) before = level;
            if (ms > to + 100 && ms < to + 800 && after < 0) after = level;
            if (middle < 0 && ms >= (from + to) / 2) middle = level;
            // The previous frame may lie before the fade, so a jump on its very first frame is
            // counted too.
            if (ms >= from && ms <= to && last >= 0) largestStep = std::max(largestStep, std::abs(level - last));
            last = level;
        }
        ASSERT_GE(before, 0);
        ASSERT_GE(after, 0);
        ASSERT_GE(middle, 0);
        // Wide limits around the 20 and 230 the clips were made with, since JPEG and MPEG coding
        // and colour conversion shift the levels a little.
        EXPECT_LT(before, 60);
        EXPECT_GT(after, 190);
        // Half way through, a mix of the two, far from either clip.
        EXPECT_GT(middle, before + 50) << "at " << (from + to) / 2 << " ms";
        // With plain levels of 20 and 230 the middle must lie between 70 and 180; an even mix
        // would be 125.
        EXPECT_LT(middle, after - 50) << "at " << (from + to) / 2 << " ms";
        // A hard cut is one step of the whole difference.
        EXPECT_LT(largestStep, (after - before) / 2);
        // Repeat off again for the next case.
        TabCommand(CStoryTabFactory::kTransitionTab, CStoryTransitionTab::kRepeatId);
    }
}
