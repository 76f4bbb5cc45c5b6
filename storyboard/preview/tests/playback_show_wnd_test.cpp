// The video window offscreen: black bands around the centred picture, all
// black without a player.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>

#include "platform/ui/window/messages.h"
#include "playback/engine/media_clip.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/playback_show_wnd.h"
#include "storyboard/preview/story_preview_control.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// A player whose one meaningful answer is its picture rectangle; the rest are constants, so the
// painting under test depends on that rectangle alone.
class FramedPlayer : public IPreviewPlayer {
 public:
    explicit FramedPlayer(RECT picture) : m_picture(picture) {}
    int Seek(int) override { return 1; }
    int Play() override { return 1; }
    void Pause() override {}
    void Stop(bool) override {}
    void GoToStart() override {}
    void GoToEnd() override {}
    void StepForward() override {}
    void StepBackward() override {}
    void SetVolume(int) override {}
    unsigned GetPosition() override { return 0; }
    int GetState() override { return 2; }
    void GetPictureRect(RECT* rect) override { *rect = m_picture; }
    int Reopen() override { return 1; }

 private:
    RECT m_picture;
};

// Paints the window once and returns a copy of its pixels, which stays valid after the window is
// destroyed.
QImage ShowWindow(CStoryPreviewControl& panel) {
    CDVDPlaybackShowWnd window(panel);
    // White marks what the window leaves unpainted, so it can be told from the black bands.
    window.SetBackgroundColor(0x00FFFFFF);
    EXPECT_TRUE(window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 320, 240}));
    window.Invalidate(TRUE);
    // Delivers the queued paint before the widget is grabbed.
    PumpPending();
    QImage shown = window.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    window.DestroyWindow();
    return shown;
}

// A 180-row picture in 240 rows leaves 60, so 30 above and 30 below: rows 0 to 29 and 210 to 239
// are black. Rows 29 and 30 check the upper edge exactly.
TEST(PlaybackShowWnd, LetterboxesTheCentredPicture) {
    CStoryProject project;
    auto picture = std::make_unique<CPictureClip>("/no/such/picture.jpg");
    picture->duration = 4000;
    project.InsertClip(std::move(picture), 0);
    // The factory ignores the timeline element, so the picture file need not exist. Its rectangle
    // starts at row 0, so the shift to row 30 is not the player's doing.
    CStoryPreviewControl panel(
        [](CTimelineElement*, int, int, int, int) { return std::make_unique<FramedPlayer>(RECT{0, 0, 320, 180}); });
    ASSERT_TRUE(panel.SetSource(&project, 320, 240, 1, 1));
    const QImage shown = ShowWindow(panel);
    EXPECT_EQ(shown.pixelColor(160, 10), QColor(0, 0, 0));
    EXPECT_EQ(shown.pixelColor(160, 229), QColor(0, 0, 0));
    // The picture's place is left to the player.
    EXPECT_EQ(shown.pixelColor(160, 120), QColor(255, 255, 255));
    EXPECT_EQ(shown.pixelColor(160, 30), QColor(255, 255, 255));
    EXPECT_EQ(shown.pixelColor(160, 29), QColor(0, 0, 0));

    // This control never gets a source and has no player, so the middle, white before, must now be
    // black too.
    CStoryPreviewControl none([](CTimelineElement*, int, int, int, int) { return nullptr; });
    const QImage black = ShowWindow(none);
    EXPECT_EQ(black.pixelColor(160, 120), QColor(0, 0, 0));
    EXPECT_EQ(black.pixelColor(5, 5), QColor(0, 0, 0));
}

}  // namespace
