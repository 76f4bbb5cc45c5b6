// The skinned preview panel on the packed default skin with a recording
// player: creation (sliders, tooltips, auto-repeat, the time-code field,
// the video window), the slider range of the source, commands and notices
// shown on the controls, the slider released during playback, the time-code
// steps, Stop and the queued notices, resizing and the focus order.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "playback/engine/media_clip.h"
#include "playback/player/tests/player_fakes.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/controls/time_code_edit.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/playback_show_wnd.h"
#include "storyboard/preview/story_preview_panel.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Takes the real player's place under the skinned panel, so the tests can send window messages and
// compare both the controls and the calls that reach the player. Messages go to the panel, which
// passes them to its preview control; that calls this player, and the outcome is read back from
// sliders, buttons and the time field. The fixture owns the log, which the player and the
// pending-music callback share. The last two tests replace this player through UseMediaPlayers
// before setting a source and look at the pixels drawn.
class PanelLogPlayer : public IPreviewPlayer {
 public:
    explicit PanelLogPlayer(std::vector<std::string>* log) : m_log(log) {}
    int Seek(int ms) override {
        Log("seek " + std::to_string(ms));
        m_position = static_cast<unsigned>(ms);
        return 1;
    }
    int Play() override { return Log("play"), 1; }
    void Pause() override { Log("pause"); }
    void Stop(bool rewind) override { Log(rewind ? "stop 1" : "stop 0"); }
    void GoToStart() override { Log("start"); }
    void GoToEnd() override { Log("end"); }
    void StepForward() override { Log("forward"); }
    void StepBackward() override { Log("backward"); }
    void SetVolume(int volume) override { Log("volume " + std::to_string(volume)); }
    unsigned GetPosition() override { return m_position; }
    // Reports stopped at all times, so a play state other than 2 read from the panel is one the
    // panel keeps itself.
    int GetState() override { return 2; }
    void GetPictureRect(RECT* rect) override { *rect = RECT{0, 0, 320, 180}; }
    int Reopen() override { return Log("reopen"), 1; }

 private:
    void Log(const std::string& what) { m_log->push_back(what); }
    std::vector<std::string>* m_log;
    unsigned m_position = 0;
};

// Builds a fresh skinned panel for each test, without a source. The panel is declared last and so
// goes before the log and the project it refers to.
class StoryPreviewPanelTest : public ::testing::Test {
 protected:
    void SetUp() override {
        // The skin folder, the text loader and the button makers have to be in place before
        // Create, which builds the controls from the skin.
        SetSkinFolder(CORVALA_UI_DIR);
        FlushWuiPackageCache();
        SetSkinTextLoader(&LoadResStringInto);
        InstallGraphButtonMakers();
        m_panel = std::make_unique<CStoryPreviewPanel>(
            [this](CTimelineElement*, int, int, int, int) { return std::make_unique<PanelLogPlayer>(&m_log); });
        m_panel->SetApplyPendingMusic([this] { m_log.push_back("music"); });
        // A failed assertion in SetUp ends the test here, so the test bodies can use the panel's
        // controls without checking that creation worked.
        ASSERT_TRUE(m_panel->Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr));
    }
    // Destroys the panel while the log and the project still exist, since its player and callbacks
    // write to them.
    void TearDown() override { m_panel.reset(); }

    // A show of `ms` milliseconds in pictures of at most five seconds.
    void Open(int ms) {
        // The index starts at 0 on each call and the project is not emptied, so a second call in
        // one test would add to the first show instead of replacing it.
        for (int made = 0, i = 0; made < ms; made += 5000, ++i) {
            auto picture = std::make_unique<CPictureClip>("/no/such/" + std::to_string(i) + ".jpg");
            picture->duration = std::min(5000, ms - made);
            m_project.InsertClip(std::move(picture), i);
        }
        ASSERT_TRUE(m_panel->SetSource(&m_project, 320, 240, 1, 1));
        // Removes the volume call made by SetSource, so the tests compare only what they cause
        // afterwards.
        m_log.clear();
    }
    // SendMessage returns after the panel has handled the click, so the result can be checked on
    // the next line without pumping events.
    void Command(int id) { m_panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Delivers the notice at once, unlike the player's posted ones; the test of Stop posts one
    // itself to have it waiting in the queue.
    void Notify(int position, int interval) {
        m_panel->SendMessage(CStoryPreviewControl::kPlayerNotify, static_cast<WPARAM>(position), interval);
    }
    // The position is set on the slider first because the message carries 0 in its place: the
    // panel has to read it from the control.
    void ScrollSeek(int code, int position) {
        m_panel->GetSeekSlider()->SetPos(position, FALSE);
        m_panel->SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0),
                             reinterpret_cast<LPARAM>(m_panel->GetSeekSlider()->GetSafeHwnd()));
    }
    void ScrollVolume(int position) {
        m_panel->GetVolumeSlider()->SetPos(position, FALSE);
        // The handle in the last parameter tells the panel which of its two sliders moved, as both
        // send WM_HSCROLL.
        m_panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0),
                             reinterpret_cast<LPARAM>(m_panel->GetVolumeSlider()->GetSafeHwnd()));
    }
    CGraphButton* Button(const char* name) { return m_panel->GetButton(name); }

    std::vector<std::string> m_log;
    CStoryProject m_project;
    std::unique_ptr<CStoryPreviewPanel> m_panel;
};

