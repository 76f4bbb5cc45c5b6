// The project settings tab on the packed default skin in a host window: the
// fields and the field list at creation, the duration checks, the step
// buttons, Load From Field, Apply with each answer of its dialog, and the
// field titles over a real library's tag table.

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/dialogs/task_dialogs.h"
#include "imaging/settings/ini_settings.h"
#include "library/storage/media_file_info.h"
#include "library/tests/add_test_support.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/still_element.h"
#include "playback/titles/clip_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/time_code_edit.h"
#include "skin/package/wui_package.h"
#include "skin/package/wui_writer.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/editor/story_settings_tab.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/strip/strip_control.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the preview window. Each logged call adds one line of text to the fixture's log,
// so a test can compare the order of preview calls with the refresh and seek callbacks, which
// write to the same log.
class SettingsTabPreview : public IStoryPreview {
 public:
    // The log is borrowed, not owned, and has to outlive the preview. The fixture passes the
    // address of its own m_log.
    explicit SettingsTabPreview(std::vector<std::string>* log) : m_log(log) {}
    int GetPlayState() override { return state; }
    void Stop(bool reset) override { m_log->push_back(reset ? "stop 1" : "stop 0"); }
    // The comma operator logs first and then yields 1 as the return value. The second argument is
    // ignored and leaves no trace in the log.
    int Seek(int ms, int) override { return m_log->push_back("seek " + std::to_string(ms)), 1; }
    void UpdateSlider(bool redraw) override { m_log->push_back(redraw ? "slider 1" : "slider 0"); }
    // Deliberately silent: a call here adds no line, so the logs the tests compare cannot show it.
    void RedrawSlider() override {}
    // Public so that a test can set what GetPlayState reports. Only the Apply test changes it, to
    // 0, and that is also the test that expects a stop in the log.
    int state = 2;

 private:
    std::vector<std::string>* m_log;
};

