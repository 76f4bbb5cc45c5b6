// The preview panel's logic over a recording player: the source and the
// slider range, the slider while paused and while playing, the player's
// notices, typed times, Stop, mute and the transport commands; and the
// letterbox bands of the video window.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "playback/engine/media_clip.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/story_preview_control.h"

namespace {

// Stands in for the real player so that each test can compare the panel's calls, in order, with a
// list of strings. The panel gets it from the factory in PanelFixture, and both write into the
// fixture's one log, which therefore shows the order between making a player, applying music and
// driving playback. Only Seek changes what the player reports; Play, Pause and Stop leave `state`
// alone, so the play state the tests read is the panel's own. Tests open a source first, which
// clears the log, and then act on the panel.
class RecordingPlayer : public IPreviewPlayer {
 public:
    // The log is borrowed, not owned, and must outlive the player.
    explicit RecordingPlayer(std::vector<std::string>* log) : m_log(log) {}
    int Seek(int ms) override {
        Log("seek " + std::to_string(ms));
        position = static_cast<unsigned>(ms);
        return 1;
    }
    // The comma operator logs first and then yields 1, the same result Seek gives.
    int Play() override { return Log("play"), 1; }
    void Pause() override { Log("pause"); }
    void Stop(bool rewind) override { Log(rewind ? "stop 1" : "stop 0"); }
    void GoToStart() override { Log("start"); }
    void GoToEnd() override { Log("end"); }
    void StepForward() override { Log("forward"); }
    void StepBackward() override { Log("backward"); }
    void SetVolume(int volume) override { Log("volume " + std::to_string(volume)); }
    unsigned GetPosition() override { return position; }
    int GetState() override { return state; }
    void GetPictureRect(RECT* rect) override { *rect = RECT{0, 0, 320, 180}; }
    int Reopen() override { return Log("reopen"), 1; }

    unsigned position = 0;
    // Starts as 2, the value the panel uses for stopped. A test that needs a running player writes
    // 0 here itself.
    int state = 2;

 private:
    void Log(const std::string& what) { m_log->push_back(what); }
    std::vector<std::string>* m_log;
};

// A panel with a project of the given length and counters for its callbacks. The constructor only
// fills the project; no player exists until Open or SetSource.
struct PanelFixture {
    explicit PanelFixture(int showMs) {
        // Adds pictures of five seconds and a shorter last one: 12,000 ms would give 5,000, 5,000
        // and 2,000. A length of 0 adds none, which makes the empty show.
        for (int made = 0, i = 0; made < showMs; made += 5000, ++i) {
            // The files need not exist, because the recording player does not open them; only the
            // durations matter here.
            auto picture = std::make_unique<CPictureClip>("/no/such/" + std::to_string(i) + ".jpg");
            picture->duration = std::min(5000, showMs - made);
            project.InsertClip(std::move(picture), i);
        }
        panel.SetNoticeRemover([this] { ++noticesRemoved; });
        panel.SetBeep([this] { ++beeps; });
        panel.SetApplyPendingMusic([this] { log.push_back("music"); });
    }
    bool Open() {
        const bool opened = panel.SetSource(&project, 320, 240, 1, 1);
        // Drops the "made" and "volume 60" entries that SetSource causes, so a test's expected log
        // holds only its own actions.
        log.clear();
        return opened;
    }

