#pragma once
// How a panel slides in and out of its parent's bottom edge (the scan
// progress panel in the library's left tree pane, or at the bottom of the
// module container): in steps of this many pixels, with this pause between
// two steps, so the eye follows it.

inline constexpr int kPanelSlideStep = 5;
inline constexpr int kPanelSlidePauseMs = 10;
