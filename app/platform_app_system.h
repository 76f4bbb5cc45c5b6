#pragma once
// The system services of start-up and exit on this desktop
// (platform/ui/system/system_state.h).

#include "app/app_system.h"

class CPlatformAppSystem : public IAppSystem {
 public:
  bool OleInitialize() override;
  int GetDisplayBitsPerPixel() override;
  bool ChangeDisplayBitsPerPixel(int bitsPerPixel) override;
  DWORD SetThreadExecutionState(DWORD flags) override;
  bool IsSleepInhibited() override;
  bool GetScreenSaverActive() override;
  void SetScreenSaverActive(bool active) override;
};
