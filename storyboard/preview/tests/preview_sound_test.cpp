// The panel over the real preview player on a private sound server: a
// project of two pictures with a 1 kHz music track is heard while it
// plays, and is silent while muted.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "playback/engine/media_clip.h"
#include "playback/player/server_sound_output.h"
#include "playback/player/tests/player_fakes.h"
#include "playback/players/background_music_player.h"
#include "playback/players/tests/audio_test_support.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/preview_player.h"
#include "storyboard/strip/story_strip.h"
#include "storyboard/strip/strip_control.h"
#include "testing/pulse_daemon.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::CPulseDaemon;

// The mean level and the frequency of the last `ms` recorded.
struct Heard {
    // Mean absolute value of one channel's 16-bit samples. Both fields stay 0 when less than the
    // wanted time is recorded, so a short recording reads as silence.
    double level = 0;
    double frequency = 0;
};

// Works on one copy of the recording, so level and frequency describe the same window. The window
// is the last rate * ms / 1000 frames: 48,000 Hz and 300 ms give 14,400 frames.
Heard LastHeard(const CPulseDaemon& daemon, int rate, int ms) {
    const std::vector<std::int16_t> recorded = daemon.Recorded();
    const std::size_t frames = static_cast<std::size_t>(rate) * static_cast<std::size_t>(ms) / 1000;
    Heard heard;
    // Without this check the subtraction below would wrap around in unsigned arithmetic and the
    // loop would read outside the vector.
    if (recorded.size() / 2 < frames) return heard;
    const std::size_t from = recorded.size() / 2 - frames;
    double sum = 0;
    // Samples are interleaved in pairs, so 2 * i picks the first channel of frame i. The absolute
    // value is taken because a tone's positive and negative halves would otherwise cancel out to
    // about 0.
    for (std::size_t i = from; i < from + frames; ++i) sum += std::abs(recorded[2 * i]);
    heard.level = sum / static_cast<double>(frames);
    heard.frequency = players_test::FrequencyOf(recorded, from, frames, rate);
    return heard;
}

TEST(PreviewSound, TheMusicIsHeardWhilePlayingAndSilentWhenMuted) {
    constexpr int kRate = 48000;
    CPulseDaemon daemon(kRate);
    std::string why;
    // A machine where the private server cannot start skips the test with the server's own reason
    // instead of failing it.
    if (!daemon.Start(&why)) GTEST_SKIP() << why;
    const std::string tone = players_test::MakeTone("tone1k.wav", 1000, 60.0, "-c:a pcm_s16le -ar 48000");
    if (tone.empty()) GTEST_SKIP() << "ffmpeg cannot make the tone here";

    CStoryProject project;
    for (int i = 0; i < 2; ++i) {
        CImageBuffer picture(320, 240, 24);
        FillImageRect(picture, 0, 0, 320, 240, i == 0 ? 0x3060C0 : 0xC06030);
        const std::string path = (corvala::testing::TestRoot() / ("picture" + std::to_string(i) + ".bmp")).string();
        ASSERT_TRUE(SaveImageFile(path.c_str(), picture, 0));
        auto clip = std::make_unique<CPictureClip>(path);
        // Two pictures of 30 s make a 60 s show, as long as the tone and the music entry, so the
        // music does not run out before the pictures do.
        clip->duration = 30000;
        ASSERT_GE(project.InsertClip(std::move(clip), i), 0);
    }
    CStoryStrip strip;
    strip.SetOwner(&project, nullptr, nullptr);
    CStoryStripControl control(project, strip);
    ASSERT_EQ(control.FillMusicTrack({{tone, 60000}}), 1);
    ASSERT_TRUE(project.HasMusic());

    // The factory's lambda holds its own reference to the window, and the test keeps one to count
    // the notices in the failure message.
    auto window = std::make_shared<player_test::FakeWindow>();
    CStoryPreviewControl panel(MakeMediaPreviewPlayerFactory([window] {
        PlayerServices services;
        services.window = window;
        services.clock = std::make_shared<CMonotonicClock>();
        services.makeOutput = []() -> std::unique_ptr<IPlayerSoundOutput> {
            return std::make_unique<CServerSoundOutput>();
        };
        services.makeMusic = [](CTimelineElement* source) { return MakeStoryboardMusic(source); };
        return services;
    }));
    ASSERT_TRUE(panel.SetSource(&project, 320, 240, 1, 1));
    // Recording begins before playback, so it can open with silence, and the wait below has to
    // allow for that.
    ASSERT_TRUE(daemon.StartRecording());

    panel.OnCommand(CStoryPreviewControl::kPlayPause);
    EXPECT_EQ(panel.GetPlayState(), 0);
    // The last 300 ms may still hold the silence before the music's start:
    // wait until they are the tone alone.
    ASSERT_TRUE(players_test::WaitFor(
        [&] {
          // Both measures must hold in the same window: enough level to rule out silence, and 900
          // to 1,100 Hz to rule out noise or a window only partly filled by the tone.
          const Heard heard = LastHeard(daemon, kRate, 300);
          return heard.level > 300 && std::abs(heard.frequency - 1000.0) <= 100.0;
        },
        60000))
        << "no sound came; peak " << [&] {
               // The text after the assertion is evaluated only on failure, so this scan of the
               // whole recording costs nothing when the tone is heard.
               int peak = 0;
               for (std::int16_t v : daemon.Recorded()) peak = std::max(peak, std::abs(static_cast<int>(v)));
               return peak;
           }() << " recorded " << daemon.Recorded().size() << " level " << LastHeard(daemon, kRate, 300).level
        << " notices " << window->notices.size() << " state " << panel.GetPlayer()->GetState() << " music "
        << project.GetMusicLength() << " total " << project.GetTotalLength();
    const Heard playing = LastHeard(daemon, kRate, 300);
    EXPECT_NEAR(playing.frequency, 1000.0, 100.0);

    // Muted, the sound goes away while the show plays on.
    panel.OnCommand(CStoryPreviewControl::kMute);
    // Moving the volume slider while muted must not bring the sound back; the new volume only
    // counts once the mute is lifted.
    panel.OnVolumeScroll(90);
    // The window still holds up to 300 ms of the tone just after the mute, so the level falls
    // gradually and has to be waited for.
    EXPECT_TRUE(players_test::WaitFor([&] { return LastHeard(daemon, kRate, 300).level < 50; }, 30000))
        << "still heard at level " << LastHeard(daemon, kRate, 300).level;
    // Still playing: the silence is the mute's, not the show's end.
    EXPECT_EQ(panel.GetPlayer()->GetState(), 0);
    EXPECT_EQ(panel.GetPlayState(), 0);
    panel.Stop(true);
    EXPECT_EQ(panel.GetPlayState(), 2);
}

}  // namespace
