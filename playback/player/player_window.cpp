/*
 * Backs the player's surfaces with memory images and stretches them into the device context the
 * page lends; without one, drawing is skipped but the fitted rectangle is still returned. Paint
 * requests and notices are posted, so the calling thread does not wait for a window. The factory
 * at the end bundles this window with the clock, sound and music.
 */
#include "playback/player/player_window.h"

#include "idl/messages.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_geometry.h"
#include "platform/ui/window/window.h"
#include "playback/player/server_sound_output.h"
#include "playback/players/background_music_player.h"

CPlayerWindow::CPlayerWindow(HWND displayWindow, HWND notifyWindow)
    : m_display(displayWindow), m_notify(notifyWindow) {}

void CPlayerWindow::SetClientSize(int width, int height) {
  m_width = width;
  m_height = height;
}

void CPlayerWindow::GetClientSize(int* width, int* height) {
  *width = m_width;
  *height = m_height;
}

std::unique_ptr<CBaseImage> CPlayerWindow::CreateSurface(int width, int height, bool /*yuv*/, bool /*systemMemory*/) {
  auto surface = std::make_unique<CImageBuffer>(width, height, 32);
  BYTE* bits = nullptr;
  // A trial lock: an image without usable bits becomes null here instead of failing later at
  // drawing.
  if (FAILED(surface->LockBits(&bits)) || bits == nullptr) return nullptr;
  surface->UnlockBits();
  return surface;
}

bool CPlayerWindow::IsLost(CBaseImage& /*surface*/) { return false; }

void CPlayerWindow::Present(CBaseImage& surface, const RECT& /*source*/, const RECT& target) {
  if (m_dc != nullptr) StretchImageToDC(surface, *m_dc, target);
}

RECT CPlayerWindow::PresentFitted(CBaseImage& surface, const RECT& target, int aspectX, int aspectY) {
  RECT fitted{};
  // Each side falls back on its own, so pass both or neither: 4 and 0 on a 320 x 240 surface would
  // fit 4 x 240.
  const LONG w = aspectX > 0 ? aspectX : surface.GetWidth();
  const LONG h = aspectY > 0 ? aspectY : surface.GetHeight();
  FitSizeScaled(w, h, target.right - target.left, target.bottom - target.top, &fitted);
  // The fit knows only the target's size, so move it to the target's corner: left 20 in a target
  // at 100 becomes 120.
  fitted.left += target.left;
  fitted.right += target.left;
  fitted.top += target.top;
  fitted.bottom += target.top;
  if (m_dc != nullptr) StretchImageToDC(surface, *m_dc, fitted);
  return fitted;
}

void CPlayerWindow::FillBands(const RECT& client, const RECT& picture) {
  if (m_dc != nullptr) FillDCFrame(*m_dc, client.right - client.left, client.bottom - client.top, picture, 0);
}

void CPlayerWindow::RequestPaint() { ::PostMessage(m_display, WM_PLAYER_PAINT, 0, 0); }

void CPlayerWindow::Notify(WPARAM position, LPARAM step) {
  // PostMessage with a null window would post to the calling thread's own queue.
  if (m_notify != nullptr) ::PostMessage(m_notify, WM_PLAYER_NOTIFY, position, step);
}

PlayerServices MakeProgramPlayerServices(std::shared_ptr<CPlayerWindow> window) {
  PlayerServices services;
  services.window = std::move(window);
  services.clock = std::make_shared<CMonotonicClock>();
  services.makeOutput = []() -> std::unique_ptr<IPlayerSoundOutput> { return std::make_unique<CServerSoundOutput>(); };
  services.makeMusic = [](CTimelineElement* source) { return MakeStoryboardMusic(source); };
  return services;
}