// Each test gets a fresh settings file, library, project and host window, but the tab itself is
// made only by MakeTab. That leaves room to change the settings, the clips or the saved title look
// first, since creation already acts on them.
class StorySettingsTabTest : public ::testing::Test {
 protected:
    void SetUp() override {
        // The skin folder, the text loader and the button makers are process-wide, so they are set
        // before any tab is created. The package cache is flushed with the folder, because a
        // package cached from another skin folder could otherwise be used here.
        SetSkinFolder(CORVALA_UI_DIR);
        FlushWuiPackageCache();
        SetSkinTextLoader(&LoadResStringInto);
        InstallGraphButtonMakers();
        SetGraphToolTipControl(nullptr, &LoadResStringInto);
        m_settingsFile = (m_folder / "SBProjSetting.cfg").string();
        m_settings = std::make_unique<CProjectSettings>(m_settingsFile);
        m_settings->Load();
        m_library = m_libraryFolder.Make();
        ASSERT_NE(m_library, nullptr);
        // Replaces real message boxes, which would block the run. Each one is stored as caption,
        // colon, text, which is why the expected messages begin with "Info: ", and it is answered
        // with OK at once.
        m_oldBoxes = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
            m_boxes.push_back(caption + ": " + text);
            return IDOK;
        });
        // Beeps are counted because a refusal by a field's own limits gives no message box, so the
        // count is the only sign of it besides the unchanged value.
        m_oldBeep = SetMessageBeepHandler([this](UINT) { ++m_beeps; });
        ASSERT_TRUE(m_host.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 480, 400}));
    }
    void TearDown() override {
        // The tab goes before its parent window is destroyed and while the project, settings,
        // library and preview it was given still exist.
        m_tab.reset();
        m_host.DestroyWindow();
        SetGraphToolTipControl(nullptr, {});
        // The test handlers capture this fixture, so the earlier ones must be put back before it
        // is destroyed; otherwise a later message box or beep would call into a dead object.
        SetMessageBoxHandler(m_oldBoxes);
        SetMessageBeepHandler(m_oldBeep);
    }

    // Builds what the tab needs from the fixture. The project, settings, library and preview go in
    // as raw pointers that the fixture keeps owning. The callbacks read or write the fixture at
    // the time they are called, so m_music may be filled after the tab is made.
    StoryTabContext Context() {
        StoryTabContext context;
        context.project = &m_project;
        context.settings = m_settings.get();
        context.library = m_library.get();
        context.preview = &m_preview;
        context.checkedMusic = [this] { return m_music; };
        context.refreshStrip = [this] { m_log.push_back("refresh"); };
        context.seekPreviewToStart = [this] { m_log.push_back("seek start"); };
        return context;
    }
    // A failed ASSERT leaves only this helper, not the calling test. Tests that call it in a loop
    // reset m_tab at the end of each pass, so the old tab is gone before the next one is built.
    void MakeTab() {
        m_tab = std::make_unique<CStorySettingsTab>(Context());
        ASSERT_TRUE(m_tab->Create(&m_host, WS_CHILD | WS_VISIBLE, nullptr));
    }
    CTimeCodeEdit& Field(int which) { return *m_tab->GetTimeField(which); }
    // Sets a starting state with FALSE as the second argument, while the checked edits in the
    // tests pass TRUE. Starting states may break the duration rules, such as pictures of 4000 ms
    // with transitions of 2000 ms, and must still be shown as given.
    void Show(int image, int transition, int title) {
        Field(CStorySettingsTab::kImageField).SetTimeMs(image, FALSE);
        Field(CStorySettingsTab::kTransitionField).SetTimeMs(transition, FALSE);
        Field(CStorySettingsTab::kTitleField).SetTimeMs(title, FALSE);
    }
    // Sends the same message a click on the button would. SendMessage returns only after the
    // command is handled, so results can be read on the next line; for Apply that includes the
    // whole run of its modal dialog.
    void Command(int id) { m_tab->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Two pictures and a text card of 5 s.
    void AddClips(const std::vector<int>& mediaIds = {-1, -1}) {
        for (std::size_t i = 0; i < mediaIds.size(); ++i) {
            auto picture = std::make_unique<CPictureClip>("/no/such/" + std::to_string(i) + ".jpg");
            picture->m_mediaId = mediaIds[i];
            picture->duration = 5000;
            m_project.InsertClip(std::move(picture), static_cast<int>(i));
        }
        auto card = std::make_unique<CTextClip>();
        card->duration = 5000;
        m_project.InsertClip(std::move(card), static_cast<int>(mediaIds.size()));
    }
    // The answer to dialog 196: the choice, then OK, or Escape.
    std::unique_ptr<ModalDriver<QDialog>> AnswerApply(int choice, bool ok = true) {
        // The choice and ok are captured by value because the callback runs after this function
        // has returned.
        return std::make_unique<ModalDriver<QDialog>>([this, choice, ok](QDialog& dialog) {
            CPrjApplyDlg& apply = m_tab->GetApplyDialog();
            if (!ok) {
                dialog.reject();
                return;
            }
            apply.SendMessage(WM_COMMAND, MAKEWPARAM(choice, BN_CLICKED), 0);
            apply.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_APPLY_OK, BN_CLICKED), 0);
        });
    }
    std::string TitleLine(int clip) {
        auto* title = dynamic_cast<CClipTitle*>(m_project.GetElementTitle(clip));
        if (title == nullptr) return "<none>";
        const char* line = title->GetTextLine(0);
        return line != nullptr ? line : "";
    }

    fs::path m_folder = corvala::testing::MakeTempDir("settingstab");
    std::string m_settingsFile;
    std::unique_ptr<CProjectSettings> m_settings;
    corvala::testing::CLibraryFolder m_libraryFolder;
    std::unique_ptr<CMediaLibrary> m_library;
    CStoryProject m_project;
    std::vector<std::string> m_log;
    SettingsTabPreview m_preview{&m_log};
    std::vector<SStoryMusicEntry> m_music;
    std::vector<std::string> m_boxes;
    int m_beeps = 0;
    MessageBoxHandler m_oldBoxes;
    MessageBeepHandler m_oldBeep;
    CWindow m_host;
    // Declared last and so destroyed first, before the objects it holds raw pointers to.
    std::unique_ptr<CStorySettingsTab> m_tab;
};

const std::string kSettingsTabTooShort =
    "Info: The duration of the image or text is too short.\nPlease adjust the transition duration first.";
const std::string kSettingsTabTooLong =
    "Info: The duration of the transition is too long.\nPlease adjust the image and text duration first.";