    CStoryProject project;
    // Declared before the panel and so destroyed after it, which keeps the player's pointer to the
    // log valid for the panel's whole life.
    std::vector<std::string> log;
    std::vector<int> made;  // width, height, mode, flag of the last player made
    int noticesRemoved = 0;
    int beeps = 0;
    // The factory receives mode before width and height, while `made` stores the size first.
    CStoryPreviewControl panel{[this](CTimelineElement*, int mode, int w, int h, int flag) {
        made = {w, h, mode, flag};
        log.push_back("made");
        return std::make_unique<RecordingPlayer>(&log);
    }};
};

TEST(StoryPreviewPanel, SourceAndSliderRange) {
    PanelFixture f(10000);
    EXPECT_EQ(f.panel.GetPlayState(), 1);
    EXPECT_TRUE(f.panel.SetSource(&f.project, 320, 240, 1, 1));
    EXPECT_EQ(f.made, (std::vector<int>{320, 240, 1, 1}));
    // The player is made first and then given the starting volume of 60.
    EXPECT_EQ(f.log, (std::vector<std::string>{"made", "volume 60"}));
    // One slider step is 25 ms: 10,000 / 25 = 400 steps, numbered 0 to 399.
    EXPECT_EQ(f.panel.GetSliderMaximum(), 399);
    EXPECT_EQ(f.panel.GetSliderPosition(), 0);
    EXPECT_EQ(f.panel.GetPlayState(), 1);

    PanelFixture empty(0);
    EXPECT_TRUE(empty.Open());
    // An empty show has no steps to count, so the slider keeps a maximum of 100.
    EXPECT_EQ(empty.panel.GetSliderMaximum(), 100);
    // A null source is refused and also takes away the player the panel already had.
    EXPECT_FALSE(empty.panel.SetSource(nullptr, 320, 240, 1, 1));
    EXPECT_EQ(empty.panel.GetPlayer(), nullptr);
    // A player that cannot be opened leaves the panel without one.
    CStoryPreviewControl refused([](CTimelineElement*, int, int, int, int) { return nullptr; });
    EXPECT_FALSE(refused.SetSource(&empty.project, 320, 240, 1, 1));
    // Seek answers -1 when there is no player, as against 1 for a seek that was carried out.
    EXPECT_EQ(refused.Seek(100, 0), -1);
}

TEST(StoryPreviewPanel, SliderWhilePausedAndWhilePlaying) {
    PanelFixture f(10000);
    ASSERT_TRUE(f.Open());
    // Paused: position 100 seeks to 2,500 ms.
    f.panel.OnSeekScroll(5, 100);
    EXPECT_EQ(f.log, std::vector<std::string>{"seek 2500"});
    EXPECT_FALSE(f.panel.IsSliderDragging());
    f.log.clear();
    // TogglePlay called directly logs just "play"; the pending music is applied only on the way
    // through OnCommand, as the Commands test shows.
    f.panel.TogglePlay();
    EXPECT_EQ(f.panel.GetPlayState(), 0);
    // Dragging the thumb while playing only marks the drag; notices wait.
    f.panel.OnSeekScroll(5, 40);
    EXPECT_TRUE(f.panel.IsSliderDragging());
    // Position 6,000 would put the slider at 240, but the drag holds it at 40 until the release.
    f.panel.OnPlayerNotify(6000, 40);
    EXPECT_EQ(f.panel.GetSliderPosition(), 40);
    // Released: stop, seek to 1,000 ms and play on from there.
    f.panel.OnSeekScroll(4, 40);
    // The first "play" comes from TogglePlay. The stop is made without rewinding, and the target
    // is 40 * 25 = 1,000 ms.
    EXPECT_EQ(f.log, (std::vector<std::string>{"play", "stop 0", "seek 1000", "play"}));
    EXPECT_EQ(f.panel.GetPlayState(), 0);
    EXPECT_FALSE(f.panel.IsSliderDragging());
}

TEST(StoryPreviewPanel, PlayerNotices) {
    struct Case {
        int state;
        WPARAM position;
        LPARAM interval;
        int slider;
        int stateAfter;
    };
    // The slider is the position divided by 25, rounded down: 2,510 gives 100. Once position plus
    // interval reaches the length, as 9,960 + 40 = 10,000 does, the slider goes to 399 and a
    // playing show becomes stopped, while a paused one stays paused. A notice of 0 with interval 0
    // also ends playback, but 20 with interval 40 does not.
    const Case cases[] = {
        {0, 2500, 40, 100, 0},   {0, 2510, 40, 100, 0},  {0, 9960, 40, 399, 2},
        {1, 9990, 40, 399, 1},   {0, 0, 0, 0, 2},        {1, 0, 0, 0, 1},
        {0, 20, 40, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << "/" << c.interval << " in state " << c.state);
        PanelFixture f(10000);
        ASSERT_TRUE(f.Open());
        // An opened panel is already in state 1, so only the playing cases need a toggle.
        if (c.state == 0) f.panel.TogglePlay();
        f.panel.OnPlayerNotify(c.position, c.interval);
        EXPECT_EQ(f.panel.GetSliderPosition(), c.slider);
        EXPECT_EQ(f.panel.GetPlayState(), c.stateAfter);
        // The time shown is the exact position, not rounded to a slider step: 2,510 is shown as
        // 2,510 though the slider stands for 2,500.
        EXPECT_EQ(f.panel.GetTimeShown(), static_cast<int>(c.position));
    }
}

TEST(StoryPreviewPanel, TypedTimes) {
    PanelFixture f(10000);
    ASSERT_TRUE(f.Open());
    // A typed time must be below the show's length. 9,999 is accepted and sought at once; 10,000
    // and beyond are refused without a call to the player, so the log holds a single seek.
    EXPECT_TRUE(f.panel.ValidateTime(9999));
    EXPECT_FALSE(f.panel.ValidateTime(10000));
    EXPECT_FALSE(f.panel.ValidateTime(12000));
    EXPECT_EQ(f.log, std::vector<std::string>{"seek 9999"});
}

TEST(StoryPreviewPanel, StopDropsTheNoticesAndResets) {
    PanelFixture f(10000);
    ASSERT_TRUE(f.Open());
    f.panel.TogglePlay();
    f.panel.OnPlayerNotify(5000, 40);
    EXPECT_TRUE(f.panel.IsPlayChecked());
    f.panel.Stop(true);
    // Stop asks for waiting notices to be removed, since a late one would move the slider and time
    // away from 0 again.
    EXPECT_EQ(f.noticesRemoved, 1);
    EXPECT_EQ(f.panel.GetPlayState(), 2);
    EXPECT_EQ(f.panel.GetSliderPosition(), 0);
    EXPECT_EQ(f.panel.GetTimeShown(), 0);
    EXPECT_FALSE(f.panel.IsPlayChecked());
    EXPECT_EQ(f.panel.GetPlayTooltip(), CStoryPreviewControl::kTipPlay);
    // Seek with mode 2 stops too.
    f.panel.TogglePlay();
    EXPECT_EQ(f.panel.Seek(300, 2), 1);
    EXPECT_EQ(f.panel.GetPlayState(), 2);
}

TEST(StoryPreviewPanel, Commands) {
    struct Case {
        int id;
        std::vector<std::string> log;
        int state;
    };
    // Each command starts from a freshly opened panel in state 1. The jumps and single steps leave
    // it in state 2, and play applies the pending music before the player starts.
    const Case cases[] = {
        {CStoryPreviewControl::kGoTop, {"start"}, 2},
        {CStoryPreviewControl::kGoEnd, {"end"}, 2},
        {CStoryPreviewControl::kBackward, {"backward"}, 2},
        {CStoryPreviewControl::kForward, {"forward"}, 2},
        {CStoryPreviewControl::kPlayPause, {"music", "play"}, 0},
        {CStoryPreviewControl::kStop, {"stop 1"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PanelFixture f(10000);
        ASSERT_TRUE(f.Open());
        f.panel.OnCommand(c.id);
        EXPECT_EQ(f.log, c.log);
        EXPECT_EQ(f.panel.GetPlayState(), c.state);
        // Commands that do not start playback leave the button on tooltip 12205, the one it is
        // created with.
        EXPECT_EQ(f.panel.GetPlayTooltip(), c.state == 0 ? CStoryPreviewControl::kTipPause : 12205);
    }
    // Play, then pause: the tooltip follows.
    PanelFixture f(10000);
    ASSERT_TRUE(f.Open());
    f.panel.OnCommand(CStoryPreviewControl::kPlayPause);
    f.panel.OnCommand(CStoryPreviewControl::kPlayPause);
    EXPECT_EQ(f.panel.GetPlayState(), 1);
    EXPECT_EQ(f.panel.GetPlayTooltip(), CStoryPreviewControl::kTipPlay);
    // Without a player the steps beep and the others do nothing.
    PanelFixture none(10000);
    // The loop relies on the command ids being consecutive from kGoTop to kStop. The two beeps
    // come from kBackward and kForward.
    for (int id = CStoryPreviewControl::kGoTop; id <= CStoryPreviewControl::kStop; ++id) none.panel.OnCommand(id);
    EXPECT_EQ(none.beeps, 2);
    EXPECT_EQ(none.panel.GetPlayState(), 1);
}

TEST(StoryPreviewPanel, MuteKeepsTheVolumeAtZero) {
    PanelFixture f(10000);
    ASSERT_TRUE(f.Open());
    f.panel.OnCommand(CStoryPreviewControl::kMute);
    EXPECT_TRUE(f.panel.IsMuted());
    f.panel.OnVolumeScroll(80);
    f.panel.OnVolumeScroll(30);
    f.panel.OnCommand(CStoryPreviewControl::kMute);
    // Muting sends 0, and so does each scroll while muted. The panel remembers the last scroll, so
    // lifting the mute sends 30, neither 80 nor the starting 60.
    EXPECT_EQ(f.log, (std::vector<std::string>{"volume 0", "volume 0", "volume 0", "volume 30"}));
}

TEST(StoryPreviewPanel, DestroyStopsARunningPlayer) {
    PanelFixture f(10000);
    ASSERT_TRUE(f.Open());
    f.panel.OnDestroy();
    // The player reports state 2, so there is nothing to stop and the log stays empty.
    EXPECT_TRUE(f.log.empty());
    // The cast holds because the fixture's factory makes only RecordingPlayer objects. It also
    // needs the player to be still there after the first OnDestroy.
    static_cast<RecordingPlayer*>(f.panel.GetPlayer())->state = 0;
    f.panel.OnDestroy();
    EXPECT_EQ(f.log, std::vector<std::string>{"stop 1"});
}

TEST(StoryPreviewPanel, LetterboxBands) {
    struct Case {
        int w, h;
        RECT picture;
        SLetterboxBands bands;
    };
    // The function centres the picture by its size. A height of 180 in 240 leaves 60, so 30 above
    // and 30 below, with side bands of no width; a width of 240 in 320 leaves 40 on each side. An
    // empty picture makes the top band cover the whole window.
    const Case cases[] = {
        {320, 240, RECT{0, 0, 320, 180},
         {RECT{0, 0, 320, 30}, RECT{0, 30, 0, 210}, RECT{320, 30, 320, 210}, RECT{0, 210, 320, 240}}},
        {320, 240, RECT{0, 0, 240, 240},
         {RECT{0, 0, 320, 0}, RECT{0, 0, 40, 240}, RECT{280, 0, 320, 240}, RECT{0, 240, 320, 240}}},
        {320, 240, RECT{}, {RECT{0, 0, 320, 240}, RECT{}, RECT{}, RECT{}}},
    };
    for (const Case& c : cases) {
        const SLetterboxBands b = LetterboxBands(c.w, c.h, c.picture);
        EXPECT_EQ(b.top, c.bands.top);
        EXPECT_EQ(b.left, c.bands.left);
        EXPECT_EQ(b.right, c.bands.right);
        EXPECT_EQ(b.bottom, c.bands.bottom);
    }
}

}  // namespace