TEST_F(StoryPreviewPanelTest, CreationMakesTheSlidersTheFieldTheVideoWindowAndTheButtons) {
    ASSERT_NE(m_panel->GetSeekSlider(), nullptr);
    ASSERT_NE(m_panel->GetVolumeSlider(), nullptr);
    EXPECT_EQ(m_panel->GetSeekSlider()->GetRangeMin(), 0);
    // 100 is the range before any source is set; SetSource replaces it when the show has a length.
    EXPECT_EQ(m_panel->GetSeekSlider()->GetRangeMax(), 100);
    EXPECT_EQ(m_panel->GetSeekSlider()->GetPos(), 0);
    EXPECT_EQ(m_panel->GetVolumeSlider()->GetRangeMax(), 100);
    EXPECT_EQ(m_panel->GetVolumeSlider()->GetPos(), 60);
    EXPECT_EQ(m_panel->GetPlayState(), 1);

    struct Row {
        const char* name;
        int id;
        int tip;
        bool repeats;
    };
    // Only the two frame steps and the two time steps repeat while held down. A tip of 0 means the
    // row makes no claim about the tooltip.
    const Row rows[] = {
        {"GoTop", 1851, 12201, false},    {"GoEnd", 1852, 12202, false}, {"Backward", 1853, 12203, true},
        {"Forward", 1854, 12204, true},   {"DVDPlayPause", 1855, 12205, false}, {"Stop", 1856, 12206, false},
        {"DVDAudio", 1857, 12207, false}, {"TimeAdd", 1859, 0, true},    {"TimeMinus", 1860, 0, true},
    };
    for (const Row& row : rows) {
        CGraphButton* button = Button(row.name);
        ASSERT_NE(button, nullptr) << row.name;
        EXPECT_EQ(button->GetDlgCtrlID(), row.id) << row.name;
        if (row.tip != 0) {
            EXPECT_EQ(button->GetToolTipId(), row.tip) << row.name;
        }
        EXPECT_EQ(button->IsAutoRepeat() != FALSE, row.repeats) << row.name;
    }
    EXPECT_EQ(m_panel->GetSeekSlider()->GetDlgCtrlID(), 1850);
    EXPECT_EQ(m_panel->GetVolumeSlider()->GetDlgCtrlID(), 1858);

    CTimeCodeEdit* time = m_panel->GetTimeCode();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetTextColor(), RGB(0x52, 0x52, 0x52));
    // A negative height asks for a character height of 11 pixels rather than a cell height.
    EXPECT_EQ(time->GetLogFont().lfHeight, -11);
    // At 25 frames a second one frame lasts 40 ms, which is the interval the notices in these
    // tests carry.
    EXPECT_DOUBLE_EQ(time->GetFrameRate(), 25.0);
    RECT timeRect{};
    ASSERT_TRUE(m_panel->GetLayout().FindRect("Rect_Time", &timeRect));
    // Only the corner is compared with the layout's rectangle; the field's size is left open.
    EXPECT_EQ(ChildRectInParent(time).left, timeRect.left);
    EXPECT_EQ(ChildRectInParent(time).top, timeRect.top);

    RECT preview{};
    ASSERT_TRUE(m_panel->GetLayout().FindRect("PreviewRect", &preview));
    const RECT video = ChildRectInParent(m_panel->GetVideoWindow());
    EXPECT_EQ(video.left, preview.left);
    EXPECT_EQ(video.Width(), preview.Width());
    EXPECT_EQ(video.Height(), preview.Height());
    EXPECT_EQ(m_panel->GetVideoDesignSize().cx, preview.Width());

    EXPECT_EQ(m_panel->GetLayout().FindGroup("ControlPanel")->GetAnchor(), 6);
    EXPECT_EQ(m_panel->GetLayout().FindGroup("Split")->GetAnchor(), 9);
}

