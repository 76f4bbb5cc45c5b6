#pragma once
// Simulated TV tuners named by CORVALA_EXTRA_TUNERS, for machines without a
// tuner card (tests, demonstrations):
//
//   NAME:LOW-HIGH:CH=STATION[@VBIFILE],CH=STATION...;NAME:...
//
// Each tuner is a pattern test device with a TV tuner input and a
// composite input (kind 18) whose channels LOW to HIGH can be tuned; the
// listed channels have a station (its name may be empty) and, with a VBI
// file, that file's VBI data. A tuner whose name or range is malformed is
// left out, as is a channel entry that is malformed or outside the range.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/capture/av_device_moniker.h"

struct SimulatedTuner {
  std::string name;
  PatternDeviceOptions options;
};

std::vector<SimulatedTuner> ParseSimulatedTuners(std::string_view text);

// Registers the tuners CORVALA_EXTRA_TUNERS names that are not registered
// yet (the enumerator calls it before each listing).
void RegisterSimulatedTuners();
