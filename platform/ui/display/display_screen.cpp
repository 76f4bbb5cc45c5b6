/*
 * Holds the process-wide state of the simulated screen in one lazily built ScreenState that the
 * getters and setters here share. A mode change stores the new mode, raises the serial, marks
 * video-memory surfaces lost and has the windows reformatted, in that order. Devices and surfaces
 * read the faults and capabilities from here, so a setter takes effect from the next call that
 * asks.
 */
#include "platform/ui/display/display_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <optional>

#include "platform/ui/display/display_window.h"

// Defined with the surfaces: marks every video-memory surface lost.
void NotifyDisplaySurfacesLost(bool modeChanged);

namespace {

constexpr int kFallbackWidth = 1024;
constexpr int kFallbackHeight = 768;

struct ScreenState {
  std::optional<DisplayMode> mode;  // set by ChangeDisplayMode
  // Not put back by ResetDisplayScreen, so a primary from before a reset cannot match a later
  // count by accident.
  int modeSerial = 0;
  DWORD caps = DefaultDisplayDriverCaps();
  DisplayFaults faults;
  int deviceCount = 0;
};

ScreenState& State() {
  static ScreenState state;
  return state;
}

bool IsScreenDepth(int bits) { return bits == 16 || bits == 24 || bits == 32; }

}  // namespace

DisplayMode GetDisplayMode() {
  const ScreenState& state = State();
  if (state.mode) return *state.mode;
  DisplayMode mode;
  mode.width = kFallbackWidth;
  mode.height = kFallbackHeight;
  // primaryScreen needs a GUI application; with none, or only a QCoreApplication, the cast gives
  // null and the fallback size stays.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QSize size = screen->geometry().size();
      if (size.width() > 0 && size.height() > 0) {
        mode.width = size.width();
        mode.height = size.height();
      }
    }
  }
  return mode;
}

bool ChangeDisplayMode(const DisplayMode& mode) {
  if (!IsScreenDepth(mode.bitsPerPixel) || mode.width < 1 || mode.height < 1) return false;
  ScreenState& state = State();
  // Stored before the two calls below, so GetDisplayMode already answers the new mode while they
  // run.
  state.mode = mode;
  ++state.modeSerial;
  NotifyDisplaySurfacesLost(true);
  ReformatDisplayWindows();
  return true;
}

int GetDisplayModeSerial() { return State().modeSerial; }

void InjectDisplaySurfaceLoss() { NotifyDisplaySurfacesLost(false); }

DDPIXELFORMAT ScreenPixelFormat(int bitsPerPixel) {
  DDPIXELFORMAT format;
  format.dwFlags = DDPF_RGB;
  format.dwRGBBitCount = static_cast<DWORD>(bitsPerPixel);
  if (bitsPerPixel == 16) {
    format.dwRBitMask = 0xF800;
    format.dwGBitMask = 0x07E0;
    format.dwBBitMask = 0x001F;
  } else {
    format.dwRBitMask = 0xFF0000;
    format.dwGBitMask = 0x00FF00;
    format.dwBBitMask = 0x0000FF;
  }
  return format;
}

DWORD DefaultDisplayDriverCaps() {
  return DDCAPS_BLT | DDCAPS_BLTFOURCC | DDCAPS_BLTSTRETCH | DDCAPS_OVERLAY | DDCAPS_COLORKEY |
         DDCAPS_BLTCOLORFILL;
}

DWORD GetDisplayDriverCaps() { return State().caps; }
void SetDisplayDriverCaps(DWORD caps) { State().caps = caps; }

void SetDisplayFaults(const DisplayFaults& faults) { State().faults = faults; }
const DisplayFaults& GetDisplayFaults() { return State().faults; }

int GetDisplayDeviceCount() { return State().deviceCount; }

// Counted by CDisplayDevice::Create.
void CountDisplayDevice() { ++State().deviceCount; }

void ResetDisplayScreen() {
  ScreenState& state = State();
  const bool hadMode = state.mode.has_value();
  if (hadMode && state.mode->bitsPerPixel != 32) {
    // Going back to the default depth is a mode change like any other.
    DisplayMode mode = *state.mode;
    // From 16-bit 800 x 600 this passes through 32-bit 800 x 600, so surfaces are lost and windows
    // reformatted before the mode is dropped below.
    mode.bitsPerPixel = 32;
    ChangeDisplayMode(mode);
  }
  state.mode.reset();
  state.caps = DefaultDisplayDriverCaps();
  state.faults = DisplayFaults{};
}