TEST_F(StoryPreviewPanelTest, TheSourceSetsTheSliderRangeAndTheVolume) {
    m_log.clear();
    ASSERT_TRUE(m_panel->SetSource(&m_project, 320, 240, 1, 1));
    // An empty show keeps the range of a hundred.
    EXPECT_EQ(m_panel->GetSeekSlider()->GetRangeMax(), 100);
    // The project is still empty, yet a player is made and given the volume.
    EXPECT_EQ(m_log, (std::vector<std::string>{"volume 60"}));
    Open(10000);
    // The same panel takes the project again, now 10 s long, and the range follows: 10,000 / 25 -
    // 1 = 399.
    EXPECT_EQ(m_panel->GetSeekSlider()->GetRangeMax(), 399);
    EXPECT_EQ(m_panel->GetSeekSlider()->GetPos(), 0);
    EXPECT_FALSE(m_panel->SetSource(nullptr, 320, 240, 1, 1));
}

TEST_F(StoryPreviewPanelTest, CommandsAndNoticesShowOnTheControls) {
    Open(10000);
    Command(CStoryPreviewControl::kPlayPause);
    // The music callback runs before the player starts, so playback begins with the pending music
    // already applied.
    EXPECT_EQ(m_log, (std::vector<std::string>{"music", "play"}));
    EXPECT_EQ(m_panel->GetPlayState(), 0);
    EXPECT_TRUE(Button("DVDPlayPause")->GetCheck());
    EXPECT_EQ(Button("DVDPlayPause")->GetToolTipId(), 24416);

    Notify(5000, 40);
    // 5,000 ms at 25 ms a step is position 200, while the time field shows the full 5,000.
    EXPECT_EQ(m_panel->GetSeekSlider()->GetPos(), 200);
    EXPECT_EQ(m_panel->GetTimeCode()->GetTimeMs(), 5000);
    // The end of the show stops it and puts the slider on its last step.
    Notify(9960, 40);
    EXPECT_EQ(m_panel->GetSeekSlider()->GetPos(), 399);
    EXPECT_EQ(m_panel->GetPlayState(), 2);
    EXPECT_FALSE(Button("DVDPlayPause")->GetCheck());
    EXPECT_EQ(Button("DVDPlayPause")->GetToolTipId(), 12308);

    // The steps stop; mute shows on the button and keeps the volume at 0.
    m_log.clear();
    Command(CStoryPreviewControl::kForward);
    Command(CStoryPreviewControl::kBackward);
    Command(CStoryPreviewControl::kMute);
    EXPECT_TRUE(Button("DVDAudio")->GetCheck());
    ScrollVolume(80);
    Command(CStoryPreviewControl::kMute);
    EXPECT_FALSE(Button("DVDAudio")->GetCheck());
    // The steps come while the show is already stopped, so no extra stop is logged. The scroll to
    // 80 under mute sends 0, and 80 is sent when the mute is lifted.
    EXPECT_EQ(m_log, (std::vector<std::string>{"forward", "backward", "volume 0", "volume 0", "volume 80"}));
}

TEST_F(StoryPreviewPanelTest, TheSliderSeeksWhilePausedAndPlaysOnWhenReleasedDuringPlayback) {
    Open(10000);
    // Nothing is playing, so even a tracking message seeks straight away: 100 * 25 = 2,500 ms.
    ScrollSeek(SB_THUMBTRACK, 100);
    EXPECT_EQ(m_log, (std::vector<std::string>{"seek 2500"}));

    Command(CStoryPreviewControl::kPlayPause);
    m_log.clear();
    // During playback tracking only marks the drag. The log checked below has no seek to 3,000,
    // which is where position 120 would lead.
    ScrollSeek(SB_THUMBTRACK, 120);
    EXPECT_TRUE(m_panel->GetControl().IsSliderDragging());
    // Progress is ignored while the thumb is held.
    Notify(8000, 40);
    EXPECT_EQ(m_panel->GetSeekSlider()->GetPos(), 120);
    // The release seeks to the slider's position at that moment, 160 * 25 = 4,000 ms, and not to
    // the 120 it was dragged through before.
    ScrollSeek(SB_ENDSCROLL, 160);
    EXPECT_FALSE(m_panel->GetControl().IsSliderDragging());
    EXPECT_EQ(m_log, (std::vector<std::string>{"stop 0", "seek 4000", "play"}));
    EXPECT_EQ(m_panel->GetPlayState(), 0);
    EXPECT_TRUE(Button("DVDPlayPause")->GetCheck());
}