// Checks the state straight after creation with default settings: durations, colours and limits of
// the time fields, then the field list and the buttons.
TEST_F(StorySettingsTabTest, CreationShowsTheSettingsAndTheLibrarysFields) {
    MakeTab();
    EXPECT_EQ(Field(CStorySettingsTab::kImageField).GetTimeMs(), 5000);
    EXPECT_EQ(Field(CStorySettingsTab::kTransitionField).GetTimeMs(), 2000);
    EXPECT_EQ(Field(CStorySettingsTab::kTitleField).GetTimeMs(), 5000);
    EXPECT_EQ(Field(CStorySettingsTab::kImageField).GetBkColor(), CStorySettingsTab::kFieldBackColour);
    EXPECT_EQ(Field(CStorySettingsTab::kImageField).GetTextColor(), CStorySettingsTab::kFieldTextColour);
    EXPECT_EQ(Field(CStorySettingsTab::kTransitionField).GetMinTime(), 40);
    EXPECT_EQ(Field(CStorySettingsTab::kTransitionField).GetMaxTime(), 300000);
    EXPECT_EQ(Field(CStorySettingsTab::kTitleField).GetMinTime(), 2000);
    EXPECT_EQ(Field(CStorySettingsTab::kTitleField).GetMaxTime(), 600000);

    // The user-visible fields that hold a value per media, then the
    // built-in ones; the default choice is the caption.
    CGraphCombo& list = *m_tab->GetFieldList();
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetLBText(i));
    EXPECT_EQ(names, (std::vector<std::string>{"Artist", "Location", "Subject", "People", "Filename", "Resolution",
                                               "Description", "Time", "Caption", "Age"}));
    CTagTable& tags = *m_library->GetTagTable();
    // An item's value and its position are different things. The value names the field, here the
    // artist's index in the tag table, while the FieldID setting holds the position in the list,
    // as the later tests show.
    EXPECT_EQ(list.GetItemValue(0), tags.GetFieldIndexBySlot(kSlotArtist));
    EXPECT_EQ(list.GetItemValue(8), kFieldCaption);
    EXPECT_EQ(list.GetCurSel(), 8);
    EXPECT_EQ(list.GetControlId(), static_cast<int>(CStorySettingsTab::kFieldListId));
    // Load From Field is off: the list is disabled and grey.
    EXPECT_FALSE(m_tab->GetButton("LoadFromField")->GetCheck());
    EXPECT_FALSE(list.IsWindowEnabled());
    EXPECT_EQ(m_tab->GetButton("Apply")->GetCaption(), "Apply");
    EXPECT_EQ(m_tab->GetButton("LoadFromField")->GetCaption(), "Load From Field");
    EXPECT_TRUE(m_boxes.empty());
}

// At creation the transition is cut to half the shorter of the picture and title durations, and
// the result is written back to the settings. A field choice outside the ten list entries,
// positions 0 to 9, becomes 0.
TEST_F(StorySettingsTabTest, CreationCutsTheTransitionAndResetsAFieldChoiceOutOfRange) {
    struct Case {
        int image, title, transition, field;
        int shownTransition, fieldAfter;
    };
    // In the first row the shorter clip is 3200 ms, so 2000 becomes 1600. In the third the titles
    // are shorter, 2400 ms, giving 1200, and choice 10 is one past the end. In the last, 300000 is
    // exactly half of 600000 and stays.
    const Case cases[] = {
        {3200, 5000, 2000, 8, 1600, 8},
        {5000, 5000, 2000, 3, 2000, 3},
        {5000, 2400, 2000, 10, 1200, 0},
        {600000, 600000, 300000, -1, 300000, 0},
    };
    for (const Case& c : cases) {
        m_settings->ImgDuration = c.image;
        m_settings->TextClipDuration = c.title;
        m_settings->TransDuration = c.transition;
        m_settings->FieldID = c.field;
        MakeTab();
        EXPECT_EQ(m_settings->TransDuration, c.shownTransition) << c.image << " " << c.title;
        EXPECT_EQ(Field(CStorySettingsTab::kTransitionField).GetTimeMs(), c.shownTransition);
        EXPECT_EQ(m_settings->FieldID, c.fieldAfter);
        EXPECT_EQ(m_tab->GetFieldList()->GetCurSel(), c.fieldAfter);
        m_tab.reset();
    }
}

