/*
 * Forwards start-up and exit services to global functions and SystemParametersInfo, turning Win32
 * results into plain bools; the leading :: keeps a call from finding the member of the same name
 * and recursing.
 */
#include "app/platform_app_system.h"

#include "platform/ui/system/system_state.h"

bool CPlatformAppSystem::OleInitialize() {
  return ::OleInitialize() != FALSE;
}

int CPlatformAppSystem::GetDisplayBitsPerPixel() {
  return ::GetDisplayBitsPerPixel();
}

bool CPlatformAppSystem::ChangeDisplayBitsPerPixel(int bitsPerPixel) {
  return ::ChangeDisplayBitsPerPixel(bitsPerPixel) == DISP_CHANGE_SUCCESSFUL;
}

DWORD CPlatformAppSystem::SetThreadExecutionState(DWORD flags) {
  return ::SetThreadExecutionState(flags);
}

bool CPlatformAppSystem::IsSleepInhibited() {
  return ::IsSleepInhibited();
}

bool CPlatformAppSystem::GetScreenSaverActive() {
  // Starts as TRUE, so a query that fails without writing reports the screen saver as active.
  BOOL active = TRUE;
  ::SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
  return active != FALSE;
}

void CPlatformAppSystem::SetScreenSaverActive(bool active) {
  ::SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr, 0);
}
