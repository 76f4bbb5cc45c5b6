#pragma once
// CDvdWriteThread: one write thread of the DVD output step: the first
// write, which begins the authoring, or the final write, which writes the
// disc. The thread only calls the authoring and posts WM_DVDOUT_NOTIFY
// (3, the write's result) to the page's window.
//
// The thread owns all it touches: the references and texts of its write
// (in the work it runs), the authoring (to end the session, below) and the
// state it marks, which it shares with its owner by reference count. A page
// that goes while a write runs therefore need not wait for it: it asks the
// authoring to end the session (RequestStop), waits a moment (Join) and
// leaves the thread to finish. A thread so left posts nothing more: it
// touches only what it owns. A write that comes back after the
// stop was asked ends the session once more from the thread, since it may
// have entered the authoring only after the page's request.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "idl/dvd_author.h"
#include "platform/com/com_ptr.h"
#include "platform/win/types.h"

class CDvdWriteThread {
 public:
    // Runs on the thread, in a COM apartment of its own.
    using Work = std::function<HRESULT()>;

    CDvdWriteThread() = default;
    // A thread still running is left to finish (see Join).
    ~CDvdWriteThread();
    CDvdWriteThread(const CDvdWriteThread&) = delete;
    CDvdWriteThread& operator=(const CDvdWriteThread&) = delete;

    // Starts `work` on a new thread; a thread of an earlier Start must have
    // been joined or left (Join).
    void Start(CComPtr<IDVDAuthor> author, Work work, HWND window);
    // Whether the work has come back (it has, or will at once, post its
    // notice); false once joined or left.
    bool HasReturned() const;
    // Whether a started thread has not yet been joined or left.
    bool IsStarted() const { return m_thread.joinable(); }
    // Marks the stop asked: a write that comes back afterwards ends the
    // authoring's session itself.
    void RequestStop();
    // Waits up to `limit` for the thread to end; joined when it did (true),
    // else left to finish on its own state, with a trace line (false).
    // Nothing to wait for: true.
    bool Join(std::chrono::milliseconds limit);

 private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