// The rule under test is that a picture or title must last at least two transitions plus 1000 ms.
// It is applied from both sides: to a lowered clip duration and to a raised transition. Edits that
// move towards a valid state are accepted even if they do not reach it.
TEST_F(StorySettingsTabTest, DurationChecksRefuseWithTheirMessages) {
    MakeTab();
    struct Case {
        const char* name;
        int image, transition, title;
        int field, proposed;
        bool accepted;
        std::string box;
        int beeps;
    };
    // With 2000 ms transitions the least clip duration is 2 * 2000 + 1000 = 5000, so 4999 is
    // refused and 5000 passes. The other way round, 5000 ms clips allow (5000 - 1000) / 2 = 2000,
    // so 2040 is refused. For clips of 1000 ms that formula gives 0, yet a single frame of 40 ms
    // is still allowed. Columns are image, transition, title, then the field edited (0, 1 or 2)
    // and the proposed value.
    const Case cases[] = {
        {"pictures below two transitions and a second", 5000, 2000, 5000, 0, 4999, false, kSettingsTabTooShort, 1},
        {"pictures lowered to exactly two transitions and a second", 6000, 2000, 5000, 0, 5000, true, "", 0},
        {"pictures raised while still too short", 4000, 2000, 5000, 0, 4520, true, "", 0},
        {"titles below two transitions and a second", 5000, 2000, 5000, 2, 4960, false, kSettingsTabTooShort, 1},
        {"pictures below the field's minimum", 5000, 40, 5000, 0, 1960, false, "", 1},
        {"transition up to half the shorter clip less a second", 5000, 1000, 5000, 1, 2000, true, "", 0},
        {"transition past it", 5000, 1000, 5000, 1, 2040, false, kSettingsTabTooLong, 1},
        {"transition bounded by the shorter titles", 8000, 1000, 5000, 1, 2040, false, kSettingsTabTooLong, 1},
        {"transition over one-second clips: one frame", 1000, 40, 1000, 1, 40, true, "", 0},
        {"transition over one-second clips: two frames", 1000, 40, 1000, 1, 80, false, kSettingsTabTooLong, 1},
        {"transition lowered while too long", 3000, 2000, 3000, 1, 1960, true, "", 0},
        {"transition above the field's maximum", 600000, 1000, 600000, 1, 300040, false, "", 1},
    };
    for (const Case& c : cases) {
        Show(c.image, c.transition, c.title);
        // Read after Show, because a refused edit must leave the field at exactly this value.
        const int before = Field(c.field).GetTimeMs();
        m_boxes.clear();
        m_beeps = 0;
        EXPECT_EQ(Field(c.field).SetTimeMs(c.proposed, TRUE) != 0, c.accepted) << c.name;
        EXPECT_EQ(Field(c.field).GetTimeMs(), c.accepted ? c.proposed : before) << c.name;
        // Compares the whole list, so a second box for the same refusal would fail as well. Rows
        // with no text but one beep are those stopped by the field's own minimum or maximum rather
        // than by the rule between the fields.
        EXPECT_EQ(m_boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}) << c.name;
        EXPECT_EQ(m_beeps, c.beeps) << c.name;
    }
}

// The buttons must obey the same checks as typed values, so the start is chosen at the limit: 5000
// ms clips with 2000 ms transitions leave no room to shorten a clip or lengthen a transition.
TEST_F(StorySettingsTabTest, StepButtonsStepTheirFieldsThroughTheChecks) {
    MakeTab();
    Show(5000, 2000, 5000);
    // Without a focused part, a step is one frame.
    Command(CStorySettingsTab::kImageUp);
    EXPECT_EQ(Field(CStorySettingsTab::kImageField).GetTimeMs(), 5040);
    // The first step down goes from 5040 back to 5000. The second would give 4960, below the
    // required 5000, so it is refused with one message and the field stays.
    Command(CStorySettingsTab::kImageDown);
    Command(CStorySettingsTab::kImageDown);
    EXPECT_EQ(Field(CStorySettingsTab::kImageField).GetTimeMs(), 5000);
    EXPECT_EQ(m_boxes, std::vector<std::string>{kSettingsTabTooShort});
    m_boxes.clear();
    // One frame more would be 2040, over the limit of (5000 - 1000) / 2 = 2000. The step down that
    // follows is accepted, since it shortens the transition.
    Command(CStorySettingsTab::kTransitionUp);
    EXPECT_EQ(Field(CStorySettingsTab::kTransitionField).GetTimeMs(), 2000);
    EXPECT_EQ(m_boxes, std::vector<std::string>{kSettingsTabTooLong});
    Command(CStorySettingsTab::kTransitionDown);
    EXPECT_EQ(Field(CStorySettingsTab::kTransitionField).GetTimeMs(), 1960);
    Command(CStorySettingsTab::kTitleUp);
    EXPECT_EQ(Field(CStorySettingsTab::kTitleField).GetTimeMs(), 5040);
    // The fields' change notices are taken and answered with 0.
    EXPECT_EQ(m_tab->SendMessage(WM_PLAYER_CHILD_NOTIFY, 0, 0), 0);
    // ReadFields hands all three to the settings.
    bool changed = false;
    // The result is the list's current position, 8 for the default caption. The flag tells whether
    // the settings differed from the fields, so a second call with nothing edited in between must
    // clear it.
    EXPECT_EQ(m_tab->ReadFields(&changed), 8);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_settings->ImgDuration, 5000);
    EXPECT_EQ(m_settings->TransDuration, 1960);
    EXPECT_EQ(m_settings->TextClipDuration, 5040);
    EXPECT_EQ(m_tab->ReadFields(&changed), 8);
    EXPECT_FALSE(changed);
}

