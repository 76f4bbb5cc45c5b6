/*
 * Relays render progress to an optional window and lets a stop request, once set, override
 * whatever the window answers.
 */
#include "storyboard/dvd/dvd_render_progress.h"

#include "skin/pages/progress_window.h"

BOOL CDvdRenderProgress::SetPos(DWORD current, DWORD total) {
    const BOOL shown = m_window != nullptr ? m_window->SetPos(current, total) : TRUE;
    return m_stop ? FALSE : shown;
}

bool CDvdRenderProgress::ConfirmStop() {
    if (m_stop) return true;
    return m_window != nullptr && m_window->ConfirmCancel(nullptr) != FALSE;
}
