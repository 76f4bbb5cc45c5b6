/*
 * Shows a player's picture, or plain black when no player is set, and turns mouse and key input
 * into calls on the owner. The player and owner are borrowed pointers, each checked for null
 * before use. Full-screen mode adds mouse-move reports and the Esc key.
 */
#include "viewers/video/video_display_wnd.h"

#include <cstdlib>

#include "imaging/display/gdi_bridge.h"
#include "platform/ui/gdi/dc.h"
#include "playback/player/media_player.h"
#include "skin/pages/focus_manager.h"

CVideoDisplayWnd::CVideoDisplayWnd() = default;

CVideoDisplayWnd::~CVideoDisplayWnd() { DestroyWindow(); }

int CVideoDisplayWnd::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) < 0) return -1;
  SetBackgroundColor(RGB(0, 0, 0));
  return 0;
}

// The window doesn't own the player, so the caller must pass null before destroying it, or the
// next paint uses a dead pointer.
void CVideoDisplayWnd::SetPlayer(CMediaPlayer* player) {
  m_player = player;
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// TRUE reports the background as erased, so nothing is filled before OnPaint and the picture
// doesn't flicker.
BOOL CVideoDisplayWnd::OnEraseBkgnd(CDC& /*dc*/) { return TRUE; }

void CVideoDisplayWnd::OnPaint(CDC& dc) {
  // With a player, the picture is what its display drew and the player
  // fills the bands around it; without one the window is black.
  if (m_player != nullptr) {
    m_player->Paint(nullptr, TRUE);
    return;
  }
  RECT client{};
  GetClientRect(&client);
  FillDCRect(dc, 0, 0, client.right, client.bottom, 0);
}

void CVideoDisplayWnd::OnLButtonDown(UINT flags, POINT point) {
  SetFocus();
  CWindow::OnLButtonDown(flags, point);
}

void CVideoDisplayWnd::OnLButtonDblClk(UINT /*flags*/, POINT /*point*/) {
  if (m_owner != nullptr) m_owner->DisplayDoubleClicked();
}

void CVideoDisplayWnd::OnMouseMove(UINT flags, POINT point) {
  if (m_fullScreen) {
    // Measured from the previous move message, not from a fixed start: x 100 to 105 doesn't count,
    // 100 to 106 does, and slow drift never adds up. The first move only records a position.
    const bool far = m_hasLastMouse && (std::abs(point.x - m_lastMouse.x) > kVideoDisplayMoveSlack ||
                                        std::abs(point.y - m_lastMouse.y) > kVideoDisplayMoveSlack);
    m_lastMouse = point;
    m_hasLastMouse = true;
    if (far && m_owner != nullptr) m_owner->DisplayMouseMoved();
  }
  CWindow::OnMouseMove(flags, point);
}

void CVideoDisplayWnd::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_TAB) {
    PassKeyToFocusRing(this, vk);
    return;
  }
  // The key codes run Space, Page Up, Page Down, End, then Home, then the arrows; Home falls
  // between the two ranges and goes to the base class.
  const bool handed = vk == VK_RETURN || (vk >= VK_SPACE && vk <= VK_END) || (vk >= VK_LEFT && vk <= VK_DOWN) ||
                      vk == VK_DELETE || (m_fullScreen && vk == VK_ESCAPE);
  if (handed && m_owner != nullptr) {
    m_owner->DisplayKey(vk);
    return;
  }
  CWindow::OnKeyDown(vk, repeat, flags);
}