TEST_F(StoryPreviewPanelTest, TimeStepsSeekInsideTheShowAndStopAtItsEnd) {
    Open(10000);
    CTimeCodeEdit* time = m_panel->GetTimeCode();
    // Setting the time with TRUE makes the field tell the panel, which then seeks as for a typed
    // time.
    ASSERT_TRUE(time->SetTimeMs(8000, TRUE));
    EXPECT_EQ(m_log, (std::vector<std::string>{"seek 8000"}));
    m_log.clear();
    // Seconds step: 9 s is inside, 10 s is the show's end and refused.
    time->SetLastFocusedField(time->GetField(CTimeCodeEdit::kSeconds));
    // The step buttons change the field that last had the focus, which is why the seconds were
    // chosen first. With seconds, one click is 1,000 ms.
    Command(CStoryPreviewControl::kTimeAdd);
    EXPECT_EQ(time->GetTimeMs(), 9000);
    Command(CStoryPreviewControl::kTimeAdd);
    // The refused step leaves the field at 9,000, so the next step down starts from a valid time,
    // and no seek to 10,000 is logged.
    EXPECT_EQ(time->GetTimeMs(), 9000);
    Command(CStoryPreviewControl::kTimeMinus);
    EXPECT_EQ(time->GetTimeMs(), 8000);
    EXPECT_EQ(m_log, (std::vector<std::string>{"seek 9000", "seek 8000"}));
}

TEST_F(StoryPreviewPanelTest, StopDropsTheQueuedNoticesAndResets) {
    Open(10000);
    Command(CStoryPreviewControl::kPlayPause);
    Notify(4000, 40);
    // Posted, not sent: the notice stays in the queue until PumpPending. If Stop left it there,
    // the slider would end at 240 and the time at 6,000.
    m_panel->PostMessage(CStoryPreviewControl::kPlayerNotify, 6000, 40);
    m_panel->Stop(true);
    PumpPending();
    EXPECT_EQ(m_panel->GetSeekSlider()->GetPos(), 0);
    EXPECT_EQ(m_panel->GetTimeCode()->GetTimeMs(), 0);
    EXPECT_EQ(m_panel->GetPlayState(), 2);
    EXPECT_FALSE(Button("DVDPlayPause")->GetCheck());
}

TEST_F(StoryPreviewPanelTest, ResizingStretchesTheVideoAndMovesTheField) {
    // The old rectangles are taken before the resize, so the checks are about growth and do not
    // depend on the skin's own measurements.
    const RECT design = m_panel->GetDesignRect();
    const RECT video = ChildRectInParent(m_panel->GetVideoWindow());
    const RECT time = ChildRectInParent(m_panel->GetTimeCode());
    m_panel->MoveWindow(0, 0, design.Width() + 100, design.Height() + 60, TRUE);
    PumpPending();
    const RECT grown = ChildRectInParent(m_panel->GetVideoWindow());
    EXPECT_EQ(grown.left, video.left);
    EXPECT_EQ(grown.top, video.top);
    // The video window takes up the whole growth, 100 across and 60 down, with its top left corner
    // fixed.
    EXPECT_EQ(grown.Width(), video.Width() + 100);
    EXPECT_EQ(grown.Height(), video.Height() + 60);
    const RECT moved = ChildRectInParent(m_panel->GetTimeCode());
    EXPECT_EQ(moved.left, time.left + 100);
    EXPECT_EQ(moved.top, time.top + 60);
    // The time field moves with the bottom right corner but keeps its width.
    EXPECT_EQ(moved.Width(), time.Width());
}

TEST_F(StoryPreviewPanelTest, TheFocusRingFollowsThePanelsOrder) {
    m_panel->RegisterFocus();
    CGraphFocusManager& focus = GetGraphFocusManager();
    // The ring is entered at the seek slider, so the expected list has to begin with it.
    ASSERT_TRUE(focus.SetFocusControl(m_panel.get(), m_panel->GetSeekSlider()));
    // The ring goes through the seek slider, the transport and mute buttons, the volume slider and
    // then the time steps. A control added to the panel's order needs its place here too.
    std::vector<CWindow*> expected{m_panel->GetSeekSlider()};
    for (const char* name : {"GoTop", "GoEnd", "Backward", "Forward", "DVDPlayPause", "Stop", "DVDAudio"}) {
        expected.push_back(Button(name));
    }
    expected.push_back(m_panel->GetVolumeSlider());
    expected.push_back(Button("TimeAdd"));
    expected.push_back(Button("TimeMinus"));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Checks the current control before moving on, so the first pass verifies the starting
        // point and the index in a failure names the place in the ring.
        EXPECT_EQ(focus.GetFocusControl(), expected[i]) << i;
        focus.FocusNext(FALSE);
    }
}

