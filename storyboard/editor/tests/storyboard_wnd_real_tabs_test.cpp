// The editor with its five real tabs installed as the program installs
// them: each tab shown by its command at the tabs' place, Repeat of the
// transition and effect tabs behind GetRepeatState, the Show... calls
// reaching the tabs, the pending music taken from the music tab and the
// music list read again after a load.

#include "storyboard/editor/tests/storyboard_editor_fixture.h"

#include <fstream>

#include "playback/titles/clip_title.h"
#include "skin/pages/graph_element.h"
#include "storyboard/editor/story_music_tab.h"
#include "storyboard/editor/story_settings_tab.h"
#include "storyboard/editor/story_tab_makers.h"
#include "storyboard/model/music_list.h"
#include "storyboard/tabs/story_effect_tab.h"
#include "storyboard/tabs/story_title_tab.h"
#include "storyboard/tabs/story_transition_tab.h"
#include "storyboard/thumblist/thumb_list_view.h"

class RealTabsEditorTest : public StoryboardEditorTest {
 protected:
    void SetUp() override {
        StoryboardEditorTest::SetUp();
        SStoryTabSources sources;
        sources.musicListFile = (m_folder / "AudioAlbum.cfg").string();
        sources.musicProbe = [](const std::string&, int* duration, int* rate) {
            *duration = 4000;
            *rate = 44100;
            return true;
        };
        InstallStoryTabs(m_tabs, sources);
    }
    void TabCommand(int tab, int id) {
        m_editor->GetTab(tab)->Page().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    CStoryTransEffectTab* TransEffect(int tab) { return GetStoryTransEffectTab(m_editor->GetTab(tab)); }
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
    EXPECT_NE(dynamic_cast<CStoryTransitionTab*>(TransEffect(CStoryTabFactory::kTransitionTab)), nullptr);
    EXPECT_NE(dynamic_cast<CStoryEffectTab*>(TransEffect(CStoryTabFactory::kEffectTab)), nullptr);
    EXPECT_NE(GetStoryTitleTab(m_editor->GetTab(CStoryTabFactory::kTitleTab)), nullptr);

    RECT place{};
    ASSERT_TRUE(m_editor->GetLayout().FindRect("TabSettingRect", &place));
    for (int chosen : {2, 3, 4, 1, 0}) {
        SCOPED_TRACE(chosen);
        Command(CStoryboardWnd::kProjectTabCommand + static_cast<UINT>(chosen));
        EXPECT_EQ(m_editor->GetCurrentTab(), chosen);
        for (int i = 0; i < CStoryTabFactory::kTabCount; ++i) {
            CGraphWnd& page = m_editor->GetTab(i)->Page();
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
    TabCommand(CStoryTabFactory::kTransitionTab, CStoryTransitionTab::kRepeatId);
    EXPECT_EQ(m_editor->GetRepeatState(), 1);
    EXPECT_TRUE(m_host->m_settings.TransitionRepeat);
    // The effect tab has its own box.
    Command(CStoryboardWnd::kEffectTabCommand);
    EXPECT_EQ(m_editor->GetRepeatState(), 0);
    TabCommand(CStoryTabFactory::kEffectTab, CStoryEffectTab::kRepeatId);
    EXPECT_EQ(m_editor->GetRepeatState(), 1);
    // Other tabs answer 0 whatever the boxes say.
    for (UINT other : {CStoryboardWnd::kTitleTabCommand, CStoryboardWnd::kMusicTabCommand,
                       CStoryboardWnd::kProjectTabCommand}) {
        Command(other);
        EXPECT_EQ(m_editor->GetRepeatState(), 0);
    }
    Command(CStoryboardWnd::kTransitionTabCommand);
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
    ASSERT_GE(Project().SetClipTitle(1, std::move(title)), 0);

    m_editor->ShowTransitionFor(1);
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kTransitionTab);
    EXPECT_EQ(SelectedLabel(CStoryTabFactory::kTransitionTab), "Fade");
    m_editor->ShowEffectFor(2);
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kEffectTab);
    EXPECT_EQ(SelectedLabel(CStoryTabFactory::kEffectTab), "Sepia Tone");
    m_editor->ShowTitleTab(1, true);
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kTitleTab);
    CStoryTitleTab* titles = GetStoryTitleTab(m_editor->GetTab(CStoryTabFactory::kTitleTab));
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
    Project().SetMusicListChanged(true);
    m_editor->ApplyPendingMusic();
    EXPECT_FALSE(Project().IsMusicListChanged());
    ASSERT_NE(Project().GetTrackElement(CStoryProject::kMusicTrack, 0), nullptr);

    // A project saved with that music, another song added to the tab's list
    // only, the project loaded again: the tab shows the loaded music.
    const std::string file = (m_folder / "music.mws").string();
    Project().SetMusicListFile((m_folder / "AudioAlbum.cfg").string());
    Project().SetMusicProbe([](const std::string&, int* ms, int* hz) {
        *ms = 4000;
        *hz = 44100;
        return true;
    });
    ASSERT_EQ(Project().SaveProjectFile(file), 1);
    const std::filesystem::path other = m_folder / "other.mp3";
    std::ofstream(other) << "music";
    ASSERT_EQ(music->GetMusicList().AddFile(other.string(), true, &duration, &rate), 1);
    ASSERT_EQ(Project().LoadProjectFile(file), 1);
    EXPECT_TRUE(music->GetMusicList().Contains(song.string()));
    EXPECT_FALSE(music->GetMusicList().Contains(other.string()));
}
