#pragma once
// CDVDPlaybackShowWnd: the preview panel's video window. Painting asks the
// panel for the picture's rectangle (which has the player draw its current
// frame into the window) and fills the bands around the centred picture
// with black; without a player, or with an empty picture, the whole window
// is black.

#include <memory>

#include "platform/ui/window/window.h"

class CPlayerWindow;
class CStoryPreviewControl;

class CDVDPlaybackShowWnd : public CWindow {
 public:
    explicit CDVDPlaybackShowWnd(CStoryPreviewControl& panel);
    ~CDVDPlaybackShowWnd() override;

    // The player's window services, lent this window's context while the
    // player paints (none: the player is not drawn here).
    void SetPlayerWindow(std::shared_ptr<CPlayerWindow> window) { m_playerWindow = std::move(window); }

 protected:
    void OnPaint(CDC& dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    // The player's request for a paint (WM_PLAYER_PAINT) repaints the
    // window.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
    CStoryPreviewControl& m_panel;
    std::shared_ptr<CPlayerWindow> m_playerWindow;
};
