#pragma once
// The channel scan: every channel of the tuner's range from the lowest up
// to (not including) the highest is tuned; one that answers S_OK is asked
// for its station (property 361) up to 15 times 100 ms apart while the
// control decodes teletext (property 77 is 2), else once. A channel whose
// station stays without a record is skipped; one whose name stays empty is
// named "Channel %3d". The scan ends at kMaxTvChannels channels or when the
// progress step reports a cancel; what was found stays found.

#include <functional>
#include <string>
#include <vector>

#include "components/capture/av_control.h"
#include "components/capture/av_tuning_spaces.h"

struct TvChannel {
  int channel = 0;
  std::string name;
  bool operator==(const TvChannel&) const = default;
};

struct TvScanHooks {
  // After each channel tried (tuned or not): its number and the range's
  // width; true cancels the scan.
  std::function<bool(int channel, int total)> step;
  // The pause between two questions for a station (ms).
  std::function<void(int ms)> wait;
  // A channel was accepted (for the combo's line).
  std::function<void(const TvChannel&)> found;
};

// The attempts and the pause while teletext runs.
inline constexpr int kTvScanStationAttempts = 15;
inline constexpr int kTvScanStationWaitMs = 100;

// Scans with `tuner` of `control` into `list` (emptied by the caller): each
// channel accepted becomes an entry at the next position (counted from 1)
// with its three switches on, the station record and the channel number.
// A channel whose entry cannot be made is only stepped past; one whose
// entry cannot be added is skipped without a step. The channels found in
// scan order; E_FAIL when the range cannot be read.
HRESULT ScanTvChannels(IAvControl& control, IAvTuner& tuner, IAvChannelList& list, const TvScanHooks& hooks,
                       std::vector<TvChannel>* found);

// The tuned channel's station name through property 361: S_OK with a
// record (its name may be empty), else the failure or S_FALSE.
HRESULT ReadTvStationName(IAvControl& control, std::string* name);

// The name in a station record's block (empty for none), ending inside it.
std::string StationRecordName(const AvStationInfo& info);