// The setting, the button's check and the list's enabled state have to change together. Three
// clicks cover on, off and on again.
TEST_F(StorySettingsTabTest, LoadFromFieldTogglesTheChoiceAndTheList) {
    MakeTab();
    for (bool expected : {true, false, true}) {
        Command(CStorySettingsTab::kLoadFromField);
        EXPECT_EQ(m_settings->AddField, expected);
        EXPECT_EQ(m_tab->GetButton("LoadFromField")->GetCheck() != 0, expected);
        EXPECT_EQ(m_tab->GetFieldList()->IsWindowEnabled() != 0, expected);
    }
}

// The field list's items fill its box less 6 pixels; its dropped list
// shows every field when they fit and reaches 400 pixels below the box's
// top when there are more.
TEST_F(StorySettingsTabTest, TheFieldListDropsUpTo400PixelsBelowItsTop) {
    MakeTab();
    Command(CStorySettingsTab::kLoadFromField);
    CGraphCombo& list = *m_tab->GetFieldList();
    RECT place{};
    ASSERT_TRUE(m_tab->GetLayout().FindRect("Rect_FieldCombo", &place));
    // The expected height below is worked out from this item height, so a mismatch ends the test
    // here instead of giving a confusing height error later.
    ASSERT_EQ(list.GetItemHeight(), place.Height() - 6);
    const int fields = list.GetCount();
    struct Case {
        int added;
        int expectedHeight;  // of the dropped list, from the box's top
    };
    // With nothing added, the height is the box plus one item height per field plus 2. Thirty more
    // entries no longer fit, so the list ends at the fixed reach, measured from the top of the box
    // and not from the top of the list.
    const Case cases[] = {
        {0, place.Height() + fields * (place.Height() - 6) + 2},
        {30, CStorySettingsTab::kFieldListReach},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        for (int i = 0; i < c.added; ++i) list.AddItem(nullptr, "More " + std::to_string(i));
        // F4 both opens and closes the list. The second press below leaves it closed, so the next
        // case starts from the same state.
        list.SendMessage(WM_KEYDOWN, VK_F4, 0);
        CWindow* dropped = list.GetDroppedList();
        ASSERT_NE(dropped, nullptr);
        RECT box{};
        list.GetWindowRect(&box);
        RECT shown{};
        dropped->GetWindowRect(&shown);
        EXPECT_EQ(shown.top, box.bottom);
        EXPECT_EQ(shown.bottom - box.top, c.expectedHeight);
        list.SendMessage(WM_KEYDOWN, VK_F4, 0);
        EXPECT_EQ(list.GetDroppedList(), nullptr);
    }
}

// Runs Apply once for each way the dialog can end. Only confirming with all clips chosen may touch
// the project, the music flag and the preview, while the settings take the new durations in all
// three cases.
TEST_F(StorySettingsTabTest, ApplyWithEachAnswerOfTheDialog) {
    struct Case {
        const char* name;
        int choice;
        bool ok;
        bool applied;
    };
    const Case cases[] = {
        {"apply to all clips", IDC_APPLY_ALL, true, true},
        {"do not reset the clips", IDC_APPLY_NONE, true, false},
        {"dialog closed", IDC_APPLY_ALL, false, false},
    };
    for (const Case& c : cases) {
        m_project.Clear();
        // Gives two pictures at indexes 0 and 1 and the text card at 2. Below, clip 0 is therefore
        // checked against the picture duration and clip 2 against the title duration.
        AddClips();
        auto title = std::make_unique<CClipTitle>(0);
        title->SetTextLine("old", 0);
        m_project.SetClipTitle(0, std::move(title));
        m_project.SetMusicListChanged(false);
        m_music = {{"/music/a.mp3", 3000}};
        // The settings object is shared by all cases and the previous one left 7000 in it, so the
        // picture duration is put back. Otherwise the edit below would change nothing.
        m_settings->ImgDuration = 5000;
        m_settings->AddField = false;
        m_log.clear();
        m_preview.state = 0;
        MakeTab();
        // Both edits pass the duration check: the transition of 2000 ms needs at least 5000 ms,
        // and 7000 and 6000 are above that.
        Field(CStorySettingsTab::kImageField).SetTimeMs(7000, TRUE);
        Field(CStorySettingsTab::kTitleField).SetTimeMs(6000, TRUE);

        auto driver = AnswerApply(c.choice, c.ok);
        Command(CStorySettingsTab::kApply);
        EXPECT_TRUE(driver->Acted()) << c.name;
        // The settings take the fields whatever the answer.
        EXPECT_EQ(m_settings->ImgDuration, 7000) << c.name;
        EXPECT_EQ(m_settings->TextClipDuration, 6000) << c.name;
        EXPECT_EQ(m_project.GetClip(0)->duration, c.applied ? 7000 : 5000) << c.name;
        EXPECT_EQ(m_project.GetClip(2)->duration, c.applied ? 6000 : 5000) << c.name;
        EXPECT_EQ(TitleLine(0), c.applied ? "<none>" : "old") << c.name;
        EXPECT_EQ(m_project.IsMusicListChanged(), c.applied) << c.name;
        // The order counts as well as the content: the preview stops before the strip is
        // refreshed, then the slider is redrawn, and the seek to the start comes last.
        const std::vector<std::string> applied = {"stop 0", "refresh", "slider 1", "seek start"};
        EXPECT_EQ(m_log, c.applied ? applied : std::vector<std::string>{}) << c.name;
        m_tab.reset();
        // Written when the editor closes: the file then holds what was set.
        ASSERT_EQ(m_settings->Save(), 1);
        EXPECT_EQ(IniReadInt(m_settingsFile, "ProjSetting", "ImgDuration", 0), 7000) << c.name;
    }
}

