#pragma once
// CPlayerWindow: the player's window services for a page of the program.
// The play thread renders into memory surfaces (never lost, safe to make
// on any thread); the page paints: during its OnPaint it lends its device
// context (SetPaintDC) and calls the player's Paint, which stretches the
// front surface into the context and fills the bands. The play thread asks
// for a paint by posting WM_PLAYER_PAINT to the display window, and its
// notices go to the notify window as WM_PLAYER_NOTIFY. The page tells the
// size of the picture area (SetClientSize) as it changes, since the play
// thread may not read a window.

#include <atomic>
#include <memory>

#include "playback/player/player_services.h"

class CDC;

class CPlayerWindow : public IPlayerWindow {
 public:
  CPlayerWindow(HWND displayWindow, HWND notifyWindow);

  void SetClientSize(int width, int height);
  // The context Paint draws into; null outside the page's OnPaint.
  void SetPaintDC(CDC* dc) { m_dc = dc; }

  void GetClientSize(int* width, int* height) override;
  bool CanBlitFourCC() override { return false; }
  std::unique_ptr<CBaseImage> CreateSurface(int width, int height, bool yuv, bool systemMemory) override;
  bool IsLost(CBaseImage& surface) override;
  void Present(CBaseImage& surface, const RECT& source, const RECT& target) override;
  RECT PresentFitted(CBaseImage& surface, const RECT& target, int aspectX, int aspectY) override;
  void FillBands(const RECT& client, const RECT& picture) override;
  void RequestPaint() override;
  void Notify(WPARAM position, LPARAM step) override;

 private:
  HWND m_display;
  HWND m_notify;
  std::atomic<int> m_width{0};
  std::atomic<int> m_height{0};
  CDC* m_dc = nullptr;
};

// The program's services around a player in a page: this window, the sound
// server, the monotonic clock and the music of a storyboard preview
// (CBackgroundMusicPlayer over the engine's music track).
PlayerServices MakeProgramPlayerServices(std::shared_ptr<CPlayerWindow> window);
