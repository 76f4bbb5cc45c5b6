#pragma once
// The screen behind the display layer: its mode (depth and size), the driver
// capabilities it offers, and the events that happen to a real screen and
// that tests inject: surfaces being lost, the display mode changing, the
// driver refusing to create its objects.
//
// Everything here lives on the UI thread.
//
// Surfaces and memory: surfaces in video memory (the primary, overlays and
// off-screen surfaces not asked for in system memory) are lost when the
// screen loses its surfaces or changes mode; system-memory surfaces never
// are. A lost surface refuses locks and blits with DDERR_SURFACELOST until it
// is restored; restoring gives it fresh, zeroed memory. A primary surface made
// before a mode change cannot be restored (DDERR_WRONGMODE): its owner makes
// a new one, which has the new screen format.

#include "platform/ui/display/display_types.h"

// Screen depths the display offers: 16 (5-6-5), 24 and 32 bits a pixel.
struct DisplayMode {
  int bitsPerPixel = 32;
  int width = 0;
  int height = 0;
};

// The current mode. Until a mode is set the depth is 32 bits and the size
// that of the primary screen of the window system (1024 x 768 when there is
// none).
DisplayMode GetDisplayMode();

// Changes the display mode: every video-memory surface is lost, primaries
// made before cannot be restored, and the windows' screen pixels take the
// new format (their content converted). false, with nothing changed, for a
// depth other than 16, 24 or 32 or a side below 1.
bool ChangeDisplayMode(const DisplayMode& mode);

// Counts the mode changes of this process; a primary remembers the count it
// was made under.
int GetDisplayModeSerial();

// Every video-memory surface is lost (the memory given up); they can all be
// restored.
void InjectDisplaySurfaceLoss();

// The pixel format of a screen of the given depth (the primary's format).
DDPIXELFORMAT ScreenPixelFormat(int bitsPerPixel);

// The driver's capability flags (DDCAPS_*). By default blits, stretching,
// colour-converting blits from YUY2, colour fills, overlays and colour keys.
DWORD GetDisplayDriverCaps();
void SetDisplayDriverCaps(DWORD caps);
DWORD DefaultDisplayDriverCaps();

// Faults a test can make the driver produce; every flag stays until cleared.
struct DisplayFaults {
  bool failCreate = false;            // creating the display object
  bool failCooperativeLevel = false;  // setting the cooperative level
  bool failPrimary = false;           // creating a primary surface
  bool failClipper = false;           // creating a clipper
  bool failSurfaces = false;          // creating off-screen and overlay surfaces
  bool failRestore = false;           // restoring any surface
};
void SetDisplayFaults(const DisplayFaults& faults);
const DisplayFaults& GetDisplayFaults();

// How many display objects were created in this process.
int GetDisplayDeviceCount();

// Back to the default mode, capabilities and no faults (tests).
void ResetDisplayScreen();
