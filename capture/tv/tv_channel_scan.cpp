/*
 * Tunes through the channel range, asks the control for each station and fills both the channel
 * list and the caller's vector. AskStation retries until a named record arrives, and NamedStation
 * builds a substitute block when the name stays empty. Station blocks are COM task memory that
 * this code owns after each query, so each path ends in CoTaskMemFree.
 */
#include "capture/tv/tv_channel_scan.h"

#include <algorithm>
#include <cstring>

#include "capture/tv/tv_channel_rules.h"
#include "platform/com/task_memory.h"

std::string StationRecordName(const AvStationInfo& info) {
  if (info.station == nullptr) return {};
  const char* text = reinterpret_cast<const char*>(info.station + kAvStationNameOffset);
  // The length is capped at the bytes left after the name offset, so a name without a terminator
  // cannot be read past the record.
  return std::string(text, strnlen(text, kAvStationRecordBytes - kAvStationNameOffset));
}

HRESULT ReadTvStationName(IAvControl& control, std::string* name) {
  AvStationInfo info;
  const HRESULT hr = control.GetValueData(kAvPropStationInfo, &info, sizeof info);
  // Success codes other than S_OK, and S_OK without a block, become S_FALSE and leave name
  // untouched. CoTaskMemFree accepts null.
  if (hr != S_OK || info.station == nullptr) {
    CoTaskMemFree(info.station);
    return FAILED(hr) ? hr : S_FALSE;
  }
  *name = StationRecordName(info);
  CoTaskMemFree(info.station);
  return S_OK;
}

namespace {

// Asks for the tuned channel's station up to `attempts` times until one
// with a name answers; the last answer's record (null block: none).
AvStationInfo AskStation(IAvControl& control, int attempts, const TvScanHooks& hooks) {
  AvStationInfo info;
  for (int a = 0; a < attempts; ++a) {
    // Frees the previous attempt's nameless record before the next query overwrites the pointer.
    CoTaskMemFree(info.station);
    info = AvStationInfo{};
    if (control.GetValueData(kAvPropStationInfo, &info, sizeof info) != S_OK) {
      CoTaskMemFree(info.station);
      // The reset means a failed last attempt returns a null block, even if an earlier one brought
      // a nameless record.
      info = AvStationInfo{};
    } else if (info.station != nullptr && !StationRecordName(info).empty()) {
      break;
    }
    // No pause follows the last attempt: 15 attempts wait at most 14 times, 1400 ms in total.
    if (a + 1 < attempts && hooks.wait) hooks.wait(kTvScanStationWaitMs);
  }
  return info;
}

// A station record of our own naming the channel.
AvStationInfo NamedStation(const std::string& name) {
  AvStationInfo info;
  info.station = static_cast<std::uint8_t*>(CoTaskMemAlloc(kAvStationRecordBytes));
  if (info.station == nullptr) return info;
  std::memset(info.station, 0, kAvStationRecordBytes);
  // Copying at most one byte less than the space keeps a zero from the memset as terminator;
  // longer names are cut.
  std::memcpy(info.station + kAvStationNameOffset, name.data(),
              std::min(name.size(), kAvStationRecordBytes - kAvStationNameOffset - 1));
  return info;
}

}  // namespace

HRESULT ScanTvChannels(IAvControl& control, IAvTuner& tuner, IAvChannelList& list, const TvScanHooks& hooks,
                       std::vector<TvChannel>* found) {
  if (found == nullptr) return E_POINTER;
  found->clear();
  int decoding = 0;
  const int attempts = SUCCEEDED(control.GetValue(kAvPropVbiState, &decoding)) && decoding == kAvVbiDecoding
                           ? kTvScanStationAttempts
                           : 1;
  int lowest = 0, highest = 0;
  if (FAILED(tuner.GetChannelRange(&lowest, &highest))) return E_FAIL;
  // A range of 2 to 6 tunes 2, 3, 4 and 5, so total is 4.
  const int total = highest - lowest;
  int accepted = 0;
  for (int n = lowest; n < highest && found->size() < kMaxTvChannels; ++n) {
    std::shared_ptr<IAvChannelEntry> entry;
    if (SUCCEEDED(list.CreateEntry(&entry)) && entry && tuner.SetChannel(n) == S_OK) {
      AvStationInfo info = AskStation(control, attempts, hooks);
      if (info.station == nullptr) continue;  // no station: next channel, no step
      std::string name = StationRecordName(info);
      if (name.empty()) {
        name = ScannedChannelName(n);
        CoTaskMemFree(info.station);
        info = NamedStation(name);
      }
      // accepted grows only after Add succeeds, so a refused entry's position goes to the next
      // channel.
      entry->SetPosition(accepted + 1);
      entry->SetSwitches(1, 1, 1);
      entry->SetStationInfo(info);
      entry->SetChannel(n);
      // The scan still owns the block after SetStationInfo and frees it whether or not Add
      // succeeds.
      CoTaskMemFree(info.station);
      if (FAILED(list.Add(entry))) continue;  // not kept: next channel, no step
      ++accepted;
      const TvChannel channel{n, name};
      found->push_back(channel);
      if (hooks.found) hooks.found(channel);
    }
    if (hooks.step && hooks.step(n, total)) break;
  }
  return S_OK;
}