// A movie of 3,600 pictures cannot show each for ten minutes: the clips
// would outlast the timeline. The user is told, and nothing changes.
TEST_F(StorySettingsTabTest, DurationsTheMovieCannotTakeAreToldAndChangeNothing) {
    // At 600,000 ms each the pictures add up to 2,160,000,000 ms, more than the 2,147,483,647 a
    // signed 32-bit integer can hold. At the later 6000 ms they come to only 21,600,000.
    constexpr int kPictures = 3600;
    for (int i = 0; i < kPictures; ++i) {
        auto picture = std::make_unique<CPictureClip>("/no/such/" + std::to_string(i) + ".jpg");
        picture->duration = 5000;
        ASSERT_GE(m_project.InsertClip(std::move(picture), i), 0);
    }
    auto title = std::make_unique<CClipTitle>(0);
    title->SetTextLine("kept", 0);
    m_project.SetClipTitle(0, std::move(title));
    m_settings->ImgDuration = 5000;
    m_settings->TransDuration = 1000;
    m_settings->TextClipDuration = 5000;
    m_settings->AddField = false;
    MakeTab();
    Field(CStorySettingsTab::kImageField).SetTimeMs(10 * 60 * 1000, TRUE);
    // Makes sure the field itself accepted ten minutes, which is its own maximum at most. The
    // refusal that follows then comes from Apply and not from the field.
    ASSERT_EQ(Field(CStorySettingsTab::kImageField).GetTimeMs(), 10 * 60 * 1000);
    m_boxes.clear();

    auto driver = AnswerApply(IDC_APPLY_ALL);
    Command(CStorySettingsTab::kApply);
    EXPECT_TRUE(driver->Acted());
    ASSERT_EQ(m_boxes.size(), 1u);
    // The expected text is built by the function that takes the refused durations and the clip
    // count, so this line follows any rewording. The next one pins the part that tells the user
    // why.
    EXPECT_EQ(m_boxes[0], std::string("Info: ") + StoryDurationsRefusedText(0, 600000, 5000, kPictures));
    EXPECT_NE(m_boxes[0].find("3600 clips would then last longer than the timeline can hold"), std::string::npos);
    // The clips keep their durations and titles; the settings and the field
    // what they held.
    EXPECT_EQ(m_project.GetClip(0)->duration, 5000);
    EXPECT_EQ(m_project.GetClip(kPictures - 1)->duration, 5000);
    EXPECT_EQ(TitleLine(0), "kept");
    // Differs from a declined dialog, after which the settings keep the new values: a refused
    // duration is undone in the settings and in the field.
    EXPECT_EQ(m_settings->ImgDuration, 5000);
    EXPECT_EQ(Field(CStorySettingsTab::kImageField).GetTimeMs(), 5000);
    EXPECT_TRUE(std::find(m_log.begin(), m_log.end(), "refresh") == m_log.end());

    // Durations it can take apply as before.
    Field(CStorySettingsTab::kImageField).SetTimeMs(6000, TRUE);
    auto again = AnswerApply(IDC_APPLY_ALL);
    Command(CStorySettingsTab::kApply);
    EXPECT_TRUE(again->Acted());
    // Still the one box from the refusal, since the list was not cleared in between; the second
    // Apply must add none.
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_project.GetClip(kPictures - 1)->duration, 6000);
    EXPECT_EQ(m_settings->ImgDuration, 6000);
}

TEST_F(StorySettingsTabTest, ApplyWithoutClipsAsksNothing) {
    MakeTab();
    // The driver is there to reject a dialog should one appear, so a failure shows up as Acted
    // being true instead of a test that hangs.
    ModalDriver<QDialog> driver([](QDialog& dialog) { dialog.reject(); }, 50);
    Command(CStorySettingsTab::kApply);
    EXPECT_FALSE(driver.Acted());
    EXPECT_TRUE(m_log.empty());
}

