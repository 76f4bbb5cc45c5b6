#pragma once
// What the preview player needs around it, as interfaces so that its logic
// runs on a virtual clock with a fake sound output and a fake window in
// tests, and on the monotonic clock, the sound server and a real window in
// the program:
//
// - IPlayerClock: milliseconds and sleeping.
// - IPlayerSoundOutput: the six-segment output (CDSoundOutput) with the
//   wait for the end of a segment.
// - IPlayerWindow: the display window and the notify window: surfaces, the
//   client size, presenting, the black bands, a paint request and the
//   notices.
// - IBackgroundMusic: the music track of a storyboard preview.

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/win/types.h"

class CBaseImage;

class IPlayerClock {
 public:
  virtual ~IPlayerClock() = default;
  virtual DWORD Now() = 0;
  virtual void Sleep(DWORD ms) = 0;
};

class IPlayerSoundOutput {
 public:
  virtual ~IPlayerSoundOutput() = default;
  // Opens the output for the format; a failure means no sound (the player
  // paces by the clock).
  virtual HRESULT Open(int channels, int rate, int bits, double frameRate) = 0;
  virtual HRESULT Play() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual BOOL IsPlaying() = 0;
  virtual int GetPlaySegment() = 0;
  virtual HRESULT Write(const BYTE* data, std::size_t bytes, int segment) = 0;
  virtual HRESULT Clear(int bits) = 0;
  virtual HRESULT SetVolumePercent(int volume) = 0;
  virtual std::size_t GetSegmentBytes() const = 0;
  // Waits for the play cursor to leave a segment, at most `timeoutMs`;
  // false on time-out.
  virtual bool WaitSegment(int timeoutMs) = 0;
};

class IPlayerWindow {
 public:
  virtual ~IPlayerWindow() = default;
  virtual void GetClientSize(int* width, int* height) = 0;
  // Whether the display blits from YUY2 surfaces (taken at construction).
  virtual bool CanBlitFourCC() = 0;
  // A surface of the size: YUY2 (format 3) or RGB (in system memory when
  // asked); null when it cannot be made. Callable from the play thread.
  virtual std::unique_ptr<CBaseImage> CreateSurface(int width, int height, bool yuv, bool systemMemory) = 0;
  virtual bool IsLost(CBaseImage& surface) = 0;
  // Shows the source rectangle of an RGB surface stretched into `target`.
  virtual void Present(CBaseImage& surface, const RECT& source, const RECT& target) = 0;
  // Shows a YUY2 surface fitted into `target` with the aspect (0, 0: the
  // surface's); the rectangle used.
  virtual RECT PresentFitted(CBaseImage& surface, const RECT& target, int aspectX, int aspectY) = 0;
  // Fills the four bands of the client area around `picture` black.
  virtual void FillBands(const RECT& client, const RECT& picture) = 0;
  // Asks for one Paint on the UI thread (the player coalesces the asks).
  virtual void RequestPaint() = 0;
  // Posts WM_PLAYER_NOTIFY to the notify window.
  virtual void Notify(WPARAM position, LPARAM step) = 0;
  // The wait cursor while a play thread is awaited.
  virtual void ShowWaitCursor(bool /*shown*/) {}
};

class IBackgroundMusic {
 public:
  virtual ~IBackgroundMusic() = default;
  virtual void Play(int positionMs) = 0;
  virtual void Pause() = 0;
  virtual void Seek(int positionMs) = 0;
  virtual void Stop() = 0;
  virtual void SetVolume(int volume) = 0;
};

// Music that plays nothing: players in tests, and sources without a music
// track.
class CNullBackgroundMusic : public IBackgroundMusic {
 public:
  void Play(int) override {}
  void Pause() override {}
  void Seek(int) override {}
  void Stop() override {}
  void SetVolume(int) override {}
};

class CTimelineElement;

struct PlayerServices {
  std::shared_ptr<IPlayerWindow> window;
  std::shared_ptr<IPlayerClock> clock;
  std::function<std::unique_ptr<IPlayerSoundOutput>()> makeOutput;
  // Makes the music player over the source's music track (mode 1).
  std::function<std::unique_ptr<IBackgroundMusic>(CTimelineElement*)> makeMusic;
  // How late past two segment lengths a segment event may come before the
  // play thread counts its sound output as failed (kPlayerSegmentSlackMs
  // when negative). Tests on a loaded machine, whose private sound server
  // may stall longer than a listener would accept, give more.
  int soundSlackMs = -1;
};
