/*
 * Shows the player's current picture centred in a window, with each paint borrowing the window's
 * context for the player and then blackening what the picture leaves free.
 */
#include "storyboard/preview/playback_show_wnd.h"

#include "idl/messages.h"
#include "imaging/display/gdi_bridge.h"
#include "playback/player/player_window.h"
#include "storyboard/preview/story_preview_control.h"

CDVDPlaybackShowWnd::CDVDPlaybackShowWnd(CStoryPreviewControl& panel) : m_panel(panel) {}

CDVDPlaybackShowWnd::~CDVDPlaybackShowWnd() = default;

void CDVDPlaybackShowWnd::OnSize(UINT type, int cx, int cy) {
    CWindow::OnSize(type, cx, cy);
    if (m_playerWindow) m_playerWindow->SetClientSize(cx, cy);
}

LRESULT CDVDPlaybackShowWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PLAYER_PAINT) {
        // FALSE skips erasing the background, which OnPaint covers anyway with picture and bands.
        InvalidateRect(nullptr, FALSE);
        return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

void CDVDPlaybackShowWnd::OnPaint(CDC& dc) {
    RECT client{};
    GetClientRect(&client);
    RECT picture{};
    // The context has to be lent before GetPictureRect, because that call makes the player draw.
    // It is taken back right after, since dc serves only this paint.
    if (m_playerWindow) m_playerWindow->SetPaintDC(&dc);
    const bool shown = m_panel.GetPictureRect(&picture);
    if (m_playerWindow) m_playerWindow->SetPaintDC(nullptr);
    const SLetterboxBands bands = LetterboxBands(client.right, client.bottom, shown ? picture : RECT{});
    for (const RECT& band : {bands.top, bands.left, bands.right, bands.bottom}) {
        if (!band.IsEmpty()) FillDCRect(dc, band.left, band.top, band.Width(), band.Height(), 0);
    }
}
