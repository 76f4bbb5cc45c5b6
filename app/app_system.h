#pragma once
// The system services start-up and exit change: component services, the
// display depth, the keep-awake request and the screen-saver switch. The
// program uses the platform's (platform_app_system.h); tests give their own.

#include "platform/win/types.h"

class IAppSystem {
 public:
  virtual ~IAppSystem() = default;
  // True when the component services could be started.
  virtual bool OleInitialize() = 0;
  // Bits per pixel of the display; 0 when there is none.
  virtual int GetDisplayBitsPerPixel() = 0;
  // True when the display now has that depth.
  virtual bool ChangeDisplayBitsPerPixel(int bitsPerPixel) = 0;
  // As SetThreadExecutionState; the previous state.
  virtual DWORD SetThreadExecutionState(DWORD flags) = 0;
  // Whether the system is held awake for the program.
  virtual bool IsSleepInhibited() = 0;
  virtual bool GetScreenSaverActive() = 0;
  virtual void SetScreenSaverActive(bool active) = 0;
};