TEST_F(StoryPreviewPanelTest, CommandsWithoutASourceDoNothingAndTheVideoIsBlack) {
    // No source: the commands leave the state alone.
    // The two frame steps beep (a plain beep, type 0); the others are silent.
    std::vector<UINT> beeps;
    // The handler refers to the local vector, so the previous one has to be put back before the
    // test ends.
    const MessageBeepHandler previous = SetMessageBeepHandler([&beeps](UINT type) { beeps.push_back(type); });
    for (int id = CStoryPreviewControl::kGoTop; id <= CStoryPreviewControl::kStop; ++id) {
        if (id != CStoryPreviewControl::kPlayPause) Command(id);
    }
    SetMessageBeepHandler(previous);
    // One beep each for kBackward and kForward, the same as in the panel's logic without a window.
    EXPECT_EQ(beeps, (std::vector<UINT>{0, 0}));
    EXPECT_EQ(m_panel->GetPlayState(), 1);
    EXPECT_TRUE(m_log.empty());
    // The repaint is asked for and then pumped, so the grab shows the window as it is drawn
    // without a source.
    m_panel->GetVideoWindow()->Invalidate(TRUE);
    PumpPending();
    const QImage shown =
        m_panel->GetVideoWindow()->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0, 0, 0));
}

// Uses the media player in place of the recording one, with a fake clock and a fake sound output,
// and follows the show from its first notice to its last picture.
TEST_F(StoryPreviewPanelTest, TheProgramsPlayerDrawsIntoTheVideoWindowAndMovesTheSlider) {
    for (int i = 0; i < 2; ++i) {
        CImageBuffer picture(320, 240, 24);
        FillImageRect(picture, 0, 0, 320, 240, i == 0 ? 0x3060C0 : 0xC06030);
        const std::string path = (corvala::testing::TestRoot() / ("panel" + std::to_string(i) + ".bmp")).string();
        ASSERT_TRUE(SaveImageFile(path.c_str(), picture, 0));
        auto clip = std::make_unique<CPictureClip>(path);
        // Two pictures of 2,000 ms make a show of 4,000 ms.
        clip->duration = 2000;
        ASSERT_GE(m_project.InsertClip(std::move(clip), i), 0);
    }
    // The clock and the sound log are shared pointers copied into the factory, so the player's
    // services stay valid for as long as the player needs them.
    auto clock = std::make_shared<player_test::FakeClock>();
    auto sound = std::make_shared<player_test::OutputLog>();
    m_panel->UseMediaPlayers([clock, sound] {
        PlayerServices services;
        services.clock = clock;
        // The fake output gets the same clock as the player, so sound and picture are timed by one
        // source.
        services.makeOutput = [clock, sound]() -> std::unique_ptr<IPlayerSoundOutput> {
            return std::make_unique<player_test::FakeOutput>(sound, clock);
        };
        return services;
    });
    // Has to follow UseMediaPlayers, because the player is made when the source is set.
    ASSERT_TRUE(m_panel->SetSource(&m_project, 320, 240, 1, 1));
    // 4,000 / 25 - 1 = 159, the last step of the show.
    EXPECT_EQ(m_panel->GetSeekSlider()->GetRangeMax(), 4000 / 25 - 1);
    Command(CStoryPreviewControl::kPlayPause);
    EXPECT_EQ(m_panel->GetPlayState(), 0);
    // The player's notices reach the panel: the show runs to its end and
    // stops there.
    ASSERT_TRUE(PumpUntil([this] { return m_panel->GetPlayState() == 2; }));
    // The slider rests on step 159 after the end instead of going back to 0, as it would after
    // Stop(true).
    EXPECT_EQ(m_panel->GetSeekSlider()->GetPos(), 4000 / 25 - 1);
    EXPECT_FALSE(Button("DVDPlayPause")->GetCheck());
    // The last picture (0xC06030) is shown in the video window, black
    // around it.
    m_panel->GetVideoWindow()->Invalidate(TRUE);
    PumpPending();
    const QImage shown =
        m_panel->GetVideoWindow()->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    // The colour's high byte is red and its low byte blue, so 0xC0 and 0x30 tell this picture from
    // the first, which has them the other way round. The margin of 8 allows for small rounding in
    // scaling and colour conversion.
    EXPECT_NEAR(middle.red(), 0xC0, 8) << middle.name().toStdString();
    EXPECT_NEAR(middle.blue(), 0x30, 8) << middle.name().toStdString();
    // The first columns belong to the left band: the window is wider than the 4:3 picture needs.
    EXPECT_EQ(shown.pixelColor(1, shown.height() / 2), QColor(0, 0, 0));
}

