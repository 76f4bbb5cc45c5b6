#include "capture/tv/tv_channel_scan.h"

#include <cstring>

#include "capture/tv/tv_channel_rules.h"
#include "platform/com/task_memory.h"

HRESULT ReadTvStationName(IAvControl& control, std::string* name) {
  AvStationInfo info;
  const HRESULT hr = control.GetValueData(kAvPropStationInfo, &info, sizeof info);
  if (hr != S_OK || info.station == nullptr) {
    CoTaskMemFree(info.station);
    return FAILED(hr) ? hr : S_FALSE;
  }
  // The name ends inside the block whatever the control wrote.
  const char* text = reinterpret_cast<const char*>(info.station + kAvStationNameOffset);
  name->assign(text, strnlen(text, kAvStationRecordBytes - kAvStationNameOffset));
  CoTaskMemFree(info.station);
  return S_OK;
}

HRESULT ScanTvChannels(IAvControl& control, IAvTuner& tuner, const TvScanHooks& hooks, std::vector<TvChannel>* found) {
  if (found == nullptr) return E_POINTER;
  found->clear();
  int decoding = 0;
  const int attempts = SUCCEEDED(control.GetValue(77, &decoding)) && decoding == 2 ? kTvScanStationAttempts : 1;
  int lowest = 0, highest = 0;
  if (FAILED(tuner.GetChannelRange(&lowest, &highest))) return E_FAIL;
  const int total = highest - lowest;
  for (int n = lowest; n < highest && found->size() < kMaxTvChannels; ++n) {
    if (tuner.SetChannel(n) == S_OK) {
      std::string name;
      HRESULT asked = S_FALSE;
      for (int a = 0; a < attempts; ++a) {
        name.clear();
        asked = ReadTvStationName(control, &name);
        if (asked == S_OK && !name.empty()) break;
        if (a + 1 < attempts && hooks.wait) hooks.wait(kTvScanStationWaitMs);
      }
      if (asked != S_OK) continue;  // no station: next channel, no step
      TvChannel channel{n, name.empty() ? ScannedChannelName(n) : name};
      found->push_back(channel);
      if (hooks.found) hooks.found(channel);
    }
    if (hooks.step && hooks.step(n, total)) break;
  }
  return S_OK;
}
