// Stop drops only the player notices queued for the panel's own window: a
// notice posted to another window (a render session's end message) is
// still delivered.

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/window/messages.h"
#include "platform/ui/window/pending_messages.h"
#include "platform/ui/window/window.h"
#include "playback/engine/media_clip.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/story_preview_control.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Counts notices when they are delivered, not when they are posted, so one removed from the queue
// never shows up here.
class NoticeCounter : public CWindow {
 public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == CStoryPreviewControl::kPlayerNotify) {
            ++notices;
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    int notices = 0;
};

// Posts nothing itself, so the counts below come from the test's own messages alone.
class SilentPlayer : public IPreviewPlayer {
 public:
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
    void GetPictureRect(RECT* rect) override { *rect = RECT{}; }
    int Reopen() override { return 1; }
};

// Queues notices for two windows, stops the preview, and then looks at which ones still arrive.
TEST(PreviewNotices, StopKeepsAnotherWindowsNotices) {
    NoticeCounter panelWindow;
    NoticeCounter renderOwner;
    ASSERT_TRUE(panelWindow.Create(nullptr, WS_POPUP, RECT{0, 0, 50, 50}));
    ASSERT_TRUE(renderOwner.Create(nullptr, WS_POPUP, RECT{0, 0, 50, 50}));
    CStoryProject project;
    auto picture = std::make_unique<CPictureClip>("/no/such/picture.jpg");
    picture->duration = 4000;
    project.InsertClip(std::move(picture), 0);
    CStoryPreviewControl panel([](CTimelineElement*, int, int, int, int) { return std::make_unique<SilentPlayer>(); });
    const HWND own = panelWindow.GetSafeHwnd();
    // Removes by window handle and message, as the real panel's remover does. The handle can be
    // captured here because the window was created above.
    panel.SetNoticeRemover([own] { RemovePendingMessages(own, CStoryPreviewControl::kPlayerNotify); });
    ASSERT_TRUE(panel.SetSource(&project, 320, 240, 1, 1));

    // Posting only queues, so all three notices are still waiting when Stop runs. The other
    // window's notice lies between the panel's two, so the removal has to pass over it and still
    // take the later one.
    panelWindow.PostMessage(CStoryPreviewControl::kPlayerNotify, 1200, 40);
    renderOwner.PostMessage(CStoryPreviewControl::kPlayerNotify, 3, 1);
    panelWindow.PostMessage(CStoryPreviewControl::kPlayerNotify, 1240, 40);
    // Stop calls the remover set above; the pump after it delivers whatever was left in the queue.
    panel.Stop(false);
    PumpPending();
    EXPECT_EQ(panelWindow.notices, 0);
    EXPECT_EQ(renderOwner.notices, 1);
    // Notices posted after the stop arrive.
    panelWindow.PostMessage(CStoryPreviewControl::kPlayerNotify, 0, 0);
    // The count starts from 0 here, so reaching 1 shows that the stop removed what was queued then
    // and does not block later notices.
    EXPECT_TRUE(PumpUntil([&] { return panelWindow.notices == 1; }));
    panelWindow.DestroyWindow();
    renderOwner.DestroyWindow();
}

}  // namespace