// A picture with detail down to single pixels keeps it in a large preview:
// the panel grown so that its video window shows a picture of 800 x 600, a
// project of one picture of that size as a single-pixel checkerboard, and
// the video window's pixels are the picture's. (The preview drew at most
// 320 x 240 and scaled that up, which left a grey blur.)
TEST_F(StoryPreviewPanelTest, ALargePreviewKeepsThePicturesFineDetail) {
    const RECT design = m_panel->GetDesignRect();
    const RECT video = ChildRectInParent(m_panel->GetVideoWindow());
    // Grows the panel by just what the video window lacks. This relies on the video window taking
    // up the panel's growth pixel for pixel, as the resizing test checks.
    m_panel->MoveWindow(0, 0, design.Width() + 800 - video.Width(), design.Height() + 600 - video.Height(), TRUE);
    PumpPending();
    RECT client{};
    m_panel->GetVideoWindow()->GetClientRect(&client);
    // The size must match exactly, since any scaling would blend neighbouring black and white
    // pixels into grey.
    ASSERT_EQ(client.right, 800);
    ASSERT_EQ(client.bottom, 600);
    CImageBuffer checker(800, 600, 24);
    BYTE* bits = checker.GetBits();
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            // Rows are stepped by the buffer's pitch, which need not equal the width times three
            // bytes.
            BYTE* p = bits + y * checker.GetPitch() + x * 3;
            // Equal values in all three bytes give pure black or white. Neighbours always differ,
            // so a picture drawn one pixel off would mismatch everywhere, not just at its edges.
            p[0] = p[1] = p[2] = (x + y) % 2 ? 255 : 0;
        }
    }
    const std::string path = (corvala::testing::TestRoot() / "checker.bmp").string();
    ASSERT_TRUE(SaveImageFile(path.c_str(), checker, 0));
    auto clip = std::make_unique<CPictureClip>(path);
    clip->duration = 4000;
    ASSERT_GE(m_project.InsertClip(std::move(clip), 0), 0);
    auto clock = std::make_shared<player_test::FakeClock>();
    // Only a clock is supplied and no sound output: the test does not start playback and looks at
    // the still picture shown for the source.
    m_panel->UseMediaPlayers([clock] {
        PlayerServices services;
        services.clock = clock;
        return services;
    });
    // The player is opened at the video window's real size, 800 x 600, so the picture can be drawn
    // one to one.
    ASSERT_TRUE(m_panel->SetSource(&m_project, client.right, client.bottom, 1, 1));
    m_panel->GetVideoWindow()->Invalidate(TRUE);
    QImage shown;
    // Kept outside the lambda with the image, so the failure message can give the count from the
    // last attempt.
    int matching = 0;
    ASSERT_TRUE(PumpUntil([&] {
        // Each attempt asks for a new paint, so a picture that becomes ready later is still picked
        // up.
        m_panel->GetVideoWindow()->Invalidate(TRUE);
        PumpPending();
        shown = m_panel->GetVideoWindow()->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A grab of another size counts as not ready, which also keeps the loops below within the
        // image.
        if (shown.width() != 800 || shown.height() != 600) return false;
        matching = 0;
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                const int expected = (x + y) % 2 ? 255 : 0;
                // A pixel counts when its grey is below 32 where black is expected or above 223
                // where white is; a blurred mid-grey near 128 matches neither.
                matching += std::abs(qGray(shown.pixel(x, y)) - expected) < 32 ? 1 : 0;
            }
        }
        // More than 475,200 of the 480,000 pixels must match, which leaves room for under one per
        // cent of strays.
        return matching > 800 * 600 * 99 / 100;
    })) << matching << " of " << 800 * 600 << " pixels as the picture's";
}

}  // namespace