// Follows titles taken from library fields through three stages: made at creation, replaced by
// another field on Apply, and removed when the choice is turned off. The text card's own title
// must survive all three.
TEST_F(StorySettingsTabTest, FieldTitlesFromARealLibrary) {
    // Three media in the library: a caption on the first, an artist on the
    // first two, nothing on the third.
    std::vector<int> ids;
    CTagTable& tags = *m_library->GetTagTable();
    const int artist = tags.GetFieldIndexBySlot(kSlotArtist);
    const int ann = m_library->AddTagValue(artist, -1, -1, "Ann");
    ASSERT_GE(ann, 0);
    for (int i = 0; i < 3; ++i) {
        const std::string path = m_libraryFolder.Media("p" + std::to_string(i) + ".jpg");
        CMediaFileInfo info(path);
        info.m_size = 5;
        const int index = m_library->GetMediaTable()->AddRecord(0, info, nullptr);
        ASSERT_GE(index, 0);
        // A caption is free text stored per media, so it is passed as a string. The artist is a
        // shared tag value, so the id returned by AddTagValue is passed and the text is null.
        if (i == 0) m_library->SetFieldValue(index, kFieldCaption, 0, "At the lake");
        if (i < 2) m_library->SetFieldValue(index, artist, ann, nullptr);
        m_library->SetModified();
        // Clips refer to media by the id that FindMedia returns for the path, so that is what is
        // collected here rather than the record index.
        ids.push_back(m_library->FindMedia(path));
    }
    AddClips(ids);
    auto cardTitle = std::make_unique<CClipTitle>(0);
    cardTitle->SetTextLine("card", 0);
    m_project.SetClipTitle(3, std::move(cardTitle));
    auto stale = std::make_unique<CClipTitle>(0);
    stale->SetTextLine("stale", 0);
    // The third picture has neither caption nor artist. Its old title must be removed, not left
    // standing, when titles are loaded from a field.
    m_project.SetClipTitle(2, std::move(stale));
    // The title tab's saved look.
    IniWriteColor(m_settingsFile, "TitleWndSetting", "TextColor", 0x102030);
    IniWriteColor(m_settingsFile, "TitleWndSetting", "TextBackColor", 0x405060);
    IniWriteInt(m_settingsFile, "TitleWndSetting", "FontSize", 30);
    m_settings->AddField = true;
    m_settings->FieldID = 8;

    // Made with Load From Field on: the captions become titles at once.
    MakeTab();
    EXPECT_EQ(TitleLine(0), "At the lake");
    EXPECT_EQ(TitleLine(1), "<none>");
    EXPECT_EQ(TitleLine(2), "<none>");
    EXPECT_EQ(TitleLine(3), "card");
    auto* made = dynamic_cast<CClipTitle*>(m_project.GetElementTitle(0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetStyle(), CStorySettingsTab::kFieldTitleStyle);
    EXPECT_EQ(made->GetAlignment(), CStorySettingsTab::kFieldTitleAlignment);
    EXPECT_EQ(made->GetTextColor(), 0x102030u);
    EXPECT_EQ(made->GetBackColor(), 0x405060u);
    EXPECT_EQ(made->GetFontSize(), 30.0f);

    // Apply with the artist field.
    m_tab->GetFieldList()->SetCurSel(0);
    auto driver = AnswerApply(IDC_APPLY_ALL);
    Command(CStorySettingsTab::kApply);
    ASSERT_TRUE(driver->Acted());
    EXPECT_EQ(m_settings->FieldID, 0);
    EXPECT_EQ(TitleLine(0), "Ann");
    EXPECT_EQ(TitleLine(1), "Ann");
    EXPECT_EQ(TitleLine(2), "<none>");
    EXPECT_EQ(TitleLine(3), "card");

    // Load From Field off and Apply: the clips' titles go, the card's stays.
    Command(CStorySettingsTab::kLoadFromField);
    auto again = AnswerApply(IDC_APPLY_ALL);
    Command(CStorySettingsTab::kApply);
    ASSERT_TRUE(again->Acted());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TitleLine(i), "<none>") << i;
    EXPECT_EQ(TitleLine(3), "card");
}

