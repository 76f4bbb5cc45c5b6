#include "storyboard/dvd/dvd_write_thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "idl/messages.h"
#include "platform/win/trace_file.h"
#include "platform/com/com_runtime.h"
#include "platform/ui/window/window.h"

// What the thread shares with its owner.
struct CDvdWriteThread::State {
    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;  // the work came back
    bool finished = false;  // the thread is past its last step
    bool left = false;      // the owner let the thread go (Join gave up)
    std::atomic<bool> stopAsked{false};
};

CDvdWriteThread::~CDvdWriteThread() { Join(std::chrono::milliseconds(0)); }

void CDvdWriteThread::Start(CComPtr<IDVDAuthor> author, Work work, HWND window) {
    Join(std::chrono::milliseconds(0));
    auto state = std::make_shared<State>();
    m_state = state;
    m_thread = std::thread([state, author = std::move(author), work = std::move(work), window]() mutable {
        CoInitialize(nullptr);
        const HRESULT result = work();
        // What the write held goes now, on this thread.
        work = nullptr;
        if (state->stopAsked.load() && author) author->EndSession();
        {
            // Under the lock, so that the owner cannot let the thread go
            // between the look and the post: a thread let go tells no one,
            // since its page is gone and the window layer may be going
            // with the process.
            std::lock_guard<std::mutex> hold(state->lock);
            state->returned = true;
            if (!state->left) ::PostMessage(window, WM_DVDOUT_NOTIFY, 3, static_cast<LPARAM>(result));
        }
        // Last: an owner that holds the only other reference knows the
        // thread has told its window, or never will.
        author = nullptr;
        CoUninitialize();
        std::lock_guard<std::mutex> hold(state->lock);
        state->finished = true;
        state->changed.notify_all();
    });
}

bool CDvdWriteThread::HasReturned() const {
    if (!m_state) return false;
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->returned;
}

void CDvdWriteThread::RequestStop() {
    if (m_state) m_state->stopAsked = true;
}

bool CDvdWriteThread::Join(std::chrono::milliseconds limit) {
    if (!m_thread.joinable()) return true;
    const std::shared_ptr<State> state = std::move(m_state);
    bool finished = false;
    {
        std::unique_lock<std::mutex> hold(state->lock);
        finished = state->changed.wait_for(hold, limit, [&] { return state->finished; });
        if (!finished) state->left = true;
    }
    if (finished) {
        m_thread.join();
        return true;
    }
    // The authoring did not come back: the thread holds its own references
    // and state and ends on its own; it is not cut off.
    WriteTrace(0, "DVD output: a write thread did not end in time and is left to finish\n");
    m_thread.detach();
    return false;
}
