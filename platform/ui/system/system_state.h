#pragma once
// System state the program changes while it runs and gives back at exit:
// the display's colour depth, the keep-awake request of the running thread
// and the screen-saver switch, plus the component services' start-up.
//
// Keep-awake and the screen-saver switch are held through the desktop's
// inhibit interface (org.freedesktop.ScreenSaver on the session bus) when
// the build has Qt D-Bus and a session bus answers; otherwise they are only
// remembered, and IsSleepInhibited() tells the caller that nothing holds
// the system awake.

#include "platform/win/system_flags.h"

// Starts the component services of the calling thread (as CoInitialize);
// TRUE when they can be used.
BOOL OleInitialize();

// Bits per pixel of the primary display; 0 when there is no display.
int GetDisplayBitsPerPixel();

// Asks for a display depth. The depth of a Linux desktop is fixed by its
// server, so a request succeeds exactly when the display already has at
// least that many bits per pixel (nothing is changed), and is a bad mode
// otherwise.
LONG ChangeDisplayBitsPerPixel(int bitsPerPixel);

// ES_CONTINUOUS with ES_SYSTEM_REQUIRED or ES_DISPLAY_REQUIRED holds the
// system awake until a later ES_CONTINUOUS call without them; a call
// without ES_CONTINUOUS only resets the idle timer (nothing to do here).
// Returns the previous continuous state (ES_CONTINUOUS set).
DWORD SetThreadExecutionState(DWORD flags);

// SPI_GETSCREENSAVEACTIVE writes the switch (TRUE: the screen saver may
// start) into *(BOOL*)pvParam; SPI_SETSCREENSAVEACTIVE sets it from
// uiParam. Other actions: FALSE.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT winIni);

// Whether the desktop currently holds the system awake for this program.
bool IsSleepInhibited();
