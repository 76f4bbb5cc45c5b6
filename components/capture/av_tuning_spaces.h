#pragma once
// The tuner's tuning spaces: one channel list per tuning-space kind, each a
// list of entries (position counted from 1, three switches, the station
// record and the channel number). The capture control hands its container
// out as property 318; the TV window fills a list with a channel scan and
// names its combo lines from it.
//
// A container made with a registry path keeps its lists under
// HKEY_CURRENT_USER\<path>\TuningSpaces\<kind>, one sub-key per entry in
// list order, so the station names found by a scan are there at the next
// start; with an empty path the lists live only as long as the container.
// An entry is written when it is added; RemoveAll empties the stored list.
//
// UI thread only, as the TV window that uses them.

#include <memory>
#include <string>

#include "components/capture/av_control.h"

// Property 318 (GetValueData into a std::shared_ptr<IAvTuningSpaces>, size
// its sizeof): the tuning-space container.
inline constexpr int kAvPropTuningSpaces = 318;
// Property 65: 1 for a tuner of tuning-space kind 1, 0 for kind 2.
inline constexpr int kAvPropTunerSpaceKind = 65;
// Property 362: the tuning-space kind of device type 28.
inline constexpr int kAvPropDeviceTuningSpaceKind = 362;
inline constexpr int kAvDeviceTypeWithOwnTuningSpace = 28;
// The kinds a container keeps lists for.
inline constexpr int kAvFirstTuningSpaceKind = 1;
inline constexpr int kAvLastTuningSpaceKind = 2;

class IAvChannelEntry {
 public:
  virtual ~IAvChannelEntry() = default;
  virtual HRESULT SetPosition(int position) = 0;
  virtual HRESULT GetPosition(int* position) = 0;
  virtual HRESULT SetSwitches(int first, int second, int third) = 0;
  // Copies the station record `info` points to (the caller keeps and frees
  // its block); a record without a block clears the station.
  virtual HRESULT SetStationInfo(const AvStationInfo& info) = 0;
  // A fresh copy as property 361 gives it: a CoTaskMemAlloc block of
  // kAvStationRecordBytes with the name from kAvStationNameOffset (the
  // caller frees it), or a null block when the entry has no station.
  virtual HRESULT GetStationInfo(AvStationInfo* info) = 0;
  virtual HRESULT SetChannel(int channel) = 0;
  virtual HRESULT GetChannel(int* channel) = 0;
};

class IAvChannelList {
 public:
  virtual ~IAvChannelList() = default;
  virtual HRESULT RemoveAll() = 0;
  // A new entry, not yet in the list.
  virtual HRESULT CreateEntry(std::shared_ptr<IAvChannelEntry>* entry) = 0;
  // Appends the entry as it stands now (later changes to it are not kept).
  virtual HRESULT Add(const std::shared_ptr<IAvChannelEntry>& entry) = 0;
  // The entry at `position` counted from 1; E_INVALIDARG outside the list.
  virtual HRESULT GetEntry(int position, std::shared_ptr<IAvChannelEntry>* entry) = 0;
  virtual HRESULT GetCount(int* count) = 0;
};

class IAvTuningSpaces {
 public:
  virtual ~IAvTuningSpaces() = default;
  // The channel list of `kind` (E_INVALIDARG for kinds other than 1 and 2);
  // every call for a kind gives the same list.
  virtual HRESULT GetChannelList(int kind, std::shared_ptr<IAvChannelList>* list) = 0;
};

// A container over the registry at `registryPath` (empty: in memory only).
std::shared_ptr<IAvTuningSpaces> MakeAvTuningSpaces(const std::string& registryPath);
