#pragma once
// What start-up needs of the splash window: it shows the pictures that
// decode, fading in and cycling them while start-up goes on, fades out on
// request and closes itself. The program's is CSplashWnd
// (app/frame/splash_wnd.h); tests give none or their own.

#include <string>
#include <vector>

class ISplashScreen {
 public:
  virtual ~ISplashScreen() = default;
  // Loads the pictures (undecodable ones are skipped) and starts the
  // splash; false when none decodes (no splash is shown).
  virtual bool Show(const std::vector<std::string>& picturePaths) = 0;
  // The fade-out starts from the alpha reached.
  virtual void BeginFadeOut() = 0;
  // Keeps the splash window up to date for `ms` milliseconds (0: once),
  // so that it moves while start-up works; other windows' events wait for
  // the event loop, so start-up keeps its order.
  virtual void PumpEvents(int ms) = 0;
};