// Checks that the labels really appear in the painted page, then walks the focus through all
// controls in the order a user would meet them.
TEST_F(StorySettingsTabTest, PaintsItsHeadingAndLabelsAndKeepsItsFocusOrder) {
    MakeTab();
    // The heading and the three labels are drawn in black over the page.
    const QImage shot = m_tab->GetWidget()->grab().toImage();
    for (const char* name : {"Rect_Title", "Rect_ImgDurTitle", "Rect_TransDurTitle", "Rect_TitleDurTitle"}) {
        RECT rect{};
        ASSERT_TRUE(m_tab->GetLayout().FindRect(name, &rect)) << name;
        int dark = 0;
        for (int y = rect.top; y < rect.bottom; ++y) {
            // Counts pixels with a grey value under 64 on the 0 to 255 scale. More than ten in a
            // rectangle show that text was drawn, without tying the test to a font or to exact
            // glyph shapes.
            for (int x = rect.left; x < rect.right; ++x) dark += qGray(shot.pixel(x, y)) < 64 ? 1 : 0;
        }
        EXPECT_GT(dark, 10) << name;
    }

    Command(CStorySettingsTab::kLoadFromField);  // the field list takes part only when enabled
    m_tab->RegisterFocus();
    CGraphFocusManager& focus = GetGraphFocusManager();
    std::vector<CWindow*> expected;
    for (const char* name : {"ImgDurAdd", "ImgDurMinus", "TransDurAdd", "TransDurMinus", "TitleDurAdd",
                             "TitleDurMinus", "LoadFromField"}) {
        expected.push_back(m_tab->GetButton(name));
    }
    expected.push_back(m_tab->GetFieldList());
    expected.push_back(m_tab->GetButton("Apply"));
    // Focus is put on the first control by hand. Each pass of the loop then checks the current
    // control before moving on, so the step after the last one is made but not checked.
    ASSERT_TRUE(focus.SetFocusControl(m_tab.get(), expected[0]));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(focus.GetFocusControl(), expected[i]) << i;
        focus.FocusNext(FALSE);
    }
}

// The settings tab's section without one record (none: complete), written
// into `folder`.
void WriteSettingsTabPackageWithout(const std::string& folder, const std::string& missing) {
    const auto element = [](const char* name, std::int32_t kind, int x, int y, int w, int h) {
        WuiElementSpec spec;
        spec.name = name;
        spec.kind = kind;
        spec.x = x;
        spec.y = y;
        spec.width = w;
        spec.height = h;
        return spec;
    };
    WuiElementSpec top = element("Top", kWuiKindGroup, 0, 0, 220, 28);
    top.children.push_back(element("Rect_Title", kWuiKindRect, 8, 4, 204, 20));
    WuiElementSpec project = element("Project", kWuiKindGroup, 0, 28, 220, 272);
    const struct {
        const char* name;
        std::int32_t kind;
        int y;
    } rows[] = {{"Rect_ImgDurEdit", kWuiKindRect, 56},   {"ImgDurAdd", kWuiKindButton, 56},
                {"Rect_TransDurEdit", kWuiKindRect, 106}, {"TransDurAdd", kWuiKindButton, 106},
                {"Rect_TitleDurEdit", kWuiKindRect, 156}, {"LoadFromField", kWuiKindButton, 194},
                {"Rect_FieldCombo", kWuiKindRect, 220},   {"Apply", kWuiKindButton, 258}};
    for (const auto& row : rows) {
        if (missing != row.name) project.children.push_back(element(row.name, row.kind, 10, row.y, 110, 22));
    }
    WuiPackageSpec package;
    package.header = {220, 300, 0, 0};
    package.records.push_back(std::move(top));
    package.records.push_back(std::move(project));
    std::string error;
    ASSERT_TRUE(WriteWuiPackage(package, folder + "/ProjectSetting.WUI", &error)) << error;
}

// A tab whose layout lacks the rectangle of a time field or of the field list must fail to create
// and leave no window behind.
TEST_F(StorySettingsTabTest, CreationFailsWithoutAFieldsRectangle) {
    const fs::path folder = corvala::testing::MakeTempDir("settingsskin");
    // Works on a copy of the skin, since the settings package is overwritten in every pass and the
    // original folder serves the other tests.
    fs::copy(CORVALA_UI_DIR, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The empty name comes first and must succeed. It proves that the small package is sufficient,
    // so each later failure is due to the one record left out.
    for (const char* missing : {"", "Rect_FieldCombo", "Rect_ImgDurEdit", "Rect_TransDurEdit", "Rect_TitleDurEdit"}) {
        SCOPED_TRACE(missing);
        WriteSettingsTabPackageWithout(folder.string(), missing);
        SetSkinFolder(folder.string());
        // The file changes under the same path in each pass, so without the flush a cached package
        // from the pass before could be used again.
        FlushWuiPackageCache();
        CStorySettingsTab tab(Context());
        EXPECT_EQ(tab.Create(&m_host, WS_CHILD | WS_VISIBLE, nullptr) != FALSE, missing[0] == 0);
        EXPECT_EQ(tab.GetSafeHwnd() != nullptr, missing[0] == 0);
    }
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
}

}  // namespace
