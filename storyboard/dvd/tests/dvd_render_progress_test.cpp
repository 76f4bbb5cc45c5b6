// The render progress of the DVD output step between the page's UI thread,
// which asks for the stop, and the render thread, which looks at it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "storyboard/dvd/dvd_render_progress.h"

namespace {

TEST(DvdRenderProgress, AStopAskedOnTheUiThreadReachesTheRenderThread) {
    CDvdRenderProgress progress(nullptr);
    std::atomic<bool> looking{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> confirmed{false};
    // The render thread's loop: it looks at the progress until told to stop
    // (for at most a minute, so that a stop never seen fails the test).
    std::thread render([&] {
        IRenderProgress& shown = progress;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < limit) {
            looking = true;
            if (!shown.SetPos(1, 2)) {
                stopped = true;
                confirmed = shown.ConfirmStop();
                return;
            }
        }
    });
    while (!looking) std::this_thread::yield();
    EXPECT_FALSE(stopped.load());
    progress.RequestStop();
    render.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_TRUE(confirmed.load());
}

}  // namespace
