#pragma once
// CSplashWnd: the splash window of start-up. The splash thread keeps the
// timing and the state (CSplashState on its own clock: the fade-in, the
// picture cycle, the fade-out and the end); the window, which lives on the
// UI thread as every window does, is a borderless popup centred on the
// screen that shows that state: its opacity is alpha / 255 and it draws the
// current picture. The fade-out is a request the splash thread takes up;
// when the state is closed the window goes and the thread ends.
//
// Show, BeginFadeOut and PumpEvents run on the UI thread.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/splash_screen.h"
#include "app/splash_state.h"
#include "platform/ui/window/window.h"

class CBaseImage;

class CSplashWnd : public CWindow, public ISplashScreen {
 public:
  // The program's timing: 550 ms fades in 4 steps, pictures every 700 ms.
  static constexpr int kFadeDuration = 550;
  static constexpr int kFadeSteps = 4;
  static constexpr int kPictureInterval = 700;

  CSplashWnd();
  ~CSplashWnd() override;

  bool Show(const std::vector<std::string>& picturePaths) override;
  void BeginFadeOut() override;
  void PumpEvents(int ms) override;

  // Appends a picture (null is ignored); before Show only.
  void AddImage(std::unique_ptr<CBaseImage> image);
  int GetPictureCount() const { return static_cast<int>(m_pictures.size()); }
  // The state the window shows now.
  int GetShownAlpha() const { return m_shownAlpha; }
  int GetShownPicture() const { return m_shownPicture; }
  bool IsThreadRunning() const { return m_thread.joinable() && !m_threadEnded; }
  // How often the window painted its picture.
  int GetPaintCount() const { return m_paints; }

 protected:
  void OnPaint(CDC& dc) override;
  void OnTimer(UINT_PTR id) override;

 private:
  using Clock = std::chrono::steady_clock;
  std::int64_t Now() const;
  void ThreadLoop();
  void StopThread();
  // Takes the splash thread's state into the window.
  void Sync();

  std::vector<std::unique_ptr<CBaseImage>> m_pictures;
  Clock::time_point m_epoch = Clock::now();
  std::mutex m_lock;
  CSplashState m_state;          // guarded by m_lock
  bool m_fadeOutAsked = false;   // guarded by m_lock
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_threadEnded{false};
  std::thread m_thread;
  int m_shownAlpha = 0;
  int m_shownPicture = 0;
  int m_paints = 0;
};
