#pragma once
// Flags and results of the system-state calls (platform/ui/system/system_state.h),
// for code that passes them on without calling the platform itself.

#include "platform/win/types.h"

// Execution-state flags.
constexpr DWORD ES_SYSTEM_REQUIRED = 0x00000001;
constexpr DWORD ES_DISPLAY_REQUIRED = 0x00000002;
constexpr DWORD ES_USER_PRESENT = 0x00000004;
constexpr DWORD ES_AWAYMODE_REQUIRED = 0x00000040;
constexpr DWORD ES_CONTINUOUS = 0x80000000;

// System parameters handled by SystemParametersInfo.
constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;
constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;

// Results of ChangeDisplaySettings.
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
