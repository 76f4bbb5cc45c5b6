#pragma once
// CDvdRenderProgress: the DVD output step's progress window as the render
// session's progress display. The session calls it on its render thread;
// the page's Cancel asks for a stop from the UI thread, which the session's
// next look answers as a confirmed cancel.

#include <atomic>

#include "storyboard/render/movie_render_session.h"

class CProgressWindow;

class CDvdRenderProgress : public IRenderProgress {
 public:
    // `window` (may be null) outlives the render.
    explicit CDvdRenderProgress(CProgressWindow* window) : m_window(window) {}
    // FALSE once a stop was asked or the user cancelled in the window.
    BOOL SetPos(DWORD current, DWORD total) override;
    // True once a stop was asked, else the window's question answered Yes.
    bool ConfirmStop() override;
    // Any thread.
    void RequestStop() { m_stop = true; }

 private:
    CProgressWindow* m_window;
    std::atomic<bool> m_stop{false};  // written on the UI thread, read on the render thread
};
